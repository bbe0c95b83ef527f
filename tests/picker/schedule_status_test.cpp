/*
 * Pins down how weekly opening hours and a branch's state become the status shown in the header:
 * label, spoken text, short mobile text and icon. The table tests pass a fixed time to
 * BranchScheduleStatus::fromBranch and need no fixture, while the formatting and daylight-saving
 * tests call BranchSchedule directly. The last test passes no time, so it needs the fixture's
 * clock and a pinned machine zone.
 */
#include "support/machine_zone.h"
#include "support/test_registry.h"

#include "picker_fixture.h"

#include "widgets/branch_header_switcher.h"

#include <QTest>

using namespace picker_test;

// 2026-01-02 is a Friday.
class ScheduleStatusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openStatus_data();
    void openStatus();
    void otherStates_data();
    void otherStates();
    void formatMinutes_data();
    void formatMinutes();
    void calendarDaysAcrossDaylightSaving();
    void nowOnTheBusinessClock_data();
    void nowOnTheBusinessClock();
};

void ScheduleStatusTest::openStatus_data()
{
    QTest::addColumn<QByteArray>("hours");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("mobile");

    // An end earlier than the start runs into the next day, so this period covers Friday 22:00 to
    // Saturday 02:00.
    const QByteArray fridayLate = R"({"fri":{"off":false,"slots":[{"start":"22:00","end":"02:00"}]}})";
    QTest::newRow("overnight, before midnight") << fridayLate << "2026-01-02T23:30"
                                                << "Open now • 10 PM–2 AM"
                                                << "Open";
    // After midnight the running period belongs to yesterday, so the label gives just its end and
    // not today's list of periods.
    QTest::newRow("overnight, after midnight") << fridayLate << "2026-01-03T01:15"
                                               << "Open now • Until 2 AM"
                                               << "Open";
    // The end is exclusive: at 02:00 sharp the branch is closed, and the next start is Friday
    // 22:00, almost seven days on. Opening times keep their minutes ("10:00 PM"), while ranges
    // drop a zero ("10 PM").
    QTest::newRow("overnight ended: next one a week on")
        << fridayLate << "2026-01-03T02:00"
        << "Outside active hours • Opens Fri at 10:00 PM"
        << "Closed";
    // 2026-01-05 is a Monday. Sunday's period lasts until 09:30, so at 07:00 it wins over Monday's
    // own period, which hasn't begun.
    QTest::newRow("Sunday's overnight period still running on Monday")
        << QByteArray(R"({"sun":{"off":false,"slots":[{"start":"20:00","end":"09:30"}]},"mon":{"off":false,"slots":[{"start":"12:00","end":"15:00"}]}})")
        << "2026-01-05T07:00"
        << "Open now • Until 9:30 AM"
        << "Open";
    // At 13:00 the first period is over, so the 17:00 one is the next start, and a start on the
    // same day reads "today".
    QTest::newRow("closed now, opens later today")
        << QByteArray(R"({"fri":{"off":false,"slots":[{"start":"09:00","end":"12:00"},{"start":"17:00","end":"23:00"}]}})")
        << "2026-01-02T13:00"
        << "Outside active hours • Opens today at 5:00 PM"
        << "Closed";
    QTest::newRow("opens tomorrow")
        << QByteArray(R"({"sat":{"off":false,"slots":[{"start":"09:00","end":"12:00"}]}})")
        << "2026-01-02T13:00"
        << "Outside active hours • Opens tomorrow at 9:00 AM"
        << "Closed";
    // Monday to Wednesday is two days, and from there on the weekday's name replaces "tomorrow".
    QTest::newRow("opens the day after tomorrow")
        << QByteArray(R"({"wed":{"off":false,"slots":[{"start":"09:00","end":"12:00"}]}})")
        << "2026-01-05T10:00"
        << "Outside active hours • Opens Wed at 9:00 AM"
        << "Closed";
    // The search has to reach a full week ahead: Monday's period ended at 10:00 and no other day
    // has one, which leaves next Monday.
    QTest::newRow("only today, already over: same weekday next week")
        << QByteArray(R"({"mon":{"off":false,"slots":[{"start":"09:00","end":"10:00"}]}})")
        << "2026-01-05T11:00"
        << "Outside active hours • Opens Mon at 9:00 AM"
        << "Closed";
    // The label lists the whole day in time order, the later period included, although just 9:30
    // to 12 is running at 10:00. "monday" is read like "mon", and "09:30:00" like "09:30".
    QTest::newRow("today's periods sorted, seconds ignored, full day key")
        << QByteArray(R"({"monday":{"off":false,"slots":[{"start":"13:00","end":"17:00"},{"start":"09:30:00","end":"12:00"}]}})")
        << "2026-01-05T10:00"
        << "Open now • 9:30 AM–12 PM, 1 PM–5 PM"
        << "Open";
    // The listed period has no length and is dropped, so the day's own 08:00 to 16:00 applies. The
    // time is 08:00 exactly, which shows that the start is inclusive.
    QTest::newRow("no usable period in the list: the day's own start and end")
        << QByteArray(R"({"fri":{"off":false,"start":"08:00","end":"16:00","slots":[{"start":"10:00","end":"10:00"}]}})")
        << "2026-01-02T08:00"
        << "Open now • 8 AM–4 PM"
        << "Open";
    // An active branch without usable hours counts as open on mobile, since nothing says that it
    // is closed.
    QTest::newRow("every day off: hours unavailable, not 'no upcoming slot'")
        << QByteArray(R"({"sun":{"off":true},"mon":{"off":true},"tue":{"off":true},"wed":{"off":true},"thu":{"off":true},"fri":{"off":true},"sat":{"off":true}})")
        << "2026-01-02T13:00"
        << "Active • Opening hours unavailable"
        << "Open";
    QTest::newRow("an off day keeps no periods")
        << QByteArray(R"({"fri":{"off":true,"slots":[{"start":"09:00","end":"17:00"}]}})")
        << "2026-01-02T13:00"
        << "Active • Opening hours unavailable"
        << "Open";
    // Unlike the Friday row above that falls back to the day's own times, this day has no start or
    // end of its own, so nothing is left once the three entries are dropped.
    QTest::newRow("24:00, a bare 9 and equal times are not periods")
        << QByteArray(R"({"fri":{"off":false,"slots":[{"start":"24:00","end":"17:00"},{"start":"9","end":"17:00"},{"start":"10:00","end":"10:00"}]}})")
        << "2026-01-02T13:00"
        << "Active • Opening hours unavailable"
        << "Open";
}

