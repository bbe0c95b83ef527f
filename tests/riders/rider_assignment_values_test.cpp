/*
 * Checks the value types behind the rider lookup without any backend: reading an assignment from a
 * single map, working it out from a list of history entries, the flags derived from a state, and
 * the key that identifies an order. Inputs are written as JSON text and parsed by small helpers,
 * and results are flattened to "riderId|riderName" or to a failure's text. For a history, the
 * latest entry of each assignment id decides whether that assignment is current, and at most one
 * may be current.
 */
#include "riders_fixture.h"

#include "support/test_registry.h"

#include "screen_models/live_orders/live_order_rider_assignments.h"
#include "api/admin_api_core.h"
#include "api/response_format_error.h"

#include <QTest>

namespace {

// The text must be a JSON array that holds nothing but objects, as the getters used here do not
// convert other kinds.
QList<bj::object> entries(const QByteArray &jsonList)
{
    QList<bj::object> list;
    // Kept in a named variable because the loop walks a reference into it; looping over a
    // temporary's array would leave that reference dangling. The appended objects are copies and
    // outlive it.
    const bj::value parsed = json(jsonList);
    for (const bj::value &v : parsed.get_array())
        list.append(v.get_object());
    return list;
}

// "riderId|riderName", or the failure's text.
QString historyOutcome(const QByteArray &jsonList)
{
    // Two exception types can come out of a history, so both are caught and their texts land in
    // the same expected column as the riders.
    try {
        const LiveOrderRiderAssignment a = LiveOrderRiderAssignment::fromHistory(entries(jsonList));
        return a.riderId + u'|' + a.riderName;
    } catch (const AdminApiException &e) {
        return e.toString();
    } catch (const ResponseFormatError &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// Qt Test pairs each function with the one of the same name plus _data and runs it once per row,
// so the two names have to change together.
class RiderAssignmentValuesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromMap_data();
    void fromMap();
    void fromHistory_data();
    void fromHistory();
    void stateGetters();
    void orderKeys_data();
    void orderKeys();
};

void RiderAssignmentValuesTest::fromMap_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QString>("expected"); // "riderId|riderName"

    // Blanks around the id and the name are trimmed.
    QTest::newRow("active rider") << QByteArray("{\"riderId\":\" r1 \",\"riderName\":\" Ali \",\"status\":\"ASSIGNED\",\"isActive\":true}")
                                  << QStringLiteral("r1|Ali");
    QTest::newRow("numeric rider id") << QByteArray("{\"riderId\":42,\"isActive\":true}") << QStringLiteral("42|");
    // The text "null" is treated like a missing id; otherwise the order would appear to belong to
    // a rider called null.
    QTest::newRow("rider id null as text") << QByteArray("{\"riderId\":\"null\",\"isActive\":true}") << QStringLiteral("|");
    QTest::newRow("rider id missing") << QByteArray("{\"isActive\":true}") << QStringLiteral("|");
    QTest::newRow("not active") << QByteArray("{\"riderId\":\"r1\",\"isActive\":false}") << QStringLiteral("|");
    // The string "true" is not the boolean true, so the assignment does not count as active and
    // its rider is dropped.
    QTest::newRow("active only when exactly true") << QByteArray("{\"riderId\":\"r1\",\"isActive\":\"true\"}")
                                                   << QStringLiteral("|");
    // The status is compared without regard to case, and an ended status outweighs isActive being
    // true.
    QTest::newRow("ended status, lower case") << QByteArray("{\"riderId\":\"r1\",\"status\":\"delivered\",\"isActive\":true}")
                                              << QStringLiteral("|");
    QTest::newRow("assignment status when status is missing")
        << QByteArray("{\"riderId\":\"r1\",\"assignmentStatus\":\"CANCELLED\",\"isActive\":true}") << QStringLiteral("|");
    // With both fields present only status is looked at: PICKED_UP keeps r1 although
    // assignmentStatus says CANCELLED.
    QTest::newRow("status wins over assignment status")
        << QByteArray("{\"riderId\":\"r1\",\"status\":\"PICKED_UP\",\"assignmentStatus\":\"CANCELLED\",\"isActive\":true}")
        << QStringLiteral("r1|");
}

void RiderAssignmentValuesTest::fromMap()
{
    QFETCH(QByteArray, map);
    QFETCH(QString, expected);
    const LiveOrderRiderAssignment a = LiveOrderRiderAssignment::fromMap(object(map));
    QCOMPARE(a.riderId + u'|' + a.riderName, expected);
    // hasRider() must follow from the rider id alone, so a rider without a name, such as "42|",
    // still counts.
    QCOMPARE(a.hasRider(), !a.riderId.isEmpty());
}

void RiderAssignmentValuesTest::fromHistory_data()
{
    QTest::addColumn<QByteArray>("history");
    QTest::addColumn<QString>("expected");

    const QString unconfirmed = QStringLiteral("Unable to confirm rider assignment.");
    const QString invalid = QStringLiteral("Invalid rider assignment history.");
    QTest::newRow("empty") << QByteArray("[]") << QStringLiteral("|");
    QTest::newRow("assigned") << QByteArray("[{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:00:00Z\",\"newStatus\":\"assigned\",\"riderId\":\" r1 \"}]")
                              << QStringLiteral("r1|");
    // Both entries belong to a1, and the one from 10:05 is the latest. It ends the assignment, so
    // the rider named at 10:00 no longer counts.
    QTest::newRow("assigned, later cancelled: no rider")
        << QByteArray("[{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:00:00Z\",\"newStatus\":\"ASSIGNED\",\"riderId\":\"r1\"},"
                      "{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:05:00Z\",\"newStatus\":\"CANCELLED\",\"riderId\":\"r1\"}]")
        << QStringLiteral("|");
    // The same story listed backwards gives the same result. The cancelling entry has no riderId,
    // which is fine because an ended assignment needs none.
    QTest::newRow("order of entries does not matter, time does")
        << QByteArray("[{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:05:00Z\",\"newStatus\":\"CANCELLED\"},"
                      "{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:00:00Z\",\"newStatus\":\"ASSIGNED\",\"riderId\":\"r1\"}]")
        << QStringLiteral("|");
    // 15:00 at +05:00 is 10:00 UTC, so the two times are equal and the first entry, DISPATCHED,
    // stays. If the offset were ignored, the cancellation would look five hours later and win.
    QTest::newRow("same time: the first entry stays")
        << QByteArray("[{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:00:00Z\",\"newStatus\":\"DISPATCHED\",\"riderId\":\"r1\"},"
                      "{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T15:00:00+05:00\",\"newStatus\":\"CANCELLED\"}]")
        << QStringLiteral("r1|");
    // Cut to milliseconds the two times would tie, the first entry would stay and the result would
    // be "|". Comparing microseconds makes the ASSIGNED entry the later one.
    QTest::newRow("microseconds decide")
        << QByteArray("[{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:00:00.000001Z\",\"newStatus\":\"CANCELLED\"},"
                      "{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:00:00.000002Z\",\"newStatus\":\"ASSIGNED\",\"riderId\":\"r1\"}]")
        << QStringLiteral("r1|");
    // The latest entry is chosen per assignment id: a1 has ended, a2 is current, so r2 is the one
    // rider left.
    QTest::newRow("a cancelled assignment and a new one")
        << QByteArray("[{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:00:00Z\",\"newStatus\":\"REJECTED\",\"riderId\":\"r1\"},"
                      "{\"assignmentId\":\"a2\",\"createdAt\":\"2024-01-01T10:01:00Z\",\"newStatus\":\"ASSIGNED\",\"riderId\":\"r2\"}]")
        << QStringLiteral("r2|");
    // The later time of a2 does not settle it, since times are compared within one assignment
    // only. Two current ones are an error rather than a guess.
    QTest::newRow("two current assignments")
        << QByteArray("[{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:00:00Z\",\"newStatus\":\"ASSIGNED\",\"riderId\":\"r1\"},"
                      "{\"assignmentId\":\"a2\",\"createdAt\":\"2024-01-01T10:01:00Z\",\"newStatus\":\"ASSIGNED\",\"riderId\":\"r2\"}]")
        << unconfirmed;
    // PICKED_UP is accepted by fromMap() above but not here: in a history it is neither a known
    // current status nor an ended one, so the result cannot be confirmed.
    QTest::newRow("unknown current status")
        << QByteArray("[{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:00:00Z\",\"newStatus\":\"PICKED_UP\",\"riderId\":\"r1\"}]")
        << unconfirmed;
    // A blank rider id is empty after trimming, and a current assignment without a rider must not
    // pass for a free order.
    QTest::newRow("current without rider")
        << QByteArray("[{\"assignmentId\":\"a1\",\"createdAt\":\"2024-01-01T10:00:00Z\",\"newStatus\":\"ASSIGNED\",\"riderId\":\" \"}]")
        << unconfirmed;
    // Entries are checked even when their status is an ended one, so a malformed entry spoils the
    // history instead of being skipped.
    QTest::newRow("entry without assignment id")
        << QByteArray("[{\"assignmentId\":\" \",\"createdAt\":\"2024-01-01T10:00:00Z\",\"newStatus\":\"CANCELLED\"}]") << invalid;
    QTest::newRow("unreadable time")
        << QByteArray("[{\"assignmentId\":\"a1\",\"createdAt\":\"yesterday\",\"newStatus\":\"CANCELLED\"}]") << invalid;
}

void RiderAssignmentValuesTest::fromHistory()
{
    QFETCH(QByteArray, history);
    QFETCH(QString, expected);
    QCOMPARE(historyOutcome(history), expected);
}

void RiderAssignmentValuesTest::stateGetters()
{
    const LiveOrderRiderAssignment rider{QStringLiteral("r1"), QStringLiteral("Ali")};
    const LiveOrderRiderAssignment free;

    // An order not looked at yet counts as being checked, so it is neither assigned nor free to
    // progress.
    const LiveOrderRiderState unseen = LiveOrderRiderState::unseen();
    QVERIFY(unseen.checking && !unseen.failed && !unseen.assignment);
    QVERIFY(!unseen.isAssigned() && !unseen.canProgress());

    // The values stand for the assignment, checking and failed, in that order.
    QVERIFY(LiveOrderRiderState({rider, false, false}).isAssigned());
    QVERIFY(!LiveOrderRiderState({rider, false, false}).canProgress());
    QVERIFY(LiveOrderRiderState({free, false, false}).canProgress());
    // Known to be free only when nothing is pending or failed.
    QVERIFY(!LiveOrderRiderState({free, true, false}).canProgress());
    QVERIFY(!LiveOrderRiderState({free, false, true}).canProgress());
    // A failed check does not take away the rider known before it.
    QVERIFY(LiveOrderRiderState({rider, false, true}).isAssigned());
}

// Keys carry a prefix for their kind, so a branch order and a marketplace order with the same id
// cannot collide.
void RiderAssignmentValuesTest::orderKeys_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("marketplaceId"); // empty: none
    QTest::addColumn<QString>("key");

