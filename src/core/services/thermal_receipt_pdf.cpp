/*
 * Lays receipts out on roll pages and produces the combined document, separate print jobs and a
 * preview cut into pages of limited height. buildBatchNow() does all the work; buildBatch() and
 * build() wrap it in a task. The batch is laid out first, because its finished page heights decide
 * the overall page format and whether a preview must be cut, and its element heights feed
 * sections().
 */
#include "services/thermal_receipt_pdf.h"

pdf::PageFormat ThermalReceiptPdf::rollFormat()
{
    // The height stays at its default here; the finished height is read back from the document's
    // pages.
    pdf::PageFormat format;
    format.width = rollWidth;
    format.marginLeft = format.marginTop = format.marginRight = format.marginBottom = rollMargin;
    return format;
}

QList<QList<ReceiptSlice>> ThermalReceiptPdf::sections(const QList<qreal> &heights)
{
    QList<QList<ReceiptSlice>> out;
    QList<ReceiptSlice> group;
    qreal sum = 0;
    for (int i = 0; i < int(heights.size()); ++i) {
        const qreal h = heights[i];
        // Heights 300, 400, 200, 1700 give five sections: 300+400, since adding 200 would make
        // 900; then 200 alone; then bands of 780, 780 and 140. An element of exactly 780 stays
        // whole, and whatever follows a tall element starts a new section, even after a short last
        // band.
        if (h > sectionLimit) {
            if (!group.isEmpty()) {
                out.append(group);
                group.clear();
                sum = 0;
            }
            for (qreal offset = 0; offset < h; offset += sectionLimit)
                out.append({ReceiptSlice{i, offset, std::min(h - offset, sectionLimit), true}});
            continue;
        }
        if (sum + h > sectionLimit && !group.isEmpty()) {
            out.append(group);
            group.clear();
            sum = 0;
        }
        group.append(ReceiptSlice{i, 0, h, false});
        sum += h;
    }
    if (!group.isEmpty())
        out.append(group);
    return out;
}

ReceiptPdfDocument ThermalReceiptPdf::buildBatchNow(const QList<ThermalReceiptPage> &pages)
{
    if (pages.isEmpty())
        throw ReceiptFormatError("No branch receipts to print.");

    pdf::Document batch;
    QList<QList<pdf::ElementPtr>> laidOut;
    for (const ThermalReceiptPage &page : pages) {
        QList<pdf::ElementPtr> elements = page.build();
        batch.addPage(rollFormat(), pdf::column(elements));
        // Kept because the preview measures these same elements after the batch has laid them out.
        laidOut.append(std::move(elements));
    }
    ReceiptPdfDocument result;
    result.bytes = batch.save();

    const bool lone = pages.size() == 1;
    // A lone receipt without a label gets no print job; with a label it gets one that reuses the
    // batch bytes.
    if (!(lone && pages.first().label.isEmpty())) {
        for (qsizetype i = 0; i < pages.size(); ++i) {
            ReceiptPrintJob job;
            job.fileName = pages[i].fileName;
            job.label = pages[i].label;
            job.pageFormat = batch.pages()[i].format;
            if (lone) {
                job.bytes = result.bytes;
            } else {
                pdf::Document own;
                own.addPage(rollFormat(), pdf::column(pages[i].build()));
                job.bytes = own.save();
            }
            result.printJobs.append(job);
        }
    }

    // Reports the tallest page's format; on a tie the earlier page wins.
    result.pageFormat = batch.pages().first().format;
    for (const pdf::Page &page : batch.pages()) {
        if (page.format.height > result.pageFormat.height)
            result.pageFormat = page.format;
    }

    // A short lone receipt is its own preview, so nothing is built again.
    if (lone && batch.pages().first().format.height <= singlePreviewLimit) {
        result.previewBytes = result.bytes;
        result.previewPageHeights = {batch.pages().first().format.height};
        return result;
    }

    pdf::Document preview;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // Records the zero-based page where each receipt after the first begins: receipts of 2, 1
        // and 1 preview pages give 2 and 3.
        if (i > 0)
            result.previewStartPages.insert(int(preview.pages().size()));
        QList<qreal> heights;
        for (const pdf::ElementPtr &element : laidOut[i])
            heights.append(element->height());
        const QList<QList<ReceiptSlice>> cut = sections(heights);
        const pdf::PageFormat finished = batch.pages()[i].format;
        // New elements for the preview, matched to the measured ones by index alone, which is why
        // build must return equal elements each time.
        const QList<pdf::ElementPtr> fresh = pages[i].build();
        for (qsizetype k = 0; k < cut.size(); ++k) {
            pdf::PageFormat format;
            format.width = finished.width;
            format.marginLeft = finished.marginLeft;
            format.marginRight = finished.marginRight;
            // Only the outer edges keep a margin, so the sections of one receipt join without
            // gaps. A single full section comes to 780 + 10 + 10 = 800, just within
            // previewPageLimit.
            format.marginTop = k == 0 ? finished.marginTop : 0;
            format.marginBottom = k == cut.size() - 1 ? finished.marginBottom : 0;
            QList<pdf::ElementPtr> slices;
            for (const ReceiptSlice &slice : cut[k]) {
                // value() gives a null pointer for an index out of range, and that slice is
                // skipped.
                const pdf::ElementPtr &element = fresh.value(slice.childIndex);
                if (!element)
                    continue;
                slices.append(slice.clipped ? pdf::clippedBand(element, slice.offset, slice.height) : element);
            }
            preview.addPage(format, pdf::column(slices));
        }
    }
    for (const pdf::Page &page : preview.pages()) {
        // Throwing here discards the whole result, the finished batch and print jobs included.
        if (page.format.height > previewPageLimit)
            throw ReceiptStateError("Receipt preview section exceeds the raster limit.");
        result.previewPageHeights.append(page.format.height);
    }
    result.previewBytes = preview.save();
    return result;
}

QCoro::Task<ReceiptPdfDocument> ThermalReceiptPdf::buildBatch(QList<ThermalReceiptPage> pages)
{
    // Nothing is awaited, so the layout runs on the calling thread before the task is returned;
    // errors surface when it is awaited.
    co_return buildBatchNow(pages);
}

QCoro::Task<ReceiptPdfDocument> ThermalReceiptPdf::build(std::function<QList<pdf::ElementPtr>()> builder)
{
    // The empty label leaves printJobs empty, so callers print from bytes.
    QList<ThermalReceiptPage> pages{ThermalReceiptPage{QStringLiteral("Receipt.pdf"), QString(), std::move(builder)}};
    co_return buildBatchNow(pages);
}
