/*
 * Checks which way a receipt document is printed, and the arithmetic that places preview pages and
 * picks those to render. The print tests hand print() a document from printServiceBatch and read
 * what the fake back end recorded: several receipts go out as separate jobs on one picked printer,
 * other cases go to the print dialog. The layout tests call plain functions with numbers and need
 * no window.
 */
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "platform/print_backend.h"
#include "screen_models/receipt_preview/receipt_preview_layout.h"
#include "services/receipt_print_service.h"

#include <QTest>

namespace {

ReceiptPdfDocument printServiceBatch(int receipts)
{
    ReceiptPdfDocument document;
    // The bytes of the whole batch differ from those of each job ("%PDF-0", "%PDF-1"), so a test
    // can tell which were sent. With 0 receipts the job list stays empty.
    document.bytes = "%PDF-batch";
    for (int i = 0; i < receipts; ++i) {
        ReceiptPrintJob job;
        job.fileName = QStringLiteral("Receipt_%1.pdf").arg(1041 + i);
        job.label = QStringLiteral("Brand A - Main Branch #%1").arg(1041 + i);
        job.bytes = QByteArray("%PDF-") + QByteArray::number(i);
        document.printJobs.append(job);
    }
    return document;
}

} // namespace

// Printing from the preview, and where the preview's pages sit and which are rasterised.
class ReceiptPrintServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void batchPrintsEachReceiptOnThePickedPrinter();
    void singleReceiptOrNoDirectPrintingUsesTheDialog();
    void closedContextPrintsNothing();
    void stripGeometry();
    void wantedPages_data();
    void wantedPages();

private:
    std::unique_ptr<FakePrintBackend> m_printing;
};

void ReceiptPrintServiceTest::init()
{
    m_printing = std::make_unique<FakePrintBackend>();
    PrintBackend::setInstance(m_printing.get());
}

void ReceiptPrintServiceTest::cleanup()
{
    // The shared pointer is cleared before the fake is destroyed, so it never points at a dead
    // object.
    PrintBackend::setInstance(nullptr);
    m_printing.reset();
}

void ReceiptPrintServiceTest::batchPrintsEachReceiptOnThePickedPrinter()
{
    QObject context;
    m_printing->picked = SystemPrinter{QStringLiteral("PDF"), QStringLiteral("PDF printer")};
    QVERIFY(runTask(ReceiptPrintService::print(&context, printServiceBatch(3), QStringLiteral("Receipt_b.pdf"))));
    QCOMPARE(m_printing->jobs.size(), 3);
    QCOMPARE(m_printing->jobs[1].printerUrl, QStringLiteral("PDF"));
    QCOMPARE(m_printing->jobs[1].jobName, QStringLiteral("Receipt_1042.pdf"));
    QCOMPARE(m_printing->jobs[1].bytes, QByteArray("%PDF-1"));
    QVERIFY(m_printing->dialogs.isEmpty());

    // A printer that declines stops the batch without a message.
    m_printing->answers.insert(4, false);
    QVERIFY(!runTask(ReceiptPrintService::print(&context, printServiceBatch(3), QString())));
    QCOMPARE(m_printing->jobs.size(), 5);

    // A failing job stops the batch at its receipt.
    m_printing->failures.insert(6, QStringLiteral("Printer not found."));
    // The third batch starts at job 5, so job 6 is its second receipt, #1042. The failed job is
    // recorded as well, which gives seven.
    try {
        runTask(ReceiptPrintService::print(&context, printServiceBatch(3), QString()));
        QFAIL("printing went on");
    } catch (const ReceiptPrintStoppedError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Printing stopped at Brand A - Main Branch #1042."));
    }
    QCOMPARE(m_printing->jobs.size(), 7);

    // A cancelled pick prints nothing.
    m_printing->picked.reset();
    QVERIFY(!runTask(ReceiptPrintService::print(&context, printServiceBatch(3), QString())));
    QCOMPARE(m_printing->jobs.size(), 7);
}

