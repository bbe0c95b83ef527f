// How the receipt preview holds up on a long batch: scrolling a 10-page preview from top to
// bottom and back must never hold more than four page rasters, and one page must rasterise at
// 144 dpi in under 80 ms.

#include "bench_support.h"
#include "support/coro_test.h"

#include "screens/receipt_pdf_preview_screen.h"
#include "services/thermal_receipt_pdf.h"
#include "theme/app_motion.h"

#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QElapsedTimer>
#include <QLocale>
#include <QPdfDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// With ten pages taken in turn, 30 runs rasterise each page three times.
constexpr int kPreviewRuns = 30;

// Builds ten receipts, each with a heading and 40 item lines, and waits for the batch to finish.
// The caller checks that they come out as ten preview pages.
ReceiptPdfDocument tenPageBatch()
{
    QList<ThermalReceiptPage> pages;
    for (int r = 0; r < 10; ++r) {
        // The content is a function that runs after this loop turn is over, so it captures r by
        // value; a reference would point at a loop variable that has changed or gone.
        pages.append({QStringLiteral("Receipt_b-%1.pdf").arg(r), QStringLiteral("Branch %1 #%2").arg(r).arg(100 + r), [r] {
                          QList<pdf::ElementPtr> elements{pdf::text(QStringLiteral("ORDER RECEIPT %1").arg(r + 1), {})};
                          for (int i = 0; i < 40; ++i)
                              elements.append(pdf::text(QStringLiteral("Biryani %1 x1    PKR 650").arg(i), {}));
                          return elements;
                      }});
    }
    return runTask(ThermalReceiptPdf::buildBatch(pages));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    AppMotion::setAnimationsEnabled(false);

    const ReceiptPdfDocument document = tenPageBatch();
    // Both measurements rely on ten pages: the raster loop asks for pages 0 to 9, and the limit of
    // four rasters says little about a shorter preview.
    if (document.previewPageHeights.size() != 10) {
        std::printf("expected 10 preview pages, got %lld\n", static_cast<long long>(document.previewPageHeights.size()));
        return 1;
    }

    // One page at 144 dpi, as the preview rasterises it.
    QBuffer buffer;
    // The PDF document reads from this buffer, which must stay open as long as pages are rendered.
    // Being declared first, it is also destroyed after the document.
    buffer.setData(document.previewBytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    if (pdf.status() != QPdfDocument::Status::Ready)
        return 1;
    const QSizeF points = pdf.pagePointSize(0);
    // PDF points are 1/72 inch, so 144 dpi means two pixels a point. Rounding up keeps a partial
    // last pixel: a width of 226.8 points gives 453.6 and so 454 pixels.
    const QSize pixels(int(std::ceil(points.width() * 2)), int(std::ceil(points.height() * 2)));
    QList<double> times;
    for (int i = 0; i < kPreviewRuns; ++i) {
        QElapsedTimer t;
        t.start();
        // The size was taken from page 0 and is used for the other pages too, so the runs compare
        // equal pixel counts.
        const QImage image = pdf.render(i % 10, pixels);
        times.append(t.nsecsElapsed() / 1e6);
        if (image.isNull())
            return 1;
    }
    std::sort(times.begin(), times.end());
    const double median = times.at(times.size() / 2);
    std::printf("one page at 144 dpi (%dx%d): median %.2f ms (min %.2f, max %.2f); limit 80 ms: %s\n", pixels.width(),
                pixels.height(), median, times.first(), times.last(), median < 80 ? "met" : "MISSED");
    benchLine("page_raster_144_dpi", median, "ms", 80);

    // The screen scrolled down and back up in steps; the rasters held are counted at every step.
    QWidget window;
    window.resize(900, 700);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    // Adding the screen to the window's layout makes the window its parent, which deletes it on
    // return.
    auto *screen = new ReceiptPdfPreviewScreen(QStringLiteral("Receipt Preview"), document, QStringLiteral("Receipt.pdf"));
    column->addWidget(screen);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QScrollBar *bar = screen->scrollArea()->verticalScrollBar();
    qsizetype most = 0;
    int steps = 0;
    QElapsedTimer scrolling;
    scrolling.start();
    // Waits up to five seconds for rendering to end, then counts the rasters held. A timeout is
    // only printed: the count is still taken and the scroll goes on.
    const auto settle = [&] {
        if (!QTest::qWaitFor([&] { return !screen->isRendering(); }, 5000))
            std::printf("the preview did not settle\n");
        QCoreApplication::processEvents();
        most = std::max(most, screen->renderedPages().size());
        ++steps;
    };
    // The preview has to settle once before the loops, because the scroll bar's range and page
    // step depend on the finished layout.
    settle();
    // Half a view at a time means that pages enter and leave gradually. The maximum is read on
    // each turn, so a range that changes while scrolling is followed.
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep() / 2) {
        bar->setValue(value);
        settle();
    }
    // Starts at the exact bottom, which the way down may stop short of: with a maximum of 1000 and
    // steps of 350 it ends at 700.
    for (int value = bar->maximum(); value >= 0; value -= bar->pageStep() / 2) {
        bar->setValue(value);
        settle();
    }
    std::printf("10-page preview scrolled in %d steps (%.0f ms): at most %lld rasters held; limit 4: %s\n", steps,
                scrolling.nsecsElapsed() / 1e6, static_cast<long long>(most), most <= 4 ? "met" : "MISSED");
    benchLine("rasters_held_while_scrolling", double(most), "count", 4, BenchGoal::atMost);
    // Unlike a mere report, a missed limit on either figure makes the program exit with 1.
    return most <= 4 && median < 80 ? 0 : 1;
}
