/*
 * Tests the stored printer list, the checks on adding or changing a printer, and how receipt
 * documents are split into print jobs. Each test seeds JSON text into the fixture's preferences,
 * runs the service's tasks to completion, and compares ids, messages or recorded jobs. The service
 * and the print backend are reached through process-wide instances, so both are put back to a
 * known state around every test. The service also keeps its list between calls, so a changed seed
 * shows up only after a forced load. Most tests use a fake backend that records jobs and dialogs;
 * the last one swaps in Qt's and reads back the PDF.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "platform/preferences_store.h"
#include "platform/print_backend.h"
#include "services/printer_settings_service.h"
#include "services/thermal_receipt_pdf.h"
#include "widgets/qt_print_backend.h"

#include <QPdfDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the stored list as JSON text. Odd indexes get autoPrint true, so a count of 5 gives p1
// and p3 as the automatic ones. A non-empty extra must be a complete JSON object; it goes in front
// of the numbered entries.
QString printerStoredJson(int count, const QByteArray &extra = {})
{
    QStringList entries;
    for (int i = 0; i < count; ++i)
        entries << QStringLiteral(R"({"id":"p%1","shortName":"P%1","systemName":"Queue %1","systemUrl":"q%1","autoPrint":%2})")
                       .arg(i)
                       .arg(i % 2 ? "true" : "false");
    if (!extra.isEmpty())
        entries.prepend(QString::fromUtf8(extra));
    return QLatin1Char('[') + entries.join(u',') + QLatin1Char(']');
}

// Keeps list order, so comparing the result checks order as well as content.
QStringList printerIds(const QList<AdminPrinter> &printers)
{
    QStringList ids;
    for (const AdminPrinter &p : printers)
        ids << p.id();
    return ids;
}

// Flattens results into one comparable line, such as "ok Sent | no Cancelled", so count, order,
// outcome and message are checked together.
QString printerResults(const QList<PrinterPrintResult> &results)
{
    QStringList parts;
    for (const PrinterPrintResult &r : results)
        parts << (r.ok ? QStringLiteral("ok ") : QStringLiteral("no ")) + r.message;
    return parts.join(QStringLiteral(" | "));
}

// File names count from 0 but labels count from 1: the second receipt is "Receipt_b-1.pdf" with
// the label "Brand A - 12 #2". The label is the part that shows up in failure messages.
ReceiptPdfDocument printerBatch(int receipts)
{
    QList<ThermalReceiptPage> pages;
    for (int i = 0; i < receipts; ++i) {
        pages.append({QStringLiteral("Receipt_b-%1.pdf").arg(i), QStringLiteral("Brand A - 12 #%1").arg(i + 1),
                      [] { return QList<pdf::ElementPtr>{pdf::text(QStringLiteral("ORDER RECEIPT"), {})}; }});
    }
    return runTask(ThermalReceiptPdf::buildBatch(pages));
}

// Derives the queue name from the url, so url "qa" gives "Queue qa", which lets a test tell the
// two job fields apart. Auto print is off.
AdminPrinter printerOf(const QString &id, const QString &url)
{
    return AdminPrinter::create(id, QStringLiteral("Name ") + id, QStringLiteral("Queue ") + url, url, false);
}

} // namespace

// The device's printer list, its rules, and sending receipt documents to printers through a
// recording print backend (and once through Qt's own, into a PDF file).
class PrinterSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void printerJson_data();
    void printerJson();
    void newIdsComeFromTheClock();
    void loadingKeepsFiveUsable();
    void validation_data();
    void validation();
    void changesStartFromTheStoredList();
    void failedWriteKeepsTheKeptList();
    void systemPrintersMergedAndOrdered();
    void printingPaths();
    void qtBackendPrintsToPdf();

private:
    std::unique_ptr<OrderServicesFixture> m_f;
    std::unique_ptr<FakePrintBackend> m_backendOwner;
    // Non-owning view of the fake held by m_backendOwner, for setting answers and reading recorded
    // jobs.
    FakePrintBackend *m_backend = nullptr;
};

// Resets the service so that no list kept from an earlier test survives into this one, then
// registers a fresh fake with no recorded jobs.
void PrinterSettingsTest::init()
{
    m_f = std::make_unique<OrderServicesFixture>();
    PrinterSettingsService::instance().resetForTesting();
    m_backendOwner = std::make_unique<FakePrintBackend>();
    m_backend = m_backendOwner.get();
    PrintBackend::setInstance(m_backend);
}

// The registered pointer is cleared first, so the next init can replace the old fake while nothing
// is registered. The fixture goes last, after the service has dropped its state.
void PrinterSettingsTest::cleanup()
{
    PrintBackend::setInstance(nullptr);
    PrinterSettingsService::instance().resetForTesting();
    m_f.reset();
}

// The rows cover trimming, collapsing of inner spaces in the short name, older key names and null
// values. The text "true" is not accepted as a boolean and reads as false. A missing url makes a
// printer unusable, but a missing id does not.
void PrinterSettingsTest::printerJson_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("usable");
    // clang-format off
    QTest::newRow("own keys") << QByteArray(R"({"id":" p1 ","shortName":"  Front   Desk ","systemName":" Q ","systemUrl":" q ","autoPrint":true})")
                              << QByteArray(R"({"id":"p1","shortName":"Front Desk","systemName":"Q","systemUrl":"q","autoPrint":true})") << true;
    QTest::newRow("older keys") << QByteArray(R"({"id":"p2","name":"Kitchen","printerName":"Star","printerUrl":"ipp://star","autoPrint":"true"})")
                                << QByteArray(R"({"id":"p2","shortName":"Kitchen","systemName":"Star","systemUrl":"ipp://star","autoPrint":false})") << true;
    QTest::newRow("null falls back") << QByteArray(R"({"shortName":null,"name":"Bar","systemUrl":null,"printerUrl":"u"})")
                                     << QByteArray(R"({"id":"","shortName":"Bar","systemName":"","systemUrl":"u","autoPrint":false})") << true;
    QTest::newRow("no url") << QByteArray(R"({"id":"p3","shortName":"X","systemName":"Y"})")
                            << QByteArray(R"({"id":"p3","shortName":"X","systemName":"Y","systemUrl":"","autoPrint":false})") << false;
    // clang-format on
}

void PrinterSettingsTest::printerJson()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, written);
    QFETCH(bool, usable);
    const AdminPrinter printer = AdminPrinter::fromJson(obj(stored));
    // Compared as bytes, so the order of the written keys is fixed too.
    QCOMPARE(writeJson(printer.toJson()), written);
    QCOMPARE(printer.isUsable(), usable);
    QCOMPARE(printer.copyWith(true).autoPrint(), true);
}

// A blank id is replaced by the clock's time in microseconds: 12:00:00.005 UTC on that day is
// 1772366400005 ms, and times 1000 that gives the expected id. An id that isn't blank is only
// trimmed.
void PrinterSettingsTest::newIdsComeFromTheClock()
{
    m_f->clock.setNow(QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0, 5), Qt::UTC));
    const AdminPrinter made = AdminPrinter::create(QStringLiteral("  "), QStringLiteral("A  B"), QStringLiteral(" S "),
                                                   QStringLiteral(" u "), true);
    QCOMPARE(made.id(), QStringLiteral("1772366400005000"));
    QCOMPARE(made.shortName(), QStringLiteral("A B"));
    QCOMPARE(made.systemUrl(), QStringLiteral("u"));
    QCOMPARE(AdminPrinter::create(QStringLiteral(" keep "), QStringLiteral("x"), {}, {}, false).id(), QStringLiteral("keep"));
}

void PrinterSettingsTest::loadingKeepsFiveUsable()
{
    PrinterSettingsService &service = PrinterSettingsService::instance();
    // Eight entries are stored, the first with a blank name. It must be dropped before the limit
    // of five is applied; otherwise it would take a place and p4 would be missing.
    m_f->prefs.seed(PrinterSettingsService::printersKey,
                    printerStoredJson(7, R"({"id":"blank","shortName":"  ","systemUrl":"x"})"));
    QCOMPARE(printerIds(runTask(service.loadPrinters())), (QStringList{"p0", "p1", "p2", "p3", "p4"}));
    // p5 is also set to print automatically but lies past the limit, so it is not returned.
    QCOMPARE(printerIds(runTask(service.autoPrintPrinters())), (QStringList{"p1", "p3"}));

    // Unreadable: empty and kept until a forced load finds a readable list again.
    m_f->prefs.seed(PrinterSettingsService::printersKey, QStringLiteral("{not json"));
    QCOMPARE(runTask(service.loadPrinters(true)).size(), 0);
    m_f->prefs.seed(PrinterSettingsService::printersKey, printerStoredJson(2));
    // The new seed contains p1 with auto print on, so an empty answer shows that the kept list was
    // used and the store was not read again.
    QCOMPARE(runTask(service.autoPrintPrinters()).size(), 0);
    QCOMPARE(runTask(service.loadPrinters(true)).size(), 2);
    // Valid JSON that is an object instead of an array also counts as an empty list.
    m_f->prefs.seed(PrinterSettingsService::printersKey, QStringLiteral(R"({"id":"x"})"));
    QCOMPARE(runTask(service.loadPrinters(true)).size(), 0);
}

void PrinterSettingsTest::validation_data()
{
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("message"); // "" = saved
    // clang-format off
    QTest::newRow("nineteen characters") << QString(19, u'a') << "q9" << "" << "";
    // The limit is exclusive: 19 characters pass and 20 fail.
    QTest::newRow("twenty characters") << QString(20, u'a') << "q9" << "" << "Printer short name must be less than 20 characters.";
    QTest::newRow("blank name") << "   " << "q9" << "" << "Printer short name is required.";
    QTest::newRow("no printer") << "New" << " " << "" << "Select a printer.";
    QTest::newRow("same name other case") << "p1 " << "q9" << "" << "A printer with this short name already exists.";
    QTest::newRow("same printer other case") << "New" << "Q1" << "" << "This printer is already added.";
    // The name matches p1 and the url matches p0. Entries are checked in stored order, so p0 is
    // met first and its url message wins.
    QTest::newRow("first clashing entry decides") << "P1" << "Q0" << "" << "This printer is already added.";
    QTest::newRow("name clash on the first entry") << "P0" << "Q1" << "" << "A printer with this short name already exists.";
    // The entry with the same id is left out of the clash checks, or no printer could be saved
    // under its own name.
    QTest::newRow("editing itself") << "P1" << "q1" << "p1" << "";
    // clang-format on
}

void PrinterSettingsTest::validation()
{
    QFETCH(QString, shortName);
    QFETCH(QString, url);
    QFETCH(QString, id);
    QFETCH(QString, message);
    m_f->prefs.seed(PrinterSettingsService::printersKey, printerStoredJson(2));
    // An empty id column stands for a new printer, whose id "new" matches neither p0 nor p1.
    const AdminPrinter printer = AdminPrinter::create(id.isEmpty() ? QStringLiteral("new") : id, shortName,
                                                      QStringLiteral("System"), url, false);
    try {
        runTaskVoid(PrinterSettingsService::instance().upsertPrinter(printer));
        // Reached only when nothing was thrown, so the row must expect no message. A null QString
        // compares equal to an empty one.
        QCOMPARE(QString(), message);
    } catch (const PrinterSettingsError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
        // A forced load reads the store again, showing that the rejected printer was not written.
        QCOMPARE(runTask(PrinterSettingsService::instance().loadPrinters(true)).size(), 2);
    }
}

void PrinterSettingsTest::changesStartFromTheStoredList()
{
    PrinterSettingsService &service = PrinterSettingsService::instance();
    m_f->prefs.seed(PrinterSettingsService::printersKey, printerStoredJson(5));
    QCOMPARE(runTask(service.loadPrinters()).size(), 5);
    // A sixth printer is refused, while the edit of p2 below passes because its id is already in
    // the list.
    QVERIFY_THROWS_EXCEPTION(PrinterLimitError, runTaskVoid(service.upsertPrinter(printerOf("p9", "q9"))));

    // Editing one of five keeps its place; older keys are written back under the own ones.
    runTaskVoid(service.upsertPrinter(AdminPrinter::create("p2", "Kitchen", "Star", "q2", true)));
    QCOMPARE(printerIds(runTask(service.loadPrinters())), (QStringList{"p0", "p1", "p2", "p3", "p4"}));
    runTaskVoid(service.deletePrinter(QStringLiteral("p0")));
    runTaskVoid(service.setAutoPrint(QStringLiteral("p3"), false));
    const std::optional<QString> stored = runTask(m_f->prefs.getString(PrinterSettingsService::printersKey));
    QVERIFY(stored);
    const QList<AdminPrinter> now = runTask(service.loadPrinters(true));
    QCOMPARE(printerIds(now), (QStringList{"p1", "p2", "p3", "p4"}));
    QCOMPARE(now[1].shortName(), QStringLiteral("Kitchen"));
    // Index 2 is p3 now that p0 is gone. It was seeded with auto print on, so false proves the
    // change was stored.
    QVERIFY(!now[2].autoPrint());

    // An unknown id writes nothing.
    m_f->prefs.failWritesTo(PrinterSettingsService::printersKey);
    // Writes now fail, so any attempt to save would throw here and fail the test.
    runTaskVoid(service.setAutoPrint(QStringLiteral("nobody"), true));
}

void PrinterSettingsTest::failedWriteKeepsTheKeptList()
{
    PrinterSettingsService &service = PrinterSettingsService::instance();
    m_f->prefs.seed(PrinterSettingsService::printersKey, printerStoredJson(1));
    m_f->prefs.failWritesTo(PrinterSettingsService::printersKey);
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, runTaskVoid(service.upsertPrinter(printerOf("p7", "q7"))));
    // Loaded without force, so p7 would appear here if the kept list had been changed before the
    // write succeeded.
    QCOMPARE(printerIds(runTask(service.loadPrinters())), QStringList{"p0"});
}

// Entries that are not available, or have neither url nor name, are dropped. For a repeated url
// the later entry wins, hence "Beta Again". The default printer comes first and the rest are
// sorted by name regardless of case, since "alpha" precedes "Beta Again".
void PrinterSettingsTest::systemPrintersMergedAndOrdered()
{
    // clang-format off
    m_backend->printers = {{"ipp://b", "beta", false, true}, {"ipp://off", "Off", false, false}, {" ", "Typed Only", false, true}, {"ipp://b", "Beta Again", false, true}, {"ipp://a", "alpha", false, true}, {"ipp://d", "Zed Default", true, true}, {"", "", false, true}};
    // clang-format on
    QStringList shown;
    for (const SystemPrinter &p : runTask(PrinterSettingsService::instance().listSystemPrinters()))
        shown << p.name;
    QCOMPARE(shown, (QStringList{"Zed Default", "alpha", "Beta Again", "Typed Only"}));
    m_backend->caps.canListPrinters = false;
    QVERIFY(runTask(PrinterSettingsService::instance().listSystemPrinters()).isEmpty());
    m_backend->caps.canListPrinters = true;
    // Failing to read the capabilities gives an empty list here, whereas printing passes the same
    // failure on to the caller.
    m_backend->failCapabilities = true;
    QVERIFY(runTask(PrinterSettingsService::instance().listSystemPrinters()).isEmpty());
}

void PrinterSettingsTest::printingPaths()
{
    PrinterSettingsService &service = PrinterSettingsService::instance();
    const QList<AdminPrinter> printers{printerOf("a", "qa"), AdminPrinter::fromJson(obj(R"({"id":"x"})")),
                                       printerOf("b", "qb"), printerOf("c", "qc")};

    // No usable printer: nothing at all.
    QVERIFY(runTask(service.printDocumentToPrinters(printerBatch(3), "Receipt_1.pdf", {printers[1]})).isEmpty());
    QVERIFY(m_backend->jobs.isEmpty() && m_backend->dialogs.isEmpty());

    // One receipt: its bytes to each printer in turn; a failure never stops the next.
    m_backend->answers.insert(1, false);
    m_backend->failures.insert(2, QStringLiteral("Printer not found."));
    const ReceiptPdfDocument one = printerBatch(1);
    QCOMPARE(printerResults(runTask(service.printDocumentToPrinters(one, "Receipt_7.pdf", printers))),
             QStringLiteral("ok Sent | no Cancelled | no Printer not found."));
    QCOMPARE(m_backend->jobs.size(), 3);
    // A single receipt goes out under the caller's document name, not its own "Receipt_b-0.pdf".
    QCOMPARE(m_backend->jobs[0].jobName, QStringLiteral("Receipt_7.pdf"));
    QCOMPARE(m_backend->jobs[0].printerUrl, QStringLiteral("qa"));
    QCOMPARE(m_backend->jobs[0].printerName, QStringLiteral("Queue qa"));
    QCOMPARE(m_backend->jobs[0].bytes, one.bytes);

    // Three receipts, direct: the second job fails on the first printer; the next still gets all.
    m_backend->jobs.clear();
    m_backend->answers.clear();
    m_backend->failures.clear();
    m_backend->answers.insert(1, false);
    const ReceiptPdfDocument three = printerBatch(3);
    QCOMPARE(printerResults(runTask(service.printDocumentToPrinters(three, "Receipt_M.pdf", {printers[0], printers[2]}))),
             QStringLiteral("no Brand A - 12 #2: Cancelled (1 receipts sent) | ok 3 receipts sent"));
    QStringList names;
    for (const DirectPrintJob &job : m_backend->jobs)
        names << job.printerUrl + u':' + job.jobName;
    // "qa" stops after its cancelled second receipt and never gets the third. "qb" starts from the
    // first again, which puts its second receipt at position 3.
    QCOMPARE(names, (QStringList{"qa:Receipt_b-0.pdf", "qa:Receipt_b-1.pdf", "qb:Receipt_b-0.pdf", "qb:Receipt_b-1.pdf", "qb:Receipt_b-2.pdf"}));
    QCOMPARE(m_backend->jobs[3].bytes, three.printJobs[1].bytes);
    QCOMPARE(m_backend->jobs[3].pageFormat, three.printJobs[1].pageFormat);

    // Three receipts without direct printing: one dialog with the whole document, one result.
    m_backend->caps.canPrintDirect = false;
    QCOMPARE(printerResults(runTask(service.printDocumentToPrinters(three, "Receipt_M.pdf", printers))),
             QStringLiteral("ok Sent using system printing"));
    QCOMPARE(m_backend->dialogs.size(), 1);
    QCOMPARE(m_backend->dialogs[0].bytes, three.bytes);
    m_backend->dialogAnswer = false;
    QCOMPARE(printerResults(runTask(service.printDocumentToPrinters(three, "Receipt_M.pdf", printers))),
             QStringLiteral("no Cancelled"));
    m_backend->failCapabilities = true;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(service.printDocumentToPrinters(three, "R.pdf", printers)));
}

// Runs the path through Qt's printing, with the output sent to a file. The backend is a local that
// must outlive the print task, as only a pointer to it is registered.
void PrinterSettingsTest::qtBackendPrintsToPdf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("printed.pdf"));
    QtPrintBackend qt;
    qt.setPdfOutputForTesting(path);
    PrintBackend::setInstance(&qt);
    const ReceiptPdfDocument receipt = runTask(ThermalReceiptPdf::build(
        [] { return QList<pdf::ElementPtr>{pdf::text(QStringLiteral("ORDER RECEIPT"), {}), pdf::spacer(300)}; }));
    const QList<PrinterPrintResult> results = runTask(PrinterSettingsService::instance().printDocumentToPrinters(
        receipt, QStringLiteral("Receipt_1.pdf"), {printerOf("a", "PDF")}));
    QCOMPARE(printerResults(results), QStringLiteral("ok Sent"));
    // Declared after the temporary directory and so destroyed before it, which releases the file
    // before the directory is removed.
    QPdfDocument printed;
    QCOMPARE(printed.load(path), QPdfDocument::Error::None);
    QCOMPARE(printed.pageCount(), 1);
    // The page must keep the receipt's own size instead of a standard paper format: 216 points
    // wide, which is 3 inches, and as tall as the built document.
    QCOMPARE(printed.pagePointSize(0).toSize(), QSize(216, int(receipt.pageFormat.height)));
}

// The moc file included after this holds the meta-object code, which a Q_OBJECT class defined in a
// .cpp file needs in the same file.
KORVELIN_TEST(PrinterSettingsTest)
#include "printer_settings_test.moc"
