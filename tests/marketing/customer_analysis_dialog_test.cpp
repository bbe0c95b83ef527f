/*
 * Opens the customer analysis dialog in a small window with a navigator and works it as a user
 * would, with replies from a fake backend. Opening it loads two documents for order o-1, the
 * insights and the analysis, and the tests wait for named child widgets to appear before reading
 * texts, positions or buttons. From there they cover layout by width and role, the loading,
 * unmatched and error states, adding a flag in the editor and the question before a removal. The
 * services involved are process-wide, so their state is reset around each test. Screenshots are
 * saved along the way.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "marketing_fixture.h"

#include "api/api_handler.h"
#include "navigation/app_navigator.h"
#include "platform/app_lifecycle.h"
#include "services/marketing/customer_insights_service.h"
#include "theme/app_motion.h"
#include "widgets/admin_dropdowns.h"
#include "widgets/customer_insights_strip.h"
#include "widgets/marketing/customer_analysis_dialog.h"
#include "widgets/marketing/private_flag_editor.h"
#include "widgets/onboarding_panel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace marketing_test;

namespace {

const QByteArray kDialogInsights = "/api/v1/admin/orders/o-1/customer-insights";
const QByteArray kDialogAnalysis = "/api/v1/admin/orders/o-1/customer-analysis";
// Adding a flag is a PUT to this path; removing one is a DELETE to it with the flag's id appended.
const QByteArray kDialogFlags = "/api/v1/admin/orders/o-1/customer-flags";

// The numbers agree with each other: 6 delivered, 2 cancelled and 1 active make the 9 placed. The
// order of the flags matters too, as the remove buttons are numbered by position: 0 is f-1 and 1
// is f-2.
const QByteArray kDialogInsightsBody = R"({"phoneMatched":true,"phoneNumber":"+92 321 4000003",
  "tenantOrders":{"placedOrderCount":9,"deliveredOrderCount":6,"cancelledOrderCount":2,"activeOrderCount":1},
  "orderOrdinal":9,"flags":[{"id":"f-1","tag":"Late payer","type":"PAYMENT_ISSUE","note":"Pays on the second visit; keep the rider waiting short."},
  {"id":"f-2","tag":"Regular","type":"VIP"}]})";
// Here 2 cancellations of 9 orders give the 22.2 percent that the tests expect as "2 of 9
// (22.2%)". One flag has no reports, so the list also has to cope with a zero.
const QByteArray kDialogAnalysisBody = R"({"phoneMatched":true,"totalOrdersPlaced":9,
  "flags":[{"label":"VIP customer","reportCount":1},{"label":"Fake address","reportCount":0}],
  "systemFlags":[{"label":"High cancellations"}],
  "cancellationRisk":{"totalOrdersPlaced":9,"userRequestedCancellationCount":2,"cancellationRatePercent":22.2}})";

// A window with a navigator, as the console has.
struct AnalysisHost {
    QWidget window;
    AppNavigator *navigator;
    QWidget *page;

    explicit AnalysisHost(QSize size)
    {
        window.resize(size);
        navigator = new AppNavigator(&window);
        // No layout manages the navigator, so it gets the window's size once; the window must have
        // its final size before this.
        navigator->setGeometry(window.rect());
        page = new QWidget;
        navigator->push(page);
        window.show();
    }
};

// The opener returns nothing to the test, so the dialog is looked up by type among the window's
// children. The result is null when no dialog opened, and the caller doesn't own it.
CustomerAnalysisDialog *openAnalysis(AnalysisHost &host)
{
    CustomerAnalysisDialog::openFor(host.page, QStringLiteral("o-1"), std::nullopt);
    auto *dialog = host.window.findChild<CustomerAnalysisDialog *>();
    return dialog;
}

QString labelText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    // A missing label gives a marker text instead of a null access, so a comparison fails with a
    // readable message and differs from a label that is merely empty.
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

class CustomerAnalysisDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // With animations off, dialogs don't pass through half-open states that the visibility
        // checks and screenshots could catch.
        AppMotion::setAnimationsEnabled(false);
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    void init()
    {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<MarketingSession>();
        m_session->signIn();
        // The insights service and the lifecycle object are singletons; without the resets, data
        // cached for o-1 by one test could answer the next one.
        CustomerInsightsService::instance().resetForTesting();
        AppLifecycle::instance().resetForTesting();
        // Default replies for a matched customer; a test that needs others registers the same path
        // again, which replaces them.
        m_backend.on("GET", kDialogInsights, FakeBackend::json(200, kDialogInsightsBody));
        m_backend.on("GET", kDialogAnalysis, FakeBackend::json(200, kDialogAnalysisBody));
    }
    void cleanup()
    {
        // The opener is static, so the one set by the editor test would otherwise stay in place
        // for later tests.
        CustomerInsightsStrip::setAnalysisOpener({});
        CustomerInsightsService::instance().resetForTesting();
        m_session.reset();
    }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void countTexts_data()
    {
        QTest::addColumn<QByteArray>("risk");
        QTest::addColumn<QString>("cancellations");
        // The rows cover a rate as a number, a rate as text and no rate at all. "50" must read the
        // same as 50, and a missing rate drops the brackets instead of showing 0%.
        QTest::newRow("decimal rate") << QByteArray(R"({"totalOrdersPlaced":9,"userRequestedCancellationCount":2,"cancellationRatePercent":22.2})")
                                      << "2 of 9 (22.2%)";
        QTest::newRow("whole rate as text") << QByteArray(R"({"totalOrdersPlaced":4,"userRequestedCancellationCount":2,"cancellationRatePercent":"50"})")
                                            << "2 of 4 (50%)";
        QTest::newRow("no rate") << QByteArray(R"({"totalOrdersPlaced":9,"userRequestedCancellationCount":2})") << "2 of 9";
    }
    void countTexts()
    {
        QFETCH(QByteArray, risk);
        QFETCH(QString, cancellations);
        QCOMPARE(CustomerAnalysisDialog::cancellationText(CustomerCancellationRisk::fromMap(objectOf(risk))), cancellations);
        QCOMPARE(CustomerAnalysisDialog::reportCountText(1), QStringLiteral("1 report"));
        QCOMPARE(CustomerAnalysisDialog::reportCountText(0), QStringLiteral("0 reports"));
    }

    // Two breakpoints are at work. At 1100 the columns are side by side; at 660 they are stacked,
    // but the add button still fits to the right of the flags; at 520 that goes below as well. A
    // dispatcher has no add button, so "addBeside" isn't looked at in that row.
    void sectionsByWidthAndRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<bool>("addBeside");
        QTest::addColumn<QString>("shot");
        QTest::newRow("owner, wide") << "TENANT_OWNER" << 1100 << true << true << "analysis_owner_wide";
        QTest::newRow("owner, stacked columns, add beside") << "TENANT_OWNER" << 660 << false << true << "analysis_owner_medium";
        QTest::newRow("owner, narrow") << "TENANT_OWNER" << 520 << false << false << "analysis_owner_narrow";
        QTest::newRow("dispatcher") << "DISPATCHER" << 1100 << true << false << "analysis_dispatcher";
    }
    void sectionsByWidthAndRole()
    {
        QFETCH(QString, role);
        QFETCH(int, windowWidth);
        QFETCH(bool, sideBySide);
        QFETCH(bool, addBeside);
        QFETCH(QString, shot);
        // Replaces the owner signed in by init(), and has to come before the dialog opens, since
        // its buttons depend on the role.
        m_session->signIn(role);
        AnalysisHost host(QSize(windowWidth, 900));
        CustomerAnalysisDialog *dialog = openAnalysis(host);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->findChild<QWidget *>(QStringLiteral("customer-analysis-content")));
        // Existing and being shown are separate steps, so the content is awaited twice.
        QTRY_VERIFY(dialog->findChild<QWidget *>(QStringLiteral("customer-analysis-content"))->isVisible());
        QVERIFY(dialog->width() <= CustomerAnalysisDialog::panelWidth);
        // The phone number comes from the insights reply and the cancellation text from the
        // analysis reply, so together these lines show that both arrived.
        QCOMPARE(labelText(dialog, QStringLiteral("onboarding-heading-subtitle")), QStringLiteral("Phone-based history · +92 321 4000003"));
        QCOMPARE(labelText(dialog, QStringLiteral("customer-analysis-cancellations")), QStringLiteral("2 of 9 (22.2%)"));
        QCOMPARE(labelText(dialog, QStringLiteral("customer-analysis-platform-total")), QStringLiteral("9 orders"));
        auto *tiles = dialog->findChild<QWidget *>(QStringLiteral("customer-analysis-placed"));
        auto *reports = dialog->findChild<QWidget *>(QStringLiteral("customer-analysis-reports"));
        QVERIFY(tiles && reports);
        QVERIFY(reports->findChildren<QLabel *>().size() >= 4);
        // The two blocks may sit in different parents, so their positions are converted to the
        // dialog's coordinates before they are compared.
        const QPoint tileAt = tiles->mapTo(dialog, QPoint());
        const QPoint reportsAt = reports->mapTo(dialog, QPoint());
        // The 100 pixel margin keeps small indents from counting as a column or a row. Exactly one
        // of the two conditions may hold: side by side means further right and not lower, stacked
        // means the opposite.
        QCOMPARE(reportsAt.x() > tileAt.x() + 100, sideBySide);
        QCOMPARE(reportsAt.y() > tileAt.y() + 100, !sideBySide);

        const bool owner = role != u"DISPATCHER";
        auto *add = dialog->findChild<QAbstractButton *>(QStringLiteral("customer-analysis-add"));
        QCOMPARE(add != nullptr, owner);
        // Button 1 belongs to the second flag, so the list is shown to give removal beyond its
        // first entry.
        QCOMPARE(dialog->findChild<QAbstractButton *>(QStringLiteral("customer-analysis-remove-1")) != nullptr, owner);
        if (add) {
            auto *flags = dialog->findChild<QWidget *>(QStringLiteral("customer-analysis-flags"));
            // In the right half of the flags block means beside the text; a button placed below
            // starts at the left.
            QCOMPARE(add->mapTo(flags, QPoint()).x() > flags->width() / 2, addBeside);
        }
        QTest::qWait(30);
        QVERIFY(!saveScreenshot(&host.window, QStringLiteral("marketing/") + shot).isEmpty());
    }

    void loadingUnmatchedAndError()
    {
        FakeBackend::Reply slow = FakeBackend::json(200, R"({"phoneMatched":false})");
        // Long enough for the loading state to be seen and captured before the reply replaces it.
        slow.delayMs = 400;
        m_backend.on("GET", kDialogInsights, slow);
        AnalysisHost host(QSize(1100, 800));
        CustomerAnalysisDialog *dialog = openAnalysis(host);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->findChild<QWidget *>(QStringLiteral("customer-analysis-loading")));
        QTest::qWait(30);
        saveScreenshot(&host.window, QStringLiteral("marketing/analysis_loading"));
        QTRY_VERIFY(dialog->findChild<QWidget *>(QStringLiteral("customer-analysis-unmatched")));
        // Without a matched phone number there is no customer to attach a flag to, so both the
        // list and the add button must be absent, even for an owner.
        QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("customer-analysis-add")));
        QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("customer-analysis-flags")));
        saveScreenshot(&host.window, QStringLiteral("marketing/analysis_unmatched"));

        m_backend.on("GET", kDialogAnalysis, FakeBackend::json(500, ""));
        auto *retry = dialog->findChild<QAbstractButton *>(QStringLiteral("customer-analysis-retry"));
        QVERIFY(!retry);
        // The unmatched state offers no retry button, so the reload is started through the model.
        // The task is awaited to its end, so the checks after it needn't poll.
        runTask(dialog->model()->load(false));
        QCOMPARE(labelText(dialog, QStringLiteral("customer-analysis-error")), QStringLiteral("Unable to load customer analysis."));
        retry = dialog->findChild<QAbstractButton *>(QStringLiteral("customer-analysis-retry"));
        QVERIFY(retry && retry->isEnabled());
        // The insights route still answers "not matched", so this shows that the error takes the
        // place of that state instead of appearing next to it.
        QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("customer-analysis-unmatched")));
        // A click outside closes it, and it stops refreshing.
        QPointer<CustomerAnalysisDialog> closing(dialog);
        // The parent covers the area around the panel, and (5, 5) is in its corner, outside the
        // dialog. Closing may delete the dialog at once or later, so the guarded pointer accepts
        // either; if it still exists, its model must be closed.
        QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!closing || (closing->isFinished() && !closing->model()->isOpen()));
    }

    void editorAddsAFlagAndCannotCloseWhileSaving()
    {
        // The strip doesn't open the dialog by itself: its button calls the function registered
        // here, so this must come before the click.
        CustomerInsightsStrip::setAnalysisOpener(&CustomerAnalysisDialog::openFor);
        AnalysisHost host(QSize(1100, 900));
        auto *strip = new CustomerInsightsStrip({QStringLiteral("o-1"), std::nullopt, nullptr, std::nullopt, false}, host.page);
        strip->show();
        QAbstractButton *open = nullptr;
        // The assignment inside the condition repeats the search on every try and leaves the found
        // button in the variable; the extra parentheses keep it one macro argument. The same
        // pattern is used below.
        QTRY_VERIFY((open = strip->findChild<QAbstractButton *>(QStringLiteral("customer-analysis-button"))));
        QTest::mouseClick(open, Qt::LeftButton);
        CustomerAnalysisDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = host.window.findChild<CustomerAnalysisDialog *>()));
        QAbstractButton *add = nullptr;
        QTRY_VERIFY((add = dialog->findChild<QAbstractButton *>(QStringLiteral("customer-analysis-add"))));
        QTest::mouseClick(add, Qt::LeftButton);
        PrivateFlagEditor *editor = nullptr;
        QTRY_VERIFY((editor = host.window.findChild<PrivateFlagEditor *>()) && editor->isVisible());
        // The model counts as mutating from the moment the editor opens, not just during the save,
        // and the dialog can't be closed meanwhile, so the editor doesn't lose the dialog it
        // reports to.
        QVERIFY(dialog->model()->isMutating());
        QVERIFY(!dialog->findChild<QAbstractButton *>(QStringLiteral("customer-analysis-close"))->isEnabled());
        auto *type = editor->findChild<AppDropdownButton *>(QStringLiteral("private-flag-type"));
        QCOMPARE(type->value().value_or(QVariant()).toString(), QStringLiteral("REVIEW_REQUIRED"));
        QCOMPARE(type->count(), 7);

        // Checked only on "Save flag".
        auto *save = editor->findChild<QAbstractButton *>(QStringLiteral("onboarding-form-primary"));
        QVERIFY(save);
        // The label is still empty, so this click must stop at the field error.
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_COMPARE(editor->model()->fieldErrors().label.value_or(QString()), QStringLiteral("Enter a flag label."));
        // The doubled blanks are deliberate: they must be collapsed by the time the flag is sent,
        // as the comparison with "Asks for extra sauce" at the end shows.
        QTest::keyClicks(editor->findChild<QLineEdit *>(QStringLiteral("private-flag-label")), QStringLiteral("Asks  for extra  sauce"));
        QTest::keyClicks(editor->findChild<QPlainTextEdit *>(QStringLiteral("private-flag-note")), QStringLiteral("Always"));
        QTest::qWait(30);
        saveScreenshot(&host.window, QStringLiteral("marketing/private_flag_editor"));

        FakeBackend::Reply slow = FakeBackend::json(200, R"({"id":"f-3"})");
        // Holds the save open for 300 ms, the window in which the attempts to close below are
        // made.
        slow.delayMs = 300;
        m_backend.on("PUT", kDialogFlags, slow);
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY(editor->model()->isSaving());
        QCOMPARE(save->text(), QStringLiteral("Saving…"));
        // Escape and the cancel button are separate ways out, so both are tried while the save is
        // running; the editor must still be there and visible after them.
        QTest::keyClick(editor, Qt::Key_Escape);
        auto *cancel = editor->findChild<QAbstractButton *>(QStringLiteral("onboarding-form-secondary"));
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(host.window.findChild<PrivateFlagEditor *>() == editor && editor->isVisible());
        saveScreenshot(&host.window, QStringLiteral("marketing/private_flag_editor_saving"));

        // Saved: the editor closes and the analysis loads again.
        m_backend.clearRequests();
        QTRY_VERIFY(!host.window.findChild<PrivateFlagEditor *>());
        // One GET is the reload that follows the save. Both flags are awaited too, since the
        // reload has to finish and the dialog has to become closable again.
        QTRY_VERIFY(m_backend.count("GET", kDialogAnalysis) == 1 && !dialog->model()->isMutating() && !dialog->model()->isLoading());
        const auto put = parsed(m_backend.requests().constFirst().body);
        QCOMPARE(m_backend.requests().constFirst().method, QByteArray("PUT"));
        QCOMPARE(qstr(put.as_object().at("tag").as_string()), QStringLiteral("Asks for extra sauce"));
        QCOMPARE(qstr(put.as_object().at("note").as_string()), QStringLiteral("Always"));
    }

    void removalAsksFirst()
    {
        AnalysisHost host(QSize(1100, 900));
        CustomerAnalysisDialog *dialog = openAnalysis(host);
        QAbstractButton *remove = nullptr;
        QTRY_VERIFY((remove = dialog->findChild<QAbstractButton *>(QStringLiteral("customer-analysis-remove-0"))));
        QTest::mouseClick(remove, Qt::LeftButton);
        AppDialog *confirm = nullptr;
        // Looked up by name as well as type, because the window may hold other dialogs of the same
        // base class.
        QTRY_VERIFY((confirm = host.window.findChild<AppDialog *>(QStringLiteral("private-flag-remove-dialog"))) && confirm->isVisible());
        QTest::qWait(30);
        saveScreenshot(&host.window, QStringLiteral("marketing/private_flag_remove"));
        // The secondary button declines, so this takes the path on which nothing may be deleted.
        QTest::mouseClick(confirm->findChild<QAbstractButton *>(QStringLiteral("onboarding-form-secondary")), Qt::LeftButton);
        QTRY_VERIFY(!host.window.findChild<AppDialog *>(QStringLiteral("private-flag-remove-dialog")));
        // Gives a DELETE sent by mistake time to reach the backend; without the pause the count
        // could be zero merely because it was read too early.
        QTest::qWait(20);
        QCOMPARE(m_backend.count("DELETE", QByteArray(kDialogFlags + "/f-1")), 0);
    }

private:
    FakeBackend m_backend;
    std::unique_ptr<MarketingSession> m_session;
};

KORVELIN_TEST(CustomerAnalysisDialogTest)
#include "customer_analysis_dialog_test.moc"
