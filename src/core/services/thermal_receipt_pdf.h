#pragma once

#include "app_export.h"
#include "models/receipt_pdf_document.h"
#include "platform/pdf_layout.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

// One receipt of a batch. `build` gives its top-level elements, top to bottom, and must give
// equal elements on every call: it is called again for the receipt's own print job and for the
// preview.
struct APP_EXPORT ThermalReceiptPage {
    QString fileName;
    QString label;
    std::function<QList<pdf::ElementPtr>()> build;
};

// A band of one top-level element of a receipt on a preview page.
struct APP_EXPORT ReceiptSlice {
    int childIndex = 0;
    qreal offset = 0;
    qreal height = 0;
    bool clipped = false;

    bool operator==(const ReceiptSlice &other) const = default;
};

// Receipts on a 3-inch roll (216 pt wide, margins 10, as tall as the content).
class APP_EXPORT ThermalReceiptPdf
{
public:
    static constexpr qreal rollWidth = 216;
    static constexpr qreal rollMargin = 10;
    static constexpr qreal sectionLimit = 780;
    static constexpr qreal singlePreviewLimit = 800;
    static constexpr qreal previewPageLimit = 800.01;

    static pdf::PageFormat rollFormat();

    // Fails with ReceiptFormatError "No branch receipts to print." for an empty batch and with
    // ReceiptStateError when a preview page exceeds the raster limit.
    static QCoro::Task<ReceiptPdfDocument> buildBatch(QList<ThermalReceiptPage> pages);
    // A batch of one: "Receipt.pdf", no label.
    static QCoro::Task<ReceiptPdfDocument> build(std::function<QList<pdf::ElementPtr>()> builder);

    // The same, without the task around it.
    static ReceiptPdfDocument buildBatchNow(const QList<ThermalReceiptPage> &pages);

    // Preview sections over the heights of a receipt's top-level elements: whole elements up to
    // 780 together, an element taller than that in 780-high bands of its own.
    static QList<QList<ReceiptSlice>> sections(const QList<qreal> &heights);
};
