/*
 * Drives CustomerAnalysisModel against a fake HTTP backend and a session whose clock the tests
 * move by hand. Opening the model sends two GETs, one for the customer's insights and one for the
 * analysis, so the expected request totals grow by two with each load. AnalysisScript stands in
 * for the confirmation and the flag editor: it gives prepared answers and records what it was
 * asked. The backend, CustomerInsightsService and AppLifecycle outlive a single test, so init
 * resets them and cleanup drops the service's state before the session goes.
 */
#include "support/test_registry.h"

#include "marketing_fixture.h"

#include "api/api_handler.h"
#include "platform/app_lifecycle.h"
#include "screen_models/customer_insights/customer_analysis_model.h"
#include "services/marketing/customer_insights_service.h"
#include "services/marketplace_order_monitoring_service.h"

#include <QCoroTimer>
#include <QTest>

using namespace marketing_test;
using namespace std::chrono_literals;

namespace {

const QByteArray kAnalysisInsights = "/api/v1/admin/orders/o-1/customer-insights";
const QByteArray kAnalysisOrder = "/api/v1/admin/orders/o-1/customer-analysis";
// The order paths carry o-1 and this one m-1, so a recorded request shows which id the model used.
const QByteArray kAnalysisMarketplace = "/api/v1/admin/marketplace/orders/m-1/customer-analysis";
const QByteArray kAnalysisFlag = "/api/v1/admin/orders/o-1/customer-flags/f-1";
const QByteArray kAnalysisBatch = "/api/v1/admin/orders/customer-insights";

// The counts agree with each other: 6 delivered, 2 cancelled and 1 active make the 9 placed. The
// single flag f-1 is the one that the edit and removal tests work on.
const QByteArray kAnalysisInsightsBody = R"({"phoneMatched":true,"phoneNumber":"+92 300 1234567",
  "tenantOrders":{"placedOrderCount":9,"deliveredOrderCount":6,"cancelledOrderCount":2,"activeOrderCount":1},
  "orderOrdinal":9,"flags":[{"id":"f-1","tag":"Late payer","type":"PAYMENT_ISSUE","note":"Pays on the second visit"}]})";
// The total of 14 differs on purpose from the 9 in the risk block and in the insights body, so a
// value read from the wrong place fails the comparison.
const QByteArray kAnalysisBody = R"({"phoneMatched":true,"totalOrdersPlaced":14,
  "flags":[{"label":"VIP customer","reportCount":1}],"cancellationRisk":{"totalOrdersPlaced":9,"userRequestedCancellationCount":2}})";

// A scripted port: the answers the confirmation and the editor give, and what they were asked.
struct AnalysisScript {
    bool confirm = false;
    bool saved = false;
    int questions = 0;
    QStringList asked;
    // Holds the flag from the latest editFlag call; it is empty both before a call and after one
    // made without a flag.
    std::optional<CustomerPrivateFlag> edited;
    // True just while editFlag is waiting, which lets a test act in the middle of an edit.
    bool editorOpen = false;
    // Left false, the editor stays open until the test sets it. Set beforehand, editFlag goes
    // through without waiting.
    bool releaseEditor = false;

    // The callbacks hold a pointer to this script, so it must stay in place and outlive the model
    // that uses the port. The tests declare the script before the model, and so the model is
    // destroyed first.
    CustomerAnalysisPort port()
    {
        return CustomerAnalysisPort{
            .confirmRemoval = [this](QString tag) -> QCoro::Task<bool> {
                ++questions;
                asked << tag;
                co_return confirm;
            },
            .editFlag = [this](QString orderId, QString scope, std::optional<CustomerPrivateFlag> flag) -> QCoro::Task<bool> {
                // The scope is compared at the moment of the call and stored as a word, so a test
                // can check it without knowing the scope's text.
                asked << orderId << (scope == CustomerInsightsService::currentScope() ? QStringLiteral("scope") : QStringLiteral("other"));
                edited = flag;
                editorOpen = true;
                // Waits in real time, not on the session's clock. The event loop keeps running
                // meanwhile, and a test can advance the clock past a tick while the editor is
                // still open.
                while (!releaseEditor)
                    co_await QCoro::sleepFor(5ms);
                editorOpen = false;
                co_return saved;
            },
        };
    }
};

} // namespace

class CustomerAnalysisModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The backend has to be started before its base URL is taken. ApiHandler then keeps that
        // URL until cleanupTestCase passes std::nullopt.
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    }
    void init()
    {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_session = std::make_unique<MarketingSession>();
        m_session->signIn();
        CustomerInsightsService::instance().resetForTesting();
        AppLifecycle::instance().resetForTesting();
        // Default answers for opening the model. A test that needs another answer registers the
        // same method and path again.
        m_backend.on("GET", kAnalysisInsights, FakeBackend::json(200, kAnalysisInsightsBody));
        m_backend.on("GET", kAnalysisOrder, FakeBackend::json(200, kAnalysisBody));
        m_backend.on("GET", kAnalysisMarketplace, FakeBackend::json(200, kAnalysisBody));
    }
    void cleanup()
    {
        // Reset while the session, and with it the clock, still exists.
        CustomerInsightsService::instance().resetForTesting();
        m_session.reset();
    }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void pathsByRoleAndMarketplaceOrder_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("marketplaceId");
        QTest::addColumn<QByteArray>("analysisPath");
        QTest::addColumn<bool>("canEdit");
        QTest::newRow("owner, branch order") << "TENANT_OWNER"
                                             << "" << kAnalysisOrder << true;
        QTest::newRow("owner, marketplace order") << "TENANT_OWNER"
                                                  << "m-1" << kAnalysisMarketplace << true;
        QTest::newRow("manager, marketplace order") << "BRANCH_MANAGER"
                                                    << "m-1" << kAnalysisMarketplace << true;
        // The marketplace id alone does not select the marketplace path: a dispatcher who has one
        // still reads the order path, and may not edit.
        QTest::newRow("dispatcher, marketplace order") << "DISPATCHER"
                                                       << "m-1" << kAnalysisOrder << false;
    }
    void pathsByRoleAndMarketplaceOrder()
    {
        QFETCH(QString, role);
        QFETCH(QString, marketplaceId);
        QFETCH(QByteArray, analysisPath);
        QFETCH(bool, canEdit);
        m_session->signIn(role);
        // Attaching also schedules a batch request, but that waits for the session's clock. This
        // test never moves the clock, so the total below stays at the model's own 2 requests.
        CustomerInsightsService::Attachment strip = CustomerInsightsService::instance().attach(QStringLiteral("o-1"));
        // An empty text in the row stands for an order without a marketplace id. The empty port
        // will do because nothing here edits or removes.
        CustomerAnalysisModel model(QStringLiteral("o-1"), marketplaceId.isEmpty() ? std::nullopt : std::optional(marketplaceId), {});
        model.open();
        // Checked without returning to the event loop: open must report loading at once, or the
        // wait on the next line could pass before anything had started.
        QVERIFY(model.isLoading());
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.error(), std::nullopt);
        QVERIFY(model.hasContent());
        QCOMPARE(m_backend.count("GET", kAnalysisInsights), 1);
        QCOMPARE(m_backend.count("GET", analysisPath), 1);
        QCOMPARE(m_backend.requests().size(), 2);
        QCOMPARE(model.canEdit(), canEdit);
        QCOMPARE(model.analysis()->totalOrdersPlaced, std::optional<qint64>(14));
        // The loaded history feeds every strip of the order.
        QCOMPARE(CustomerInsightsService::instance().value(QStringLiteral("o-1")), model.insights());
    }

    // The request totals run on through the test: 2 after opening, then 4, 6 and 8 after the tick,
    // the marketplace change and the resume.
    void quietRefreshesKeepOrClearTheContent()
    {
        CustomerAnalysisModel model(QStringLiteral("o-1"), std::nullopt, {});
        model.open();
        QTRY_VERIFY(model.hasContent());
        // Collects the loading state at every change signal, so even a short switch to loading
        // between two checks is noticed.
        QList<bool> loadingSeen;
        connect(&model, &CustomerAnalysisModel::changed, this, [&] { loadingSeen << model.isLoading(); });

        // The tick, a marketplace change and a resume each load quietly: the content stays.
        m_session->clock.advance(CustomerAnalysisModel::refreshInterval);
        QVERIFY(m_backend.waitForRequests(4));
        // The model must be idle before the next trigger. A refresh that arrives during a load is
        // skipped, and the total would then stop at 4.
        QTRY_VERIFY(!model.isBusy());
        MarketplaceOrderMonitoringService::invalidate();
        QVERIFY(m_backend.waitForRequests(6));
        QTRY_VERIFY(!model.isBusy());
        AppLifecycle::instance().setState(AppLifecycle::State::paused);
        AppLifecycle::instance().setState(AppLifecycle::State::resumed);
        QVERIFY(m_backend.waitForRequests(8));
        QTRY_VERIFY(!model.isBusy());
        QVERIFY(!loadingSeen.contains(true));
        QVERIFY(model.hasContent());

        // A failed quiet load clears the content and shows the request's message.
        m_backend.on("GET", kAnalysisOrder, FakeBackend::json(500, R"({"message":"Analysis is down."})"));
        m_session->clock.advance(CustomerAnalysisModel::refreshInterval);
        QTRY_VERIFY(model.error().has_value());
        QCOMPARE(*model.error(), QStringLiteral("Analysis is down."));
        // Just the analysis request failed, while the insights route still answers 200. Both
        // halves are cleared all the same, so the two never come from different loads.
        QVERIFY(!model.insights() && !model.analysis());
        QVERIFY(!model.hasContent());
    }

    void refreshesAreSkippedWhileSomethingRuns()
    {
        AnalysisScript script;
        CustomerAnalysisModel model(QStringLiteral("o-1"), std::nullopt, script.port());
        model.open();
        QTRY_VERIFY(model.hasContent());
        // Busy with a load: neither the tick nor a change starts another. (The clock stays short
        // of the request's own time limit.)
        m_session->clock.advance(CustomerAnalysisModel::refreshInterval - 1s);
        FakeBackend::Reply slow = FakeBackend::json(200, kAnalysisBody);
        slow.delayMs = 300;
        m_backend.on("GET", kAnalysisOrder, slow);
        Running<void> loading(model.load(true));
        QVERIFY(model.isBusy());
        m_session->clock.advance(1s);
        MarketplaceOrderMonitoringService::invalidate();
        QTRY_VERIFY(loading.done());
        // Real time for a wrongly started request to reach the backend before the count is taken.
        QTest::qWait(30);
        // 2 from opening and 2 from the explicit load. The tick and the marketplace change added
        // none.
        QCOMPARE(m_backend.requests().size(), 4);

        // Mutating while the editor is open: skipped as well, not queued for later.
        m_backend.on("GET", kAnalysisOrder, FakeBackend::json(200, kAnalysisBody));
        Running<void> editing(model.edit(std::nullopt));
        QTRY_VERIFY(script.editorOpen);
        QVERIFY(model.isMutating());
        m_session->clock.advance(CustomerAnalysisModel::refreshInterval);
        MarketplaceOrderMonitoringService::invalidate();
        QTest::qWait(50);
        QCOMPARE(m_backend.requests().size(), 4);
        script.releaseEditor = true;
        QTRY_VERIFY(editing.done());
        QVERIFY(!model.isMutating());
        // The editor closed with saved still false, so no reload follows, and the refreshes
        // skipped meanwhile are not made up for.
        QCOMPARE(m_backend.requests().size(), 4);
        QCOMPARE(script.asked, (QStringList{"o-1", "scope"}));
        QCOMPARE(script.edited.has_value(), false);
    }

    // The content goes as soon as another user signs in, but the error comes with the next tick.
    // The message is then set without a request being sent.
    void lostAccessHidesTheContentThenFails()
    {
        CustomerAnalysisModel model(QStringLiteral("o-1"), std::nullopt, {});
        model.open();
        QTRY_VERIFY(model.hasContent());
        bool told = false;
        connect(&model, &CustomerAnalysisModel::changed, this, [&] { told = true; });
        m_session->signIn(QStringLiteral("BRANCH_MANAGER"));
        QVERIFY(told);
        QVERIFY(!model.hasContent());
        // A manager may edit in the path rows above, so the role alone does not explain the
        // refusal here.
        QVERIFY(!model.canEdit());
        m_backend.clearRequests();
        m_session->clock.advance(CustomerAnalysisModel::refreshInterval);
        QTRY_VERIFY(model.error().has_value());
        QCOMPARE(*model.error(), CustomerAnalysisModel::accessChangedMessage);
        QCOMPARE(m_backend.requests().size(), 0);
    }

    void removalAskedThenStripsThenAFullLoad_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("deleteStatus");
        QTest::addColumn<QString>("error");
        // The status has no effect in this row: without a confirmation the DELETE is never sent.
        QTest::newRow("kept") << false << 204 << "";
        QTest::newRow("removed") << true << 204 << "";
        // The DELETE answers with an empty body, so there is no server message to show and the
        // model's own text appears.
        QTest::newRow("refused") << true << 500 << "Unable to remove customer flag.";
    }
    void removalAskedThenStripsThenAFullLoad()
    {
        QFETCH(bool, confirm);
        QFETCH(int, deleteStatus);
        QFETCH(QString, error);
        m_backend.on("DELETE", kAnalysisFlag, FakeBackend::json(deleteStatus, ""));
        m_backend.on("POST", kAnalysisBatch, FakeBackend::json(200, "[]"));
        // The attached strip gives the service an order to refresh after a removal, which is the
        // batch POST expected below.
        CustomerInsightsService::Attachment strip = CustomerInsightsService::instance().attach(QStringLiteral("o-1"));
        AnalysisScript script;
        script.confirm = confirm;
        CustomerAnalysisModel model(QStringLiteral("o-1"), std::nullopt, script.port());
        model.open();
        QTRY_VERIFY(model.hasContent());
        // Drops the two requests of the opening load, so that the list below starts with the
        // removal.
        m_backend.clearRequests();
        QList<bool> loadingSeen;
        connect(&model, &CustomerAnalysisModel::changed, this, [&] { loadingSeen << model.isLoading(); });

        runTask(model.remove(model.insights()->flags.constFirst()));
        QCOMPARE(script.asked, QStringList{QStringLiteral("Late payer")});
        QVERIFY(!model.isMutating());
        QCOMPARE(model.error().value_or(QString()), error);
        QStringList sent;
        for (const auto &request : m_backend.requests())
            sent << QString::fromLatin1(request.method + ' ' + request.path);
        if (!confirm) {
            QVERIFY(sent.isEmpty());
        } else if (deleteStatus != 204) {
            QCOMPARE(sent, QStringList{QString::fromLatin1("DELETE " + kAnalysisFlag)});
            // A refused removal reports its error beside the content, unlike a failed quiet load,
            // which clears it.
            QVERIFY(model.hasContent());
        } else {
            // The strips first, then the dialog's own load with its placeholder.
            QCOMPARE(sent.mid(0, 2), (QStringList{QString::fromLatin1("DELETE " + kAnalysisFlag), QString::fromLatin1("POST " + kAnalysisBatch)}));
            // DELETE, batch POST and the model's two GETs. The order of the two GETs is left open.
            QCOMPARE(sent.size(), 4);
            QVERIFY(loadingSeen.contains(true));
            QVERIFY(model.hasContent());
        }
    }

    void savedEditReloadsAndACancelledOneDoesNot()
    {
        m_backend.on("POST", kAnalysisBatch, FakeBackend::json(200, "[]"));
        CustomerInsightsService::Attachment strip = CustomerInsightsService::instance().attach(QStringLiteral("o-1"));
        AnalysisScript script;
        script.releaseEditor = true;
        CustomerAnalysisModel model(QStringLiteral("o-1"), std::nullopt, script.port());
        model.open();
        QTRY_VERIFY(model.hasContent());
        m_backend.clearRequests();
        // A copy, because the reload after a saved edit replaces the insights it comes from. It is
        // also used again further down.
        const CustomerPrivateFlag flag = model.insights()->flags.constFirst();
        runTask(model.edit(flag));
        QCOMPARE(script.edited.value_or(CustomerPrivateFlag()).id, QStringLiteral("f-1"));
        // The editor ran but returned false, and so neither the strips nor the model load again.
        QCOMPARE(m_backend.requests().size(), 0);
        script.saved = true;
        runTask(model.edit(std::nullopt));
        // One batch POST for the strips, then the two GETs of the model's own load.
        QCOMPARE(m_backend.requests().size(), 3);
        QCOMPARE(m_backend.requests().constFirst().path, kAnalysisBatch);
        QVERIFY(model.hasContent());
        QVERIFY(!model.isMutating());

        // A dispatcher may not edit: nothing opens.
        m_session->signIn(QStringLiteral("DISPATCHER"));
        CustomerAnalysisModel dispatcher(QStringLiteral("o-1"), std::nullopt, script.port());
        dispatcher.open();
        QTRY_VERIFY(dispatcher.hasContent());
        // Clears what the earlier edits left behind. Both callbacks append to asked, so an empty
        // list afterwards proves that neither ran.
        script.edited.reset();
        script.asked.clear();
        runTask(dispatcher.edit(std::nullopt));
        runTask(dispatcher.remove(flag));
        QVERIFY(script.asked.isEmpty());
    }

    void unmatchedPhoneCannotEdit()
    {
        // The same session may edit in the tests above, so the unmatched phone is what forbids it
        // here.
        m_backend.on("GET", kAnalysisInsights, FakeBackend::json(200, R"({"phoneMatched":false})"));
        CustomerAnalysisModel model(QStringLiteral("o-1"), std::nullopt, {});
        model.open();
        QTRY_VERIFY(model.hasContent());
        QVERIFY(!model.canEdit());
    }

private:
    FakeBackend m_backend;
    std::unique_ptr<MarketingSession> m_session;
};

// The class with Q_OBJECT is defined in this .cpp file, so its generated moc code has to be
// included below the class.
KORVELIN_TEST(CustomerAnalysisModelTest)
#include "customer_analysis_model_test.moc"
