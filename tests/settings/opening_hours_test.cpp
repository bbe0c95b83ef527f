/*
 * Tests opening hours at three levels: the parsing and overlap functions, the settings screen
 * model, and the card that draws the week. The function tests run from data rows and need no
 * backend. The model tests build a HoursFixture, whose fake backend answers the requests, and take
 * from loaded() a model that already holds branch A's week. They then edit, reload or save, and
 * compare the week as short text together with the feedback messages. Message spies are attached
 * after loaded() returns, so they record what the test itself causes. Replies a test adds must be
 * registered before the call that requests them.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screen_models/settings/opening_hours.h"
#include "screen_models/settings/settings_screen_model.h"
#include "screens/settings/opening_hours_card.h"
#include "services/branch_service.h"
#include "theme/app_motion.h"
#include "utils/async/detached.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Prints start and end as they are, so a slot past midnight reads "22:00-02:00". List order is
// kept, which lets a comparison catch wrong sorting too.
QString hoursText(const QList<TimeSlot> &slots)
{
    QStringList out;
    for (const TimeSlot &slot : slots)
        out.append(slot.start.toString("HH:mm") + '-' + slot.end.toString("HH:mm"));
    return out.join(u' ');
}

// Reverse of hoursText for data rows. An empty text gives an empty list because empty parts are
// skipped. Each part must contain a dash, since both ends are read by index without a check.
QList<TimeSlot> hoursSlots(const QString &text)
{
    QList<TimeSlot> slots;
    for (const QString &part : text.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(u'-');
        slots.append(TimeSlot{QTime::fromString(ends.at(0), "HH:mm"), QTime::fromString(ends.at(1), "HH:mm")});
    }
    return slots;
}

// The week as "mon:09:00-12:00|tue:closed|…" for compact comparison.
QString hoursWeek(const WeekHours &week)
{
    QStringList days;
    // Going by weekDays() fixes the order from Monday to Sunday whatever the order of the map. A
    // day missing from the map is read as a default DayHours instead of being left out.
    for (const DayDef &day : openinghours::weekDays()) {
        const DayHours hours = week.value(day.key);
        // A closed day prints "closed" even if it still holds slots, so tests about kept slots
        // must look at timeSlots. An open day without slots prints nothing after the colon, which
        // keeps it distinct from a closed one.
        days.append(day.key + ':' + (hours.closed ? QStringLiteral("closed") : hoursText(hours.timeSlots)));
    }
    return days.join(u'|');
}

// Loading (GET) and saving (PUT) use this same path, so tests register and count both through it.
QByteArray hoursSlotsPath(const QString &branchId)
{
    return "/api/v1/admin/branches/" + branchId.toUtf8() + "/opening-slots";
}

// Starts each test with a signed-in session and a backend that knows the hours of branch A. Branch
// B has delivery and fulfillment replies but no hours, so a test that loads B's hours registers
// that reply itself.
class HoursFixture : public OrderServicesFixture
{
public:
    HoursFixture()
    {
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        backend.on("GET", "/api/v1/menu/home/featured-content", FakeBackend::json(200, R"({"featuredContentType":"ITEMS"})"));
        backend.on("GET", "/api/v1/admin/minimum-order-value", FakeBackend::json(200, R"({"minimumOrderValue":0})"));
        backend.on("GET", "/api/v1/admin/minimum-order-value/branches", FakeBackend::json(200, R"({"branches":[]})"));
        // The numbers are chosen to show conversion: the radius 7.3 is expected to appear as 7.5
        // in the model, and the fee of 15050 minor units as "150.5".
        for (const QString &id : {kBranchA, kBranchB}) {
            backend.on("GET", "/api/v1/admin/branches/" + id.toUtf8() + "/fulfillment-settings",
                       FakeBackend::json(200, R"({"deliveryEnabled":true,"pickupEnabled":true})"));
            backend.on("GET", "/api/v1/admin/branches/" + id.toUtf8() + "/delivery-settings",
                       FakeBackend::json(200, R"({"activeRadiusKm":7.3,"fixedFeeMinor":15050,"fixedFeeUptoKm":2,"extraFeePerKmMinor":0})"));
        }
        // Monday 22:00 to 02:00, Tuesday split, the rest closed.
        backend.on("GET", hoursSlotsPath(kBranchA),
                   FakeBackend::json(200, R"({"slots":[{"dayOfWeek":1,"opensAt":"22:00","closesAt":"02:00"},)"
                                          R"({"dayOfWeek":2,"opensAt":"18:00","closesAt":"23:00"},{"dayOfWeek":2,"opensAt":"12:00","closesAt":"15:00"}]})"));
        restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, kBranchA);
    }

    // Returns a model whose hours have finished loading, because the load is run to its end here.
    // The optional list scripts the time picker: each question takes the next answer from the
    // front. The picker keeps the pointer, so the list must outlive the model's use of it, and a
    // test may refill the list later.
    std::unique_ptr<SettingsScreenModel> loaded(QList<std::optional<QTime>> *answers = nullptr)
    {
        auto model = std::make_unique<SettingsScreenModel>();
        model->start();
        if (answers) {
            model->setTimePicker([answers](QString, QTime) -> QCoro::Task<std::optional<QTime>> {
                // An exhausted list answers like a cancelled dialog, so an unexpected extra
                // question changes no slot instead of taking from an empty list.
                const std::optional<QTime> next = answers->isEmpty() ? std::nullopt : answers->takeFirst();
                co_return next;
            });
        }
        runTaskVoid(model->loadHoursForBranch(kBranchA));
        return model;
    }
};

// Collects the first argument of each recorded signal in the order of emission. Comparing the
// whole list therefore also proves that no further message was sent.
QStringList hoursMessages(const QSignalSpy &spy)
{
    QStringList texts;
    for (const auto &args : spy)
        texts.append(args.at(0).toString());
    return texts;
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus "_data". The class is
// declared in a source file, so the generated moc file has to be included at the end.
class OpeningHoursTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other slots, so no test has to wait for a transition or grabs a picture
    // in the middle of one.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void readsTimes_data();
    void readsTimes();
    void readsWeeks_data();
    void readsWeeks();
    void overlapAndSearch_data();
    void overlapAndSearch();
    void loadsBranchWeekAndDelivery();
    void editsSlots();
    void picksTimes();
    void appliesOneDayToAll();
    void overtakenLoadIsDropped();
    void emptyAnswerFallsBackAndFailureKeepsWeek();
    void savesTheWeek();
    void cardLayoutChoices_data();
    void cardLayoutChoices();
    void render_data();
    void render();
};

// The json column holds a raw JSON value, which is why texts carry their own quotes inside the raw
// string. Input that cannot be read as a time is expected to give 00:00, not an invalid time.
void OpeningHoursTest::readsTimes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("time");
    // clang-format off
    QTest::newRow("24-hour")              << QByteArray(R"("21:30")") << "21:30";
    QTest::newRow("PM")                   << QByteArray(R"("9:30 PM")") << "21:30";
    QTest::newRow("12 AM is midnight")    << QByteArray(R"("12:15 AM")") << "00:15";
    QTest::newRow("12 PM is noon")        << QByteArray(R"(" 12:05pm ")") << "12:05";
    // The whole text is rejected: the hour 7 is not kept when the minute has one digit.
    QTest::newRow("one minute digit")     << QByteArray(R"("7:5")") << "00:00";
    // Only the hour is clamped, from 24 to 23, and the minutes stay 00. The result is 23:00, not
    // 23:59 or midnight.
    QTest::newRow("24:00 clamps")         << QByteArray(R"("24:00")") << "23:00";
    // The raw string passes a backslash and an n to the JSON parser, which turns them into a real
    // line break. The time reader must ignore it.
    QTest::newRow("trailing newline")     << QByteArray(R"("09:00\n")") << "09:00";
    // These are digits in Unicode but not ASCII digits, and the reader is expected to accept ASCII
    // ones alone.
    QTest::newRow("other digits")         << QByteArray(R"("٠٩:٣٠")") << "00:00";
    QTest::newRow("map of texts")         << QByteArray(R"({"hour":"8","minute":"30"})") << "08:30";
    // In a map the two fields fail separately: the unreadable minute becomes 0 while the hour 20
    // survives.
    QTest::newRow("map, bad minute")      << QByteArray(R"({"hour":20,"minute":"x"})") << "20:00";
    // Both fields are clamped on their own, 30 to 23 and 75 to 59.
    QTest::newRow("map out of range")     << QByteArray(R"({"hour":"30","minute":75})") << "23:59";
    QTest::newRow("number")               << QByteArray("930") << "00:00";
    // clang-format on
}

void OpeningHoursTest::readsTimes()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, time);
    // parseTime takes a pointer to a JSON value, so the value is wrapped in an object and looked
    // up there. The object must stay alive during the call.
    const bj::object holder = obj("{\"t\":" + json + "}");
    QCOMPARE(openinghours::parseTime(holder.if_contains("t")).toString("HH:mm"), time);
}

void OpeningHoursTest::readsWeeks_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("week");
    const QString rest = "|wed:closed|thu:closed|fri:closed|sat:closed|sun:closed";
    // clang-format off
    QTest::newRow("day key, cross midnight") << QByteArray(R"({"mon":{"off":false,"slots":[{"start":"22:00","end":"02:00"}]}})")
        << "mon:22:00-02:00|tue:closed" + rest;
    // Monday loses its 09:00-09:00 slot and the other two change places. Tuesday's one slot has no
    // length, so nothing remains and the day counts as closed.
    QTest::newRow("label key, sorted, equal dropped") << QByteArray(R"({"monday":{"slots":[{"start":"18:00","end":"22:00"},{"start":"09:00","end":"09:00"},{"start":"09:00","end":"12:00"}]},"tuesday":{"slots":[{"start":"10:00","end":"10:00"}]}})")
        << "mon:09:00-12:00 18:00-22:00|tue:closed" + rest;
    // A day may give one start and end directly instead of a list. Equal ends, as in 00:00 to
    // 00:00, mean closed and not open around the clock.
    QTest::newRow("single start and end") << QByteArray(R"({"mon":{"start":"9:00 AM","end":"5:00 PM"},"tue":{"start":"00:00","end":"00:00"}})")
        << "mon:09:00-17:00|tue:closed" + rest;
    // Monday has the boolean true and is closed. Tuesday has the text "true", which does not
    // count, so its slot stays visible.
    QTest::newRow("off flag only when true") << QByteArray(R"({"mon":{"off":true,"slots":[{"start":"09:00","end":"12:00"}]},"tue":{"off":"true","slots":[{"start":"09:00","end":"12:00"}]}})")
        << "mon:closed|tue:09:00-12:00" + rest;
    QTest::newRow("not a map") << QByteArray(R"([1,2])") << "mon:closed|tue:closed" + rest;
    // clang-format on
}

void OpeningHoursTest::readsWeeks()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, week);
    const bj::value value = *parseJson(json);
    QCOMPARE(hoursWeek(openinghours::parseActiveHours(&value)), week);
    // A closed day keeps its slots.
    if (QTest::currentDataTag() == QLatin1String("off flag only when true"))
        QCOMPARE(openinghours::parseActiveHours(&value).value("mon").timeSlots.size(), 1);
}

// The suggestion column is the slot proposed next, with an empty text for none. A proposal lasts
// two hours where there is room, except on an empty day, which gets 10:00-22:00.
void OpeningHoursTest::overlapAndSearch_data()
{
    QTest::addColumn<QString>("slots");
    QTest::addColumn<bool>("overlap");
    QTest::addColumn<QString>("suggestion");
    // clang-format off
    QTest::newRow("empty day")            << "" << false << "10:00-22:00";
    // Two hours from 22:00 would reach midnight, so the proposal is cut at 23:59.
    QTest::newRow("after 10-22")          << "10:00-22:00" << false << "22:00-23:59";
    // A slot may begin at the minute the previous one ends.
    QTest::newRow("touching")             << "09:00-12:00 12:00-15:00" << false << "15:00-17:00";
    QTest::newRow("one minute over")      << "09:00-12:01 12:00-15:00" << true << "15:00-17:00";
    QTest::newRow("nothing after 23:59")  << "08:00-23:59" << false << "";
    // Nothing fits after 23:59, so the search starts over at 10:00 and finds the gap before 12:00.
    QTest::newRow("from 10:00 again")     << "00:00-09:00 12:00-23:59" << false << "10:00-12:00";
    // The late slot belongs to its own day and is not carried round to that day's early morning,
    // so 01:00-05:00 does not collide with it.
    QTest::newRow("past midnight not wrapped") << "22:00-02:00 01:00-05:00" << false << "05:00-07:00";
    // Within its own day the slot reaches past 23:30 towards midnight and so covers the second
    // one.
    QTest::newRow("midnight slot overlaps later") << "20:00-02:00 23:00-23:30" << true << "";
    // clang-format on
}

void OpeningHoursTest::overlapAndSearch()
{
    QFETCH(QString, slots);
    QFETCH(bool, overlap);
    QFETCH(QString, suggestion);
    const QList<TimeSlot> list = hoursSlots(slots);
    QCOMPARE(openinghours::hasOverlap(list), overlap);
    // A suggestion is compared only for days without an overlap.
    if (overlap)
        return;
    const std::optional<TimeSlot> next = openinghours::suggestNextSlot(list);
    // No suggestion becomes a null string, which Qt treats as equal to the empty text in the row.
    QCOMPARE(next ? hoursText({*next}) : QString(), suggestion);
}

void OpeningHoursTest::loadsBranchWeekAndDelivery()
{
    HoursFixture f;
    auto model = f.loaded();
    // A freshly loaded week must not count as edited, or saving would be offered at once.
    QVERIFY(!model->hoursLoading() && !model->hoursDirty());
    QCOMPARE(hoursWeek(model->hours()),
             QStringLiteral("mon:22:00-02:00|tue:12:00-15:00 18:00-23:00|wed:closed|thu:closed|fri:closed|sat:closed|sun:closed"));
    // The delivery settings land after the hours; the minimum order and modes were started too.
    QCOMPARE(model->deliveryRadiusKm(), 7.5);
    QCOMPARE(model->text(SettingsScreenModel::TextField::deliveryFeeCtrl), QStringLiteral("150.5"));
    // These requests run on their own after loaded() returns, so the checks poll instead of
    // looking once.
    QTRY_VERIFY(f.backend.count("GET", QByteArray("/api/v1/admin/branches/" + kBranchA.toUtf8() + "/fulfillment-settings")) >= 1);
    QTRY_VERIFY(!model->minimumOrderLoading());
}

void OpeningHoursTest::editsSlots()
{
    HoursFixture f;
    QList<std::optional<QTime>> answers{QTime(11, 0)};
    auto model = f.loaded(&answers);
    QSignalSpy feedback(model.get(), &SettingsScreenModel::feedback);
    // Opening a closed day without slots gives it the default slot.
    model->toggleOff("wed", false);
    QCOMPARE(hoursText(model->day("wed").timeSlots), QStringLiteral("10:00-22:00"));
    QCOMPARE(model->dirtyDays(), QSet<QString>{"wed"});
    QVERIFY(model->hoursDirty());
    // 22:00 to 23:59 fits; after that nothing does, neither after 23:59 nor from 10:00.
    model->addSlot("wed");
    model->addSlot("wed");
    QCOMPARE(hoursText(model->day("wed").timeSlots), QStringLiteral("10:00-22:00 22:00-23:59"));
    // Closing keeps the slots; opening again shows them.
    model->toggleOff("wed", true);
    model->toggleOff("wed", false);
    QCOMPARE(model->day("wed").timeSlots.size(), 2);

    // Four slots at most; the fifth is refused without a word.
    model->toggleOff("thu", false);
    // Shortens the default 10:00-22:00 to 10:00-11:00. Without this room the second added slot
    // would already fail, as it did on Wednesday, and the limit of four would not be reached.
    runTaskVoid(model->pickSlotTime("thu", 0, false));
    model->addSlot("thu");
    model->addSlot("thu");
    model->addSlot("thu");
    model->addSlot("thu");
    QCOMPARE(hoursText(model->day("thu").timeSlots), QStringLiteral("10:00-11:00 11:00-13:00 13:00-15:00 15:00-17:00"));
    // Removing every slot leaves the day open; an index beyond the slots does nothing.
    for (int i = 0; i < 4; ++i)
        model->removeSlot("thu", 0);
    model->removeSlot("thu", 5);
    // An unknown day key must be ignored too.
    model->removeSlot("nope", 0);
    QVERIFY(!model->day("thu").closed && model->day("thu").timeSlots.isEmpty());
    // The one message comes from Wednesday's second addSlot, which shows that the fifth Thursday
    // slot was refused silently.
    QCOMPARE(hoursMessages(feedback), QStringList{"Unable to add a non-overlapping slot. Adjust current slots first."});
    QCOMPARE(model->dirtyDays(), (QSet<QString>{"wed", "thu"}));
}

void OpeningHoursTest::picksTimes()
{
    HoursFixture f;
    // Answers are used in the order of the calls below, and the null one stands for a cancelled
    // picker. The last argument of pickSlotTime selects the start when true and the end when
    // false.
    QList<std::optional<QTime>> answers{QTime(22, 0), std::nullopt, QTime(18, 30), QTime(11, 0), QTime(12, 0)};
    auto model = f.loaded(&answers);
    QSignalSpy feedback(model.get(), &SettingsScreenModel::feedback);
    // Tuesday holds 12:00-15:00 and 18:00-23:00.
    runTaskVoid(model->pickSlotTime("tue", 0, false)); // closing 22:00 runs into the evening slot
    runTaskVoid(model->pickSlotTime("tue", 0, true));  // cancelled
    runTaskVoid(model->pickSlotTime("tue", 1, true));  // 18:30
    runTaskVoid(model->pickSlotTime("tue", 0, true));  // 11:00
    runTaskVoid(model->pickSlotTime("tue", 0, true));  // 12:00 again
    QCOMPARE(hoursText(model->day("tue").timeSlots), QStringLiteral("12:00-15:00 18:30-23:00"));
    // Equal start and end are refused; a start after the end runs past midnight.
    answers = {QTime(15, 0), QTime(23, 30)};
    runTaskVoid(model->pickSlotTime("tue", 0, true));
    runTaskVoid(model->pickSlotTime("tue", 1, true));
    QCOMPARE(hoursText(model->day("tue").timeSlots), QStringLiteral("12:00-15:00 23:30-23:00"));
    QVERIFY(model->day("tue").timeSlots.last().crossesMidnight());
    QCOMPARE(hoursMessages(feedback),
             (QStringList{"Time slots cannot overlap for the same day.", "Start and end time cannot be the same."}));
    QCOMPARE(model->dirtyDays(), QSet<QString>{"tue"});
    // A closed day asks nothing.
    answers = {QTime(9, 0)};
    runTaskVoid(model->pickSlotTime("wed", 0, true));
    // The answer is still in the list, so the picker was never opened.
    QCOMPARE(answers.size(), 1);
}

void OpeningHoursTest::appliesOneDayToAll()
{
    HoursFixture f;
    auto model = f.loaded();
    QSignalSpy feedback(model.get(), &SettingsScreenModel::feedback);
    // The list starts with Monday, so index 2 is Wednesday and index 1 is Tuesday. A day without
    // hours must not be copied over the others.
    model->applyHoursToAllDays(openinghours::weekDays().at(2)); // Wednesday is closed
    // Closing and reopening leaves Tuesday with the slots it was loaded with, so it must not be
    // listed as dirty at the end although it was touched.
    model->toggleOff("tue", true);
    model->toggleOff("tue", false);
    model->applyHoursToAllDays(openinghours::weekDays().at(1));
    QCOMPARE(hoursMessages(feedback),
             (QStringList{"Add hours for Wednesday before applying to all days.", "Applied Tuesday hours to all days."}));
    for (const DayDef &day : openinghours::weekDays())
        QCOMPARE(hoursText(model->day(day.key).timeSlots), QStringLiteral("12:00-15:00 18:00-23:00"));
    // Applying to all also unfolds the week, so the changed days can be seen.
    QVERIFY(model->showAllDays() && model->hoursDirty());
    QVERIFY(!model->dirtyDays().contains("tue"));
}

// Starts a slow load for branch B, then loads branch A before B has answered. B's late failure
// must neither change the week, nor leave the loading state on, nor show a message.
void OpeningHoursTest::overtakenLoadIsDropped()
{
    HoursFixture f;
    FakeBackend::Reply slow = FakeBackend::json(500, R"({"message":"late failure"})");
    slow.delayMs = 300;
    f.backend.on("GET", hoursSlotsPath(kBranchB), slow);
    auto model = f.loaded();
    QSignalSpy feedback(model.get(), &SettingsScreenModel::feedback);
    model->setSelectedBranchId(kBranchB);
    // Not awaited, so this load is still waiting for its reply when the next one begins.
    runDetached(model->loadHoursForBranch(kBranchB), "test: slow branch");
    model->setSelectedBranchId(kBranchA);
    runTaskVoid(model->loadHoursForBranch(kBranchA));
    // Longer than the 300 ms delay, so the late reply has arrived before the checks.
    QTest::qWait(500);
    // One generation for each load requested: the one in loaded(), the one for branch B and the
    // second one for branch A.
    QCOMPARE(model->hoursGeneration(), 3);
    QVERIFY(!model->hoursLoading());
    QVERIFY(model->day("mon").timeSlots.size() == 1);
    QCOMPARE(hoursMessages(feedback), QStringList());
}

void OpeningHoursTest::emptyAnswerFallsBackAndFailureKeepsWeek()
{
    HoursFixture f;
    // The branch lists give an id and a name but no hours, and the slot list is empty as well, so
    // the default week is what remains.
    f.backend.on("GET", "/api/v1/menu/branches/me",
                 FakeBackend::json(200, QStringLiteral(R"({"branches":[{"id":"%1","name":"Gulberg"}]})").arg(kBranchB).toUtf8()));
    f.backend.on("GET", "/api/v1/menu/branches",
                 FakeBackend::json(200, QStringLiteral(R"({"content":[{"id":"%1","name":"Gulberg"}]})").arg(kBranchB).toUtf8()));
    f.backend.on("GET", hoursSlotsPath(kBranchB), FakeBackend::json(200, R"({"slots":[]})"));
    auto model = f.loaded();
    QSignalSpy feedback(model.get(), &SettingsScreenModel::feedback);
    model->setSelectedBranchId(kBranchB);
    runTaskVoid(model->loadHoursForBranch(kBranchB));
    QCOMPARE(hoursWeek(model->hours()), hoursWeek(openinghours::buildDefaultHours()));

    // A failing load keeps the week as it was and says so; nothing is left dirty.
    model->toggleOff("mon", false);
    // Taken after the toggle, so the comparison shows that a failed load does not put back another
    // week.
    const QString before = hoursWeek(model->hours());
    // Replaces the earlier reply for the same path, so the second load of the branch fails.
    f.backend.on("GET", hoursSlotsPath(kBranchB), FakeBackend::json(500, R"({"message":"Hours store down"})"));
    runTaskVoid(model->loadHoursForBranch(kBranchB));
    QCOMPARE(hoursWeek(model->hours()), before);
    QVERIFY(!model->hoursLoading() && !model->hoursDirty());
    // The text joins a fixed prefix, the HTTP status and the message from the reply body.
    QCOMPARE(hoursMessages(feedback), QStringList{"Failed to load hours: [500] Hours store down"});
}

void OpeningHoursTest::savesTheWeek()
{
    HoursFixture f;
    f.backend.on("PUT", hoursSlotsPath(kBranchA), FakeBackend::json(200, "{}"));
    f.backend.on("GET", "/api/v1/menu/branches", FakeBackend::json(200, R"({"content":[]})"));
    f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
    auto model = f.loaded();
    // Sunday was closed and had no slots, so opening it adds the default 10:00-22:00 and gives the
    // save something to send.
    model->toggleOff("sun", false);
    QVERIFY(runTask(model->saveAllSettings({})));
    QCOMPARE(f.backend.count("PUT", hoursSlotsPath(kBranchA)), 1);
    // Nothing about delivery was edited, so that part must not be sent along.
    QCOMPARE(f.backend.count("PUT", QByteArray("/api/v1/admin/branches/" + kBranchA.toUtf8() + "/delivery-settings")), 0);
    // Keeps the last PUT found. Monday's slot past midnight must go out as one entry under day 1,
    // not split over two days.
    FakeBackend::RecordedRequest put;
    for (const auto &request : f.backend.requests())
        if (request.method == "PUT")
            put = request;
    // Sunday first on the wire (day 0); every open slot of the week, edited or not.
    QCOMPARE(obj(put.body), obj(R"({"slots":[{"dayOfWeek":0,"opensAt":"10:00","closesAt":"22:00","isActive":true},)"
                                R"({"dayOfWeek":1,"opensAt":"22:00","closesAt":"02:00","isActive":true},)"
                                R"({"dayOfWeek":2,"opensAt":"12:00","closesAt":"15:00","isActive":true},)"
                                R"({"dayOfWeek":2,"opensAt":"18:00","closesAt":"23:00","isActive":true}]})"));
    QVERIFY(!model->hoursDirty() && model->dirtyDays().isEmpty());
}

// The table depends on the card's width without its padding of 14 on both sides: 707 - 28 = 679
// still gives rows, 708 - 28 = 680 gives the table. The table shows seven days even when showAll
// is false.
void OpeningHoursTest::cardLayoutChoices_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("card");
    QTest::addColumn<bool>("showAll");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("table");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("addRight");
    // clang-format off
    QTest::newRow("phone, today only")      << 400 << 380 << false << false << false << 1 << false;
    QTest::newRow("narrow card is compact") << 500 << 359 << false << true << false << 1 << false;
    QTest::newRow("phone, all days")        << 640 << 600 << true << false << false << 7 << true;
    QTest::newRow("inner 679: rows")        << 1100 << 707 << false << true << false << 1 << true;
    QTest::newRow("inner 680: table")       << 1100 << 708 << false << true << true << 7 << true;
    // clang-format on
}

void OpeningHoursTest::cardLayoutChoices()
{
    QFETCH(int, window);
    QFETCH(int, card);
    QFETCH(bool, showAll);
    QFETCH(bool, compact);
    QFETCH(bool, table);
    QFETCH(int, days);
    QFETCH(bool, addRight);
    const HoursCardLayout layout = SettingsHoursCard::layoutFor(window, card, 14, showAll);
    QCOMPARE(layout.compact, compact);
    QCOMPARE(layout.tableMode, table);
    QCOMPARE(layout.visibleDays.size(), days);
    QCOMPARE(layout.addButtonRight, addRight);
    // When a single day is visible it must be today, not the first day of the week.
    if (days == 1)
        QCOMPARE(layout.visibleDays.first(), openinghours::todayDayDef());
}

void OpeningHoursTest::render_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("table") << 900;
    QTest::newRow("rows") << 520;
}

void OpeningHoursTest::render()
{
    QFETCH(int, width);
    HoursFixture f;
    auto model = f.loaded();
    const DayDef today = openinghours::todayDayDef();
    // An edit of today's day (the fake clock's) brings the apply-to-all button.
    if (model->day(today.key).closed)
        model->toggleOff(today.key, false);
    else
        model->addSlot(today.key);
    // Declared after the model and so destroyed before it, together with the card, which was built
    // with a pointer to that model.
    QWidget window;
    // Tall enough for all seven rows: a window its layout has to grow grabs blank.
    window.resize(width, 1300);
    auto *column = new QVBoxLayout(&window);
    auto *card = new SettingsHoursCard(model.get());
    column->addWidget(card);
    column->addStretch(1);
    window.show();
    QTRY_COMPARE(card->currentLayout().tableMode, width >= 900);
    // The narrow card starts with today alone, so the control for showing all days must exist. The
    // switch itself is made through the model, and the card has to follow it.
    if (width < 900) {
        auto *all = card->findChild<QWidget *>(QStringLiteral("settings-hours-show-all"));
        QVERIFY(all);
        model->setShowAllDays(true);
    }
    QTRY_VERIFY(card->findChild<QWidget *>(QStringLiteral("settings-hours-day-sun")));
    QTRY_VERIFY(card->findChild<QWidget *>(QStringLiteral("settings-hours-apply-all")));
    // All seven days show either way; only the wide card lays them out as the week table.
    const bool table = width >= 900;
    QCOMPARE(card->findChild<QWidget *>(QStringLiteral("settings-hours-week")) != nullptr, table);
    // As rows, each day is a card frame of its own; in the table the widget with the same name is
    // of another type.
    QCOMPARE(qobject_cast<SettingsCardFrame *>(card->findChild<QWidget *>(QStringLiteral("settings-hours-day-sun"))) != nullptr,
             !table);
    // Monday's 22:00-02:00 slot brings this mark. On failure the current week is printed, since
    // today's edit depends on the fake clock's day.
    QVERIFY2(card->findChild<QWidget *>(QStringLiteral("settings-hours-cross-midnight")), qPrintable(hoursWeek(model->hours())));
    QTest::qWait(100);
    saveScreenshot(&window, QStringLiteral("settings/hours_%1").arg(width));
}

KORVELIN_TEST(OpeningHoursTest)
#include "opening_hours_test.moc"
