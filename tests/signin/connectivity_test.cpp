#include "signin_fixture.h"
#include "support/test_registry.h"

#include "widgets/connectivity_service.h"
#include "api/api_handler.h"
#include "api/connectivity_probe.h"
#include "utils/async/detached.h"
#include "navigation/app_dialog.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/connectivity_guard.h"
#include "widgets/kit/kit_box.h"

#include "loopback_http/loopback_http_server.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace std::chrono_literals;

namespace {
const QByteArray kProbePath = "/api/v1/app-versions/admin";

// A back end on a thread of its own, answering 200 to everything: it keeps answering while the
// test holds the UI thread busy.
class ServerThread : public QThread
{
public:
    ~ServerThread() override
    {
        quit();
        wait();
    }

    // Starts it; the base URL once it listens, empty when it cannot.
    QUrl begin()
    {
        start();
        m_ready.acquire();
        return m_port ? QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)) : QUrl();
    }

protected:
    void run() override
    {
        LoopbackHttpServer server;
        server.setHandler([](const LoopbackHttpServer::RecordedRequest &) { return LoopbackHttpServer::json(200, "{}"); });
        m_port = server.listen() ? server.port() : 0;
        m_ready.release();
        exec();
    }

private:
    std::atomic<quint16> m_port{0};
    QSemaphore m_ready;
};

AppDialog *offlineDialogOn(AppNavigator *navigator)
{
    for (AppRoute *route : navigator->routes()) {
        if (route->dialog() && route->dialog()->objectName() == QLatin1String("offline-dialog") && route->isActive())
            return route->dialog();
    }
    return nullptr;
}
} // namespace

class ConnectivityTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SigninFixture> m_env;

    void backEndAnswers(int status) { m_env->backend().on("GET", kProbePath, FakeBackend::json(status, "{}")); }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<SigninFixture>();
        m_env->navigator()->push(new QWidget);
    }
    void cleanup() { m_env.reset(); }

    void probeStatusRules_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("404 still answers") << 404 << true;
        QTest::newRow("499") << 499 << true;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("503") << 503 << false;
    }

    void probeStatusRules()
    {
        QFETCH(int, status);
        QFETCH(bool, reachable);
        backEndAnswers(status);
        QCOMPARE(runTask(ConnectivityService::backendIsReachable()), reachable);
        const auto requests = m_env->backend().requests();
        QCOMPARE(requests.size(), 1);
        // No credentials of its own.
        QVERIFY(requests.first().header("Authorization").isEmpty());
        QVERIFY(requests.first().header("X-TenantID").isEmpty());
    }

    void probeFailuresMeanUnreachable()
    {
        FakeClock &clock = m_env->clock();
        FakeBackend::Reply stall;
        stall.stall = true;
        m_env->backend().on("GET", kProbePath, stall);
        bool done = false;
        bool reachable = true;
        auto probe = [&]() -> QCoro::Task<void> {
            reachable = co_await ConnectivityService::backendIsReachable();
            done = true;
        };
        runDetached(probe(), "probe");
        QVERIFY(m_env->backend().waitForRequests(1));
        clock.advance(4999ms);
        QVERIFY(!done);
        clock.advance(1ms);
        QTRY_VERIFY(done);
        QVERIFY(!reachable);

        ApiHandler::setBaseUrlForTesting(FakeBackend::closedPortUrl());
        QVERIFY(!runTask(ConnectivityService::backendIsReachable()));
    }

    // The console's own requests are still waiting for answers (more than Qt's six connections
    // to one host): the probe is not queued behind them.
    void probeIsNotQueuedBehindTheConsolesOwnRequests()
    {
        m_env->clock(); // time limits move only by hand: the probe has to answer on its own
        const QByteArray orders = "/api/v1/orders";
        FakeBackend::Reply stall;
        stall.stall = true;
        m_env->backend().on("GET", orders, stall);
        backEndAnswers(200);
        auto listing = [](QUrl url) -> QCoro::Task<void> {
            try {
                auto sending = ApiHandler().get(std::move(url), HttpHeaders());
                co_await std::move(sending);
            } catch (...) {
                // Cut when the back end goes at the end of the test.
            }
        };
        constexpr int stalled = 8;
        for (int i = 0; i < stalled; ++i)
            runDetached(listing(m_env->backend().url(orders)), "orders listing");
        QVERIFY(m_env->backend().waitForRequests(stalled));
        QVERIFY(runTask(ConnectivityService::backendIsReachable()));
    }

    // The back end answers the probe at once, but the UI thread is busy (reading a large answer,
    // building the first page) until after the probe's limit: the answer still counts.
    void probeAnswerCountsWhileTheUiThreadIsBusy()
    {
        FakeClock &clock = m_env->clock();
        ServerThread server;
        const QUrl base = server.begin();
        QVERIFY(!base.isEmpty());
        ApiHandler::setBaseUrlForTesting(base);
        const int readBefore = ConnectivityProbe::answersRead();
        // Shared, not on this stack: a failed check below leaves the probe running.
        auto reachable = std::make_shared<std::optional<bool>>();
        auto probe = [](std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<void> {
            *into = co_await ConnectivityService::backendIsReachable();
        };
        runDetached(probe(reachable), "probe");

        // Busy without turning the event loop, until the probe's own thread has read the answer.
        QDeadlineTimer cap(std::chrono::seconds(60));
        while (ConnectivityProbe::answersRead() == readBefore && !cap.hasExpired())
            QThread::msleep(1);
        QVERIFY(ConnectivityProbe::answersRead() > readBefore);
        clock.advance(ConnectivityService::probeLimit);
        QTRY_VERIFY(reachable->has_value());
        QVERIFY(**reachable);
    }

    void networkPresentSkipsTheProbe()
    {
        backEndAnswers(503);
        QVERIFY(runTask(ConnectivityService::ensureConnected()));
        QCOMPARE(m_env->backend().requests().size(), 0);
        QVERIFY(!ConnectivityService::isOfflineDialogOpen());
    }

    void noNetworkButBackEndAnswersIsOnline()
    {
        m_env->connectivity().setKinds({NetworkKind::none});
        backEndAnswers(404);
        QVERIFY(runTask(ConnectivityService::ensureConnected()));
        QCOMPARE(m_env->backend().count("GET", kProbePath), 1);
        QVERIFY(!offlineDialogOn(m_env->navigator()));

        // A failing source is treated as no network: the probe decides.
        m_env->connectivity().setFailChecks(true);
        QVERIFY(runTask(ConnectivityService::ensureConnected()));
        QCOMPARE(m_env->backend().count("GET", kProbePath), 2);
    }

    void ensureConnectedWaitsForTheDialog()
    {
        m_env->connectivity().setKinds({NetworkKind::none});
        backEndAnswers(503);
        std::optional<bool> first;
        auto check = [&]() -> QCoro::Task<void> { first = co_await ConnectivityService::ensureConnected(); };
        runDetached(check(), "ensureConnected");
        QTRY_VERIFY(offlineDialogOn(m_env->navigator()));
        QVERIFY(!first);

        // A second caller while the dialog is up gets false at once.
        QCOMPARE(runTask(ConnectivityService::ensureConnected()), false);
        QVERIFY(!first);

        // Escape does not close it.
        AppDialog *dialog = offlineDialogOn(m_env->navigator());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(offlineDialogOn(m_env->navigator()));

        dialog->findChild<AppElevatedButton *>(QStringLiteral("offline-dialog-connect"))->click();
        QTRY_VERIFY(first.has_value());
        QCOMPARE(*first, false);
        QVERIFY(!ConnectivityService::isOfflineDialogOpen());
        QVERIFY(ConnectivityService::isOfflineReported());
        QVERIFY(!runTask(InternetPanelService::open()));
    }

    void signalsStaySilentAfterTheUserClosedTheDialogButPagesBringItBack()
    {
        ConnectivityGuard guard(new QWidget);
        AppNavigator *nav = m_env->navigator();
        backEndAnswers(503);

        m_env->connectivity().setKinds({NetworkKind::none});
        QTRY_VERIFY(offlineDialogOn(nav));
        offlineDialogOn(nav)->findChild<AppElevatedButton *>(QStringLiteral("offline-dialog-connect"))->click();
        QTRY_VERIFY(!offlineDialogOn(nav));

        // Another "no network" report: probes, stays silent.
        m_env->backend().clearRequests();
        m_env->connectivity().setKinds({});
        QVERIFY(m_env->backend().waitForRequests(1));
        settle();
        QVERIFY(!offlineDialogOn(nav));

        // Opening a page checks again and shows it. (The page observer joins only now: had it
        // watched the dialog's own route, that check's late answer could reopen the dialog.)
        ConnectivityNavObserver observer;
        nav->addObserver(&observer);
        const auto detach = qScopeGuard([nav, &observer] { nav->removeObserver(&observer); });
        nav->push(new QWidget);
        QTRY_VERIFY(offlineDialogOn(nav));
    }

    // The dialog's own push reaches the page observer; that check must neither probe nor, once
    // the user has closed the dialog, bring it back when a slow probe finally fails.
    void checksWhileTheDialogIsUpAnswerAtOnceAndNeverReopenIt()
    {
        AppNavigator *nav = m_env->navigator();
        ConnectivityNavObserver observer;
        nav->addObserver(&observer);
        const auto detach = qScopeGuard([nav, &observer] { nav->removeObserver(&observer); });
        m_env->connectivity().setKinds({NetworkKind::none});
        FakeBackend::Reply stall;
        stall.stall = true;
        m_env->backend().on("GET", kProbePath, stall);

        runDetached(ConnectivityService::showOfflineDialog(true), "offline dialog");
        QVERIFY(offlineDialogOn(nav));
        std::optional<bool> second;
        auto check = [&]() -> QCoro::Task<void> { second = co_await ConnectivityService::ensureConnected(); };
        runDetached(check(), "ensureConnected");
        QTRY_VERIFY(second.has_value());
        QCOMPARE(*second, false);
        settle();
        QCOMPARE(m_env->backend().count("GET", kProbePath), 0);

        offlineDialogOn(nav)->findChild<AppElevatedButton *>(QStringLiteral("offline-dialog-connect"))->click();
        QTRY_VERIFY(!offlineDialogOn(nav));
        m_env->clock().advance(ConnectivityService::probeLimit + 1s);
        settle();
        QVERIFY(!offlineDialogOn(nav));
        QVERIFY(!ConnectivityService::isOfflineDialogOpen());
    }

    void dialogLeavesByItselfWhenTheNetworkReturns()
    {
        ConnectivityGuard guard(new QWidget);
        AppNavigator *nav = m_env->navigator();
        backEndAnswers(503);
        m_env->connectivity().setKinds({NetworkKind::none});
        QTRY_VERIFY(offlineDialogOn(nav));
        const int pagesAndDialog = nav->routes().size();

        m_env->connectivity().setKinds({NetworkKind::wifi});
        QTRY_VERIFY(!offlineDialogOn(nav));
        QCOMPARE(nav->routes().size(), pagesAndDialog - 1);
        QVERIFY(!ConnectivityService::isOfflineReported());

        // The next loss can show it again.
        m_env->connectivity().setKinds({NetworkKind::none});
        QTRY_VERIFY(offlineDialogOn(nav));
    }

    // The back end stalled and came back: the first answer it gives any request of the console
    // ends the offline spell as a probe would, and the dialog leaves by itself. A 5xx answer is
    // no sign of it.
    void backEndAnswerTakesTheDialogAway_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("404 still answers") << 404 << true;
        QTest::newRow("503") << 503 << false;
    }

    void backEndAnswerTakesTheDialogAway()
    {
        QFETCH(int, status);
        QFETCH(bool, leaves);
        AppNavigator *nav = m_env->navigator();
        FakeClock &clock = m_env->clock();
        m_env->connectivity().setKinds({NetworkKind::none});
        ConnectivityGuard guard(new QWidget);
        FakeBackend::Reply stall;
        stall.stall = true;
        m_env->backend().on("GET", kProbePath, stall);

        // A save checks first, as the walk-in screen does. (Its answer is shared, not on this
        // stack, as a failed check below leaves the save waiting.)
        auto saved = std::make_shared<std::optional<bool>>();
        auto save = [](std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<void> {
            *into = co_await ConnectivityService::ensureConnected();
        };
        runDetached(save(saved), "save");
        QVERIFY(m_env->backend().waitForRequests(1));
        clock.advance(ConnectivityService::probeLimit);
        QTRY_VERIFY(offlineDialogOn(nav));

        const QByteArray dashboard = "/api/v1/dashboard/summary";
        m_env->backend().on("GET", dashboard, FakeBackend::json(status, "{}"));
        QCOMPARE(runTask(ApiHandler().get(m_env->backend().url(dashboard), HttpHeaders())).statusCode, status);
        if (leaves) {
            QTRY_VERIFY(!offlineDialogOn(nav));
            QVERIFY(!ConnectivityService::isOfflineDialogOpen());
            QVERIFY(!ConnectivityService::isOfflineReported());
        } else {
            settle();
            QVERIFY(offlineDialogOn(nav));
            QVERIFY(ConnectivityService::isOfflineReported());
            offlineDialogOn(nav)->findChild<AppElevatedButton *>(QStringLiteral("offline-dialog-connect"))->click();
        }
        // The save is told the console was offline, however the dialog went.
        QTRY_VERIFY(saved->has_value());
        QCOMPARE(**saved, false);
    }

    void dismissingClosesOnlyTheOfflineDialog()
    {
        AppNavigator *nav = m_env->navigator();
        m_env->connectivity().setKinds({NetworkKind::none});
        backEndAnswers(503);
        runDetached(ConnectivityService::showOfflineDialog(true), "offline dialog");
        QVERIFY(offlineDialogOn(nav));
        // Another dialog opens above it.
        auto *other = new AppDialog;
        other->setObjectName(QStringLiteral("other-dialog"));
        QVERIFY(other->open(nav));

        ConnectivityService::handleConnectivityResults({NetworkKind::ethernet});
        QTRY_VERIFY(!offlineDialogOn(nav));
        QVERIFY(other->isOpen());
        QCOMPARE(nav->currentRoute()->dialog(), other);
    }

    void noPageNoDialog()
    {
        rootNavigatorKey().attach(nullptr);
        runTaskVoid(ConnectivityService::showOfflineDialog(true));
        QVERIFY(!ConnectivityService::isOfflineDialogOpen());
        QVERIFY(!ConnectivityService::isOfflineReported());
        rootNavigatorKey().attach(m_env->navigator());
    }

    // The pages a guard's navigator opens before the window has drawn anything are checked once,
    // right after that frame, beside the guard's own first check; later pages at once, as ever.
    // The window goes while its checks wait for a stalled probe: each ends at once, opens no
    // dialog and leaves nothing of its own waiting behind the window.
    void checksEndWithTheWindow()
    {
        FakeBackend::Reply stall;
        stall.stall = true;
        m_env->backend().on("GET", kProbePath, stall);
        m_env->connectivity().setKinds({NetworkKind::none});
        auto *layer = new QWidget;
        auto *pages = new AppNavigator(layer);
        kitColumnLayout(layer, 0)->addWidget(pages);
        auto guard = std::make_unique<ConnectivityGuard>(layer);
        guard->resize(400, 300);
        pages->push(new QWidget);
        guard->show();
        QVERIFY(QTest::qWaitForWindowExposed(guard.get()));
        // The guard's own check after the first frame and the page's.
        QTRY_COMPARE(m_env->backend().count("GET", kProbePath), 2);
        QCoro::Task<bool> asked = ConnectivityService::ensureConnected();
        QTRY_COMPARE(m_env->backend().count("GET", kProbePath), 3);
        QVERIFY(!asked.isReady());

        guard.reset();
        QVERIFY(asked.isReady());
        QVERIFY(!ConnectivityService::isOfflineDialogOpen());
        QVERIFY(!offlineDialogOn(m_env->navigator()));
    }

    void pagesOpenedBeforeTheFirstFrameWaitForIt()
    {
        backEndAnswers(200);
        m_env->connectivity().setKinds({NetworkKind::none});
        m_env->backend().clearRequests();
        // As in the console: the navigator sits in a layer, and opaque pages cover all of it,
        // so neither the guard nor its child is ever painted itself.
        auto *layer = new QWidget;
        auto *pages = new AppNavigator(layer);
        kitColumnLayout(layer, 0)->addWidget(pages);
        ConnectivityGuard guard(layer);
        guard.resize(400, 300);
        const auto opaquePage = [] {
            auto *page = new QWidget;
            page->setAutoFillBackground(true);
            return page;
        };
        pages->push(opaquePage());
        pages->push(opaquePage());
        settle();
        QCOMPARE(m_env->backend().count("GET", kProbePath), 0);

        guard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guard));
        // One probe for the guard's check, one for both pages.
        QTRY_COMPARE(m_env->backend().count("GET", kProbePath), 2);
        settle();
        QCOMPARE(m_env->backend().count("GET", kProbePath), 2);

        pages->push(opaquePage());
        QTRY_COMPARE(m_env->backend().count("GET", kProbePath), 3);
    }
};
KORVELIN_TEST(ConnectivityTest)

// The source drops a report equal to the previous one.
class ConnectivitySourceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void equalReportsAreDropped()
    {
        FakeConnectivity source({NetworkKind::wifi});
        QList<NetworkKinds> seen;
        connect(&source, &ConnectivitySource::connectivityChanged, this,
                [&](const NetworkKinds &kinds) { seen.append(kinds); });
        source.setKinds({NetworkKind::none});
        source.setKinds({NetworkKind::none});
        source.setKinds({NetworkKind::wifi, NetworkKind::vpn});
        source.setKinds({NetworkKind::wifi, NetworkKind::vpn});
        QCOMPARE(seen.size(), 2);
        QVERIFY(!hasNetwork(seen.at(0)));
        QVERIFY(hasNetwork(seen.at(1)));
        QVERIFY(!hasNetwork({}));
    }
};
KORVELIN_TEST(ConnectivitySourceTest)

#include "connectivity_test.moc"
