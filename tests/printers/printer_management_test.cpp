/*
 * Tests the printer page at three levels: the form's rules through PrinterFormState, loading and
 * saving through PrinterManagementModel, and the real screen and dialog driven by clicks and keys.
 * Stored printers are seeded as JSON into the preferences and detected ones come from a
 * FakePrintBackend, so no real printer is touched. Both have to be in place before the model or
 * the screen loads. init and cleanup run around each table row and put the shared printer settings
 * back to their starting state.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "platform/preferences_store.h"
#include "platform/print_backend.h"
#include "screen_models/printer_management/printer_management_model.h"
#include "screens/printer_management/printer_form_dialog.h"
#include "screens/printer_management_screen.h"
#include "services/admin_appearance_service.h"
#include "services/printer_settings_service.h"
#include "theme/app_motion.h"
#include "widgets/active_toggle_pill.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The second printer's name is blank, which lets the tests see its URL take the place of the name.
QList<SystemPrinter> managementDetected()
{
    return {SystemPrinter{QStringLiteral("pdf"), QStringLiteral("PDF"), true, true},
            SystemPrinter{QStringLiteral("lab"), QStringLiteral("  "), false, true}};
}

// Builds the stored list as JSON. For i = 1 the entry is id "p1", "Station 1", "Queue 1" and URL
// "q1"; a count of 0 gives "[]".
QString managementStored(int count, bool autoPrint = false)
{
    QStringList entries;
    // The first arg() fills every %1 in the entry with the index, which leaves %2 for the
    // auto-print flag.
    for (int i = 0; i < count; ++i)
        entries << QStringLiteral(R"({"id":"p%1","shortName":"Station %1","systemName":"Queue %1","systemUrl":"q%1","autoPrint":%2})")
                       .arg(i)
                       .arg(autoPrint ? QStringLiteral("true") : QStringLiteral("false"));
    return QLatin1Char('[') + entries.join(u',') + QLatin1Char(']');
}

// Records the model's messages in order as "tone:text", so that one list comparison checks
// wording, tone and number. In these tests 0 goes with success, 1 with the limit notice and 2 with
// a refusal or failure.
struct ManagementMessages {
    QStringList texts;
    explicit ManagementMessages(PrinterManagementModel &model)
    {
        // The lambda keeps a pointer to this recorder, so the recorder must not be copied or
        // moved, and the model must send nothing once it is gone.
        QObject::connect(&model, &PrinterManagementModel::message, &model,
                         [this](const QString &text, PrinterManagementModel::Tone tone) {
                             texts << QString::number(int(tone)) + u':' + text;
                         });
    }
};

} // namespace

// The printer list page: its form's rules, its changes through the printer settings, its view.
class PrinterManagementTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void formStartsAndSubmits_data();
    void formStartsAndSubmits();
    void formErrorStaysUntilASubmitSucceeds();
    void loadCountsAndLimitsAdding();
    void savingReportsAddsEditsAndRefusals();
    void autoprintShowsAtOnceAndFallsBackOnFailure();
    void screenShowsPrintersAndRemovesOnlyOnYes();
    void textFollowsTheChosenSize();
    void formErrorMovesNothing();

private:
    std::unique_ptr<OrderServicesFixture> m_f;
    // Lent to PrintBackend as a plain pointer, so it has to stay alive until cleanup takes that
    // pointer back.
    std::unique_ptr<FakePrintBackend> m_printing;
};

void PrinterManagementTest::init()
{
    m_f = std::make_unique<OrderServicesFixture>();
    // The settings service is a singleton and would otherwise carry the printers of the test
    // before.
    PrinterSettingsService::instance().resetForTesting();
    m_printing = std::make_unique<FakePrintBackend>();
    PrintBackend::setInstance(m_printing.get());
}

void PrinterManagementTest::cleanup()
{
    // The pointer is withdrawn first. The object itself lives on until the next init replaces it,
    // and by then nothing refers to it.
    PrintBackend::setInstance(nullptr);
    PrinterSettingsService::instance().resetForTesting();
    m_f.reset();
}

void PrinterManagementTest::formStartsAndSubmits_data()
{
    QTest::addColumn<QString>("editedUrl"); // empty: adding
    QTest::addColumn<bool>("detected");
    QTest::addColumn<bool>("switchForm");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("typed");  // empty: left as it starts
    QTest::addColumn<QString>("select"); // empty: left as it starts
    // Whether the form opens on typed entry and not on the list of detected printers.
    QTest::addColumn<bool>("startsTyped");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("systemName");
    QTest::addColumn<QString>("systemUrl");

    // clang-format off
    QTest::newRow("nothing detected: typed name is name and URL") << "" << false << false << "  Kitchen  " << " Bar Printer " << "" << true << "" << "Bar Printer" << "Bar Printer";
    // With nothing detected there is no list to choose from. The typed name is trimmed and serves
    // as both system name and URL.
    QTest::newRow("blank short name") << "" << false << false << "   " << "Bar" << "" << true << "Printer short name is required." << "" << "";
    // Trimming the ends and folding the inner blanks into one gives 10 + 1 + 9 = 20 characters,
    // one too many.
    QTest::newRow("20 characters after normalising") << "" << false << false << " abcdefghij   klmnopqrs " << "Bar" << "" << true << "Short name must be less than 20 characters." << "" << "";
    // 10 + 1 + 8 = 19 characters, the longest short name allowed.
    QTest::newRow("19 characters pass") << "" << false << false << "abcdefghij klmnopqr" << "Bar" << "" << true << "" << "Bar" << "Bar";
    // The three blanks are really typed in; an empty cell would leave the field as it started.
    QTest::newRow("typed name blank") << "" << false << false << "Kitchen" << "   " << "" << true << "Printer name is required." << "" << "";
    QTest::newRow("new printer: first detected chosen") << "" << true << false << "Kitchen" << "" << "" << false << "" << "PDF" << "pdf";
    // The blank name is replaced by the URL, so both values are "lab".
    QTest::newRow("detected printer without a name") << "" << true << false << "Kitchen" << "" << "lab" << false << "" << "lab" << "lab";
    // A selection that matches no detected printer is refused; the form doesn't fall back to the
    // first one.
    QTest::newRow("a choice no longer detected") << "" << true << false << "Kitchen" << "" << "gone" << false << "Select a printer." << "" << "";
    // The saved name is taken from the detected printer, so the old "Edited Queue" is dropped in
    // favour of "lab".
    QTest::newRow("editing a detected printer") << "lab" << true << false << "Kitchen" << "" << "" << false << "" << "lab" << "lab";
    QTest::newRow("editing trims the stored URL") << " lab " << true << false << "Kitchen" << "" << "" << false << "" << "lab" << "lab";
    // "LAB" doesn't match "lab", so the form opens on typed entry with the old system name filled
    // in. Saving it unchanged turns the URL into "Edited Queue" as well.
    QTest::newRow("editing is case-exact") << "LAB" << true << false << "Kitchen" << "" << "" << true << "" << "Edited Queue" << "Edited Queue";
    // The form starts typed because "gone" isn't detected. Switching to the list then selects the
    // first detected printer, not the edited one.
    QTest::newRow("editing an undetected one, list form") << "gone" << true << true << "Kitchen" << "" << "" << true << "" << "PDF" << "pdf";
    // The reverse switch: the form starts on the list, and after the switch the typed name decides
    // the result.
    QTest::newRow("adding switched to typed") << "" << true << true << "Kitchen" << "Lobby" << "" << false << "" << "Lobby" << "Lobby";
    // clang-format on
}

void PrinterManagementTest::formStartsAndSubmits()
{
    QFETCH(QString, editedUrl);
    QFETCH(bool, detected);
    QFETCH(bool, switchForm);
    QFETCH(QString, shortName);
    QFETCH(QString, typed);
    QFETCH(QString, select);
    QFETCH(bool, startsTyped);
    QFETCH(QString, error);
    QFETCH(QString, systemName);
    QFETCH(QString, systemUrl);

    // Stays empty when adding, which is how the form tells a new printer from an edited one.
    std::optional<AdminPrinter> edited;
    if (!editedUrl.isEmpty())
        edited = AdminPrinter::create(QStringLiteral("p1"), QStringLiteral("Old"), QStringLiteral("Edited Queue"), editedUrl, true);
    // The stored URL is kept as stored, blanks included, to see the form trim it.
    if (edited && editedUrl != editedUrl.trimmed())
        edited = AdminPrinter::fromJson(bj::object{{"id", "p1"}, {"shortName", "Old"}, {"systemName", "Edited Queue"}, {"systemUrl", editedUrl.toStdString()}, {"autoPrint", true}});
    PrinterFormState form(edited, detected ? managementDetected() : QList<SystemPrinter>());
    QCOMPARE(form.typedForm(), startsTyped);
    // The edited printers here are stored with auto-print on, and a new one starts with it off, so
    // the flag equals "editing" in each row.
    QCOMPARE(form.autoPrint, edited.has_value());
    if (edited)
        QCOMPARE(form.manualPrinter, QStringLiteral("Edited Queue"));
    // Switched before the fields are filled, so that the values below land in the form that gets
    // submitted.
    if (switchForm)
        form.setManualMode(!form.manualMode());
    form.shortName = shortName;
    if (!typed.isEmpty())
        form.manualPrinter = typed;
    if (!select.isEmpty())
        form.selectPrinterUrl(select);

    // A refused submit returns nothing and leaves its reason in error(), so the two outcomes are
    // checked apart.
    const std::optional<PrinterDialogResult> result = form.submit();
    if (!error.isEmpty()) {
        QVERIFY(!result);
        QCOMPARE(form.error().value_or(QString()), error);
        return;
    }
    QVERIFY2(result, qPrintable(form.error().value_or(QString())));
    QCOMPARE(result->shortName, AdminPrinter::normalizeShortName(shortName));
    QCOMPARE(result->systemName, systemName);
    QCOMPARE(result->systemUrl, systemUrl);
    // Nothing above touches the flag, so it has to come out as it went in.
    QCOMPARE(result->autoPrint, edited.has_value());
}

void PrinterManagementTest::formErrorStaysUntilASubmitSucceeds()
{
    AppMotion::setAnimationsEnabled(false);
    PrinterFormDialog dialog(std::nullopt, managementDetected());
    dialog.resize(540, 520);
    // The button names the form it leads to, not the one showing: with printers detected the list
    // is open and typing is on offer.
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("printer-form-switch"))->text(), QStringLiteral("Enter manually"));
    // Submitted with nothing filled in; the short name is the first thing complained about.
    dialog.submit();
    auto *error = dialog.findChild<QLabel *>(QStringLiteral("printer-form-error"));
    QCOMPARE(error->text(), QStringLiteral("Printer short name is required."));
    dialog.switchForm();
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("printer-form-switch"))->text(),
             QStringLiteral("Choose detected printer"));
    // Switching forms must not wipe the error, because the missing short name concerns both of
    // them.
    QVERIFY(dialog.state().error());
    QVERIFY(!saveScreenshot(&dialog, QStringLiteral("printers/printer_form")).isEmpty());
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("printer-form-short-name"));
    // The field stops at 19 characters, in line with the rule that a short name has fewer than 20.
    QCOMPARE(name->maxLength(), 19);
    QTest::keyClicks(name, QStringLiteral("Kitchen"));
    // This field belongs to typed entry, so the switch above has to come first.
    QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("printer-form-system-name")), QStringLiteral("Bar"));
    dialog.submit();
    // The same dialog now submits successfully, and that is what clears the error.
    QVERIFY(!dialog.state().error());
    QCOMPARE(dialog.answer(), (PrinterDialogResult{QStringLiteral("Kitchen"), QStringLiteral("Bar"), QStringLiteral("Bar"), false}));
    AppMotion::setAnimationsEnabled(true);
}

void PrinterManagementTest::loadCountsAndLimitsAdding()
{
    m_f->prefs.seed(PrinterSettingsService::printersKey, managementStored(4));
    m_printing->printers = managementDetected();
    PrinterManagementModel model;
    ManagementMessages said(model);
    // The model counts as loading from its creation, before load() is called, so an empty list
    // isn't taken for "no printers".
    QVERIFY(model.loading());
    runTaskVoid(model.load());
    QVERIFY(!model.loading());
    QCOMPARE(model.countLine(), QStringLiteral("4 of 5 printers added"));
    QCOMPARE(model.systemPrinters().size(), 2);
    // The argument tells adding (true) from editing (false). With four of five stored, one more
    // may be added.
    QVERIFY(model.canAdd() && model.mayOpenDialog(true));

    // Stored elsewhere meanwhile; a reload without detection keeps the detected list.
    m_f->prefs.seed(PrinterSettingsService::printersKey, managementStored(5));
    // Emptied so that a second detection would show: it would leave no detected printers where two
    // are expected.
    m_printing->printers.clear();
    // Passing false rereads the stored printers without detecting again.
    runTaskVoid(model.load(false));
    QCOMPARE(model.countLine(), QStringLiteral("5 of 5 printers added"));
    QCOMPARE(model.systemPrinters().size(), 2);
    QVERIFY(!model.canAdd());
    QVERIFY(!model.mayOpenDialog(true));
    // A full list blocks adding but not editing, as an edit doesn't raise the count.
    QVERIFY(model.mayOpenDialog(false));
    // Just the refused attempt to add speaks up. canAdd() and the permitted dialogs send no
    // message.
    QCOMPARE(said.texts, QStringList{"1:You can add up to 5 printers."});
}

void PrinterManagementTest::savingReportsAddsEditsAndRefusals()
{
    m_f->prefs.seed(PrinterSettingsService::printersKey, managementStored(1));
    PrinterManagementModel model;
    ManagementMessages said(model);
    runTaskVoid(model.load());
    // An absent first argument means adding. The result carries no id, so saving has to supply
    // one.
    runTaskVoid(model.saveDialogResult(std::nullopt, {QStringLiteral("Bar"), QStringLiteral("Bar Q"), QStringLiteral("bar"), true}));
    QCOMPARE(model.printers().size(), 2);
    QVERIFY(!model.printers()[1].id().isEmpty());
    QVERIFY(model.printers()[1].autoPrint());
    // A copy, so the id can still be compared after the save has replaced the list.
    const AdminPrinter first = model.printers()[0];
    // The edit keeps its own URL "q0" and isn't taken for a duplicate of itself. The id stays
    // while the short name changes.
    runTaskVoid(model.saveDialogResult(first, {QStringLiteral("Front"), QStringLiteral("Queue 0"), QStringLiteral("q0"), false}));
    QCOMPARE(model.printers()[0].id(), first.id());
    QCOMPARE(model.printers()[0].shortName(), QStringLiteral("Front"));
    // "front" clashes with "Front": short names are compared without regard to case.
    runTaskVoid(model.saveDialogResult(std::nullopt, {QStringLiteral("front"), QStringLiteral("X"), QStringLiteral("x"), false}));
    m_f->clock.advance(std::chrono::milliseconds(1));
    // The short name is new this time, but the system name and URL repeat the printer added first,
    // which brings a different refusal.
    runTaskVoid(model.saveDialogResult(std::nullopt, {QStringLiteral("Other"), QStringLiteral("Bar Q"), QStringLiteral("bar"), false}));
    // Neither refusal changed the list.
    QCOMPARE(model.printers().size(), 2);
    runTaskVoid(model.removePrinter(model.printers()[1]));
    QCOMPARE(model.printers().size(), 1);
    // Five calls and five messages, in the order of the calls.
    QCOMPARE(said.texts, (QStringList{"0:Printer added.", "0:Printer updated.", "2:A printer with this short name already exists.", "2:This printer is already added.", "0:Printer removed."}));
}

void PrinterManagementTest::autoprintShowsAtOnceAndFallsBackOnFailure()
{
    m_f->prefs.seed(PrinterSettingsService::printersKey, managementStored(2));
    PrinterManagementModel model;
    ManagementMessages said(model);
    runTaskVoid(model.load());
    // Set after the load, so that the save alone meets the failure.
    m_f->prefs.failWritesTo(PrinterSettingsService::printersKey);
    QList<bool> shown;
    // Notes the flag at each change signal. Connecting after load() keeps the load's own signals
    // out of the list.
    connect(&model, &PrinterManagementModel::changed, &model, [&] { shown << model.printers()[1].autoPrint(); });
    runTaskVoid(model.toggleAutoPrint(model.printers()[1], true));
    // The first signal already shows the new value, before the write has failed; the model then
    // has to put the old value back.
    QCOMPARE(shown.first(), true);
    QVERIFY(!model.printers()[1].autoPrint());
    // The failure is reported once, with the same tone as a refusal.
    QCOMPARE(said.texts.size(), 1);
    QVERIFY(said.texts[0].startsWith(u"2:"));
}

void PrinterManagementTest::screenShowsPrintersAndRemovesOnlyOnYes()
{
    AppMotion::setAnimationsEnabled(false);
    m_f->prefs.seed(PrinterSettingsService::printersKey, managementStored(2, true));
    m_printing->printers = managementDetected();
    QWidget window;
    window.resize(1100, 700);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(QRect(0, 0, 1100, 700));
    auto *screen = new PrinterManagementScreen;
    navigator->push(screen);
    window.show();
    // The screen loads its printers by itself, so the tile appears some time after show().
    QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("printer-tile-p1")));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("printer-count"))->text(), QStringLiteral("2 of 5 printers added"));
    // Both stored printers have auto-print on, hence two chips.
    QCOMPARE(window.findChildren<QLabel *>(QStringLiteral("printer-autoprint-chip")).size(), 2);
    QVERIFY(!saveScreenshot(&window, QStringLiteral("printers/printer_management")).isEmpty());

    window.findChild<QPushButton *>(QStringLiteral("printer-remove-p1"))->click();
    QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("printer-remove-dialog")));
    QVERIFY(!saveScreenshot(&window, QStringLiteral("printers/printer_remove")).isEmpty());
    // Escape answers "no": the dialog closes and both printers stay.
    QTest::keyClick(window.findChild<QWidget *>(QStringLiteral("printer-remove-dialog")), Qt::Key_Escape);
    // The dialog has to be gone before the next click; otherwise the search below could find the
    // old one.
    QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("printer-remove-dialog")));
    QCOMPARE(screen->model()->printers().size(), 2);

    window.findChild<QPushButton *>(QStringLiteral("printer-remove-p1"))->click();
    QTRY_VERIFY(window.findChild<QPushButton *>(QStringLiteral("printer-remove-confirm")));
    window.findChild<QPushButton *>(QStringLiteral("printer-remove-confirm"))->click();
    // Saving runs asynchronously, so the list is polled here, and the label after it.
    QTRY_COMPARE(screen->model()->printers().size(), 1);
    QTRY_COMPARE(window.findChild<QLabel *>(QStringLiteral("printer-count"))->text(), QStringLiteral("1 of 5 printers added"));

    window.findChild<QPushButton *>(QStringLiteral("printer-add"))->click();
    QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("printer-form-dialog")));
    QVERIFY(!saveScreenshot(&window, QStringLiteral("printers/printer_add_dialog")).isEmpty());
    AppMotion::setAnimationsEnabled(true);
}

// The page's and the form's text grows and shrinks with the device's text size, like the rest
// of the console (their sizes were once fixed in points, deaf to the choice).
void PrinterManagementTest::textFollowsTheChosenSize()
{
    AppMotion::setAnimationsEnabled(false);
    MemoryPreferencesStore store;
    // A service of its own on a separate store, so the text size chosen here stays out of the
    // other tests.
    AdminAppearanceService appearance(&store);
    AdminAppearanceService::setInstance(&appearance);
    m_f->prefs.seed(PrinterSettingsService::printersKey, managementStored(1));
    // Returns the pixel size in which the named label is drawn at the given scale. -1 means that
    // the page's printer never appeared and -2 that the form's label didn't; both fail the check
    // below.
    const auto pixelsAt = [](double scale, const char *name) {
        runTaskVoid(AdminAppearanceService::instance().update({{}, {}, {}, scale}));
        // A new window for each measurement, so that the page is built after the size was chosen.
        QWidget window;
        window.resize(1100, 700);
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(QRect(0, 0, 1100, 700));
        navigator->push(new PrinterManagementScreen);
        window.show();
        if (!QTest::qWaitFor([&window] { return window.findChild<QWidget *>(QStringLiteral("printer-tile-p0")); }))
            return -1;
        // The count label sits on the page itself. Any other name is looked for in the form, which
        // the add button opens first.
        if (QString::fromLatin1(name) != u"printer-count") {
            window.findChild<QPushButton *>(QStringLiteral("printer-add"))->click();
            if (!QTest::qWaitFor([&window, name] { return window.findChild<QLabel *>(QString::fromLatin1(name)); }))
                return -2;
        }
        // QFontInfo reports the size really used; the font's own pixelSize() is -1 when its size
        // is given in points.
        return QFontInfo(window.findChild<QLabel *>(QString::fromLatin1(name))->font()).pixelSize();
    };
    for (const char *name : {"printer-count", "printer-form-title"}) {
        const int small = pixelsAt(0.9, name);
        const int large = pixelsAt(1.15, name);
        // The lower bound of 9 pixels also rejects the negative results, and a failed second
        // measurement can't be larger than the first.
        QVERIFY2(small >= 9 && large > small, qPrintable(QStringLiteral("%1: %2 px at 90 %, %3 px at 115 %").arg(QLatin1String(name)).arg(small).arg(large)));
    }
    // The service is a local object, so the global pointer has to let go of it before the test
    // returns.
    AdminAppearanceService::setInstance(nullptr);
    AppMotion::setAnimationsEnabled(true);
}

// The form over the page, as the user meets it: the error line appearing moves no field and no
// button, so the next click lands where it was aimed.
void PrinterManagementTest::formErrorMovesNothing()
{
    AppMotion::setAnimationsEnabled(false);
    QWidget window;
    window.resize(1100, 700);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(QRect(0, 0, 1100, 700));
    auto *page = new QWidget;
    navigator->push(page);
    window.show();
    // The task is kept and not waited for: it would end only with an answer, and the test has to
    // go on while the form is open.
    auto asking = PrinterFormDialog::ask(page, std::nullopt, managementDetected());
    PrinterFormDialog *dialog = nullptr;
    // The polled condition also assigns dialog, so the pointer is set once the form exists, and
    // the wait goes on until it is visible.
    QTRY_VERIFY((dialog = window.findChild<PrinterFormDialog *>()) && dialog->isVisible());
    const QStringList names{QStringLiteral("printer-form-short-name"), QStringLiteral("printer-form-detected"),
                            QStringLiteral("printer-form-autoprint"), QStringLiteral("printer-form-save")};
    // Positions are taken relative to the window, so a shift of the whole dialog counts as well as
    // one inside it.
    const auto places = [&window, dialog, &names] {
        QList<QPoint> at;
        for (const QString &name : names)
            at.append(dialog->findChild<QWidget *>(name)->mapTo(&window, QPoint(0, 0)));
        return at;
    };
    // Lets the layout settle first, so that a late first pass isn't mistaken for movement caused
    // by the error.
    QTest::qWait(20);
    const QList<QPoint> before = places();
    // Saving with an empty short name is what brings up the error line.
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("printer-form-save")), Qt::LeftButton);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("printer-form-error"))->text(),
             QStringLiteral("Printer short name is required."));
    // The same pause again, since the error line may trigger a new layout after the click has
    // returned.
    QTest::qWait(20);
    QCOMPARE(places(), before);
    // Closes the form while the window and the page beneath it still exist.
    dialog->reject();
    AppMotion::setAnimationsEnabled(true);
}

KORVELIN_TEST(PrinterManagementTest)
#include "printer_management_test.moc"
