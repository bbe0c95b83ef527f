/*
 * Drives the whole rider screen in a window, from the canned answers of init() through the model
 * to the labels a user reads. A test signs in, replaces an answer or the clock where it needs to,
 * and then calls open(), which builds the window and pushes the screen. It waits until the model
 * stops loading and looks up widgets by object name. The map host factory and the date picker
 * override are global hooks, so cleanup() takes them back after each test.
 */
#include "riders_fixture.h"

#include "support/machine_zone.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screen_models/maps/map_web_host.h"
#include "screens/rider_detail_screen.h"
#include "screens/rider_tracking/rider_activity_timeline.h"
#include "screens/rider_tracking/rider_route_section.h"
#include "services/rider_timeline_controller.h"
#include "widgets/app_toast.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/desktop_interactive_map.h"
#include "widgets/rider_date_picker_dialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace {

const QByteArray kScreenDeliveries = "/api/v1/admin/deliveries";

// The day's figures still carry the shift's status; the rider's record says he is out delivering.
const QByteArray kScreenStats = R"({"riderName":"Imran Qureshi","status":"AVAILABLE","deliveredOrdersCount":7,
    "cancelledOrdersCount":1,"totalDistanceKm":23.46,"workedHours":0,"totalWorkedSeconds":5400,
    "averageRiderRating":4.26,"feedbackCount":3,"pendingCodMinor":125050,"settledCodMinor":0,
    "shiftSessions":[{"branchName":"Gulberg","startedAt":"2024-03-05T04:00:00Z","workedSeconds":3600}],
    "orders":[{"orderNumber":"KD-1041","status":"DELIVERED","distanceKm":4.2,"riderRating":5,
               "riderFeedback":"Quick","codAmountMinor":245000},
              {"orderId":"o-2","status":"CANCELLED","distanceKm":0,"codAmountMinor":0}]})";

// Gathers the texts of all labels with one object name below root. Comparing the whole list also
// catches a label too many, for example one on an order that should have none.
QStringList screenTexts(const QWidget *root, const QString &name)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>(name))
        texts.append(label->text());
    return texts;
}

} // namespace

