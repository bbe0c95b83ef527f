/*
 * Puts the receipt preview page in a real window and checks its file naming, saving, page
 * rendering, retry and printing. Most tests build a document with previewBatch, hand it to a
 * PreviewWindow and then read the page's state or its snack bar. Saving and printing go through
 * process-wide SavePanel and PrintBackend instances, so a test installs its own before acting and
 * cleanup takes it out again. Rendering and messages arrive through the event loop, which is why
 * many checks wait with settle or the QTRY macros.
 */
#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "platform/print_backend.h"
#include "platform/share_service.h"
#include "screens/receipt_pdf_preview_screen.h"
#include "services/thermal_receipt_pdf.h"
#include "theme/app_motion.h"
#include "widgets/app_toast.h"
#include "widgets/qt_print_backend.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// `receipts` receipts of `lines` text lines each; one preview page per receipt when short.
ReceiptPdfDocument previewBatch(int receipts, int lines)
{
    // Each entry holds a file name, a label and a function that makes the page's elements. That
    // function captures r and lines by value, so it still has its own numbers when buildBatch gets
    // it after the loop has ended.
    QList<ThermalReceiptPage> pages;
    for (int r = 0; r < receipts; ++r) {
        // With r = 1 this gives "Receipt_b-1.pdf" and "Brand A - Main Branch #1042". The print
        // test expects exactly that label in its message.
        pages.append({QStringLiteral("Receipt_b-%1.pdf").arg(r), QStringLiteral("Brand A - Main Branch #%1").arg(1041 + r),
                      [r, lines] {
                          QList<pdf::ElementPtr> elements{pdf::text(QStringLiteral("ORDER RECEIPT %1").arg(r + 1), {})};
                          for (int i = 0; i < lines; ++i)
                              elements.append(pdf::text(QStringLiteral("Chicken Karahi %1 x2    PKR 2,900").arg(i), {}));
                          return elements;
                      }});
    }
    return runTask(ThermalReceiptPdf::buildBatch(pages));
}

// Without a navigator, the page's own frame shows messages as a snack bar.
QString previewMessage(ReceiptPdfPreviewScreen *screen)
{
    // No bar yields an empty string, which is what the tests compare with to show that nothing was
    // said.
    AppSnackBar *bar = AppSnackBar::currentIn(AppSnackBar::hostFor(screen));
    return bar ? bar->message() : QString();
}

// The screen alone in a window of a fixed size, laid out and shown.
struct PreviewWindow {
    // The layout makes the page a child of window, so screen is a plain pointer that dies with the
    // window and must not be deleted. A window that never appears ends the whole run through
    // qFatal, since no later check would mean anything.
    PreviewWindow(ReceiptPdfDocument document, QSize size, const QString &fileName = QStringLiteral("Receipt_M-1.pdf"))
    {
        window.resize(size);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        screen = new ReceiptPdfPreviewScreen(QStringLiteral("Receipt Preview"), std::move(document), fileName);
        column->addWidget(screen);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("preview window was not shown");
    }
    // Waits up to 5 seconds for rendering to finish. The check on wanted() matters because
    // isRendering() is also false before the page has started on its first pages. A timeout just
    // warns and leaves the failure to the test's own checks; the last 20 ms let queued events run.
    void settle() const
    {
        if (!QTest::qWaitFor([this] { return !screen->isRendering() && !screen->wanted().isEmpty(); }, 5000))
            qWarning("the preview did not settle");
        QTest::qWait(20);
    }
    QWidget window;
    ReceiptPdfPreviewScreen *screen = nullptr;
};

} // namespace

// The receipt preview page: which pages it rasterises while scrolling, what a failed page
// offers, saving a copy and printing.
class ReceiptPreviewScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void cleanup();
    void safeFileNames_data();
    void safeFileNames();
    void savesACopy();
    void rastersOnlyWhatIsNearTheView();
    void failedPageOffersRetry();
    void printsThroughThePrintService();
    void aCancelledPrintDialogGivesPrintBack();
    void render_data();
    void render();
};

