/*
 * Checks the readers that turn loosely shaped delivery rows into text, numbers, dates, positions,
 * colours and labels. Most slots take their cases from a table of JSON rows, parse the row, call
 * one reader and compare the result. The recurring rule is that keys are tried in a given order
 * and unusable values are passed over, with a default if none fits. Rules that depend on age get
 * the current time as an argument, so results don't change with the clock.
 */
#include "riders_fixture.h"

#include "support/test_registry.h"

#include "screen_models/deliveries/delivery_rows.h"

#include <QTest>

using namespace delivery;

class DeliveryRowsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readers_data();
    void readers();
    void pretty_data();
    void pretty();
    void riderReaders();
    void positions_data();
    void positions();
    void queueTones_data();
    void queueTones();
    void durations_data();
    void durations();
    void timeLabels();
    void money_data();
    void money();
};

// Each row is read four ways with the same key list, "a" before "b", which shows that a value
// usable for one reader can be passed over by another. Cells must have exactly the column's type,
// hence the explicit qint64 and QByteArray.
void DeliveryRowsTest::readers_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("text");    // over "a", "b"
    QTest::addColumn<qint64>("integer");  // over "a", "b"
    QTest::addColumn<QString>("decimal"); // over "a", "b"; "-" for none
    QTest::addColumn<QString>("date");    // over "a", "b", as written, ISO; "-" for none

    // clang-format off
    QTest::newRow("blank first key, key order") << QByteArray(R"({"b":" Ali ","a":"  "})") << "Ali" << qint64(0) << "-" << "-";
    QTest::newRow("null skipped") << QByteArray(R"({"a":null,"b":7})") << "7" << qint64(7) << "7" << "-";
    QTest::newRow("integer text") << QByteArray(R"({"a":"12"})") << "12" << qint64(12) << "12" << "-";
    // A JSON number is rounded to an integer, with halves going away from zero: 2.5 gives 3 and
    // -2.5 gives -3.
    QTest::newRow("decimal rounds half away") << QByteArray(R"({"a":2.5})") << "2.5" << qint64(3) << "2.5" << "-";
    QTest::newRow("negative half") << QByteArray(R"({"a":-2.5})") << "-2.5" << qint64(-3) << "-2.5" << "-";
    // Text is stricter than a number: "2.5" isn't rounded but skipped, "x" fails too, and the
    // default 0 remains.
    QTest::newRow("decimal text is no integer") << QByteArray(R"({"a":"2.5","b":"x"})") << "2.5" << qint64(0) << "2.5" << "-";
    QTest::newRow("decimal text with blanks") << QByteArray(R"({"a":" 31.25 "})") << "31.25" << qint64(0) << "31.25" << "-";
    // "later" is a valid text but no date, so the date reader moves on to "b". Blanks around it
    // are trimmed and the +05:00 offset is kept, not converted to UTC.
    QTest::newRow("date with offset kept") << QByteArray(R"({"a":"later","b":" 2026-03-10T10:00:00+05:00 "})") << "later" << qint64(0) << "-" << "2026-03-10T10:00:00+05:00";
    QTest::newRow("UTC date") << QByteArray(R"({"a":"2026-03-10T05:00:00Z"})") << "2026-03-10T05:00:00Z" << qint64(0) << "-" << "2026-03-10T05:00:00Z";
    // clang-format on
}

void DeliveryRowsTest::readers()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, text);
    QFETCH(qint64, integer);
    QFETCH(QString, decimal);
    QFETCH(QString, date);
    const bj::object o = object(row);
    QCOMPARE(rows::text(o, {"a", "b"}), text);
    QCOMPARE(rows::integer(o, {"a", "b"}), integer);
    const std::optional<double> d = rows::decimal(o, {"a", "b"});
    QCOMPARE(d ? QString::number(*d) : QStringLiteral("-"), decimal);
    const std::optional<QDateTime> t = rows::date(o, {"a", "b"});
    QCOMPARE(t ? t->toString(Qt::ISODate) : QStringLiteral("-"), date);
}

void DeliveryRowsTest::pretty_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("result");
    QTest::newRow("snake") << "THIS_WEEK"
                           << "This Week";
    QTest::newRow("camel") << "paymentMethod"
                           << "Payment Method";
    // The piece between the two underscores is empty but still joined, which gives two spaces.
    QTest::newRow("empty pieces stay") << "ON__BREAK"
                                       << "On  Break";
    QTest::newRow("already pretty") << "Cash"
                                    << "Cash";
}

void DeliveryRowsTest::pretty()
{
    QFETCH(QString, label);
    QFETCH(QString, result);
    QCOMPARE(rows::pretty(label), result);
}

