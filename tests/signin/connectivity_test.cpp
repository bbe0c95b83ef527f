#include "signin_fixture.h"
#include "support/test_registry.h"

#include "widgets/connectivity_service.h"
#include "utils/async/detached.h"
#include "navigation/app_dialog.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/connectivity_guard.h"
#include "widgets/kit/kit_box.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {
const QByteArray kProbePath = "/api/v1/app-versions/admin";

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