    QTest::newRow("branch order") << QByteArray("{\"id\":\"o1\"}") << QString() << QStringLiteral("order:o1");
    // The blank stays part of the key, unlike in rider ids, which are trimmed.
    QTest::newRow("id kept untrimmed") << QByteArray("{\"id\":\" o1\"}") << QString() << QStringLiteral("order: o1");
    QTest::newRow("numeric id") << QByteArray("{\"id\":17}") << QString() << QStringLiteral("order:17");
    // A missing id becomes the text null, so rows without an id share one key.
    QTest::newRow("no id") << QByteArray("{}") << QString() << QStringLiteral("order:null");
    // When a marketplace id is given it alone makes the key, and the row's own id o1 does not
    // appear.
    QTest::newRow("marketplace order") << QByteArray("{\"id\":\"o1\"}") << QStringLiteral("m1")
                                       << QStringLiteral("marketplace:m1");
}

void RiderAssignmentValuesTest::orderKeys()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, marketplaceId);
    QFETCH(QString, key);
    // QtTest columns hold plain strings here, so an empty one stands for "no marketplace id" and
    // is turned into an empty optional.
    const std::optional<QString> id = marketplaceId.isEmpty() ? std::nullopt : std::optional<QString>(marketplaceId);
    QCOMPARE(LiveOrderRiderOrder::fromRow(object(row), id).key(), key);
}

KORVELIN_TEST(RiderAssignmentValuesTest)
#include "rider_assignment_values_test.moc"
