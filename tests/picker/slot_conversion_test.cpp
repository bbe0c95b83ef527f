/*
 * Checks the translation between the back end's flat list of opening slots and the week map that
 * the console works with, in both directions. Reading is compared through a compact one-line
 * description and then sent through both conversions again; writing is compared as JSON text. The
 * conversions are static functions of BranchService, so no fixture or server is needed.
 */
#include "support/test_registry.h"

#include "picker_fixture.h"

#include <QTest>

using namespace picker_test;

namespace {

// The open days of a map, Sunday first: "sun 09:00-17:00,18:00-23:00 [09:00-17:00]".
QString describeHours(const bj::object &hours)
{
    QStringList days;
    for (const auto &member : hours) {
        // at() fails on a missing member, so this also requires that a day carries "off" and
        // "slots", and that an open day has "start" and "end" too.
        const bj::object &day = member.value().as_object();
        if (day.at("off").as_bool()) {
            // An off day normally leaves no trace in the text. One that still holds slots is
            // written out, so the comparison fails and names the day.
            if (!day.at("slots").as_array().empty())
                days.append(QStringLiteral("%1 off but has slots").arg(qstr(member.key())));
            continue;
        }
        QStringList periods;
        for (const bj::value &slot : day.at("slots").as_array())
            periods.append(qstr(slot.at("start").as_string()) + u'-' + qstr(slot.at("end").as_string()));
        // The brackets hold the day's own start and end, which stand apart from its list of
        // periods.
        days.append(QStringLiteral("%1 %2 [%3-%4]")
                        .arg(qstr(member.key()), periods.join(u','), qstr(day.at("start").as_string()),
                             qstr(day.at("end").as_string())));
    }
    return days.join(QStringLiteral(" | "));
}

// Gathers the separate slot objects into one array, so that a whole result can be compared as a
// single text.
QByteArray slotsJson(const QList<bj::object> &wireSlots)
{
    bj::array list;
    for (const bj::object &slot : wireSlots)
        list.emplace_back(slot);
    return writeJson(list);
}

} // namespace

class SlotConversionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readSlots_data();
    void readSlots();
    void writeSlots_data();
    void writeSlots();
};

void SlotConversionTest::readSlots_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("expected");

    // Days 0 and 7 both mean Sunday and merge into one day. The day's own times come from the
    // first period listed, 09:00 to 17:00.
    QTest::newRow("day 7 is Sunday, periods kept in server order")
        << QByteArray(R"([{"dayOfWeek":7,"opensAt":"09:00","closesAt":"17:00"},
                         {"dayOfWeek":0,"opensAt":"18:00","closesAt":"23:00"}])")
        << "sun 09:00-17:00,18:00-23:00 [09:00-17:00]";
    // The periods aren't sorted here; BranchSchedule puts them in time order when it builds the
    // label.
    QTest::newRow("first listed period names the day, not the earliest")
        << QByteArray(R"([{"dayOfWeek":1,"opensAt":"18:00","closesAt":"22:00"},
                         {"dayOfWeek":1,"opensAt":"08:00","closesAt":"11:00"}])")
        << "mon 18:00-22:00,08:00-11:00 [18:00-22:00]";
    // The text "3" is read as day 3, and 5.9 is cut to 5, not rounded to 6. " 9:00 " loses its
    // blanks but gains no leading zero.
    QTest::newRow("day as text, truncated real, texts trimmed")
        << QByteArray(R"([{"dayOfWeek":"3","opensAt":" 9:00 ","closesAt":"17:30"},
                         {"dayOfWeek":5.9,"opensAt":"10:00","closesAt":"11:00"}])")
        << "wed 9:00-17:30 [9:00-17:30] | fri 10:00-11:00 [10:00-11:00]";
    // The days 8, -1 and "x" and a missing day are left out without failing the rest. The expected
    // text is empty because all seven days stay off.
    QTest::newRow("unknown days skipped")
        << QByteArray(R"([{"dayOfWeek":8,"opensAt":"09:00","closesAt":"17:00"},
                         {"dayOfWeek":-1,"opensAt":"09:00","closesAt":"17:00"},
                         {"dayOfWeek":"x","opensAt":"09:00","closesAt":"17:00"},
                         {"opensAt":"09:00","closesAt":"17:00"}])")
        << "";
    // The period isn't split at midnight: Saturday gets nothing, although the period runs until
    // 02:00 on that day.
    QTest::newRow("overnight period stays one period on its day")
        << QByteArray(R"([{"dayOfWeek":5,"opensAt":"22:00","closesAt":"02:00"}])")
        << "fri 22:00-02:00 [22:00-02:00]";
    // Just the last entry survives, and it does so with isActive false, so that member doesn't
    // decide whether a period is kept. Times with seconds are refused here, whereas the schedule's
    // own reading of the hours accepts them.
    QTest::newRow("equal, out-of-range, with seconds or missing times dropped")
        << QByteArray(R"([{"dayOfWeek":2,"opensAt":"10:00","closesAt":"10:00"},
                         {"dayOfWeek":2,"opensAt":"24:00","closesAt":"17:00"},
                         {"dayOfWeek":2,"opensAt":"09:00","closesAt":"17:00:00"},
                         {"dayOfWeek":2,"opensAt":"09:00"},
                         {"dayOfWeek":2,"opensAt":"9","closesAt":"17:00"},
                         {"dayOfWeek":2,"opensAt":"09:00","closesAt":"17:00","isActive":false}])")
        << "tue 09:00-17:00 [09:00-17:00]";
}

