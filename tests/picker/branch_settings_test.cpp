/*
 * Checks what BranchService sends and returns for a branch's delivery settings, opening hours and
 * fulfillment modes. Each test signs in through PickerFixture, sets canned answers on the fake
 * backend, runs a service task to its end, then compares the recorded requests and the returned
 * value. The tests also pin down which reads are cached, which failures are covered by defaults or
 * earlier values, and which reach the caller as exceptions. The service is reached through
 * instance(), and the request counts rely on nothing being cached for kBranch1 when a test begins.
 */
#include "support/test_registry.h"

#include "picker_fixture.h"

#include "api/admin_api_core.h"
#include "api/response_format_error.h"

#include <QTest>

using namespace picker_test;

namespace {

const QByteArray kDeliveryPath = "/api/v1/admin/branches/" + kBranch1.toUtf8() + "/delivery-settings";
const QByteArray kSlotsPath = "/api/v1/admin/branches/" + kBranch1.toUtf8() + "/opening-slots";
const QByteArray kFulfillmentPath = "/api/v1/admin/branches/" + kBranch1.toUtf8() + "/fulfillment-settings";
// Carries no branch id: this one address serves the updates for many branches, and the body says
// which ones are meant.
const QByteArray kApplyAllPath = "/api/v1/admin/branches/fulfillment-settings";

// Searches from the newest request backwards, so an earlier write to the same path does not hide
// the latest. The body is parsed and written again, which evens out spacing; expected values take
// the same route before they are compared. An empty result means that no such request was made.
QByteArray lastBody(const FakeBackend &backend, const QByteArray &method, const QByteArray &path)
{
    const QList<FakeBackend::RecordedRequest> requests = backend.requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
        if (it->method == method && it->path == path)
            return writeJson(jsonOf(it->body));
    }
    return {};
}

// A lone "-" in a table cell means that the field is not set, which differs from zero. "-0.125" is
// longer than the marker and is parsed as a number.
std::optional<double> optionalNumber(const QString &cell)
{
    if (cell == u"-")
        return std::nullopt;
    return cell.toDouble();
}

} // namespace

class BranchSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deliveryUpdate_data();
    void deliveryUpdate();
    void activeHoursCacheAndWrite();
    void signedOut();
    void fulfillment_data();
    void fulfillment();
    void unreadableAnswers();
};

// The rows follow one rule: the PUT carries the full settings, with the changed fields laid over
// what the GET returned. Metres become kilometres and fees become minor units on the way.
void BranchSettingsTest::deliveryUpdate_data()
{
    QTest::addColumn<QString>("radiusMeters");
    QTest::addColumn<QString>("fixedFee");
    QTest::addColumn<QString>("extraFee");
    QTest::addColumn<QString>("uptoKm");
    QTest::addColumn<int>("currentStatus");
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("expected");

    // Radius and extra fee are strings here on purpose of the check: they must go out as the
    // numbers 5.5 and 2500. The flag is read as "active" but sent as "isActive".
    const QByteArray current = R"({"activeRadiusKm":"5.5","fixedFeeMinor":15000,"fixedFeeUptoKm":2,"extraFeePerKmMinor":"2500","active":true})";
    // 50 m is 0.05 km, which lies below the lower bound and is raised to 0.1.
    QTest::newRow("radius only: clamped up to 0.1 km, fees re-sent")
        << "50"
        << "-"
        << "-"
        << "-" << 200 << current
        << QByteArray(R"({"activeRadiusKm":0.1,"fixedFeeMinor":15000,"fixedFeeUptoKm":2.0,"extraFeePerKmMinor":2500,"isActive":true})");
    // 2000000 m is 2000 km, cut to the upper bound of 1000.
    QTest::newRow("radius clamped down to 1000 km")
        << "2000000"
        << "-"
        << "-"
        << "-" << 200 << current
        << QByteArray(R"({"activeRadiusKm":1000.0,"fixedFeeMinor":15000,"fixedFeeUptoKm":2.0,"extraFeePerKmMinor":2500,"isActive":true})");
    // 12.345 is 1234.5 minor units and rounds to 1235; -0.125 is -12.5 and rounds to -13, away
    // from zero. The distance 0 is raised to 0.1, while the radius, which is not set, stays at
    // 5.5.
    QTest::newRow("fees to minor units half away from zero, distance clamped")
        << "-"
        << "12.345"
        << "-0.125"
        << "0" << 200 << current
        << QByteArray(R"({"activeRadiusKm":5.5,"fixedFeeMinor":1235,"fixedFeeUptoKm":0.1,"extraFeePerKmMinor":-13,"isActive":true})");
    // 12.344 is 1234.4 minor units and rounds down to 1234, so the row above is not simply
    // rounding up.
    QTest::newRow("fee just below the half")
        << "-"
        << "12.344"
        << "-"
        << "-" << 200 << current
        << QByteArray(R"({"activeRadiusKm":5.5,"fixedFeeMinor":1234,"fixedFeeUptoKm":2.0,"extraFeePerKmMinor":2500,"isActive":true})");
    // The string "true" does not count as true, so isActive goes out as false. The fields missing
    // from the answer are filled in: 0 for both fees and 3.0 for the distance.
    QTest::newRow("only the boolean true keeps delivery active")
        << "1500"
        << "-"
        << "-"
        << "-" << 200
        << QByteArray(R"({"activeRadiusKm":3,"active":"true"})")
        << QByteArray(R"({"activeRadiusKm":1.5,"fixedFeeMinor":0,"fixedFeeUptoKm":3.0,"extraFeePerKmMinor":0,"isActive":false})");
    // A failed GET does not stop the save. The new fee of 100 becomes 10000, and the other fields
    // take default values, with a radius of 8.0 and delivery active.
    QTest::newRow("unreadable current settings: defaults stand in")
        << "-"
        << "100"
        << "-"
        << "-" << 500 << QByteArray(R"({"message":"down"})")
        << QByteArray(R"({"activeRadiusKm":8.0,"fixedFeeMinor":10000,"fixedFeeUptoKm":3.0,"extraFeePerKmMinor":0,"isActive":true})");
}