void ReceiptPrintServiceTest::singleReceiptOrNoDirectPrintingUsesTheDialog()
{
    QObject context;
    m_printing->picked = SystemPrinter{QStringLiteral("PDF"), QStringLiteral("PDF")};
    // A document without separate print jobs goes to the dialog, even though a printer is picked
    // and direct printing is possible.
    QVERIFY(runTask(ReceiptPrintService::print(&context, printServiceBatch(0), QStringLiteral("Receipt_1.pdf"))));
    m_printing->caps.canPrintDirect = false;
    m_printing->dialogAnswer = false;
    QVERIFY(!runTask(ReceiptPrintService::print(&context, printServiceBatch(2), QStringLiteral("Receipt_2.pdf"))));
    QVERIFY(m_printing->jobs.isEmpty());
    QCOMPARE(m_printing->dialogs.size(), 2);
    QCOMPARE(m_printing->dialogs[0].jobName, QStringLiteral("Receipt_1.pdf"));
    // Without direct printing the batch of two goes to one dialog as a single document, so the
    // bytes are those of the whole batch. The dialog's answer is the result of print().
    QCOMPARE(m_printing->dialogs[1].bytes, QByteArray("%PDF-batch"));
}

void ReceiptPrintServiceTest::closedContextPrintsNothing()
{
    // A printer is ready, so the null context is the one thing that stops the batch.
    m_printing->picked = SystemPrinter{QStringLiteral("PDF"), QStringLiteral("PDF")};
    QVERIFY(!runTask(ReceiptPrintService::print(QPointer<QObject>(), printServiceBatch(3), QString())));
    QVERIFY(m_printing->jobs.isEmpty());
}

void ReceiptPrintServiceTest::stripGeometry()
{
    using namespace ReceiptPreviewLayout;
    // The page is 28 narrower than the view and at most 520 wide: 400 gives 372, 548 just reaches
    // 520 and 900 is capped.
    QCOMPARE(displayWidth(400), 372.0);
    QCOMPARE(displayWidth(548), 520.0);
    QCOMPARE(displayWidth(900), 520.0);
    // Three receipts: the second and third start after a gap.
    const QList<double> tops = sectionTops({100, 200, 50, 80}, {1, 3}, 2.0);
    // At scale 2 page 1 runs from 200 to 600, and a gap of 24 puts page 2 at 624. Page 3 runs from
    // 724 to 884, and the same gap makes the closing entry 908.
    QCOMPARE(tops, (QList<double>{0, 200, 624, 724, 908}));
    QCOMPARE(sectionAt(tops, -5), 0);
    // A hair below 200 already counts as page 1, which absorbs rounding in scroll positions. 623
    // lies in the gap and belongs to the page before it; positions outside the strip go to the
    // first or last page.
    QCOMPARE(sectionAt(tops, 199.9995), 1);
    QCOMPARE(sectionAt(tops, 623), 1);
    QCOMPARE(sectionAt(tops, 5000), 3);
}

void ReceiptPrintServiceTest::wantedPages_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("viewport");
    QTest::addColumn<QList<int>>("wanted");
    // Pages of 100 each.
    // clang-format off
    QTest::newRow("top of ten") << 10 << 0.0 << 150.0 << QList<int>{0, 1, 2};
    // The offset includes the inset of 14, so the view covers 500 to 650: pages 5 and 6 are
    // visible, then comes the next page, 7, and then the previous one, 4.
    QTest::newRow("middle of ten") << 10 << 514.0 << 150.0 << QList<int>{5, 6, 7, 4};
    QTest::newRow("inset ignored above") << 10 << 10.0 << 50.0 << QList<int>{0, 1};
    // Pages 2 to 7 are in view, but the list stops at four, which leaves no room for neighbours.
    QTest::newRow("more visible than four") << 10 << 214.0 << 600.0 << QList<int>{2, 3, 4, 5};
    // There is no page after 9, so the previous page is the one neighbour.
    QTest::newRow("end of ten") << 10 << 914.0 << 300.0 << QList<int>{9, 8};
    QTest::newRow("one page") << 1 << 0.0 << 700.0 << QList<int>{0};
    // clang-format on
}

void ReceiptPrintServiceTest::wantedPages()
{
    QFETCH(int, pages);
    QFETCH(double, offset);
    QFETCH(double, viewport);
    QFETCH(QList<int>, wanted);
    // No gaps and a scale of 1, so page n starts at n x 100.
    const QList<double> tops = ReceiptPreviewLayout::sectionTops(QList<double>(pages, 100.0), {}, 1.0);
    QCOMPARE(ReceiptPreviewLayout::wantedPages(tops, offset, viewport), wanted);
}

KORVELIN_TEST(ReceiptPrintServiceTest)
#include "receipt_print_service_test.moc"
