/*
 * Shows the rider and delivery screens in real windows, fed by a live demo back end, and checks
 * what their models and widgets hold once loading ends. initTestCase logs in, seeds AdminSession
 * through in-memory stores, and replaces the map's web host with a fake, all before a screen is
 * built. riderDay opens a rider's screen directly and works through its figures, timeline and
 * layout; overviewRoute reaches the same screen by clicking from the live map. Since the screens
 * load asynchronously, most steps wait on a condition before reading results.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "navigation/app_navigator.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "screen_models/maps/map_web_host.h"
#include "screen_models/deliveries/delivery_management_model.h"
#include "screens/deliveries/delivery_overview_tab.h"
#include "screens/delivery_management_screen.h"
#include "screens/rider_detail_screen.h"
#include "screens/rider_tracking/rider_activity_timeline.h"
#include "screens/rider_tracking/rider_route_section.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/rider_timeline_controller.h"
#include "widgets/desktop_interactive_map.h"
#include "screens/deliveries/rider_map_details_card.h"

#include <QPushButton>

#include <QTest>

#include <algorithm>

namespace {

// Seed ids (tools/demo_backend/seed/riders.json, branches.json).
const QString kDetailDemoGulberg = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000001");
const QString kDetailDemoHamza = QStringLiteral("5d6e7f80-9a1b-4c2d-8e3f-500000000001");

} // namespace

// The rider screen against the demo back end, signed in as the owner: yesterday's figures and
// shifts, the zone from the branch row, and the activity timeline filtered and sorted.
class RiderDetailDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The screens take their token from AdminSession rather than from the test, so the login
    // result is planted in the stores and then read back to prove that it is found.
    void initTestCase()
    {
        const QString url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                            {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
        QVERIFY2(!url.isEmpty(), "the demo back end did not start");
        ApiHandler::setBaseUrlForTesting(QUrl(url));
        ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
        AdminApiService::instance().resetForTesting();
        StaffLoginRequest request{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
        const QString owner = runTask(AdminApiService::instance().login(std::move(request))).accessToken;
        QVERIFY(!owner.isEmpty());
        PreferencesStore::setInstance(&m_prefs);
        SecureStore::setInstance(&m_secrets);
        AdminSession::instance().resetForTesting();
        m_prefs.seed(AdminSession::tenantIdKey, kDemoTenant);
        m_prefs.seed(AdminSession::profileJsonKey,
                     QStringLiteral(R"({"uid":"owner","role":"TENANT_OWNER","restaurantId":"%1"})").arg(kDemoTenant));
        m_secrets.seed(AdminSession::accessTokenKey, owner);
        QCOMPARE(runTask(AdminSession::instance().getValidAccessToken()), std::optional<QString>(owner));
        // Has to be set before a screen creates its map, so that the map gets a FakeMapWebHost and
        // needs no web view. Each host is given the parent that the map passes in.
        DesktopInteractiveMap::setHostFactory([](QObject *parent) { return new FakeMapWebHost(parent); });
    }
    // The empty factory takes the fake host out again. The stores are detached here because they
    // are members of this object and must not be used after it is gone.
    void cleanupTestCase()
    {
        DesktopInteractiveMap::setHostFactory({});
        AdminSession::instance().resetForTesting();
        PreferencesStore::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
        AdminApiService::instance().resetForTesting();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
        m_backend.stop();
    }

    // Begins with yesterday and may switch to today, so the later checks hold for either day and
    // avoid fixed counts or times.
    void riderDay()
    {
        QWidget window;
        window.resize(1100, 900);
        // A child of the window on the stack, so it is destroyed together with it at the end of
        // the slot.
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(0, 0, 1100, 900);
        auto *screen = new RiderDetailScreen(kDetailDemoHamza, kDetailDemoGulberg, QStringLiteral("YESTERDAY"), true);
        navigator->push(screen);
        window.show();
        RiderDetailModel *model = screen->model();
        // Figures and orders load separately, so both have to be done. This also ends when a load
        // fails, which is why the next line checks for failure.
        QVERIFY(QTest::qWaitFor([&] { return !model->isLoading() && !model->ordersLoading(); }, 20000));
        QVERIFY(model->isLoaded() && !model->hasFailed() && !model->ordersFailed());
        QCOMPARE(model->timeZone(), QStringLiteral("Asia/Karachi"));
        QCOMPARE(rider_detail::text(model->stats(), {"riderName"}), QStringLiteral("Hamza Qureshi"));
        RiderActivityTimeline *timeline = screen->timeline();
        QVERIFY(timeline);
        // The controller may not exist yet, so it is tested before it is asked. The lambda is used
        // again after each step that makes the timeline reload.
        const auto timelineSettled = [&] { return timeline->controller() && !timeline->controller()->loading(); };
        QVERIFY(QTest::qWaitFor(timelineSettled, 20000));
        // The seed's trips lie a few hours before the demo started: depending on the hour in
        // Karachi, most of them fall on today rather than yesterday.
        if (rider_detail::maps(model->stats().if_contains("shiftSessions")).isEmpty()
            || timeline->controller()->entries().size() <= 5) {
            // Reached when yesterday has no shift or at most five timeline entries, too few for
            // the checks that follow.
            model->selectRange(QStringLiteral("TODAY"));
            QVERIFY(QTest::qWaitFor([&] { return !model->isLoading() && !model->ordersLoading(); }, 20000));
            // Gives the timeline time to start loading the new range. Without the pause the next
            // wait could be met at once by the finished state of the old one.
            QTest::qWait(50);
            QVERIFY(QTest::qWaitFor(timelineSettled, 20000));
        }
        // Read only after the possible switch of day, so that it describes the range now shown.
        const QList<bj::object> shifts = rider_detail::maps(model->stats().if_contains("shiftSessions"));
        QVERIFY(!shifts.isEmpty());
        for (const bj::object &shift : shifts)
            QVERIFY(rider_detail::integer(shift.if_contains("workedSeconds")) > 0);
        QVERIFY(!model->routeRows().isEmpty());

        // The timeline: every event of the day, newest first; then only status changes, oldest
        // first, each linked to the action that caused it.
        QVERIFY(QTest::qWaitFor(timelineSettled, 20000));
        QVERIFY(!timeline->controller()->error());
        // Kept in a variable of its own because the filter below makes the controller load other
        // entries, and the check on the shift's start needs the unfiltered ones.
        const QList<RiderTimelineEntry> all = timeline->controller()->entries();
        QVERIFY(all.size() > 5);
        // Compares the two ends and allows equal times, as events may share a moment.
        QVERIFY(all.first().occurredAt >= all.last().occurredAt);
        // No type is selected before this, so toggling one on narrows the list to that type; the
        // loop below confirms it for each entry.
        timeline->toggleType(QStringLiteral("STATUS_CHANGED"));
        timeline->setSort(QStringLiteral("asc"));
        QVERIFY(QTest::qWaitFor([&] { return !timeline->controller()->loading(); }, 20000));
        const QList<RiderTimelineEntry> changes = timeline->controller()->entries();
        QVERIFY(!changes.isEmpty());
        for (const RiderTimelineEntry &entry : changes)
            QCOMPARE(entry.type, QStringLiteral("STATUS_CHANGED"));
        // The same comparison as for the full list but turned round, which shows that the sort was
        // applied along with the filter.
        QVERIFY(changes.first().occurredAt <= changes.last().occurredAt);
        // A day that holds the shift's start begins with the rider becoming available; a shift
        // running since the day before enters the day already under way.
        const bool shiftStartsThatDay = std::any_of(all.cbegin(), all.cend(), [](const RiderTimelineEntry &entry) {
            return entry.type == u"SHIFT_STARTED";
        });
        // The shift's start is looked up in the unfiltered list, since changes holds nothing but
        // STATUS_CHANGED entries and could not contain it.
        if (shiftStartsThatDay)
            QCOMPARE(changes.first().newStatus, std::optional<QString>(QStringLiteral("AVAILABLE")));
        // The route section is as tall as its wrapped legend needs: the legend lies below the map.
        QWidget *map = screen->routeSection()->findChild<QWidget *>(QStringLiteral("route-map-area"));
        QWidget *legend = screen->routeSection()->findChild<QWidget *>(QStringLiteral("route-legend"));
        // Both positions are mapped to the screen, since each widget counts from its own parent.
        // With a map at 300 that is 320 high, the legend has to start at 620 or lower. The check
        // is retried because the layout may settle later.
        QTRY_VERIFY(legend->mapTo(screen, QPoint(0, 0)).y() >= map->mapTo(screen, QPoint(0, map->height())).y());
        saveScreenshot(&window, QStringLiteral("demo/rider-day"));
    }

    // Deliveries → Overview on the branch: riders on the live map; a picked rider's "Route"
    // opens the rider's day.
    void overviewRoute()
    {
        // Chosen before the screen is created, so its first requests already carry the branch.
        BranchService::instance().setSelectedBranchIdForApi(kDetailDemoGulberg);
        QWidget window;
        window.resize(1280, 900);
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(0, 0, 1280, 900);
        auto *screen = new DeliveryManagementScreen;
        navigator->push(screen);
        window.show();
        QVERIFY(QTest::qWaitFor([&] { return screen->overviewTab() != nullptr; }, 20000));
        LiveRiderMapPanel *panel = screen->overviewTab()->panel();
        // The map panel comes first and its pins later, so the pointer is tested before the pins
        // are counted.
        QVERIFY(QTest::qWaitFor([&] { return panel->liveMap() && !panel->liveMap()->pins().isEmpty(); }, 20000));
        QVERIFY(panel->liveMap()->map()->inputs().markers.size() > 1);
        // Lets pending layout and paint events run, so the screenshot shows the pins just waited
        // for.
        QCoreApplication::processEvents();
        saveScreenshot(&window, QStringLiteral("demo/deliveries-overview"));

        QTest::mouseClick(panel->liveMap()->pins().first(), Qt::LeftButton);
        // The card is expected directly after the click, without a wait, and the next line uses
        // it.
        QVERIFY(panel->card());
        panel->card()->routeButton()->click();
        // Compares the page on top with the screen opened above; a different widget means that the
        // route button has navigated. What kind of page it is gets checked next.
        QVERIFY(QTest::qWaitFor([&] { return navigator->currentPageRoute()->widget() != screen; }, 20000));
        QVERIFY(qobject_cast<RiderDetailScreen *>(navigator->currentPageRoute()->widget()));
        // The selected branch lives in a service shared by the whole process, so it is cleared for
        // whatever runs afterwards.
        BranchService::instance().setSelectedBranchIdForApi(std::nullopt);
    }

private:
    DemoBackendProcess m_backend;
    // Seeded in initTestCase and shared by both slots, so each screen works with the same owner
    // session.
    MemoryPreferencesStore m_prefs;
    MemorySecureStore m_secrets;
};

KORVELIN_TEST(RiderDetailDemoTest)
#include "rider_detail_demo_test.moc"