void DeliveryRowsTest::riderReaders()
{
    QCOMPARE(rows::riderStatus(object(R"({"assignmentStatus":"on_break"})")), QStringLiteral("ON_BREAK"));
    QCOMPARE(rows::riderStatus(object(R"({"name":"x"})")), QStringLiteral("OFFLINE"));
    // A blank id doesn't count, so the next key is used. Without an id the key is built from the
    // coordinates with six decimals, which would change as soon as the rider moves.
    QCOMPARE(rows::riderKey(object(R"({"riderId":" ","id":"r1"})")), QStringLiteral("r1"));
    QCOMPARE(rows::riderKey(object(R"({"lat":"31.5","lng":74.25})")), QStringLiteral("31.500000:74.250000"));
    QCOMPARE(rows::riderKey(object(R"({"riderName":"Sana"})")), QStringLiteral("Sana"));
    QCOMPARE(rows::riderName(object(R"({"fullName":" ","name":"Ali"})")), QStringLiteral("Ali"));
    QCOMPARE(rows::riderName(object(R"({})")), QStringLiteral("Rider"));
    // Orders are counted once each, so the repeated o1 leaves two. Without that list a count field
    // is read, here the second one, as text, because the first is null.
    QCOMPARE(rows::activeDeliveries(object(R"({"activeOrders":["o1","o2","o1"]})")), 2);
    QCOMPARE(rows::activeDeliveries(object(R"({"activeAssignmentCount":null,"activeDeliveries":"4"})")), 4);
    QCOMPARE(rows::statusColor(QStringLiteral("picked_up")), rows::toneOrange);
    QCOMPARE(rows::statusColor(QStringLiteral("OFFLINE")), rows::toneGrey);
    QCOMPARE(rows::statusColor(QStringLiteral("ON_BREAK")), rows::toneDarkGrey);
    QCOMPARE(rows::orderTitle(object(R"({"orderNumber":"  ","id":"o-9"})")), QStringLiteral("#o-9"));
    QCOMPARE(rows::orderTitle(object(R"({})")), QStringLiteral("#"));
    QCOMPARE(rows::maps(nullptr).size(), 0);
    const bj::value list = json(R"([{"a":1},2,{"b":2}])");
    // The number 2 in the list is dropped, since only objects can be rows; a null pointer gives an
    // empty list.
    QCOMPARE(rows::maps(&list).size(), 2);
}

void DeliveryRowsTest::positions_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("result");
    QTest::newRow("first keys") << QByteArray(R"({"latitude":31.5,"lon":74.3})") << "31.5,74.3";
    // The range check accepts both ends; 180 and -180 are the same meridian, and the coordinate
    // keeps the negative form.
    QTest::newRow("longitude 180 stored as -180") << QByteArray(R"({"lat":10,"lng":180})") << "10,-180";
    QTest::newRow("latitude beyond 90") << QByteArray(R"({"lat":90.5,"lng":1})") << "none";
    QTest::newRow("longitude beyond 180") << QByteArray(R"({"lat":1,"lng":-180.5})") << "none";
    QTest::newRow("one coordinate") << QByteArray(R"({"lat":1})") << "none";
}

void DeliveryRowsTest::positions()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, result);
    const std::optional<GeoPoint> p = rows::latLng(object(row));
    QCOMPARE(p ? QStringLiteral("%1,%2").arg(p->latitude()).arg(p->longitude()) : QStringLiteral("none"), result);
    // Building a coordinate wraps and clamps on its own.
    QCOMPARE(GeoPoint(95, 190), GeoPoint(90, -170));
    // Longitude wraps by full turns, -540 + 360 = -180, while latitude is clamped. A reader
    // therefore has to check the range before it builds the point, or 90.5 would pass as 90.
    QCOMPARE(GeoPoint(-91, -540), GeoPoint(-90, -180));
}

void DeliveryRowsTest::queueTones_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<uint>("tone");
    const QByteArray placed = R"(,"placedAt":"2026-03-10T10:00:00Z")";
    // clang-format off
    QTest::newRow("failed delivery is red") << "{\"status\":\"DELIVERY_FAILED\"" + placed + "}" << uint(rows::toneRed);
    QTest::newRow("delivered") << QByteArray(R"({"status":"delivered"})") << uint(rows::toneGreen);
    QTest::newRow("no time") << QByteArray(R"({"status":"READY"})") << uint(rows::toneAmber);
    // Age is taken against the 10:30 set in queueTones: 14 minutes is still amber, 15 turns orange
    // and 30 turns red, so each limit belongs to the later colour.
    QTest::newRow("14 min") << QByteArray(R"({"status":"READY","placedAt":"2026-03-10T10:16:00Z"})") << uint(rows::toneAmber);
    QTest::newRow("15 min") << QByteArray(R"({"status":"READY","placedAt":"2026-03-10T10:15:00Z"})") << uint(rows::toneOrange);
    QTest::newRow("30 min") << "{\"orderStatus\":\"READY\"" + placed + "}" << uint(rows::toneRed);
    // clang-format on
}