// Runs after each test function and data row, also when a check failed halfway. The installed
// panels and back ends are locals of the tests, so their pointers must not stay behind for the
// next one.
void ReceiptPreviewScreenTest::cleanup()
{
    SavePanel::setInstance(nullptr);
    PrintBackend::setInstance(nullptr);
}

void ReceiptPreviewScreenTest::safeFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    // clang-format off
    QTest::newRow("plain")                 << "Receipt_M-1.pdf"          << "Receipt_M-1.pdf";
    // Separators are dropped rather than replaced, and dots inside the name stay: "_../../etc/x"
    // becomes "_....etcx".
    QTest::newRow("separators")            << "Receipt_../../etc/x.pdf"  << "Receipt_....etcx.pdf";
    QTest::newRow("leading dots")          << "..hidden.pdf"             << "hidden.pdf";
    // Shows the order of the steps: removing the slashes leaves "..x.pdf", and the leading dots go
    // after that. The other way round the dots would survive behind the first slash.
    QTest::newRow("dots after a slash")    << "/../x.pdf"                << "x.pdf";
    QTest::newRow("control characters")    << "Receipt_\n1\t\x7f.pdf"     << "Receipt_1.pdf";
    QTest::newRow("backslashes")           << "a\\b.pdf"                 << "ab.pdf";
    // Once slashes, dots and spaces are gone the name is empty, so the fixed "Receipt.pdf" takes
    // its place.
    QTest::newRow("nothing left")          << " ./.. "                   << "Receipt.pdf";
    // clang-format on
}

void ReceiptPreviewScreenTest::safeFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(ShareService::safeFileName(name), safe);
}

void ReceiptPreviewScreenTest::savesACopy()
{
    QTemporaryDir dir;
    // panel.next is still empty for the first share, and the fake answers that as a cancelled
    // panel.
    FakeSavePanel panel;
    SavePanel::setInstance(&panel);
    ReceiptPdfDocument document;
    // The two byte strings differ so that the saved file shows which one was written. Neither is a
    // readable PDF, and saving does not need one.
    document.bytes = "%PDF-the printable batch";
    document.previewBytes = "%PDF-preview";
    document.pageFormat = ThermalReceiptPdf::rollFormat();
    PreviewWindow shown(document, QSize(900, 700), QStringLiteral("Receipt_a/b.pdf"));

    // Cancelled: nothing written, nothing said.
    runTaskVoid(shown.screen->shareReceipt());
    // The panel is asked once even though the user cancels, and the name it suggests has already
    // lost the slash of "Receipt_a/b.pdf".
    QCOMPARE(panel.calls, 1);
    QCOMPARE(panel.lastTitle, QStringLiteral("Save a copy…"));
    QCOMPARE(panel.lastSuggestedName, QStringLiteral("Receipt_ab.pdf"));
    QCOMPARE(previewMessage(shown.screen), QString());

    // The printable PDF, not the preview, lands where the user chose.
    panel.next = dir.filePath(QStringLiteral("copy.pdf"));
    runTaskVoid(shown.screen->shareReceipt());
    QFile written(*panel.next);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), document.bytes);
    // And the page says where.
    QTRY_COMPARE(previewMessage(shown.screen), QStringLiteral("Receipt saved to ") + QDir::toNativeSeparators(*panel.next));

    // A place that cannot be written says so and leaves the page usable.
    panel.next = dir.filePath(QStringLiteral("missing/folder/copy.pdf"));
    runTaskVoid(shown.screen->shareReceipt());
    // The parent folders do not exist, so the write fails. Comparing just the start leaves the
    // wording of the reason open.
    QTRY_VERIFY(previewMessage(shown.screen).startsWith(QStringLiteral("Unable to share receipt: ")));
}

