/*
 * Drives the rider route section with prepared inputs and checks the labels, map markers, veil,
 * legend and status line it shows. The helpers build one day's inputs, a test passes them to
 * setInputs(), and child widgets are then looked up by object name. Playback waits on two things a
 * test must supply in order: the fake map host has to navigate to the ready URL, and then the
 * fixture's clock has to be advanced by hand. init() installs a host factory that records hosts in
 * m_hosts, which is how a test reaches the page it must make ready.
 */
#include "riders_fixture.h"

#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screen_models/maps/map_web_host.h"
#include "screen_models/rider_tracking/rider_route_desktop_map.h"
#include "screens/rider_tracking/rider_route_section.h"
#include "widgets/desktop_interactive_map.h"

#include <QLabel>
#include <QTest>

namespace {

const QByteArray kRouteSectionSessionPath = "/api/v1/admin/maps/interactive-session";
// The answer init() gives for the session request. Its 2099 expiry lies far beyond the 2024 times
// used by the helpers.
const QByteArray kRouteSectionSession
    = "{\"sessionId\":\"s-1\",\"mapUrl\":\"https://maps.example/page\",\"expiresAt\":\"2099-01-01T00:00:00Z\"}";

// Counts minutes from 10:00 UTC on 5 March 2024; negative values go back. The plans below use -600
// and 800, which give 00:00 and 23:20 of that same day.
QDateTime routeSectionAt(int minute)
{
    return QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC).addSecs(minute * 60);
}

// Builds an entry whose location is the same for every call, so entries differ in id, type, time
// and order but not in place. An empty order or number leaves the optional field unset instead of
// storing empty text.
RiderTimelineEntry routeSectionEntry(const QString &id, const QString &type, int minute, const QString &order,
                                     const QString &number = QString())
{
    RiderTimelineEntry entry;
    entry.id = id;
    entry.type = type;
    entry.occurredAt = routeSectionAt(minute);
    entry.branchId = QStringLiteral("br-1");
    if (!order.isEmpty())
        entry.orderId = order;
    if (!number.isEmpty())
        entry.orderNumber = number;
    RiderTimelineLocation location;
    location.latitude = 24.9;
    location.longitude = 67.1;
    location.capturedAt = entry.occurredAt;
    entry.location = location;
    return entry;
}

// Fills points and orderedRoute in step, one row per point, with the same index meaning the same
// moment. Points lie 0.001 degrees of latitude and one minute apart, so no two coincide; a count
// of 0 leaves both lists empty.
RiderRouteSectionInputs routeSectionDay(int count)
{
    RiderRouteSectionInputs inputs;
    for (int i = 0; i < count; ++i) {
        inputs.points.append(GeoPoint(24.8 + i * 0.001, 67.0));
        bj::object row;
        row["capturedAt"] = jstr(routeSectionAt(i).toString(Qt::ISODate));
        inputs.orderedRoute.append(row);
    }
    return inputs;
}

// Returns the ids in the order the map holds them, so comparisons also fix the marker order.
QStringList routeSectionMarkerIds(const DesktopInteractiveMap *map)
{
    QStringList ids;
    for (const DesktopMapMarker &marker : map->inputs().markers)
        ids.append(marker.id);
    return ids;
}

} // namespace