// The rider screen over the fake back end: sections, figures, range choice, failures and the
// role rule for the activity timeline; both sections rendered.
class RiderDetailScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<RidersFixture>();
        // 10:00 in Karachi on 5 March 2024.
        m_fixture->clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(5, 0), Qt::UTC));
        // These are the defaults for a load that succeeds. A later on() for the same method and
        // path replaces the earlier answer, which the failure and time zone tests rely on.
        FakeBackend &backend = m_fixture->backend;
        backend.on("GET", "/api/v1/menu/branches/me",
                   FakeBackend::json(200, R"({"branches":[{"id":"b1","timeZone":"Asia/Karachi"}]})"));
        backend.on("GET", "/api/v1/admin/riders/r1",
                   FakeBackend::json(200, R"({"id":"r1","fullName":"Imran Qureshi","username":"imran.q",
                       "phone":"03001112233","status":"ON_DELIVERY","branches":[{"branchName":" Gulberg "},{"name":"DHA"}]})"));
        backend.on("GET", kScreenDeliveries + "/riders/r1/stats", FakeBackend::json(200, kScreenStats));
        backend.on("GET", kScreenDeliveries + "/riders/r1/route",
                   FakeBackend::json(200, R"([{"lat":31.51,"lng":74.34,"capturedAt":"2024-03-05T04:10:00Z"},
                                              {"lat":31.52,"lng":74.35,"capturedAt":"2024-03-05T04:12:00Z"}])"));
        backend.on("GET", kScreenDeliveries + "/riders/r1/timeline",
                   FakeBackend::json(200, R"({"items":[],"hasMore":false})"));
        backend.on("POST", "/api/v1/admin/maps/interactive-session",
                   FakeBackend::json(200, "{\"sessionId\":\"s-1\",\"mapUrl\":\"https:/"
                                          "/maps.example/page\","
                                          "\"expiresAt\":\"2099-01-01T00:00:00Z\"}"));
        // The fake host stands in for the real map page, so the route section can be shown without
        // loading one.
        DesktopInteractiveMap::setHostFactory([](QObject *parent) { return new FakeMapWebHost(parent); });
    }
    void cleanup()
    {
        // The override lambdas capture locals of the test that installed them, so they must not
        // stay installed once it has ended.
        setRiderDatePickerOverride({});
        DesktopInteractiveMap::setHostFactory({});
        // The window goes before the fixture, because its screen works with the back end and clock
        // that the fixture holds.
        m_window.reset();
        m_fixture.reset();
    }

    void metricColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("columns");
        // Besides the fit there is a cap: a width of 1000 gets four columns, 899 gets three, and a
        // compact layout gets two.
        QTest::newRow("wide desktop") << 1000.0 << 1.0 << false << 4;
        QTest::newRow("just under 900 caps at 3") << 899.0 << 1.0 << false << 3;
        QTest::newRow("compact caps at 2") << 600.0 << 1.0 << true << 2;
        // Text at double scale needs wider cards, so the same 1000 holds three columns instead of
        // four.
        QTest::newRow("large text fits fewer") << 1000.0 << 2.0 << false << 3;
        QTest::newRow("narrow still one") << 100.0 << 1.0 << true << 1;
        // The limit is inclusive: at scale 1, a width of 310 holds two columns and 309 only one.
        QTest::newRow("exact fit of two") << 310.0 << 1.0 << false << 2;
        QTest::newRow("one short of two") << 309.0 << 1.0 << false << 1;
    }
    void metricColumns()
    {
        QFETCH(double, width);
        QFETCH(double, scale);
        QFETCH(bool, compact);
        QFETCH(int, columns);
        QCOMPARE(RiderDetailScreen::metricColumns(width, scale, compact), columns);
    }

    // The details action opens Performance: the header, the eight figures, the shifts and the
    // orders with their readings; the route action opens Route with the map and the timeline.
    void sectionsAfterLoad()
    {
        m_fixture->signIn(QStringLiteral("TENANT_OWNER"));
        RiderDetailScreen *screen = open(false);
        QCOMPARE(screen->model()->section(), RiderDetailModel::Section::performance);
        // This is checked right after open(), before the wait below lets the answers arrive, so
        // the skeleton still stands in for the figures.
        QVERIFY(screen->findChild<DeliverySkeleton *>(QStringLiteral("rider-analytics-skeleton"))->isPlaceholder());
        QTRY_VERIFY(!screen->model()->isLoading());
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("rider-detail-title"))->text(),
                 QStringLiteral("Imran Qureshi"));
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("rider-detail-subtitle"))->text(),
                 QStringLiteral("imran.q • 03001112233"));
        // Each name may come from branchName or name, and the blanks around it are trimmed.
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("rider-header-branches"))->text(),
                 QStringLiteral("Gulberg, DHA"));
        QCOMPARE(screen->findChild<QWidget *>(QStringLiteral("rider-status-pill"))->accessibleName(),
                 QStringLiteral("On Delivery"));
        QStringList figures;
        for (const char *name : {"delivered", "cancelled", "distance", "worked", "rating", "feedback", "pending-cod",
                                 "settled-cod"}) {
            figures.append(screen->findChild<QWidget *>(QStringLiteral("rider-metric-") + QLatin1String(name))
                               ->findChild<QLabel *>(QStringLiteral("rider-metric-value"))
                               ->text());
        }
        // The values follow the names above. 23.46 km rounds to 23.5, zero worked hours fall back
        // to 5400 seconds or 1h 30m, 4.26 rounds to 4.3, and 125050 hundredths make PKR 1,250.5. A
        // zero amount is still shown here, as PKR 0.
        QCOMPARE(figures, (QStringList{"7", "1", "23.5 km", "1h 30m", "4.3/5", "3", "PKR 1,250.5", "PKR 0"}));
        const QWidget *orders = screen->findChild<QWidget *>(QStringLiteral("rider-orders"));
        // The second order has no orderNumber, so its orderId becomes the title.
        QCOMPARE(screenTexts(orders, QStringLiteral("rider-record-title")), (QStringList{"#KD-1041", "#o-2"}));
        // Parts that are absent or zero are left out: the cancelled order has distance 0 and
        // neither rating nor feedback, so only its status remains.
        QCOMPARE(screenTexts(orders, QStringLiteral("rider-record-subtitle")),
                 (QStringList{"Delivered · 4.2 km · 5/5 rating · Quick", "Cancelled"}));
        // There is one entry for two orders because an amount of 0 gets no label. 245000
        // hundredths are PKR 2,450.
        QCOMPARE(screenTexts(orders, QStringLiteral("rider-record-trailing")), QStringList{"PKR 2,450"});
        const QWidget *shifts = screen->findChild<QWidget *>(QStringLiteral("rider-shift-sessions"));
        // 04:00 UTC is 9:00 in Karachi. The session has no end time, so it reads as still running.
        QCOMPARE(screenTexts(shifts, QStringLiteral("rider-record-subtitle")),
                 QStringList{"5 Mar, 9:00 AM - Active now"});
        QVERIFY(!screen->timeline());
        saveScreenshot(m_window.get(), QStringLiteral("riders/detail-performance"));

        screen->findChild<QAbstractButton *>(QStringLiteral("rider-section-route"))->click();
        QCOMPARE(screen->model()->section(), RiderDetailModel::Section::route);
        QCOMPARE(screen->routeSection()->inputs().points.size(), 2);
        QVERIFY(screen->timeline());
        QCOMPARE(m_fixture->backend.count("GET", "/api/v1/admin/riders/r1"), 1); // switching does not reload
        // The activity timeline sends its request after the switch, so the count is waited for.
        // Requests the model makes for the order routes are not part of it.
        QTRY_COMPARE(timelineRequests(), 1);
        saveScreenshot(m_window.get(), QStringLiteral("riders/detail-route"));
    }

    // Custom: a dismissed picker keeps range and data; a picked day shows as "d MMM" and loads
    // stats for "ALL" over that day. Pressing the selected Today again reloads.
    void rangeChoice()
    {
        m_fixture->signIn(QStringLiteral("TENANT_OWNER"));
        // The override reads this each time the picker is asked for, so assigning to it sets the
        // next pick. While it is empty, the picker counts as dismissed.
        std::optional<QDate> answer;
        QList<RiderDatePickerRequest> asked;
        setRiderDatePickerOverride([&](QWidget *, RiderDatePickerRequest request) -> QCoro::Task<std::optional<QDate>> {
            asked.append(request);
            co_return answer;
        });
        RiderDetailScreen *screen = open(true);
        QTRY_VERIFY(!screen->model()->isLoading());
        auto *custom = screen->findChild<QAbstractButton *>(QStringLiteral("rider-range-custom"));
        custom->click();
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked.first().firstDate, QDate(2022, 1, 1));
        // The clock stands at 10:00 on 5 March in Karachi, so that is the last day offered and,
        // with nothing picked yet, the one the picker starts on.
        QCOMPARE(asked.first().lastDate, QDate(2024, 3, 5));
        QCOMPARE(asked.first().initialDate, QDate(2024, 3, 5));
        QCOMPARE(screen->model()->range(), QStringLiteral("TODAY"));
        QCOMPARE(m_fixture->backend.count("GET", "/api/v1/admin/riders/r1"), 1);

        answer = QDate(2024, 3, 1);
        custom->click();
        QTRY_VERIFY(screen->model()->range() == u"CUSTOM" && !screen->model()->isLoading());
        QCOMPARE(custom->text(), QStringLiteral("1 Mar"));
        // Karachi is five hours ahead of UTC, so its 1 March runs from 19:00 UTC on 29 February to
        // 19:00 UTC on 1 March.
        const QByteArray customStats = kScreenDeliveries
            + "/riders/r1/stats?branchId=b1&range=ALL&from=2024-02-29T19%3A00%3A00.000Z&to=2024-03-01T19%3A00%3A00.000Z";
        QCOMPARE(m_fixture->backend.count("GET", customStats), 1);
        custom->click();
        QTRY_COMPARE(asked.size(), 3);
        QCOMPARE(asked.last().initialDate, QDate(2024, 3, 1)); // the picked day is remembered

        auto *today = screen->findChild<QAbstractButton *>(QStringLiteral("rider-range-today"));
        today->click();
        QTRY_VERIFY(screen->model()->range() == u"TODAY" && !screen->model()->isLoading());
        // The count is taken at this point instead of written as a fixed number, because the
        // choices before it have loaded the rider too.
        const int loads = int(m_fixture->backend.count("GET", "/api/v1/admin/riders/r1"));
        today->click();
        QTRY_COMPARE(int(m_fixture->backend.count("GET", "/api/v1/admin/riders/r1")), loads + 1);
        QCOMPARE(custom->text(), QStringLiteral("Custom"));
    }

    void customDayPickerOnTheBusinessDay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("machine"); // this computer's own zone; the tests' unless given
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("today");
        // 20:00 UTC on 4 March is already 01:00 on 5 March in Karachi, so the computer's date and
        // the business's date differ.
        QTest::newRow("a UTC computer, the business in Karachi")
            << QByteArray("Asia/Karachi") << QByteArray("UTC") << QDateTime(QDate(2024, 3, 4), QTime(20, 0), Qt::UTC)
            << QDate(2024, 3, 5);
        // 03:00 UTC on 5 March is still 22:00 on 4 March in New York, which is five hours behind
        // until its summer time starts.
        QTest::newRow("the branch's own zone") << QByteArray("America/New_York") << QByteArray()
                                               << QDateTime(QDate(2024, 3, 5), QTime(3, 0), Qt::UTC) << QDate(2024, 3, 4);
    }
    // The custom day's picker ends on the business's today and rings that day, whatever zone
    // this computer's clock runs in.
    void customDayPickerOnTheBusinessDay()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, machine);
        QFETCH(QDateTime, now);
        QFETCH(QDate, today);
        m_fixture->signIn(QStringLiteral("TENANT_OWNER"));
        // This has to be registered before open(), since the model takes the zone from its branch
        // read and derives the business day from it.
        m_fixture->backend.on("GET", "/api/v1/menu/branches/me",
                              FakeBackend::json(200, R"({"branches":[{"id":"b1","timeZone":")" + zone + R"("}]})"));
        m_fixture->clock.setNow(now);
        const MachineZone computer(machine);
        std::optional<RiderDatePickerRequest> asked;
        setRiderDatePickerOverride([&](QWidget *, RiderDatePickerRequest request) -> QCoro::Task<std::optional<QDate>> {
            asked = request;
            co_return std::nullopt;
        });
        RiderDetailScreen *screen = open(true);
        QTRY_VERIFY(!screen->model()->isLoading());
        // Asia/Karachi is also the model's fallback, so it is the New York row that shows the
        // branch's own zone being used.
        QCOMPARE(screen->model()->timeZone(), QString::fromUtf8(zone));
        screen->findChild<QAbstractButton *>(QStringLiteral("rider-range-custom"))->click();
        QTRY_VERIFY(asked);
        QCOMPARE(asked->lastDate, today);
        QCOMPARE(asked->initialDate, today);
        // The day to ring travels in the request. Without it the dialog would ring the computer's
        // own date, which is 4 March in the first row.
        QCOMPARE(asked->today, today);
    }

    // A failed first load: the error toast, no header, the retry
    // block whose button loads again; dispatchers never see the activity timeline.
    void failureAndRole()
    {
        m_fixture->signIn(QStringLiteral("DISPATCHER"));
        m_fixture->backend.on("GET", "/api/v1/admin/riders/r1",
                              FakeBackend::json(404, R"({"message":"Rider not found."})"));
        RiderDetailScreen *screen = open(true);
        QTRY_VERIFY(!screen->model()->isLoading());
        AppToastView *toast = AppToast::current();
        QVERIFY(toast);
        QCOMPARE(toast->message(), QStringLiteral("Rider not found.")); // the toast cleans "[404] "
        // The view follows the model's state on its next turn of the event loop.
        QWidget *error = nullptr;
        QTRY_VERIFY((error = screen->findChild<QWidget *>(QStringLiteral("rider-load-error"))) && error->isVisible());
        // Despite its name, this widget is also there once the rider has loaded, as the check
        // after the retry shows, so its absence here means there is no header.
        QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("rider-header-skeleton")));

        m_fixture->backend.on("GET", "/api/v1/admin/riders/r1",
                              FakeBackend::json(200, R"({"id":"r1","fullName":"Imran Qureshi"})"));
        error->findChild<QAbstractButton *>()->click();
        QTRY_VERIFY(screen->model()->isLoaded() && !screen->model()->isLoading());
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("rider-header-skeleton")));
        // The screen was opened on the route section, where an owner gets the timeline, so its
        // absence here comes from the role.
        QVERIFY(!screen->timeline());
        QCOMPARE(timelineRequests(), 0);
    }

private:
    // With route true the screen starts on the Route section, otherwise on Performance. The
    // returned pointer may be used only while m_window still holds the window.
    RiderDetailScreen *open(bool route)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1100, 900);
        auto *navigator = new AppNavigator(m_window.get());
        navigator->setGeometry(0, 0, 1100, 900);
        auto *screen = new RiderDetailScreen(QStringLiteral("r1"), QStringLiteral("b1"), QStringLiteral("TODAY"), route);
        navigator->push(screen);
        m_window->show();
        return screen;
    }
    int timelineRequests() const
    {
        int count = 0;
        for (const auto &request : m_fixture->backend.requests()) {
            // Two kinds of request go to the timeline path. The one the model sends for the order
            // routes asks for sort=asc, so it is skipped, and what is counted are those of the
            // activity timeline.
            if (request.rawTarget.contains("/timeline?") && !request.rawTarget.contains("&sort=asc&"))
                ++count;
        }
        return count;
    }

    std::unique_ptr<RidersFixture> m_fixture;
    // Declared after the fixture, so the window is also destroyed first when the members are torn
    // down in reverse order.
    std::unique_ptr<QWidget> m_window;
};

KORVELIN_TEST(RiderDetailScreenTest)
#include "rider_detail_screen_test.moc"