void ScheduleStatusTest::openStatus()
{
    QFETCH(QByteArray, hours);
    QFETCH(QString, now);
    QFETCH(QString, label);
    QFETCH(QString, mobile);
    const Branch branch = Branch::fromApi(objectOf(branchJson(kBranch1, "Gulberg")));
    // No brand name is passed and loading is false, so the result depends on the hours and the
    // time alone.
    const BranchScheduleStatus status = BranchScheduleStatus::fromBranch(branch, objectOf(hours), false, std::nullopt, localAt(now));
    QCOMPARE(status.label, label);
    // The spoken text differs from the label in the "Active" case, where the bullet gives way to a
    // full stop.
    QCOMPARE(status.semanticLabel, label.startsWith(u"Active") ? QStringLiteral("Active. Opening hours unavailable") : label);
    QCOMPARE(status.mobileText(), mobile);
    // The clock icon marks a branch outside its hours; open branches and those with unknown hours
    // share the store icon.
    QCOMPARE(status.icon, label.startsWith(u"Outside") ? BranchScheduleStatus::Icon::clock : BranchScheduleStatus::Icon::store);
}

void ScheduleStatusTest::otherStates_data()
{
    QTest::addColumn<QByteArray>("branch"); // empty: no branch
    QTest::addColumn<QString>("brandName"); // "-": none
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QByteArray>("hours");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<int>("icon");

    const int store = int(BranchScheduleStatus::Icon::store);
    const int clock = int(BranchScheduleStatus::Icon::clock);
    const int storeOff = int(BranchScheduleStatus::Icon::storeOff);
    const QByteArray open = branchJson(kBranch1, "Gulberg");
    // With neither a branch nor a brand name the status reads as loading, even though the loading
    // flag is false.
    QTest::newRow("nothing yet") << QByteArray() << "-" << false << QByteArray("{}") << "Loading branch..."
                                 << "Loading branch details"
                                 << "Checking" << store;
    // A brand name without a branch means the brand is known and has none, which is a final state
    // and not a loading one.
    QTest::newRow("brand without branches") << QByteArray() << "Zeta" << false << QByteArray("{}")
                                            << "No branches yet"
                                            << "No branches yet"
                                            << "Set up" << store;
    QTest::newRow("inactive without reason or reminder")
        << branchJson(kBranch1, "Gulberg", {}, "\"isActive\":false") << "-" << false << QByteArray("{}")
        << "Inactive • Branch is inactive"
        << "Inactive. Branch is inactive"
        << "Closed" << storeOff;
    // Loading is true here, yet the inactive state comes first. The blanks around the reason are
    // trimmed.
    QTest::newRow("inactive with its reason")
        << branchJson(kBranch1, "Gulberg", {}, "\"isActive\":false,\"inactiveReason\":\" Renovation \"") << "-"
        << true << QByteArray("{}") << "Inactive • Renovation"
        << "Inactive. Renovation"
        << "Closed" << storeOff;
    // The reminder is stored in UTC and shown five hours ahead: 04:00Z becomes 9:00 AM.
    QTest::newRow("inactive with a reopening reminder, shown in local time")
        << branchJson(kBranch1, "Gulberg", {},
                      "\"isActive\":false,\"branchOpeningReminder\":{\"reminderAt\":\"2026-01-05T04:00:00Z\"}")
        << "-" << false << QByteArray("{}") << "Inactive • Scheduled to reopen Mon, 5 Jan • 9:00 AM"
        << "Inactive. Scheduled to reopen Mon, 5 Jan • 9:00 AM"
        << "Closed" << storeOff;
    QTest::newRow("hours loading") << open << "-" << true << QByteArray("{}") << "Checking opening hours..."
                                   << "Checking opening hours"
                                   << "Checking" << clock;
    // Hours that are already usable win over the loading flag, so a refresh doesn't replace a good
    // label with "Checking".
    QTest::newRow("hours loading while the branch's own hours show")
        << open << "-" << true << QByteArray(R"({"fri":{"off":false,"slots":[{"start":"09:00","end":"17:00"}]}})")
        << "Open now • 9 AM–5 PM"
        << "Open now • 9 AM–5 PM"
        << "Open" << store;
}