// The route section on the fake clock and a fake map page: playback, loading, veil, legend.
class RiderRouteSectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so hosts and clock time never
    // carry over.
    void init()
    {
        m_fixture = std::make_unique<RidersFixture>();
        m_fixture->signIn(QStringLiteral("TENANT_OWNER"));
        m_fixture->backend.on("POST", kRouteSectionSessionPath,
                              FakeBackend::json(200, kRouteSectionSession));
        m_hosts.clear();
        // The host belongs to the parent passed in; m_hosts only observes it. The lambda captures
        // this, so it must not stay installed after the test object is gone.
        DesktopInteractiveMap::setHostFactory([this](QObject *parent) {
            auto *host = new FakeMapWebHost(parent);
            m_hosts.append(host);
            return host;
        });
    }
    void cleanup()
    {
        // The factory is static state shared by all maps, so it is taken out before the fixture
        // goes.
        DesktopInteractiveMap::setHostFactory({});
        m_fixture.reset();
    }

    // Three points play back one per 300 ms once the page is ready; the header follows; new
    // points restart; a reload brings a new page and a new playback.
    void playback()
    {
        RiderRouteSection section;
        section.resize(900, 700);
        // While loading there are no points yet, so the header's total comes from routeRowCount: 2
        // gives "2 recorded location points" and "0 / 2".
        RiderRouteSectionInputs loading;
        loading.loading = true;
        loading.routeRowCount = 2;
        section.setInputs(loading);
        section.show();
        auto *count = section.findChild<QLabel *>(QStringLiteral("route-point-count"));
        auto *progress = section.findChild<QLabel *>(QStringLiteral("route-playback-progress"));
        QVERIFY(!section.map());
        QVERIFY(section.findChild<QWidget *>(QStringLiteral("route-map-skeleton")));
        QCOMPARE(count->text(), QStringLiteral("2 recorded location points"));
        QCOMPARE(progress->text(), QStringLiteral("0 / 2"));
        QVERIFY(!section.findChild<QWidget *>(QStringLiteral("route-empty-veil"))->isVisible());

        section.setInputs(routeSectionDay(3));
        QVERIFY(section.map());
        // The map exists as soon as setInputs() returns, but its host appears later through the
        // event loop, hence the retrying checks.
        QTRY_COMPARE(m_hosts.size(), 1);
        FakeMapWebHost *page = m_hosts.last();
        QTRY_VERIFY(page->hasPage());
        // Having a page is not enough to start: nothing is revealed until the page itself reports
        // ready.
        QCOMPARE(section.reveal()->visibleCount(), 0);
        page->navigate(QUrl(QStringLiteral("korvelin-admin://map/ready")));
        QTRY_COMPARE(section.reveal()->visibleCount(), 1);
        QCOMPARE(count->text(), QStringLiteral("3 recorded location points"));
        QCOMPARE(progress->text(), QStringLiteral("1 / 3"));
        QCOMPARE(progress->accessibleName(), QStringLiteral("1 of 3 points drawn"));
        QCOMPARE(routeSectionMarkerIds(section.map()), QStringList{"route-start"});

        // Taken before the clock moves, so the two 300 ms steps below must account for exactly two
        // more pushes.
        const int pushesBefore = int(page->pushes().size());
        m_fixture->clock.advance(std::chrono::milliseconds(300));
        // With two of three points drawn, the second is an ordinary point and is listed ahead of
        // the start marker. "route-latest" appears only once the final point is out.
        QCOMPARE(routeSectionMarkerIds(section.map()), (QStringList{"route-point-1", "route-start"}));
        m_fixture->clock.advance(std::chrono::milliseconds(300));
        QCOMPARE(progress->text(), QStringLiteral("3 / 3"));
        QCOMPARE(routeSectionMarkerIds(section.map()), (QStringList{"route-point-1", "route-start", "route-latest"}));
        QTRY_COMPARE(page->pushes().size(), pushesBefore + 2);
        QVERIFY(page->pushes().last().contains(QLatin1String("\"route-latest\"")));

        // New points restart from the first.
        section.setInputs(routeSectionDay(4));
        // The page is already ready here, so the first point shows at once, without waiting for
        // another ready signal.
        QCOMPARE(section.reveal()->visibleCount(), 1);
        QCOMPARE(progress->text(), QStringLiteral("1 / 4"));

        // A reload: skeleton, then a new map page and a playback from nothing.
        section.setInputs(loading);
        QVERIFY(!section.map());
        QCOMPARE(section.reveal()->visibleCount(), 0);
        section.setInputs(routeSectionDay(4));
        QTRY_COMPARE(m_hosts.size(), 2);
        // Readiness belongs to a page, not to the section: the second host must report ready
        // before anything is drawn.
        QCOMPARE(section.reveal()->visibleCount(), 0);
        QTRY_VERIFY(m_hosts.last()->hasPage());
        m_hosts.last()->navigate(QUrl(QStringLiteral("korvelin-admin://map/ready")));
        QTRY_COMPARE(section.reveal()->visibleCount(), 1);
    }

    // The veil needs both lists to be empty: no points and no events. The second row has events
    // alone, which is enough to keep it away.
    void emptyPeriods_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("events");
        QTest::addColumn<bool>("veil");
        QTest::addColumn<QString>("header");
        QTest::newRow("nothing recorded") << 0 << false << true << "0 recorded location points";
        QTest::newRow("events without a trail") << 0 << true << false << "0 recorded location points";
        QTest::newRow("one point") << 1 << false << false << "1 recorded location points";
    }
    void emptyPeriods()
    {
        QFETCH(int, points);
        QFETCH(bool, events);
        QFETCH(bool, veil);
        QFETCH(QString, header);
        RiderRouteSection section;
        section.resize(700, 700);
        RiderRouteSectionInputs inputs = routeSectionDay(points);
        // Dispatch and delivery of one order, eight minutes apart, within a period of 00:00 to
        // 23:20.
        if (events) {
            inputs.plan = RiderOrderRoutePlan::build(
                {routeSectionEntry("d1", "ORDER_DISPATCHED", 1, "o1"), routeSectionEntry("x1", "ORDER_DELIVERED", 9, "o1")},
                routeSectionAt(-600), routeSectionAt(800));
        }
        section.setInputs(inputs);
        // isVisible() is false for children of a window that is not shown, so show() has to come
        // before the checks.
        section.show();
        QCOMPARE(section.findChild<QWidget *>(QStringLiteral("route-empty-veil"))->isVisible(), veil);
        QCOMPARE(section.findChild<QLabel *>(QStringLiteral("route-point-count"))->text(), header);
        QCOMPARE(section.findChild<QLabel *>(QStringLiteral("route-playback-progress"))->isVisible(), points > 0);
        if (points == 1) {
            // Rows without points skip this part, since there is no playback to start.
            QTRY_VERIFY(!m_hosts.isEmpty() && m_hosts.last()->hasPage());
            m_hosts.last()->navigate(QUrl(QStringLiteral("korvelin-admin://map/ready")));
            QTRY_COMPARE(section.reveal()->visibleCount(), 1);
            QCOMPARE(section.findChild<QLabel *>(QStringLiteral("route-playback-progress"))->text(), QStringLiteral("1 / 1"));
            m_fixture->clock.advance(std::chrono::milliseconds(900)); // nothing more to reveal
            QCOMPARE(section.reveal()->visibleCount(), 1);
            // A single point is both ends of the trail, so one marker carries both roles in its
            // label.
            QCOMPARE(section.map()->inputs().markers.first().label, QStringLiteral("Start / Latest — only recorded location"));
        }
        if (events)
            QCOMPARE(section.map()->inputs().markers.size(), 1); // every event shows on an empty trail
    }

    // The legend: one chip per order, a later trip of an order in the first one's place; the
    // order routes' status line.
    void legendAndStatus()
    {
        RiderRouteSection section;
        section.resize(900, 800);
        // The trail runs from minute 0 to 29, which covers all the events below, the last being at
        // minute 20.
        RiderRouteSectionInputs inputs = routeSectionDay(30);
        inputs.plan = RiderOrderRoutePlan::build(
            {
                routeSectionEntry("d1", "ORDER_DISPATCHED", 1, "o1", "1041"),
                routeSectionEntry("d2", "ORDER_DISPATCHED", 2, "o2"),
                routeSectionEntry("x1", "ORDER_DELIVERED", 8, "o1", "1041"),
                routeSectionEntry("x2", "ORDER_DELIVERED", 10, "o2"),
                routeSectionEntry("ret", "RETURNED_TO_RESTAURANT", 14, {}),
                routeSectionEntry("d3", "ORDER_DISPATCHED", 16, "o1", "1041-B"),
                routeSectionEntry("x3", "ORDER_DELIVERED", 20, "o1", "1041-B"),
            },
            routeSectionAt(-600), routeSectionAt(800));
        inputs.ordersLoading = true;
        section.setInputs(inputs);
        section.show();
        // Three dispatches make three trips but two chips. Order o1 leaves at minute 1 and, after
        // the return, again at minute 16; its chip keeps first place but takes the number and
        // colour of the later trip, trips().at(2).
        const auto chips = RiderRouteSection::orderChips(inputs.plan);
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips.at(0).first, QStringLiteral("Order #1041-B"));
        QCOMPARE(chips.at(0).second, inputs.plan.trips().at(2).color());
        // Order o2 has no order number, so the chip falls back to the order id.
        QCOMPARE(chips.at(1).first, QStringLiteral("Order #o2"));
        const QList<QWidget *> shown = section.findChildren<QWidget *>(QStringLiteral("route-order-chip"));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.first()->toolTip(), QStringLiteral("Order #1041-B · dispatch → delivery → return"));
        QVERIFY(section.findChild<QWidget *>(QStringLiteral("route-legend-orders")));
        auto *status = section.findChild<QLabel *>(QStringLiteral("route-orders-status"));
        QCOMPARE(status->text(), RiderRouteSection::ordersLoadingText);
        // Fits the height to the width, so the screenshot shows the whole section; the narrow one
        // below does the same at 640.
        section.resize(900, section.heightForWidth(900));
        saveScreenshot(&section, QStringLiteral("riders/route-section-loading-orders"));
        section.resize(640, section.heightForWidth(640));
        saveScreenshot(&section, QStringLiteral("riders/route-section-narrow"));

        inputs.ordersLoading = false;
        inputs.ordersFailed = true;
        // The status pointer fetched earlier is used again after setInputs(), so the section has
        // to update that label in place, not replace it.
        section.setInputs(inputs);
        QCOMPARE(status->text(), RiderRouteSection::ordersFailedText);
        inputs.ordersFailed = false;
        // With an empty plan and neither loading nor failure set, the status label is hidden but
        // still exists, while the order legend is removed altogether.
        inputs.plan = RiderOrderRoutePlan();
        section.setInputs(inputs);
        QVERIFY(!status->isVisible());
        QVERIFY(!section.findChild<QWidget *>(QStringLiteral("route-legend-orders")));
    }

private:
    std::unique_ptr<RidersFixture> m_fixture;
    // QPointer, because a host can be destroyed with its map while the list still names it; the
    // reload in playback() drops the first map.
    QList<QPointer<FakeMapWebHost>> m_hosts;
};

KORVELIN_TEST(RiderRouteSectionTest)
#include "rider_route_section_test.moc"
