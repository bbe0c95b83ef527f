/*
 * Exercises the rider model and its free helper functions against a fake back end and a fixed
 * clock. The table tests feed text or JSON to a single helper. The load tests sign in with a role,
 * register canned answers, build a model, call load() and wait for its loading flags to drop while
 * events run. They then check the model's state and the requests the back end recorded. Role and
 * answers have to be in place before load().
 */
#include "riders_fixture.h"

#include "support/test_registry.h"

#include "screen_models/rider_tracking/rider_detail_model.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray kDetailDeliveries = "/api/v1/admin/deliveries";

bj::value riderDetailJson(const char *text)
{
    return ::json(QByteArray(text));
}

QStringList riderDetailTargets(const FakeBackend &backend)
{
    QStringList out;
    for (const auto &request : backend.requests())
        out.append(QString::fromLatin1(request.rawTarget));
    return out;
}

} // namespace

// The rider screen's state: readers, the ordered trail, the day window in the
// business zone, the loads over the fake back end and the role rule.
class RiderDetailModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The back end is part of the fixture, so a new one for each row keeps recorded requests
        // and canned answers from passing between tests.
        m_fixture = std::make_unique<RidersFixture>();
        // 10:00 in Karachi on 5 March 2024.
        m_fixture->clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(5, 0), Qt::UTC));
    }
    void cleanup() { m_fixture.reset(); }

    // Each row names a helper, its input as text and the output; readers() turns the input into
    // the number or JSON that the helper takes.
    void readers_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("pretty") << "pretty" << "ON_DELIVERY" << "On Delivery";
        // Empty parts between underscores are dropped, so only the words "on" and "break" remain.
        QTest::newRow("pretty, empty parts") << "pretty" << "__on__break" << "On Break";
        // Amounts are in hundredths: 125000 is a whole 1,250, 12345 keeps both decimals, and
        // 125050 loses its trailing zero to become 1,250.5.
        QTest::newRow("money whole") << "money" << "125000" << "PKR 1,250";
        QTest::newRow("money cents") << "money" << "12345" << "PKR 123.45";
        QTest::newRow("money one decimal") << "money" << "125050" << "PKR 1,250.5";
        // The input is in seconds and a started minute is not counted, so 59 gives 0m; 5400 is 90
        // minutes, shown as 1h 30m.
        QTest::newRow("duration below an hour") << "duration" << "59" << "0m";
        QTest::newRow("duration hours") << "duration" << "5400" << "1h 30m";
        QTest::newRow("worked hours") << "worked" << R"({"workedHours":7.5})" << "7.5 h";
        // Zero hours count as not given, so the helper falls back to the seconds, which may arrive
        // as text.
        QTest::newRow("worked from seconds") << "worked" << R"({"workedHours":0,"totalWorkedSeconds":"5400"})" << "1h 30m";
        QTest::newRow("rating none") << "rating" << R"({"averageRiderRating":0})" << "--";
        QTest::newRow("rating text") << "rating" << R"({"averageRiderRating":"4.5"})" << "4.5/5";
        // The keys are tried in the order given. Blank text and the literal word null are passed
        // over, and the value found is trimmed.
        QTest::newRow("text skips blanks and null") << "text" << R"({"fullName":"  ","name":"null","riderName":" Ali "})" << "Ali";
        QTest::newRow("integer truncates") << "integer" << R"({"v":12.9})" << "12";
        QTest::newRow("integer text") << "integer" << R"({"v":" 7 "})" << "7";
        QTest::newRow("integer junk") << "integer" << R"({"v":"7a"})" << "0";
        QTest::newRow("zone from timeZone") << "zone" << R"([{"id":"b1","timeZone":"Asia/Dubai"}])" << "Asia/Dubai";
        QTest::newRow("zone from timezone") << "zone" << R"([{"branchId":"b1","timezone":"Europe/London"}])" << "Europe/London";
        // With no row for b1, the branch asked for, the zone falls back to Asia/Karachi.
        QTest::newRow("zone of another branch") << "zone" << R"([{"id":"b2","timeZone":"Asia/Dubai"}])" << "Asia/Karachi";
        QTest::newRow("range allowed") << "range" << "yesterday" << "YESTERDAY";
        // A range that is not allowed becomes TODAY instead of an error, while an allowed one is
        // accepted in lower case.
        QTest::newRow("range refused") << "range" << "WEEK" << "TODAY";
        // clang-format on
    }
    void readers()
    {
        QFETCH(QString, reader);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        using namespace rider_detail;
        QString actual;
        if (reader == u"pretty")
            actual = pretty(input);
        else if (reader == u"money")
            actual = money(input.toLongLong());
        else if (reader == u"duration")
            actual = duration(input.toLongLong());
        else if (reader == u"worked")
            actual = worked(::object(input.toUtf8()));
        else if (reader == u"rating")
            actual = rating(::object(input.toUtf8()));
        else if (reader == u"text")
            actual = text(::object(input.toUtf8()), {"fullName", "name", "riderName"});
        else if (reader == u"integer")
            actual = QString::number(integer(::object(input.toUtf8()).if_contains("v")));
        else if (reader == u"zone") {
            const bj::value rows = riderDetailJson(input.toUtf8().constData());
            actual = timeZoneFor(maps(&rows), QStringLiteral("b1"));
        } else if (reader == u"range")
            actual = allowedRange(input);
        // A row with a misspelt reader name leaves actual empty and fails here, since no row
        // expects empty text.
        QCOMPARE(actual, expected);
    }

    // The header's status is the rider's state as the fleet, the overview and
    // the picker read it: availability first, the rider's own record before the
    // day's figures (which may still hold the shift's status).
    void riderState_data()
    {
        QTest::addColumn<QByteArray>("rider");
        QTest::addColumn<QByteArray>("stats");
        QTest::addColumn<QString>("state");
        // clang-format off
        QTest::newRow("record over the day's figures") << QByteArray(R"({"status":"ON_DELIVERY"})") << QByteArray(R"({"status":"AVAILABLE"})") << "ON_DELIVERY";
        // Within the record, availabilityStatus wins over status, and the result is put in upper
        // case.
        QTest::newRow("availability over status") << QByteArray(R"({"status":"ACTIVE","availabilityStatus":"on_break"})") << QByteArray("{}") << "ON_BREAK";
        QTest::newRow("rider status, then assignment status") << QByteArray(R"({"riderStatus":" ON_DELIVERY ","assignmentStatus":"ASSIGNED"})") << QByteArray("{}") << "ON_DELIVERY";
        // A blank status counts as not given, which is what lets the day's figures answer.
        QTest::newRow("figures when the record names none") << QByteArray(R"({"status":"  "})") << QByteArray(R"({"availabilityStatus":"AVAILABLE"})") << "AVAILABLE";
        QTest::newRow("neither") << QByteArray("{}") << QByteArray("{}") << "OFFLINE";
        // clang-format on
    }
    void riderState()
    {
        QFETCH(QByteArray, rider);
        QFETCH(QByteArray, stats);
        QFETCH(QString, state);
        QCOMPARE(rider_detail::riderState(::object(rider), ::object(stats)), state);
    }

    // Evidence rows and rows without a valid point are not drawn; timed rows in
    // time order, untimed ones last in server order.
    void orderedRoute()
    {
        // The rows use four spellings of the coordinates, one of them with numbers given as text.
        // "early" has an unreadable recordedAt, so its time comes from createdAt, 05:00.
        // "off-earth" has latitude 95, beyond the limit of 90.
        const bj::value rows = riderDetailJson(R"([
            {"id":"late","lat":24.8,"lng":67.0,"capturedAt":"2024-03-05T06:00:00Z"},
            {"id":"untimed-1","latitude":24.8,"longitude":67.0},
            {"id":"evidence","lat":24.8,"lng":67.0,"capturedAt":"2024-03-05T05:10:00Z","evidenceOnly":true},
            {"id":"early","lat":"24.8","lng":"67.0","recordedAt":"not a time","createdAt":"2024-03-05T05:00:00Z"},
            {"id":"off-earth","lat":95,"lng":67.0,"capturedAt":"2024-03-05T05:20:00Z"},
            {"id":"tie","currentLat":24.8,"currentLng":67.0,"capturedAt":"2024-03-05T06:00:00Z"},
            {"id":"untimed-2","lastKnownLat":24.8,"lastKnownLng":67.0}
        ])");
        QStringList ids;
        const rider_detail::OrderedRoute route = rider_detail::orderRoute(rider_detail::maps(&rows));
        for (const bj::object &row : route.rows)
            ids.append(rider_detail::text(row, {"id"}));
        // "late" and "tie" share 06:00 and keep their server order. Two of the seven rows are
        // dropped, which leaves five.
        QCOMPARE(ids,
                 (QStringList{"early", "late", "tie", "untimed-1", "untimed-2"}));
        QCOMPARE(route.points.size(), 5);
    }

    // A full load: branches once (zone from its row), then rider, stats and trail
    // for the day window; the activity for the order routes from a day earlier;
    // trail rows outside the window dropped. A custom day asks stats for "ALL".
    void loads()
    {
        m_fixture->signIn(QStringLiteral("TENANT_OWNER"));
        FakeBackend &backend = m_fixture->backend;
        backend.on(
            "GET", "/api/v1/menu/branches/me",
            FakeBackend::json(
                200, R"({"branches":[{"id":"b1","timezone":"Asia/Dubai"}]})"));
        backend.on("GET", "/api/v1/admin/riders/r1",
                   FakeBackend::json(200, R"({"id":"r1","fullName":"Ali"})"));
        backend.on("GET", kDetailDeliveries + "/riders/r1/stats",
                   FakeBackend::json(200, R"({"deliveredOrdersCount":3})"));
        // In Dubai the day starts at 20:00 UTC on the evening before. The first row lies inside
        // it, the second, at 19:00, is an hour too early, and the third has no time to judge by.
        backend.on("GET", kDetailDeliveries + "/riders/r1/route",
                   FakeBackend::json(200, R"([
            {"lat":25.2,"lng":55.3,"capturedAt":"2024-03-05T04:00:00Z"},
            {"lat":25.2,"lng":55.3,"capturedAt":"2024-03-04T19:00:00Z"},
            {"lat":25.2,"lng":55.3}])"));
        backend.on("GET", kDetailDeliveries + "/riders/r1/timeline",
                   FakeBackend::json(200, R"({"items":[
            {"id":"d1","type":"ORDER_DISPATCHED","riderId":"r1","source":"APP","correlationId":"c","causalOrder":1,
             "occurredAt":"2024-03-05T03:00:00Z","recordedAt":"2024-03-05T03:00:00Z","orderId":"o1",
             "location":{"latitude":25.2,"longitude":55.3,"capturedAt":"2024-03-05T03:00:00Z"}}],"hasMore":false})"));
        RiderDetailModel model(QStringLiteral("r1"), QStringLiteral("b1"),
                               QStringLiteral("today"), true);
        QCOMPARE(model.section(), RiderDetailModel::Section::route);
        QCOMPARE(model.range(), QStringLiteral("TODAY"));
        model.load();
        // The activity for the order routes loads under a flag of its own, so both flags must be
        // down before anything is checked.
        QTRY_VERIFY(!model.isLoading() && !model.ordersLoading());
        QVERIFY(model.isLoaded() && !model.hasFailed());
        QCOMPARE(model.timeZone(), QStringLiteral("Asia/Dubai"));
        // Today in Dubai: 4 March 20:00 UTC to 5 March 20:00 UTC.
        const QStringList targets = riderDetailTargets(backend);
        QVERIFY(targets.contains("/api/v1/admin/deliveries/riders/r1/"
                                 "route?from=2024-03-04T20%3A00%3A00.000Z&to=2024-"
                                 "03-05T20%3A00%3A00.000Z"));
        QVERIFY(targets.contains("/api/v1/admin/deliveries/riders/r1/"
                                 "stats?branchId=b1&range=TODAY&from=2024-03-04T20%"
                                 "3A00%3A00.000Z&to=2024-03-05T20%3A00%3A00.000Z"));
        // This request ends with the day like the others but starts at 20:00 UTC on 3 March
        // instead of 4 March, so it also covers the events of the day before.
        QVERIFY(targets.contains(
            "/api/v1/admin/deliveries/riders/r1/"
            "timeline?from=2024-03-03T20%3A00%3A00.000Z&to=2024-03-05T20%3A00%3A00."
            "000Z"
            "&types=ORDER_DISPATCHED%2CORDER_DELIVERED%2CRETURNED_TO_RESTAURANT%"
            "2CSHIFT_STARTED%2CSHIFT_ENDED&sort=asc&limit=50"));
        QCOMPARE(model.routeRows().size(),
                 2); // the row of the day before is dropped, the untimed one kept
        QCOMPARE(model.plan().trips().size(), 1);
        QCOMPARE(rider_detail::text(model.rider(), {"fullName"}),
                 QStringLiteral("Ali"));

        // Clearing the record makes the count at the end cover the later loads alone; zero branch
        // reads then means the zone was kept from the first load.
        backend.clearRequests();
        model.selectRange(QStringLiteral("CUSTOM"));
        QCOMPARE(model.range(),
                 QStringLiteral("TODAY")); // a dismissed picker changes nothing
        // 1 March in Dubai runs from 20:00 UTC on 29 February, 2024 being a leap year, to 20:00
        // UTC on 1 March.
        model.selectRange(QStringLiteral("CUSTOM"), QDate(2024, 3, 1));
        QTRY_VERIFY(!model.isLoading() && !model.ordersLoading());
        QVERIFY(riderDetailTargets(backend).contains(
            "/api/v1/admin/deliveries/riders/r1/"
            "stats?branchId=b1&range=ALL&from=2024-02-29T20%3A00%3A00.000Z&to=2024-"
            "03-01T20%3A00%3A00.000Z"));
        QCOMPARE(backend.count("GET", "/api/v1/menu/branches/me"),
                 0); // the branches are read once
    }

    // Dispatchers and riders get no order routes; a failed read fails the load
    // with its text; a newer load drops the older one's answers.
    void roleFailureAndStaleLoads()
    {
        m_fixture->signIn(QStringLiteral("DISPATCHER"));
        FakeBackend &backend = m_fixture->backend;
        // The failing branch read does not fail the load: the zone is Asia/Karachi, and the one
        // failure reported is the rider's 404.
        backend.on("GET", "/api/v1/menu/branches/me",
                   FakeBackend::json(500, R"({"message":"down"})"));
        backend.on("GET", "/api/v1/admin/riders/r1",
                   FakeBackend::json(404, R"({"message":"Rider not found."})"));
        backend.on("GET", kDetailDeliveries + "/riders/r1/stats",
                   FakeBackend::json(200, "{}"));
        backend.on("GET", kDetailDeliveries + "/riders/r1/route",
                   FakeBackend::json(200, "[]"));
        RiderDetailModel model(QStringLiteral("r1"), std::nullopt,
                               QStringLiteral("YESTERDAY"), false);
        QSignalSpy failures(&model, &RiderDetailModel::failure);
        model.load();
        QTRY_VERIFY(!model.isLoading());
        QVERIFY(model.hasFailed() && !model.isLoaded());
        QCOMPARE(failures.size(), 1);
        QVERIFY(failures.first().first().toString().contains(
            QStringLiteral("Rider not found.")));
        QCOMPARE(model.timeZone(), QStringLiteral("Asia/Karachi"));
        QCOMPARE(backend.count("GET", QByteArray(kDetailDeliveries + "/riders/r1/timeline")),
                 0);

        // The rider's answer is swapped between two calls of load() with no wait in between, so
        // the second load overtakes the first. Only the newer one may decide the rider that is
        // left at the end.
        backend.on("GET", "/api/v1/admin/riders/r1",
                   FakeBackend::json(200, R"({"id":"r1","fullName":"Old"})"));
        model.load();
        backend.on("GET", "/api/v1/admin/riders/r1",
                   FakeBackend::json(200, R"({"id":"r1","fullName":"New"})"));
        model.load();
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(rider_detail::text(model.rider(), {"fullName"}),
                 QStringLiteral("New"));
        // This is still the failure of the very first load: neither the repeated branch errors nor
        // the overtaken load add to it.
        QCOMPARE(failures.size(), 1);
        // The branch answer stays 500 throughout this test, so each of the three load() calls asks
        // again.
        QCOMPARE(backend.count("GET", "/api/v1/menu/branches/me"),
                 3); // tried again until it answers
    }

private:
    std::unique_ptr<RidersFixture> m_fixture;
};

KORVELIN_TEST(RiderDetailModelTest)
#include "rider_detail_model_test.moc"