void ScheduleStatusTest::otherStates()
{
    QFETCH(QByteArray, branch);
    QFETCH(QString, brandName);
    QFETCH(bool, loading);
    QFETCH(QByteArray, hours);
    QFETCH(QString, label);
    QFETCH(QString, spoken);
    QFETCH(QString, mobile);
    QFETCH(int, icon);
    // The table can't carry a missing branch, so an empty byte array stands for it, as "-" does
    // for a missing brand name.
    const std::optional<Branch> shown = branch.isEmpty() ? std::nullopt : std::optional<Branch>(Branch::fromApi(objectOf(branch)));
    const BranchScheduleStatus status = BranchScheduleStatus::fromBranch(
        shown, objectOf(hours), loading, brandName == u"-" ? std::nullopt : std::optional<QString>(brandName),
        localAt(QStringLiteral("2026-01-02T13:00")));
    QCOMPARE(status.label, label);
    QCOMPARE(status.semanticLabel, spoken);
    QCOMPARE(status.mobileText(), mobile);
    QCOMPARE(int(status.icon), icon);
}

void ScheduleStatusTest::formatMinutes_data()
{
    // Minutes since midnight: 570 is 9 * 60 + 30, and 1390 is 23 * 60 + 10.
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("text");
    QTest::newRow("9 AM") << 540 << "9 AM";
    QTest::newRow("9:30 AM") << 570 << "9:30 AM";
    // Hour 0 is written as 12 AM. A full hour drops its ":00", as 540 does above.
    QTest::newRow("midnight") << 0 << "12 AM";
    QTest::newRow("12:15 PM") << 735 << "12:15 PM";
    QTest::newRow("11:10 PM") << 1390 << "11:10 PM";
}