void BranchSettingsTest::deliveryUpdate()
{
    QFETCH(QString, radiusMeters);
    QFETCH(QString, fixedFee);
    QFETCH(QString, extraFee);
    QFETCH(QString, uptoKm);
    QFETCH(int, currentStatus);
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, expected);

    PickerFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    f.backend.on("GET", kDeliveryPath, FakeBackend::json(currentStatus, current));
    // The answer's radius of 4 matches no expected body, so it cannot be mistaken for a value that
    // was sent.
    f.backend.on("PUT", kDeliveryPath, FakeBackend::json(200, R"({"activeRadiusKm":4})"));

    BranchService::SettingsUpdate update;
    if (radiusMeters != u"-")
        update.deliveryRadiusMeters = radiusMeters.toLongLong();
    update.fixedFee = optionalNumber(fixedFee);
    update.extraFeePerKm = optionalNumber(extraFee);
    update.fixedFeeUptoKm = optionalNumber(uptoKm);
    runTaskVoid(BranchService::instance().updateBranchSettings(kBranch1, update));

    QCOMPARE(QString::fromUtf8(lastBody(f.backend, "PUT", kDeliveryPath)), QString::fromUtf8(writeJson(jsonOf(expected))));
    // activeHours is not set in the update, so the opening slots must be left alone.
    QCOMPARE(f.backend.count("PUT", kSlotsPath), 0);
    // The branch list is read again so it carries the new radius.
    QVERIFY(f.backend.count("GET", kAccessiblePath) >= 1);
}

