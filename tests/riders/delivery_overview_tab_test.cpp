/*
 * Drives the overview's widgets through the states a user sees, with a fake host in place of the
 * web page that draws the map. Inputs are set on the tab or the panel, and the checks read back
 * the tiles, the text pushed to the page, the pins and the rider card. Map data reaches the page
 * in a fixed order: a host is created, it gets a page, the page reports ready, and then the push
 * is read. Setting new inputs on the same widgets stands for a reload, which is how a kept
 * selection is tested.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screen_models/deliveries/delivery_rows.h"
#include "screen_models/maps/map_web_host.h"
#include "screens/deliveries/delivery_overview_tab.h"
#include "services/delivery_overview_snapshot.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/app_map_button.h"
#include "widgets/app_toast.h"
#include "screens/deliveries/delivery_overview_metrics.h"
#include "widgets/delivery_skeleton.h"
#include "screens/deliveries/rider_map_details_card.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

QCoro::Task<AdminDataPage> overviewTabPage(QList<bj::object> items)
{
    AdminDataPage page;
    page.totalElements = items.size();
    page.totalPages = items.isEmpty() ? 0 : 1;
    page.items = std::move(items);
    co_return page;
}

// The fixed totals are there for the card: 7 completed deliveries, and 3.46, which it shows as
// "3.5 km". The active count of 0 makes the riders tie, so they keep the order in which a test
// lists them.
bj::object overviewTabRider(int i, const char *status, std::optional<std::pair<double, double>> at)
{
    bj::object row;
    row["riderId"] = jstr(QStringLiteral("r%1").arg(i));
    row["fullName"] = jstr(QStringLiteral("Rider %1").arg(i));
    row["availabilityStatus"] = status;
    row["activeAssignmentCount"] = 0;
    row["deliveredOrdersCount"] = 7;
    row["totalDistanceKm"] = 3.46;
    if (at) {
        row["lat"] = at->first;
        row["lng"] = at->second;
    }
    return row;
}

DeliveryOverviewSnapshot overviewTabSnapshot(const QList<bj::object> &riders)
{
    DeliveryOverviewSnapshot::PageReader none = [](int) { return overviewTabPage({}); };
    DeliveryOverviewSnapshot::PageReader active = [riders](int) { return overviewTabPage(riders); };
    return runTask(DeliveryOverviewSnapshot::load(none, none, active));
}

Branch overviewTabBranch()
{
    return Branch::fromApi(object(R"({"id":"b-1","name":"Gulberg","latitude":31.52,"longitude":74.35})"));
}

// Finds the tile by its visible label, which is part of its object name, so renaming a label
// breaks the lookup. A tile that isn't found gives an empty string and a failed comparison instead
// of a null access.
QString overviewTabValue(DeliveryOverviewMetrics *metrics, const QString &label)
{
    auto *tile = metrics->findChild<QWidget *>(QStringLiteral("delivery-metric-") + label);
    return tile ? tile->findChild<QLabel *>(QStringLiteral("delivery-metric-value"))->text() : QString();
}

} // namespace

// The Overview tab on a fake map page: figures, the pushed markers, the picked rider's card
// and its actions.
class DeliveryOverviewTabTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function, so fixture, session answer and host list start
    // fresh and no host is carried over from the previous test.
    void init()
    {
        m_f = std::make_unique<RidersFixture>();
        m_f->signIn(QStringLiteral("TENANT_OWNER"));
        m_f->backend.on("POST", "/api/v1/admin/maps/interactive-session",
                        FakeBackend::json(200, R"({"sessionId":"s-1","mapUrl":"https://maps.example/page",)"
                                               R"("expiresAt":"2099-01-01T00:00:00Z"})"));
        m_hosts.clear();
        // Must be in place before a map widget asks for a host. Each new host is recorded, which
        // lets a test count them and play the page's part.
        DesktopInteractiveMap::setHostFactory([this](QObject *parent) {
            auto *host = new FakeMapWebHost(parent);
            m_hosts.append(host);
            return host;
        });
    }
    void cleanup()
    {
        // The factory lambda captures this object, so it is taken out again before the fixture
        // goes and can't be called by later tests.
        DesktopInteractiveMap::setHostFactory({});
        m_f.reset();
    }

    // Loading, then loaded: figures, the markers pushed to the page, pins and the empty label.
    void figuresAndMarkers()
    {
        QWidget window;
        window.resize(1100, 900);
        auto *column = new QVBoxLayout(&window);
        auto *tab = new DeliveryOverviewTab;
        column->addWidget(tab);
        // Inputs without a snapshot mean loading: the skeleton stands where the map will be, and
        // no host has been created yet.
        tab->setInputs({});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(tab->panel()->findChild<QWidget *>(QStringLiteral("live-map-skeleton")));
        QVERIFY(!tab->panel()->liveMap());
        QCOMPARE(m_hosts.size(), 0);
        saveScreenshot(&window, QStringLiteral("deliveries/overview-tab-loading"));

        DeliveryOverviewInputs inputs;
        // Rider 2 has latitude 91 and rider 4 no position, so two of four are live. Rider 2 still
        // counts as on delivery, which makes that figure 2 as well.
        inputs.snapshot = overviewTabSnapshot({overviewTabRider(1, "AVAILABLE", {{31.53, 74.36}}),
                                               overviewTabRider(2, "ON_DELIVERY", {{91, 74.3}}),
                                               overviewTabRider(3, "ON_DELIVERY", {{31.51, 74.34}}),
                                               overviewTabRider(4, "OFFLINE", std::nullopt)});
        inputs.branch = overviewTabBranch();
        tab->setInputs(inputs);
        DeliveryOverviewMetrics *metrics = tab->metrics();
        QCOMPARE(overviewTabValue(metrics, QStringLiteral("Total Riders")), QStringLiteral("4"));
        QCOMPARE(overviewTabValue(metrics, QStringLiteral("Live Riders")), QStringLiteral("2"));
        QCOMPARE(overviewTabValue(metrics, QStringLiteral("Available Riders")), QStringLiteral("1"));
        QCOMPARE(overviewTabValue(metrics, QStringLiteral("Riders on Delivery")), QStringLiteral("2"));
        QCOMPARE(overviewTabValue(metrics, QStringLiteral("Pending COD")), QStringLiteral("PKR 0"));
        // The window is 1100 wide, and five tiles need 762 at text scale 1, so layout margins
        // still leave enough room.
        QCOMPARE(metrics->columns(), 5);

        DesktopLiveMap *map = tab->panel()->liveMap();
        QVERIFY(map);
        // These waits follow the page's start-up. The ready navigation is sent once a page exists,
        // and the push list must be filled before last() is called, as that needs a non-empty
        // list.
        QTRY_COMPARE(m_hosts.size(), 1);
        FakeMapWebHost *page = m_hosts.last();
        QTRY_VERIFY(page->hasPage());
        page->navigate(QUrl(QStringLiteral("korvelin-admin://map/ready")));
        QTRY_VERIFY(!page->pushes().isEmpty());
        const QString push = page->pushes().last();
        // The ids are searched with their quotes, so "r1" can't match inside a longer id.
        for (const char *id : {"\"b-1\"", "\"r1\"", "\"r3\""})
            QVERIFY2(push.contains(QLatin1String(id)), id);
        QVERIFY(!push.contains(QLatin1String("\"r2\"")));
        QVERIFY(map->map()->inputs().fit);
        QCOMPARE(map->pins().size(), 2);
        QVERIFY(!map->emptyLabel()->isVisible());
        QCoreApplication::processEvents();
        saveScreenshot(&window, QStringLiteral("deliveries/overview-tab"));

        // Nobody located: the branch alone, no fitting, the empty label.
        inputs.snapshot = overviewTabSnapshot({overviewTabRider(4, "OFFLINE", std::nullopt)});
        // The map and metrics pointers from the first load are used again below, so a reload has
        // to update these widgets in place, not rebuild them.
        tab->setInputs(inputs);
        QCOMPARE(map->map()->inputs().markers.size(), 1);
        QVERIFY(!map->map()->inputs().fit);
        QCOMPARE(map->map()->inputs().zoom, 13);
        QVERIFY(map->emptyLabel()->isVisible());
        // Over the map, not a window of its own.
        QVERIFY(map->isAncestorOf(map->emptyLabel()));
        QCOMPARE(overviewTabValue(metrics, QStringLiteral("Live Riders")), QStringLiteral("0"));
    }

    // The pick is a key: a pin opens the card, a reload without the position hides it and
    // its return shows it again; Escape, a background tap and the close button close it.
    void selectionAndCard()
    {
        // In a page frame, which hosts the snack bar.
        AdaptiveAdminScaffold frame;
        frame.resize(900, 720);
        auto *panelWidget = new LiveRiderMapPanel;
        frame.setBody(panelWidget);
        LiveRiderMapPanel &panel = *panelWidget;
        QList<bj::object> routed;
        LiveRiderMapInputs inputs;
        inputs.rows = {overviewTabRider(1, "AVAILABLE", {{31.53, 74.36}}),
                       overviewTabRider(2, "ON_DELIVERY", {{31.51, 74.34}})};
        inputs.route = [&routed](bj::object row) -> QCoro::Task<void> {
            routed.append(row);
            co_return;
        };
        panel.setInputs(inputs);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(!panel.card());
        // Pins follow the row order, so index 1 is rider 2. The card has to exist as soon as the
        // click returns; only its focus is waited for.
        QTest::mouseClick(panel.liveMap()->pins().at(1), Qt::LeftButton);
        QVERIFY(panel.card());
        QCOMPARE(panel.selectedKey(), QStringLiteral("r2"));
        RiderMapDetailsCard *card = panel.card();
        QCOMPARE(card->details().riderName, QStringLiteral("Rider 2"));
        QCOMPARE(card->details().distanceText, QStringLiteral("3.5 km"));
        QCOMPARE(card->details().completedDeliveries, 7);
        QVERIFY(card->mapButton()->isEnabled());
        QTRY_VERIFY(card->hasFocus());
        saveScreenshot(&frame, QStringLiteral("deliveries/overview-rider-card"));

        card->routeButton()->click();
        QTRY_COMPARE(routed.size(), 1);
        QCOMPARE(delivery::rows::riderKey(routed.first()), QStringLiteral("r2"));

        // Opening the position fails: the warning, and the card stays.
        m_f->launcher.refuseScheme(QStringLiteral("https"));
        card->mapButton()->click();
        // The message may appear as a toast or in the frame's snack bar, so both are accepted. The
        // macro evaluates the lambda again on each try, which looks up the current views afresh.
        QTRY_VERIFY([&] {
            const AppToastView *toast = AppToast::current();
            const AppSnackBar *bar = AppSnackBar::currentIn(&frame);
            return (toast && toast->message() == LiveRiderMapPanel::openMapFailure)
                || (bar && bar->message() == LiveRiderMapPanel::openMapFailure);
        }());
        QVERIFY(panel.card());

        // Losing the position hides the card but keeps the key. When rider 2 comes back at other
        // coordinates, the same key finds the row and the card returns without a new click.
        inputs.rows[1] = overviewTabRider(2, "ON_DELIVERY", std::nullopt);
        panel.setInputs(inputs);
        QVERIFY(!panel.card());
        QCOMPARE(panel.selectedKey(), QStringLiteral("r2"));
        inputs.rows[1] = overviewTabRider(2, "ON_DELIVERY", {{31.50, 74.33}});
        panel.setInputs(inputs);
        QVERIFY(panel.card());

        // The card is fetched from the panel again because the earlier pointer belongs to the one
        // that was hidden.
        QTRY_VERIFY(panel.card()->hasFocus());
        QTest::keyClick(panel.card(), Qt::Key_Escape);
        QVERIFY(!panel.card());
        // Closing by the user drops the key too, unlike hiding, so a later reload has nothing to
        // bring back.
        QVERIFY(!panel.selectedKey());

        panel.select(inputs.rows.at(0));
        QVERIFY(panel.card());
        // Calls the handler the panel gave to the map, as a tap on the empty map would.
        panel.liveMap()->map()->inputs().onBackgroundTap();
        QVERIFY(!panel.card());

        panel.select(inputs.rows.at(0));
        panel.card()->findChild<QToolButton *>(QStringLiteral("rider-card-close"))->click();
        QVERIFY(!panel.card());
    }

    // The card alone: "Map" disabled with its tooltip without a position; actions stack when
    // the room for them is narrow.
    void detailsCard()
    {
        // Only the route action is filled in, and even an empty function is enough to enable its
        // button. The map button stays disabled, and the reason is given by the tooltip of the
        // widget wrapped around it.
        RiderMapDetails details;
        details.riderName = QStringLiteral("Rider with a long name");
        details.statusLabel = QStringLiteral("Available");
        details.statusColor = QColor(0xFF16A34A);
        details.distanceText = QStringLiteral("0.0 km");
        details.onRoute = [] {};
        RiderMapDetailsCard wide(details);
        wide.resize(440, 260);
        wide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wide));
        QVERIFY(!wide.mapButton()->isEnabled());
        QCOMPARE(wide.mapButtonWrap()->toolTip(), RiderMapDetailsCard::noMapTip);
        QVERIFY(wide.routeButton()->isEnabled());
        QTRY_VERIFY(!wide.actionsStacked());

        RiderMapDetailsCard narrow(details);
        narrow.resize(230, 320);
        narrow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&narrow));
        QTRY_VERIFY(narrow.actionsStacked());
        // Both corners are mapped to the card because the buttons' own positions are relative to
        // their parents, which may differ.
        QTRY_VERIFY(narrow.routeButton()->mapTo(&narrow, QPoint()).y() > narrow.mapButton()->mapTo(&narrow, QPoint()).y());
    }

private:
    std::unique_ptr<RidersFixture> m_f;
    // Each host is created with a parent that deletes it along with the map, so guarded pointers
    // are kept here: they turn null instead of dangling.
    QList<QPointer<FakeMapWebHost>> m_hosts;
};

KORVELIN_TEST(DeliveryOverviewTabTest)
#include "delivery_overview_tab_test.moc"