void ScheduleStatusTest::formatMinutes()
{
    QFETCH(int, minutes);
    QFETCH(QString, text);
    QCOMPARE(BranchSchedule::formatMinutes(minutes), text);
}

void ScheduleStatusTest::calendarDaysAcrossDaylightSaving()
{
    // Clocks go forward at 01:00 on Sunday 29 March 2026 in London: the Sunday slot still
    // opens at 9:00 on the wall clock, and "tomorrow" is the calendar day, not 24 hours on.
    const QTimeZone london("Europe/London");
    const BranchSchedule schedule(objectOf(R"({"sun":{"off":false,"slots":[{"start":"09:00","end":"17:00"}]}})"));
    // The night before the change: Sunday 09:00 is nine and a half hours away on the wall clock
    // but eight and a half in elapsed time.
    const QDateTime saturdayNight(QDate(2026, 3, 28), QTime(23, 30), london);
    const std::optional<QDateTime> next = schedule.nextOpening(saturdayNight);
    QVERIFY(next);
    QCOMPARE(next->date(), QDate(2026, 3, 29));
    // Adding nine elapsed hours to Sunday's midnight would land on 10:00, because the hour from
    // 01:00 to 02:00 is skipped. The opening has to be built from the date and the wall-clock
    // time.
    QCOMPARE(next->time(), QTime(9, 0));
    QCOMPARE(BranchSchedule::nextOpeningText(saturdayNight, *next), QStringLiteral("Opens tomorrow at 9:00 AM"));
    // From 09:30 on Saturday the opening is less than 24 hours away, with the clock change in
    // between, and still has to be 9:00.
    const QDateTime saturdayMorning(QDate(2026, 3, 28), QTime(9, 30), london);
    QCOMPARE(schedule.nextOpening(saturdayMorning)->time(), QTime(9, 0));
}

void ScheduleStatusTest::nowOnTheBusinessClock_data()
{
    QTest::addColumn<QByteArray>("zone"); // the branch row's zone member, if any
    QTest::addColumn<QString>("label");
    // 04:00 UTC is exactly 09:00 in the default zone, so this row rests on the inclusive start as
    // well.
    QTest::newRow("a branch naming no zone: the console's default") << QByteArray() << "Open now • 9 AM–10 PM";
    // In New York it is still Thursday, so Friday's opening is "tomorrow".
    QTest::newRow("the branch's own zone") << QByteArray(R"("timeZone":"America/New_York")")
                                           << "Outside active hours • Opens tomorrow at 9:00 AM";
}

// Without a given time the hours are read against the business's clock: 04:00 UTC on Friday
// is 09:00 in Karachi and 23:00 on Thursday in New York, whatever zone this computer runs in.
void ScheduleStatusTest::nowOnTheBusinessClock()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, label);
    PickerFixture fixture;
    fixture.clock.setNow(QDateTime(QDate(2026, 1, 2), QTime(4, 0), Qt::UTC));
    // Pinning the machine to UTC tells the zones apart: hours read against the machine's clock
    // would see Friday 04:00 and give "Opens today at 9:00 AM" in both rows.
    const MachineZone computer("UTC");
    const Branch branch = Branch::fromApi(objectOf(branchJson(kBranch1, "Gulberg", {}, zone)));
    const QByteArray friday = R"({"fri":{"off":false,"slots":[{"start":"09:00","end":"22:00"}]}})";
    // The time argument is left out on purpose, which makes the status take it from the installed
    // clock.
    QCOMPARE(BranchScheduleStatus::fromBranch(branch, objectOf(friday), false, std::nullopt).label, label);
}

KORVELIN_TEST(ScheduleStatusTest)
#include "schedule_status_test.moc"