void ReceiptPreviewScreenTest::rastersOnlyWhatIsNearTheView()
{
    const ReceiptPdfDocument document = previewBatch(10, 30);
    QCOMPARE(document.previewPageHeights.size(), 10);
    PreviewWindow shown(document, QSize(900, 700));
    shown.settle();
    ReceiptPdfPreviewScreen *screen = shown.screen;
    // The scroll length is right before anything is rendered: rows come from page heights.
    QCOMPARE(screen->scrollArea()->widget()->height(), int(std::ceil(screen->sectionTops().last() + 28)));
    // Lists the pages that have a widget right now, found by object name, as opposed to the pages
    // the screen reports as rendered.
    const auto sections = [screen] {
        QList<int> pages;
        for (int page = 0; page < 10; ++page)
            if (screen->findChild<QWidget *>(QStringLiteral("receipt-section-%1").arg(page)))
                pages.append(page);
        return pages;
    };
    QCOMPARE(screen->wanted().first(), 0);
    // wanted() is in order of urgency while renderedPages() is ascending, so a sorted copy is
    // compared.
    QList<int> top = screen->wanted();
    std::sort(top.begin(), top.end());
    QCOMPARE(screen->renderedPages(), top);

    // The middle of the strip: the visible pages, then the next, then the previous one.
    QScrollBar *bar = screen->scrollArea()->verticalScrollBar();
    // Page 5 starts at its top plus the inset of 14; one more pixel puts the view just inside it,
    // so page 5 is the first visible page.
    bar->setValue(int(screen->sectionTops()[5] + 14 + 1));
    // Waiting for the new list comes before settle(), which could otherwise return at once on the
    // state from before the scroll.
    QTRY_VERIFY(screen->wanted().startsWith(5));
    shown.settle();
    QList<int> wanted = screen->wanted();
    QVERIFY(wanted.size() <= 4);
    // The previous page is the least urgent, so 4 stands at the end of the list.
    QCOMPARE(wanted.last(), 4);
    std::sort(wanted.begin(), wanted.end());
    QCOMPARE(screen->renderedPages(), wanted);
    // Pages that were scrolled away have lost their section widgets too, which keeps a long batch
    // from piling up page images.
    QCOMPARE(sections(), wanted);
    QVERIFY(screen->failedPages().isEmpty());
}

void ReceiptPreviewScreenTest::failedPageOffersRetry()
{
    ReceiptPdfDocument document = previewBatch(1, 10);
    // The page heights of the real batch stay in place, so the strip still has one page to lay out
    // and just the rendering of it fails.
    document.previewBytes = "not a PDF at all";
    PreviewWindow shown(document, QSize(900, 700));
    QTRY_VERIFY(shown.screen->failedPages().contains(0));
    auto *retry = shown.screen->findChild<QPushButton *>(QStringLiteral("receipt-section-retry-0"));
    QVERIFY(retry);
    // The retry button stands in for the page: a failed page has no section widget.
    QVERIFY(!shown.screen->findChild<QWidget *>(QStringLiteral("receipt-section-0")));
    QVERIFY(!saveScreenshot(&shown.window, QStringLiteral("receipt_preview/failed-page")).isEmpty());
    // Retry tries again (and fails again here): the mark comes back, the page stays usable.
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY(shown.screen->failedPages().contains(0));
    // The button is looked up again by name, since the earlier pointer may not outlive the redraw.
    QVERIFY(shown.screen->findChild<QPushButton *>(QStringLiteral("receipt-section-retry-0")));
}