void DeliveryRowsTest::queueTones()
{
    QFETCH(QByteArray, row);
    QFETCH(uint, tone);
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T10:30:00Z"), Qt::ISODate);
    QCOMPARE(uint(rows::queueStatusColor(object(row), now)), tone);
}

// At most two units are shown and a zero one is left out. Zero or negative spans share one label,
// so an end before the start needs no special handling by callers.
void DeliveryRowsTest::durations_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("label");
    // clang-format off
    QTest::newRow("0") << 0 << "under 1m";
    QTest::newRow("negative") << -5 << "under 1m";
    QTest::newRow("59 min") << 59 << "59m";
    QTest::newRow("60 min") << 60 << "1h";
    QTest::newRow("61 min") << 61 << "1h 1m";
    QTest::newRow("24 h") << 1440 << "1d";
    QTest::newRow("25 h") << 1500 << "1d 1h";
    // From one day on the second unit is hours, so 1470 minutes, a day and 30 minutes, loses the
    // minutes.
    QTest::newRow("24 h 30 min") << 1470 << "1d";
    // clang-format on
}

void DeliveryRowsTest::durations()
{
    QFETCH(int, minutes);
    QFETCH(QString, label);
    const QDateTime start = QDateTime::fromString(QStringLiteral("2026-03-10T10:00:00Z"), Qt::ISODate);
    QCOMPARE(rows::durationLabel(start, start.addSecs(60 * minutes)), label);
}

void DeliveryRowsTest::timeLabels()
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T10:30:00Z"), Qt::ISODate);
    // Placed half an hour after the current time, as a server clock running ahead could cause; an
    // open order then reads "Just now" instead of a negative wait.
    const bj::object future = object(R"({"placedAt":"2026-03-10T11:00:00Z"})");
    QCOMPARE(rows::queueTimeLabel(future, QStringLiteral("UNASSIGNED"), now), QStringLiteral("Just now"));
    QCOMPARE(rows::queueTimeLabel(object(R"({"createdAt":"2026-03-10T08:25:00Z"})"), QStringLiteral("ASSIGNED"), now),
             QStringLiteral("2h 5m waiting"));
    // A finished order without a delivery time has no span to show, so its label is empty,
    // whatever its age.
    QCOMPARE(rows::queueTimeLabel(future, QStringLiteral("completed"), now), QString());
    QCOMPARE(rows::queueTimeLabel(object(R"({"placedAt":"2026-03-10T10:00:00Z","deliveredAt":"2026-03-10T10:42:00Z"})"),
                                  QStringLiteral("COMPLETED"), now),
             QStringLiteral("Delivered in 42m"));
    // For closed orders the span ends at the closing time, not at the current one: 10:00 to 10:03
    // is 3 minutes, although it is 10:30 now.
    QCOMPARE(rows::queueTimeLabel(object(R"({"placedAt":"2026-03-10T10:00:00Z","rejectedAt":"2026-03-10T10:03:00Z"})"),
                                  QStringLiteral("CANCELLED"), now),
             QStringLiteral("Cancelled after 3m"));
}

void DeliveryRowsTest::money_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("minor number") << QByteArray(R"({"totalMinor":12550})") << "PKR 125.5";
    QTest::newRow("minor text") << QByteArray(R"({"totalMinor":" 12550 "})") << "PKR 125.5";
    QTest::newRow("major total") << QByteArray(R"({"total":125.5})") << "PKR 125.5";
    // An unreadable minor amount isn't taken as zero; the reader goes on to "amount", which is in
    // whole units and isn't divided by 100.
    QTest::newRow("major amount text") << QByteArray(R"({"totalMinor":"n/a","amount":"1500"})") << "PKR 1500";
    // 123456789 / 100 needs nine digits, more than the six Qt prints for a double by default, so
    // the precision has to be set for large sums.
    QTest::newRow("no grouping") << QByteArray(R"({"totalMinor":123456789})") << "PKR 1234567.89";
    QTest::newRow("none") << QByteArray(R"({})") << "PKR 0";
}

void DeliveryRowsTest::money()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, text);
    QCOMPARE(rows::moneyFromRow(object(row)), text);
}

KORVELIN_TEST(DeliveryRowsTest)
#include "delivery_rows_test.moc"