void BranchSettingsTest::activeHoursCacheAndWrite()
{
    PickerFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    // The "junk" entry is no object and has to be skipped without spoiling the slot next to it.
    f.backend.on("GET", kSlotsPath,
                 FakeBackend::json(200, R"({"slots":[{"dayOfWeek":1,"opensAt":"09:00","closesAt":"17:00"},"junk"]})"));
    f.backend.on("PUT", kSlotsPath, FakeBackend::json(200, "{}"));
    BranchService &service = BranchService::instance();

    // Day 1 is filed under "mon", and opensAt becomes "start". The second call gives an equal map
    // with the GET count still at 1, so it came from the cache; passing true goes past the cache
    // and raises the count to 2.
    const bj::object first = runTask(service.getBranchActiveHours(kBranch1));
    QCOMPARE(first.at("mon").at("start").as_string(), "09:00");
    QCOMPARE(runTask(service.getBranchActiveHours(kBranch1)), first);
    QCOMPARE(f.backend.count("GET", kSlotsPath), 1);
    runTask(service.getBranchActiveHours(kBranch1, true));
    QCOMPARE(f.backend.count("GET", kSlotsPath), 2);

    // A write caches the map it was given, not a re-read, and sends the slots only.
    bj::object edited = first;
    // The slot runs past midnight. It must be sent as one slot of day 2, neither split at midnight
    // nor refused because it ends before it starts.
    edited["tue"] = objectOf(R"({"off":false,"start":"22:00","end":"02:00","slots":[{"start":"22:00","end":"02:00"}]})");
    BranchService::SettingsUpdate update;
    update.activeHours = edited;
    runTaskVoid(service.updateBranchSettings(kBranch1, update));
    QCOMPARE(QString::fromUtf8(lastBody(f.backend, "PUT", kSlotsPath)),
             QString::fromUtf8(writeJson(jsonOf(R"({"slots":[
                 {"dayOfWeek":1,"opensAt":"09:00","closesAt":"17:00","isActive":true},
                 {"dayOfWeek":2,"opensAt":"22:00","closesAt":"02:00","isActive":true}]})"))));
    // No delivery field is set, so the delivery settings are not written. The read after it
    // returns the edited map while the GET count stays at 2, although the backend would still
    // answer with Monday alone.
    QCOMPARE(f.backend.count("PUT", kDeliveryPath), 0);
    QCOMPARE(runTask(service.getBranchActiveHours(kBranch1)), edited);
    QCOMPARE(f.backend.count("GET", kSlotsPath), 2);

    // A failed read reaches the caller.
    f.backend.on("GET", kSlotsPath, FakeBackend::json(500, "{}"));
    try {
        // The forced read is needed here, since the cached map would otherwise answer and the 500
        // would not be seen. QFAIL is reached only if nothing was thrown.
        runTask(service.getBranchActiveHours(kBranch1, true));
        QFAIL("a failed read must fail");
    } catch (const AdminApiException &error) {
        QCOMPARE(error.statusCode(), std::optional<int>(500));
    }
}

void BranchSettingsTest::signedOut()
{
    PickerFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    f.signOut();
    BranchService &service = BranchService::instance();

    // Without a session the reads still succeed: an empty object for the hours, and default values
    // for delivery and fulfillment.
    QCOMPARE(runTask(service.getBranchActiveHours(kBranch1, true)), bj::object());
    QCOMPARE(runTask(service.getBranchDeliverySettings(kBranch1)), BranchService::defaultDeliverySettings());
    QCOMPARE(runTask(service.getBranchFulfillmentSettings(kBranch1)), BranchFulfillmentSettings{});

    // Writes that cannot be made say so instead of passing for saved.
    BranchService::SettingsUpdate update;
    update.deliveryRadiusMeters = 3000;
    try {
        runTaskVoid(service.updateBranchSettings(kBranch1, update));
        QFAIL("a signed-out save must fail");
    } catch (const AdminApiException &error) {
        QCOMPARE(error.message(), QStringLiteral("Your session has expired."));
        // No status code is set, because the error is raised before any HTTP exchange.
        QCOMPARE(error.statusCode(), std::nullopt);
    }
    try {
        // Delivery is on, so the refusal comes from the missing session and not from the rule that
        // one mode must be enabled.
        runTask(service.updateBranchFulfillmentSettings({kBranch1, false, std::nullopt, true, false}));
        QFAIL("a signed-out save must fail");
    } catch (const AdminApiException &error) {
        QCOMPARE(error.message(), QStringLiteral("Your session has expired."));
    }
    // Counts the reads as well as the writes: none of the calls above may reach the backend.
    QCOMPARE(f.backend.requests().size(), 0);
}

void BranchSettingsTest::fulfillment_data()
{
    QTest::addColumn<bool>("applyToAll");
    QTest::addColumn<QString>("brandId");
    QTest::addColumn<bool>("delivery");
    QTest::addColumn<bool>("pickup");
    QTest::addColumn<QByteArray>("path"); // empty: refused before any request
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("both modes off refused with 400") << false << "" << false << false << QByteArray() << QByteArray();
    // The brand id is given but left out of the body, since the update is for a single branch.
    QTest::newRow("one branch") << false << kBrandA << true << false << kFulfillmentPath
                                << QByteArray(R"({"deliveryEnabled":true,"pickupEnabled":false})");
    QTest::newRow("all branches of the tenant without a brand")
        << true << "" << false << true << kApplyAllPath
        << QByteArray(R"({"deliveryEnabled":false,"pickupEnabled":true,"applyToAllBranches":true})");
    // Leaving out the unusable id widens the update to the whole tenant; it is not refused.
    QTest::newRow("a brand id that is no UUID means the whole tenant")
        << true << "brand-7" << true << true << kApplyAllPath
        << QByteArray(R"({"deliveryEnabled":true,"pickupEnabled":true,"applyToAllBranches":true})");
    QTest::newRow("all branches of one brand")
        << true << kBrandA << true << true << kApplyAllPath
        << QByteArray(R"({"deliveryEnabled":true,"pickupEnabled":true,"brandId":")" + kBrandA.toUtf8()
                      + R"(","applyToAllBranches":true})");
}