void SlotConversionTest::readSlots()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, expected);
    const bj::object hours = BranchService::openingSlotsToActiveHours(objectsOf(wire));
    QStringList keys;
    for (const auto &member : hours)
        keys.append(qstr(member.key()));
    // The map holds all seven days, Sunday first, even for an empty list, so code that reads it
    // needn't check for a missing day.
    QCOMPARE(keys, QStringList({"sun", "mon", "tue", "wed", "thu", "fri", "sat"}));
    QCOMPARE(describeHours(hours), expected);
    // What was read is written back unchanged.
    const bj::object again = BranchService::openingSlotsToActiveHours(BranchService::activeHoursToOpeningSlots(hours));
    QCOMPARE(describeHours(again), expected);
}

void SlotConversionTest::writeSlots_data()
{
    QTest::addColumn<QByteArray>("hours");
    QTest::addColumn<QByteArray>("expected");

    // Sunday still has a period in the map, but a day that is off sends nothing. Monday's periods
    // go out as listed, 14:00 before 09:00.
    QTest::newRow("Sunday off, Monday two periods in their order")
        << QByteArray(R"({"sun":{"off":true,"start":"09:00","end":"17:00","slots":[{"start":"09:00","end":"17:00"}]},
                         "mon":{"off":false,"start":"09:00","end":"12:00",
                                "slots":[{"start":"14:00","end":"18:00"},{"start":"09:00","end":"12:00"}]}})")
        << QByteArray(R"([{"dayOfWeek":1,"opensAt":"14:00","closesAt":"18:00","isActive":true},
                         {"dayOfWeek":1,"opensAt":"09:00","closesAt":"12:00","isActive":true}])");
    // An open day with an empty list sends nothing. Its start and end don't become a period,
    // although BranchSchedule falls back on them for display.
    QTest::newRow("a day's own start and end are never sent")
        << QByteArray(R"({"tue":{"off":false,"start":"09:00","end":"17:00","slots":[]}})")
        << QByteArray("[]");
    // The text "true" and a missing "off" both leave the day open. Saturday comes first in the
    // map, yet Sunday is sent first as day 0, with its blanks trimmed.
    QTest::newRow("only the boolean true switches a day off; days Sunday first")
        << QByteArray(R"({"sat":{"off":"true","slots":[{"start":"22:00","end":"02:00"}]},
                         "sun":{"slots":[{"start":" 08:00 ","end":"10:00"}]}})")
        << QByteArray(R"([{"dayOfWeek":0,"opensAt":"08:00","closesAt":"10:00","isActive":true},
                         {"dayOfWeek":6,"opensAt":"22:00","closesAt":"02:00","isActive":true}])");
    // Wrong types are passed over like bad times: a bare text among the slots, a day that isn't an
    // object and slots that aren't a list. The one good period after them is still sent.
    QTest::newRow("unusable periods and entries skipped")
        << QByteArray(R"({"wed":{"off":false,"slots":[{"start":"10:00","end":"10:00"},{"start":"24:00","end":"02:00"},
                                                     "09:00-17:00",{"start":"09:00"},{"start":"07:00","end":"08:00"}]},
                         "thu":"closed","fri":{"off":false,"slots":"none"}})")
        << QByteArray(R"([{"dayOfWeek":3,"opensAt":"07:00","closesAt":"08:00","isActive":true}])");
    // An empty list is a real result here: it is what tells the back end that no hours are left.
    QTest::newRow("every day off clears the hours")
        << QByteArray(R"({"sun":{"off":true},"mon":{"off":true},"tue":{"off":true},"wed":{"off":true},
                         "thu":{"off":true},"fri":{"off":true},"sat":{"off":true}})")
        << QByteArray("[]");
}

void SlotConversionTest::writeSlots()
{
    QFETCH(QByteArray, hours);
    QFETCH(QByteArray, expected);
    const QList<bj::object> wireSlots = BranchService::activeHoursToOpeningSlots(objectOf(hours));
    // The expected text is parsed and written again, so its spaces and line breaks don't count,
    // while the order of the slots does.
    QCOMPARE(slotsJson(wireSlots), writeJson(jsonOf(expected)));
}

KORVELIN_TEST(SlotConversionTest)
#include "slot_conversion_test.moc"