void ReceiptPreviewScreenTest::printsThroughThePrintService()
{
    FakePrintBackend printing;
    printing.picked = SystemPrinter{QStringLiteral("pdf"), QStringLiteral("PDF"), true, true};
    // Failures are keyed by job number, counted from 0. Job 0 prints and job 1 fails but is still
    // recorded, so two jobs are seen and the third receipt is never sent.
    printing.failures.insert(1, QStringLiteral("Paper out"));
    PrintBackend::setInstance(&printing);
    PreviewWindow shown(previewBatch(3, 8), QSize(900, 700));
    auto *print = shown.screen->findChild<QPushButton *>(QStringLiteral("receipt-preview-print"));
    QVERIFY(print->isEnabled());

    runTaskVoid(shown.screen->printReceipt());
    QCOMPARE(printing.jobs.size(), 2);
    QCOMPARE(printing.jobs[0].jobName, QStringLiteral("Receipt_b-0.pdf"));
    QCOMPARE(printing.jobs[0].printerUrl, QStringLiteral("pdf"));
    // The message names the receipt by its label, #1042 for the second one, and leaves out the
    // "Paper out" reason.
    QTRY_COMPARE(previewMessage(shown.screen),
                 QStringLiteral("Unable to print receipt: Printing stopped at Brand A - Main Branch #1042."));
    QVERIFY(!shown.screen->isPrinting());
    QVERIFY(print->isEnabled());

    // A lone receipt always goes through the print dialog.
    PreviewWindow single(previewBatch(1, 8), QSize(900, 700), QStringLiteral("Receipt_7.pdf"));
    runTaskVoid(single.screen->printReceipt());
    QCOMPARE(printing.dialogs.size(), 1);
    // The job takes the file name given to the screen, not the "Receipt_b-0.pdf" of the batch
    // entry.
    QCOMPARE(printing.dialogs[0].jobName, QStringLiteral("Receipt_7.pdf"));
}

// The system's own print dialog, cancelled: Print is there again at once, not when the page
// is left.
void ReceiptPreviewScreenTest::aCancelledPrintDialogGivesPrintBack()
{
    QtPrintBackend system;
    PrintBackend::setInstance(&system);
    PreviewWindow shown(previewBatch(1, 3), QSize(900, 700), QStringLiteral("Receipt_7.pdf"));
    auto *print = shown.screen->findChild<QPushButton *>(QStringLiteral("receipt-preview-print"));
    // A click starts printing and returns. Running printReceipt() to its end here would block, as
    // it ends after the dialog that this test still has to cancel.
    QTest::mouseClick(print, Qt::LeftButton);
    // The dialog is opened by the back end, so the test has no pointer to it and looks through the
    // visible top-level windows.
    const auto systemDialog = []() -> QPrintDialog * {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QPrintDialog *>(top); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    };
    QTRY_VERIFY(systemDialog());
    QVERIFY(!print->isEnabled());
    systemDialog()->reject();
    // The page learns of the cancel through the event loop, hence the wait. A cancel is no error,
    // so no message is expected either.
    QTRY_VERIFY(!shown.screen->isPrinting());
    QVERIFY(print->isEnabled());
    QCOMPARE(previewMessage(shown.screen), QString());
}

void ReceiptPreviewScreenTest::render_data()
{
    QTest::addColumn<int>("receipts");
    QTest::addColumn<QSize>("size");
    // The two widths lie on either side of the 620 limit checked in render(): 1280 gives the full
    // print button and 560 the compact one.
    QTest::newRow("single-desktop") << 1 << QSize(1280, 800);
    QTest::newRow("batch-compact") << 3 << QSize(560, 760);
}

void ReceiptPreviewScreenTest::render()
{
    QFETCH(int, receipts);
    QFETCH(QSize, size);
    PreviewWindow shown(previewBatch(receipts, 14), size);
    shown.settle();
    const auto *print = shown.screen->findChild<ReceiptPreviewActionButton *>(QStringLiteral("receipt-preview-print"));
    QCOMPARE(print->isCompact(), size.width() < 620);
    QVERIFY(!saveScreenshot(&shown.window, QStringLiteral("receipt_preview/%1").arg(QTest::currentDataTag())).isEmpty());
}

// The moc include below is needed because the Q_OBJECT class is defined in a source file and not
// in a header.
KORVELIN_TEST(ReceiptPreviewScreenTest)
#include "receipt_preview_screen_test.moc"