void BranchSettingsTest::fulfillment()
{
    QFETCH(bool, applyToAll);
    QFETCH(QString, brandId);
    QFETCH(bool, delivery);
    QFETCH(bool, pickup);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);

    PickerFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    // The two answers differ in content and in shape, the second being wrapped in "data". The
    // returned value therefore shows which address replied and that both shapes are understood.
    f.backend.on("PUT", kFulfillmentPath, FakeBackend::json(200, R"({"deliveryEnabled":true,"pickupEnabled":false})"));
    f.backend.on("PUT", kApplyAllPath, FakeBackend::json(200, R"({"data":{"deliveryEnabled":false,"pickupEnabled":true}})"));
    // Starts the count from zero, so the refused case can require that no request at all was made.
    f.backend.clearRequests();

    BranchService::FulfillmentUpdate update{kBranch1, applyToAll,
                                            brandId.isEmpty() ? std::nullopt : std::optional<QString>(brandId),
                                            delivery, pickup};
    if (path.isEmpty()) {
        try {
            runTask(BranchService::instance().updateBranchFulfillmentSettings(update));
            QFAIL("must be refused");
        } catch (const AdminApiException &error) {
            QCOMPARE(error.message(), QStringLiteral("At least one fulfillment mode must be enabled"));
            // The 400 is made by the service itself, as the request count below shows.
            QCOMPARE(error.statusCode(), std::optional<int>(400));
        }
        QCOMPARE(f.backend.requests().size(), 0);
        return;
    }
    const BranchFulfillmentSettings saved = runTask(BranchService::instance().updateBranchFulfillmentSettings(update));
    QCOMPARE(QString::fromUtf8(lastBody(f.backend, "PUT", path)), QString::fromUtf8(writeJson(jsonOf(body))));
    // The sum makes sure that exactly one of the two addresses was written, once.
    QCOMPARE(f.backend.count("PUT", kFulfillmentPath) + f.backend.count("PUT", kApplyAllPath), 1);
    // The result follows the server's answer, not the request: the row for one brand sends both
    // modes on but gets delivery off back.
    QCOMPARE(saved, (applyToAll ? BranchFulfillmentSettings{false, true} : BranchFulfillmentSettings{true, false}));
    QVERIFY(f.backend.count("GET", kAccessiblePath) >= 1);
}

void BranchSettingsTest::unreadableAnswers()
{
    PickerFixture f;
    f.signIn(QStringLiteral("TENANT_OWNER"));
    BranchService &service = BranchService::instance();

    // Opening slots that are not a list are a type error; no "slots" at all is an empty week.
    f.backend.on("GET", kSlotsPath, FakeBackend::json(200, R"({"slots":"09:00-17:00"})"));
    // The first read needs no forcing, as nothing is cached yet.
    QVERIFY_THROWS_EXCEPTION(ResponseTypeError, runTask(service.getBranchActiveHours(kBranch1)));
    f.backend.on("GET", kSlotsPath, FakeBackend::json(200, "{}"));
    const bj::object week = runTask(service.getBranchActiveHours(kBranch1, true));
    // An empty week still has an entry for each of the seven days, unlike the empty object
    // returned when signed out.
    QCOMPARE(week.size(), size_t(7));
    QVERIFY(week.at("sun").at("off").as_bool());

    // A branch whose delivery settings were never read gets the defaults, uncached.
    f.backend.on("GET", kDeliveryPath, FakeBackend::json(500, "{}"));
    QCOMPARE(runTask(service.getBranchDeliverySettings(kBranch1)), BranchService::defaultDeliverySettings());
    f.backend.on("GET", kDeliveryPath, FakeBackend::json(200, R"({"activeRadiusKm":2})"));
    // This call is not forced, so it would return the defaults if the failed read had cached them.
    // The answer comes back as it was read, without defaults added for missing fields.
    QCOMPARE(runTask(service.getBranchDeliverySettings(kBranch1)), objectOf(R"({"activeRadiusKm":2})"));
    // Once read, a later failure falls back to what was read.
    f.backend.on("GET", kDeliveryPath, FakeBackend::json(500, "{}"));
    QCOMPARE(runTask(service.getBranchDeliverySettings(kBranch1)), objectOf(R"({"activeRadiusKm":2})"));

    // Fulfillment reads fail through to the caller.
    f.backend.on("GET", kFulfillmentPath, FakeBackend::json(403, R"({"message":"Not yours"})"));
    try {
        runTask(service.getBranchFulfillmentSettings(kBranch1));
        QFAIL("must fail");
    } catch (const AdminApiException &error) {
        // The text joins the status code and the "message" field of the answer's body.
        QCOMPARE(error.toString(), QStringLiteral("[403] Not yours"));
    }
}

KORVELIN_TEST(BranchSettingsTest)
#include "branch_settings_test.moc"
