/*
 * Drives the discount schedule block through its widgets and checks it against the controller
 * behind it. A fixture hydrates the controller, replaces the date and time dialogs with scripted
 * answers, and puts the block on a page. Tests then click widgets by object name or run a pick
 * directly, and compare the stored text and rules with what the tiles and labels show. Requests
 * sent to the pickers are recorded, so tests can also check what a dialog would have opened with
 * and how often. The picker overrides live outside the fixture, so it must remove them when it
 * goes.
 */
#include "frame/frame_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "models/discount_schedule_controller.h"
#include "widgets/active_toggle_pill.h"
#include "screens/edit_menu/discount_recurrence_fields.h"
#include "screens/edit_menu/discount_schedule_fields.h"
#include "widgets/onboarding_panel.h"
#include "widgets/rider_date_picker_dialog.h"
#include "widgets/schedule_time_picker.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Wraps a ready answer in a task, because the picker overrides return one. The value is taken by
// value so that the coroutine frame holds its own copy.
template<class T>
QCoro::Task<std::optional<T>> blockAnswer(std::optional<T> value)
{
    co_return value;
}

// Takes an object only, since hydrate needs a map. Bad fixture text is a mistake in the test
// itself, so qFatal ends the whole run instead of failing one row.
bj::object blockMap(const QByteArray &json)
{
    std::optional<bj::value> v = parseJson(json);
    if (!v || !v->is_object())
        qFatal("bad JSON %s", json.constData());
    return v->as_object();
}

// What the block asked of the time picker. The entry mode it also passes is dropped, as no test
// here compares it.
struct BlockTimeRequest {
    QString title;
    QTime initial;
};

// The block on a page of a fake-clock window, with both pickers scripted: each answer
// function runs when its dialog would open, so it can also change things meanwhile.
struct BlockFixture {
    // Declared first, so its clock and navigator exist before the constructor body uses them, and
    // it is destroyed after the other members.
    FrameFixture frame{QSize(1100, 900), true};
    DiscountScheduleController controller;
    // Weak pointers: the page is handed to the navigator and the block to the page's layout. A
    // test may delete the block, after which block reads null.
    QPointer<QWidget> page;
    QPointer<DiscountScheduleFields> block;
    // Requests in the order they came. The size is the number of dialogs that would have opened,
    // which is how tests prove that a pick was refused.
    QList<RiderDatePickerRequest> dates;
    QList<BlockTimeRequest> times;
    // Both answers default to empty, which stands for a dismissed dialog, so a test that scripts
    // nothing gets picks that write nothing.
    std::function<std::optional<QDate>()> dateAnswer = [] { return std::optional<QDate>(); };
    std::function<std::optional<QTime>()> timeAnswer = [] { return std::optional<QTime>(); };

    // The clock, the hydrated values and the overrides are all in place before the block is built,
    // so its first state already comes from them.
    explicit BlockFixture(const QByteArray &hydrate = "{}", int width = 720)
    {
        // 00:30 UTC is 05:30 in Karachi, and 00:30 in London, which is still on winter time on 10
        // March. The opening time of the picker therefore shows which zone was used.
        frame.clock->setNow(QDateTime(QDate(2026, 3, 10), QTime(0, 30), Qt::UTC));
        controller.hydrate(blockMap(hydrate));
        // The request is recorded before the answer runs, so it is kept even when the answer
        // changes or deletes the block.
        setRiderDatePickerOverride([this](QWidget *, RiderDatePickerRequest request) {
            dates.append(request);
            return blockAnswer(dateAnswer());
        });
        setScheduleTimePickerOverride([this](QWidget *, QString title, QTime initial, ScheduleTimeEntryMode) {
            times.append({title, initial});
            return blockAnswer(timeAnswer());
        });
        page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        // The zone given here is the default: it applies when there is no recurrence, and also
        // when the stored zone is unknown.
        block = new DiscountScheduleFields(&controller, true, QStringLiteral("Asia/Karachi"));
        // The layout of chips and tiles depends on the block's width, so it is fixed here and does
        // not follow the window.
        block->setFixedWidth(width);
        layout->addWidget(block, 0, Qt::AlignTop | Qt::AlignLeft);
        layout->addStretch(1);
        frame.navigator->push(page);
        QCoreApplication::processEvents();
    }

    // Both overrides capture this fixture. Left in place, they would be called on a destroyed
    // object by the next pick in a later test.
    ~BlockFixture()
    {
        setRiderDatePickerOverride({});
        setScheduleTimePickerOverride({});
    }

    // Looks the widget up afresh on each call, as a click may rebuild the windows and leave
    // earlier pointers dead. Null means that the part does not exist, which some tests check as
    // distinct from a part that is merely hidden.
    template<class T = QWidget>
    T *find(const QString &name) const
    {
        // Rebuilt parts go after the event that replaced them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return block ? block->findChild<T *>(name) : nullptr;
    }

    // A failed check returns from this helper but not from the test, which carries on. The enabled
    // check is needed because click() on a disabled button silently does nothing.
    void click(const QString &name) const
    {
        auto *button = find<QAbstractButton>(name);
        QVERIFY2(button, qPrintable(name));
        QVERIFY2(button->isEnabled(), qPrintable(name));
        button->click();
    }

    // Runs the pick to its end, so the caller can compare straight away. It goes past the tile's
    // button, and so also reaches the block when that button is disabled.
    void pick(DiscountDateBound bound) const { runTaskVoid(block->pick(bound)); }

    // Gives empty text for a label that is missing or hidden, so comparing with an empty string
    // means "not shown". Visibility is taken relative to the block, whatever the state of the
    // window around it.
    QString text(const QString &name) const
    {
        auto *label = find<QLabel>(name);
        return label && label->isVisibleTo(block) ? label->text() : QString();
    }

    // Needs a recurrence to be set and an index in range; neither is checked here. Call it again
    // after an edit instead of keeping the reference.
    const DiscountRecurrenceRule &rule(int index) const { return controller.recurrence()->rules.at(index); }
};

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. No state passes
// between tests, since those that need a block build their own fixture.
class DiscountScheduleBlockTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pickStoresUtc_data();
    void pickStoresUtc();
    void pickWritesNothing_data();
    void pickWritesNothing();
    void busyClearsAndLines();
    void recurrenceEdits();
    void windowTimes();
    void zoneDialog();
    void chipRows_data();
    void chipRows();
    void render();
};

// The initial and first values are what the dialogs must be opened with; the stored and tile
// values are what must come out after the answers.
void DiscountScheduleBlockTest::pickStoresUtc_data()
{
    QTest::addColumn<QByteArray>("hydrate");
    // True picks the start tile, false the end tile.
    QTest::addColumn<bool>("start");
    QTest::addColumn<QDate>("initialDate");
    QTest::addColumn<QDate>("firstDate");
    QTest::addColumn<QTime>("initialTime");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("tileDate");
    QTest::addColumn<QString>("tileTime");

    // The clock reads 2026-03-10T00:30Z; the scripted answer is 1 March 2025 (or 1 July), 10:00.
    QTest::newRow("nothing set: today and now in Karachi")
        << QByteArray("{}") << true << QDate(2026, 3, 10) << QDate(2000, 1, 1) << QTime(5, 30)
        << QStringLiteral("Asia/Karachi") << QStringLiteral("2025-03-01T05:00:00.000Z") << QStringLiteral("1 Mar 2025")
        << QStringLiteral("10:00 AM");
    // The offset must be that of the picked day, not of today: 10:00 on 1 July is UTC+1 in London
    // and is stored as 09:00Z, while the clock's day in March is still UTC+0.
    QTest::newRow("the recurrence's zone, in summer time")
        << QByteArray(R"({"discountRecurrence":{"timezone":"Europe/London","rules":[{"daysOfWeek":["MONDAY"]}]}})") << true
        << QDate(2026, 3, 10) << QDate(2000, 1, 1) << QTime(0, 30) << QStringLiteral("Europe/London")
        << QStringLiteral("2025-07-01T09:00:00.000Z") << QStringLiteral("1 Jul 2025") << QStringLiteral("10:00 AM");
    // 20:00Z on 15 June is already 01:00 on 16 June in Karachi, so the dialog opens on the 16th.
    // The year 1999 lies before the usual first date of 2000, which moves back to 1 January 1999.
    QTest::newRow("own date, an early year widens the range")
        << QByteArray(R"({"discountStartsAt":"1999-06-15T20:00:00Z"})") << true << QDate(1999, 6, 16) << QDate(1999, 1, 1)
        << QTime(1, 0) << QStringLiteral("Asia/Karachi") << QStringLiteral("2025-03-01T05:00:00.000Z")
        << QStringLiteral("1 Mar 2025") << QStringLiteral("10:00 AM");
    // The end is empty, so both dialogs open from the start: 04:15Z reads 09:15 in Karachi.
    QTest::newRow("end starts from the start's date")
        << QByteArray(R"({"discountStartsAt":"2025-02-01T04:15:00+00:00"})") << false << QDate(2025, 2, 1)
        << QDate(2000, 1, 1) << QTime(9, 15) << QStringLiteral("Asia/Karachi") << QStringLiteral("2025-03-01T05:00:00.000Z")
        << QStringLiteral("1 Mar 2025") << QStringLiteral("10:00 AM");
    // The default zone must be used throughout: in the dialog's text, for the opening time (00:30Z
    // is 05:30) and for the stored value (10:00 becomes 05:00Z).
    QTest::newRow("a stored zone the database lacks: the default")
        << QByteArray(R"({"discountRecurrence":{"timezone":"Mars/Olympus","rules":[]}})") << true << QDate(2026, 3, 10)
        << QDate(2000, 1, 1) << QTime(5, 30) << QStringLiteral("Asia/Karachi") << QStringLiteral("2025-03-01T05:00:00.000Z")
        << QStringLiteral("1 Mar 2025") << QStringLiteral("10:00 AM");
}

void DiscountScheduleBlockTest::pickStoresUtc()
{
    QFETCH(QByteArray, hydrate);
    QFETCH(bool, start);
    QFETCH(QDate, initialDate);
    QFETCH(QDate, firstDate);
    QFETCH(QTime, initialTime);
    QFETCH(QString, zone);
    QFETCH(QString, stored);
    QFETCH(QString, tileDate);
    QFETCH(QString, tileTime);

    BlockFixture f(hydrate);
    // London gets a July date because its March offset is zero, and a missing conversion would
    // then go unnoticed.
    const QDate answer = zone == u"Europe/London" ? QDate(2025, 7, 1) : QDate(2025, 3, 1);
    f.dateAnswer = [answer] { return std::optional<QDate>(answer); };
    f.timeAnswer = [] { return std::optional<QTime>(QTime(10, 0)); };
    const DiscountDateBound bound = start ? DiscountDateBound::start : DiscountDateBound::end;
    f.pick(bound);

    QCOMPARE(f.dates.size(), 1);
    const RiderDatePickerRequest &request = f.dates.first();
    QCOMPARE(request.initialDate, initialDate);
    QCOMPARE(request.firstDate, firstDate);
    QCOMPARE(request.lastDate, QDate(2100, 12, 31));
    QCOMPARE(request.title, start ? QStringLiteral("Discount start date") : QStringLiteral("Discount end date"));
    // The dialog tells the user which zone the times are in, so this must name the zone really
    // used for the conversion.
    QCOMPARE(request.subtitle, QString(QStringLiteral("Choose a date, then a time. Times use ") + zone + u'.'));
    QCOMPARE(f.times.size(), 1);
    QCOMPARE(f.times.first().title, start ? QStringLiteral("Start time") : QStringLiteral("End time"));
    QCOMPARE(f.times.first().initial, initialTime);

    // The stored text is in UTC with milliseconds, whatever zone the pick was made in.
    QCOMPARE(start ? f.controller.startText() : f.controller.endText(), stored);
    QVERIFY(f.controller.datesDirty());
    QVERIFY(!f.controller.datesCleared());
    QVERIFY(!f.block->isBusy());
    QCOMPARE(f.block->zone(), zone);
    // The way back: the tile reads the stored instant in the block's zone, so 05:00Z must show as
    // 10:00 AM again.
    DiscountDateTile *tile = f.block->tile(bound);
    QCOMPARE(tile->dateText(), tileDate);
    QCOMPARE(tile->timeText(), tileTime);
}

// The answer functions compare the column's text, not the row's name, and the two differ in
// places. A value that matches no branch would let the pick go through and fail the test.
void DiscountScheduleBlockTest::pickWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("date dismissed") << QStringLiteral("date dismissed");
    QTest::newRow("time dismissed") << QStringLiteral("time dismissed");
    QTest::newRow("disabled during the date") << QStringLiteral("disabled during date");
    QTest::newRow("disabled during the time") << QStringLiteral("disabled during time");
    QTest::newRow("zone changed during the time") << QStringLiteral("zone changed");
    QTest::newRow("controller replaced during the time") << QStringLiteral("controller replaced");
    QTest::newRow("block closed during the time") << QStringLiteral("closed");
}

// The changes are made inside the answer functions, in the middle of a pick. The pick therefore
// has to check its state again after each dialog, as what it saw at the start may no longer hold.
void DiscountScheduleBlockTest::pickWritesNothing()
{
    QFETCH(QString, how);
    BlockFixture f;
    // Must stay empty too: a value picked for the first controller may not land in its
    // replacement.
    DiscountScheduleController other;
    f.dateAnswer = [&] {
        if (how == u"disabled during date")
            f.block->setEditable(false);
        // All the other cases get a real date, so that a missing answer cannot be the reason why
        // nothing is stored.
        return how == u"date dismissed" ? std::optional<QDate>() : std::optional<QDate>(QDate(2025, 3, 1));
    };
    // By now the date is chosen. Changing the zone to UTC would turn 10:00 from 05:00Z into
    // 10:00Z, so the pick is dropped and not stored under either reading. Deleting the block here
    // means that the pick may not touch it afterwards.
    f.timeAnswer = [&] {
        if (how == u"disabled during time")
            f.block->setEditable(false);
        else if (how == u"zone changed")
            f.controller.setRecurrence(DiscountRecurrence{QStringLiteral("UTC"), {}});
        else if (how == u"controller replaced")
            f.block->setController(&other);
        else if (how == u"closed")
            delete f.block.data();
        return how == u"time dismissed" ? std::optional<QTime>() : std::optional<QTime>(QTime(10, 0));
    };
    QPointer<DiscountScheduleFields> block = f.block;
    runTaskVoid(block->pick(DiscountDateBound::start));

    // The block is checked between the dialogs: after a dismissed date, or once it is disabled,
    // the time is not asked for.
    QCOMPARE(f.times.size(), how == u"date dismissed" || how == u"disabled during date" ? 0 : 1);
    QCOMPARE(f.controller.startText(), QString());
    // A pick that came to nothing must not mark the dates as edited, or a later change payload
    // would send them.
    QVERIFY(!f.controller.datesDirty());
    QCOMPARE(other.startText(), QString());
    QCOMPARE(block.isNull(), how == u"closed");
    // The busy state must end on these ways out as well, since a busy block refuses further picks.
    if (block)
        QVERIFY(!block->isBusy());
}

// One block goes through a chain of states, each step starting from what the last one left, so the
// steps cannot be reordered freely.
void DiscountScheduleBlockTest::busyClearsAndLines()
{
    // The two texts differ, with and without milliseconds, but name the same instant. The order
    // check must therefore compare instants and not strings.
    BlockFixture f(R"({"discountStartsAt":"2025-03-01T05:00:00Z","discountEndsAt":"2025-03-01T05:00:00.000Z"})");
    // Equal instants: the red line, and the accent border on both tiles.
    QCOMPARE(f.text(QStringLiteral("discount-schedule-order-error")),
             QStringLiteral("Choose an end date and time after the start."));
    QCOMPARE(f.text(QStringLiteral("discount-schedule-zone")), QStringLiteral("Times in Asia/Karachi"));
    QCOMPARE(f.block->tile(DiscountDateBound::start)->dateText(), QStringLiteral("1 Mar 2025"));

    // While a pick is open everything else waits.
    bool sawBusy = false;
    // Runs while the pick is waiting for its date, which is where the busy state can be seen from
    // a test.
    f.dateAnswer = [&] {
        sawBusy = f.block->isBusy() && !f.find(QStringLiteral("discount-start-picker"))->isEnabled()
            && !f.find(QStringLiteral("discount-end-picker"))->isEnabled()
            && !f.find(QStringLiteral("discount-clear-dates"))->isEnabled()
            && !f.find(QStringLiteral("discount-recurrence-toggle"))->isEnabled();
        runTaskVoid(f.block->pick(DiscountDateBound::end)); // refused: no second dialog
        return std::optional<QDate>();
    };
    f.pick(DiscountDateBound::start);
    QVERIFY(sawBusy);
    // Just the outer pick has sent a request; the nested one would have added a second.
    QCOMPARE(f.dates.size(), 1);
    QVERIFY(f.find(QStringLiteral("discount-clear-dates"))->isEnabled());

    // One tile's clear button, then "Clear dates".
    f.click(QStringLiteral("discount-end-clear"));
    QCOMPARE(f.controller.endText(), QString());
    // Emptying one tile is an edit, but the start still has its date, so the schedule as a whole
    // does not count as cleared.
    QVERIFY(f.controller.datesDirty() && !f.controller.datesCleared());
    // The button is hidden but still exists. The lookup must find it here, as the result is used
    // without a null check.
    QVERIFY(!f.find(QStringLiteral("discount-end-clear"))->isVisibleTo(f.block));
    QCOMPARE(f.block->tile(DiscountDateBound::end)->dateText(), QString());
    // The order error needs two dates to compare, so it goes when the end does.
    QCOMPARE(f.text(QStringLiteral("discount-schedule-order-error")), QString());
    f.click(QStringLiteral("discount-clear-dates"));
    QCOMPARE(f.controller.startText(), QString());
    QVERIFY(f.controller.datesCleared());
    QVERIFY(!f.find(QStringLiteral("discount-clear-dates"))->isVisibleTo(f.block));

    // With a recurrence and no dates the whole line goes.
    f.click(QStringLiteral("discount-recurrence-toggle"));
    // The line is hidden although the recurrence has a zone. It comes back when the recurrence is
    // switched off, which recurrenceEdits checks.
    QVERIFY(!f.find(QStringLiteral("discount-schedule-zone-line"))->isVisibleTo(f.block));

    // Not editable: nothing starts.
    f.block->setEditable(false);
    QVERIFY(!f.find(QStringLiteral("discount-start-picker"))->isEnabled());
    QVERIFY(!f.find(QStringLiteral("discount-add-window"))->isEnabled());
    // Called directly, past the disabled button, so the pick itself has to refuse. The count stays
    // at one.
    f.pick(DiscountDateBound::start);
    QCOMPARE(f.dates.size(), 1);
}

// Takes one block from no recurrence up to the limit and back to none. Later steps rely on the
// days and windows that earlier ones left behind.
void DiscountScheduleBlockTest::recurrenceEdits()
{
    BlockFixture f;
    QCOMPARE(f.text(QStringLiteral("discount-recurrence-off-hint")),
             QStringLiteral("Uses the dates above. Enable to choose days & hours."));

    f.click(QStringLiteral("discount-recurrence-toggle"));
    QVERIFY(f.controller.recurrenceDirty());
    // Nothing was hydrated, so a new recurrence starts with the block's default zone.
    QCOMPARE(f.controller.recurrence()->timezone, QStringLiteral("Asia/Karachi"));
    QCOMPARE(f.controller.recurrence()->rules.size(), 1);
    QCOMPARE(f.rule(0).daysOfWeek, DiscountRecurrence::weekdays());
    QCOMPARE(f.text(QStringLiteral("discount-window-0-title")), QStringLiteral("Window 1"));
    QVERIFY(f.find<ActiveTogglePill>(QStringLiteral("discount-window-0-all-day-pill"))->value());
    // A preset lights up only on an exact match: with all seven days chosen, "weekdays" stays dark
    // although its five days are among them.
    QVERIFY(f.find(QStringLiteral("discount-window-0-preset-every-day"))->property("highlighted").toBool());
    QVERIFY(!f.find(QStringLiteral("discount-window-0-preset-weekdays"))->property("highlighted").toBool());
    // A single window has no remove button, as validation wants at least one window. Switching the
    // recurrence off is the way to get rid of it.
    QVERIFY(!f.find(QStringLiteral("discount-window-0-remove")));
    for (const QString &day : DiscountRecurrence::weekdays())
        QVERIFY(f.find(QStringLiteral("discount-window-0"))->findChild<QToolButton *>(day.toLower())->isChecked());

    // Presets and chips keep the Monday-first order whatever is tapped.
    f.click(QStringLiteral("discount-window-0-preset-weekend"));
    QCOMPARE(f.rule(0).daysOfWeek, (QStringList{QStringLiteral("SATURDAY"), QStringLiteral("SUNDAY")}));
    QVERIFY(f.find(QStringLiteral("discount-window-0-preset-weekend"))->property("highlighted").toBool());
    // The chips are named after their day, so the names repeat in each window and the search has
    // to stay inside window 0. It is done again on each call in case a click rebuilt the window.
    const auto chip = [&f](const char *day) {
        return f.find(QStringLiteral("discount-window-0"))->findChild<QToolButton *>(QString::fromLatin1(day));
    };
    // Tapped after the weekend and in reverse order, Wednesday and then Monday, they must still be
    // stored as Monday, Wednesday, Saturday, Sunday.
    chip("wednesday")->click();
    chip("monday")->click();
    QCOMPARE(f.rule(0).daysOfWeek, (QStringList{QStringLiteral("MONDAY"), QStringLiteral("WEDNESDAY"), QStringLiteral("SATURDAY"), QStringLiteral("SUNDAY")}));
    QVERIFY(!f.find(QStringLiteral("discount-window-0-preset-weekend"))->property("highlighted").toBool());
    f.click(QStringLiteral("discount-window-0-preset-weekdays"));
    QCOMPARE(f.rule(0).daysOfWeek, DiscountRecurrence::weekdays().mid(0, 5));
    // All five days are on, so one tap each turns them off. The last day may be removed too: the
    // rule is left empty and an error line is shown.
    for (const char *day : {"monday", "tuesday", "wednesday", "thursday", "friday"})
        chip(day)->click();
    QVERIFY(f.rule(0).daysOfWeek.isEmpty());
    QCOMPARE(f.text(QStringLiteral("discount-window-0-days-error")), QStringLiteral("Select at least one weekday."));

    // All day off gives 9 to 6; on again drops both times.
    f.click(QStringLiteral("discount-window-0-all-day"));
    // Times are stored as 24-hour text and shown on a 12-hour clock: "18:00" reads 6:00 PM.
    QCOMPARE(f.rule(0).startTime, std::optional<QString>(QStringLiteral("09:00")));
    QCOMPARE(f.rule(0).endTime, std::optional<QString>(QStringLiteral("18:00")));
    QCOMPARE(f.text(QStringLiteral("discount-window-0-start-time-value")), QStringLiteral("9:00 AM"));
    QCOMPARE(f.text(QStringLiteral("discount-window-0-end-time-value")), QStringLiteral("6:00 PM"));
    QVERIFY(!f.find<ActiveTogglePill>(QStringLiteral("discount-window-0-all-day-pill"))->value());
    f.click(QStringLiteral("discount-window-0-all-day"));
    QVERIFY(!f.rule(0).startTime && !f.rule(0).endTime);
    // The time fields of an all-day window are removed, not hidden, so the lookup gives null.
    QVERIFY(!f.find(QStringLiteral("discount-window-0-start-time")));

    // Up to 28 windows, each new one all week and all day; remove closes the gap.
    for (int i = 1; i < DiscountRecurrence::maxRules; ++i)
        f.click(QStringLiteral("discount-add-window"));
    // One window was there before the loop, so its 27 clicks make 28. At that limit the add button
    // is disabled.
    QCOMPARE(f.controller.recurrence()->rules.size(), 28);
    QCOMPARE(f.rule(27), (DiscountRecurrenceRule{DiscountRecurrence::weekdays(), std::nullopt, std::nullopt}));
    QVERIFY(!f.find(QStringLiteral("discount-add-window"))->isEnabled());
    // Object names count from 0 and the texts that users see from 1.
    QCOMPARE(f.find<QToolButton>(QStringLiteral("discount-window-1-remove"))->toolTip(), QStringLiteral("Remove window 2"));
    f.click(QStringLiteral("discount-window-0-remove"));
    QCOMPARE(f.controller.recurrence()->rules.size(), 27);
    // Window 0 had no days left, while the others have all seven. Finding all seven at index 0
    // shows that the right window went and the next one moved down.
    QCOMPARE(f.rule(0).daysOfWeek, DiscountRecurrence::weekdays());
    QVERIFY(f.find(QStringLiteral("discount-add-window"))->isEnabled());

    f.click(QStringLiteral("discount-recurrence-toggle"));
    // Switching off drops the whole recurrence and does not leave one with an empty list.
    QVERIFY(!f.controller.recurrence());
    QVERIFY(!f.find(QStringLiteral("discount-window-0")));
    QCOMPARE(f.text(QStringLiteral("discount-schedule-zone")), QStringLiteral("Times in Asia/Karachi"));
}

// The clicks start picks that this test does not wait for, so results are polled with the QTRY
// macros.
void DiscountScheduleBlockTest::windowTimes()
{
    // Hour and minute are read separately: "x:15" keeps its 15 and gets 9 for the hour, so the
    // picker opens at 9:15.
    BlockFixture f(R"({"discountRecurrence":{"timezone":"Asia/Karachi","rules":[{"daysOfWeek":["FRIDAY"],"startTime":"x:15","endTime":null}]}})");
    // An unreadable hour opens at 9, an unset end at 18:00.
    f.timeAnswer = [] { return std::optional<QTime>(QTime(22, 0)); };
    f.click(QStringLiteral("discount-window-0-start-time"));
    QTRY_COMPARE(f.times.size(), 1);
    QCOMPARE(f.times.last().title, QStringLiteral("Window starts"));
    QCOMPARE(f.times.last().initial, QTime(9, 15));
    QTRY_COMPARE(f.rule(0).startTime, std::optional<QString>(QStringLiteral("22:00")));
    // Storing one time must leave the rest of the rule as it was.
    QCOMPARE(f.rule(0).daysOfWeek, QStringList{QStringLiteral("FRIDAY")});

    f.timeAnswer = [] { return std::optional<QTime>(QTime(6, 0)); };
    f.click(QStringLiteral("discount-window-0-end-time"));
    QTRY_COMPARE(f.rule(0).endTime, std::optional<QString>(QStringLiteral("06:00")));
    QCOMPARE(f.times.last().title, QStringLiteral("Window ends"));
    QCOMPARE(f.times.last().initial, QTime(18, 0));
    // 06:00 comes before the start of 22:00, so the window runs past midnight. The hint names the
    // recurrence's zone.
    QCOMPARE(f.text(QStringLiteral("discount-window-0-overnight")), QStringLiteral("Ends the next day · Asia/Karachi"));
    QCOMPARE(f.text(QStringLiteral("discount-window-0-start-time-value")), QStringLiteral("10:00 PM"));

    // Equal times, and a dismissed picker changes nothing.
    f.timeAnswer = [] { return std::optional<QTime>(QTime(22, 0)); };
    f.click(QStringLiteral("discount-window-0-end-time"));
    // Both times are now 22:00. That is an error and not a window of 24 hours, so the overnight
    // hint goes.
    QTRY_COMPARE(f.text(QStringLiteral("discount-window-0-times-error")),
                 QStringLiteral("Choose different times, or select All day."));
    QCOMPARE(f.text(QStringLiteral("discount-window-0-overnight")), QString());
    f.timeAnswer = [] { return std::optional<QTime>(); };
    f.click(QStringLiteral("discount-window-0-start-time"));
    // The fourth request, after start, end and end. Waiting for it makes sure that the picker did
    // open before the start time is compared.
    QTRY_COMPARE(f.times.size(), 4);
    QCOMPARE(f.rule(0).startTime, std::optional<QString>(QStringLiteral("22:00")));
}

// Changing the zone must reinterpret how the dates are shown without touching the stored instants
// or the windows.
void DiscountScheduleBlockTest::zoneDialog()
{
    BlockFixture f(R"({"discountStartsAt":"2025-03-01T05:00:00Z","discountRecurrence":{"timezone":"Asia/Karachi","rules":[{"daysOfWeek":["MONDAY"]}]}})");
    QCOMPARE(f.block->tile(DiscountDateBound::start)->timeText(), QStringLiteral("10:00 AM"));
    // The dialog is handed back through a parameter, because the QTRY macros return without a
    // value. It is reset to null before the search, and callers check it, so that an old pointer
    // is not used by mistake.
    const auto openDialog = [&f](DiscountTimezoneDialog *&dialog) {
        f.click(QStringLiteral("discount-recurrence-zone"));
        dialog = nullptr;
        QTRY_VERIFY((dialog = f.frame.window->findChild<DiscountTimezoneDialog *>()) && dialog->isOpen());
    };
    const auto errorShown = [](DiscountTimezoneDialog *dialog) {
        auto *field = dialog->findChild<OnboardingField *>();
        return field ? field->errorText() : QString();
    };

    DiscountTimezoneDialog *dialog = nullptr;
    openDialog(dialog);
    QVERIFY(dialog);
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("discount-timezone-field"));
    QCOMPARE(edit->text(), QStringLiteral("Asia/Karachi"));
    // The last name differs from a real zone just in its case, so the lookup is case-sensitive.
    // After each refusal the dialog stays open for another try.
    for (const QString &typed : {QString(), QStringLiteral("Mars/Olympus"), QStringLiteral("asia/karachi")}) {
        edit->setText(typed);
        dialog->findChild<QAbstractButton *>(QStringLiteral("discount-timezone-apply"))->click();
        QCOMPARE(errorShown(dialog), QStringLiteral("Enter a valid IANA timezone."));
        QVERIFY(dialog->isOpen());
    }
    // A chip merely fills in the field; the zone changes on Apply.
    dialog->findChild<QAbstractButton *>(QStringLiteral("discount-timezone-chip-UTC"))->click();
    QCOMPARE(edit->text(), QStringLiteral("UTC"));
    dialog->findChild<QAbstractButton *>(QStringLiteral("discount-timezone-apply"))->click();
    QTRY_COMPARE(f.controller.recurrence()->timezone, QStringLiteral("UTC"));
    QCOMPARE(f.rule(0).daysOfWeek, QStringList{QStringLiteral("MONDAY")});
    // The stored instant stays; it shows on the new zone's clock.
    QCOMPARE(f.controller.startText(), QStringLiteral("2025-03-01T05:00:00Z"));
    // The same 05:00Z that read 10:00 AM in Karachi reads 5:00 AM in UTC.
    QTRY_COMPARE(f.block->tile(DiscountDateBound::start)->timeText(), QStringLiteral("5:00 AM"));

    // Typed names are trimmed before the lookup; Cancel changes nothing.
    QTRY_VERIFY(!f.frame.window->findChild<DiscountTimezoneDialog *>());
    // The wait above is needed, as the search could otherwise find the old dialog while it is
    // still closing.
    openDialog(dialog);
    QVERIFY(dialog);
    // The dialog has to trim, because the controller's payload looks a zone up exactly as stored
    // and refuses one with a leading blank.
    dialog->findChild<QLineEdit *>(QStringLiteral("discount-timezone-field"))->setText(QStringLiteral("  Europe/London "));
    dialog->findChild<QAbstractButton *>(QStringLiteral("discount-timezone-apply"))->click();
    QTRY_COMPARE(f.controller.recurrence()->timezone, QStringLiteral("Europe/London"));
    QTRY_VERIFY(!f.frame.window->findChild<DiscountTimezoneDialog *>());
    openDialog(dialog);
    QVERIFY(dialog);
    dialog->findChild<QAbstractButton *>(QStringLiteral("discount-timezone-cancel"))->click();
    QTRY_VERIFY(!f.frame.window->findChild<DiscountTimezoneDialog *>());
    // Compared after the dialog has gone, so that a write made while closing would be noticed.
    QCOMPARE(f.controller.recurrence()->timezone, QStringLiteral("Europe/London"));
}

void DiscountScheduleBlockTest::chipRows_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("perRow");
    // The result does not drop below one, even for a very small width.
    QTest::newRow("one chip") << 20.0 << 1.0 << 1;
    QTest::newRow("two") << 64.0 << 1.0 << 2;
    // 233 and 234 lie on either side of the step from six to seven, so a small change in the sizes
    // behind the sum would show here.
    QTest::newRow("just under seven") << 233.0 << 1.0 << 6;
    QTest::newRow("seven") << 234.0 << 1.0 << 7;
    QTest::newRow("never more than seven") << 1000.0 << 1.0 << 7;
    // Twice the text scale at the width that held seven leaves room for three.
    QTest::newRow("large text") << 234.0 << 2.0 << 3;
}

// The sum is a static function, so no block or window is needed.
void DiscountScheduleBlockTest::chipRows()
{
    QFETCH(double, width);
    QFETCH(double, scale);
    QFETCH(int, perRow);
    QCOMPARE(DiscountWeekdayChips::chipsPerRow(width, scale), perRow);
}

void DiscountScheduleBlockTest::render()
{
    BlockFixture f(R"({"discountStartsAt":"2025-03-01T05:00:00Z","discountEndsAt":"2025-03-31T18:59:00Z",
        "discountRecurrence":{"timezone":"Asia/Karachi","rules":[
          {"daysOfWeek":["MONDAY","TUESDAY","WEDNESDAY","THURSDAY","FRIDAY"],"startTime":"12:00","endTime":"15:00"},
          {"daysOfWeek":["FRIDAY","SATURDAY"],"startTime":"22:00","endTime":"02:00"}]}})");
    // An empty result means that no picture was saved. The picture itself is not compared here.
    QVERIFY(!saveScreenshot(f.block, QStringLiteral("discount_schedule/block")).isEmpty());
    QCOMPARE(f.text(QStringLiteral("discount-window-1-overnight")), QStringLiteral("Ends the next day · Asia/Karachi"));
    // Seven chips in one row on a wide card; two letters once a chip is narrow.
    auto *chips = f.find<DiscountWeekdayChips>(QStringLiteral("discount-window-0-days"));
    QCOMPARE(chips->chips().first()->text(), QStringLiteral("Mon"));
    // Equal heights of the first and last chip show that all are in one row.
    QCOMPARE(chips->chips().last()->y(), chips->chips().first()->y());
    f.block->setFixedWidth(300);
    QCoreApplication::processEvents();
    // The fixed width alone does not give the block the height its narrower content needs.
    // heightForWidth is not positive when the layout has no such height, and the size hint is used
    // then.
    f.block->setFixedHeight(f.block->heightForWidth(300) > 0 ? f.block->heightForWidth(300) : f.block->sizeHint().height());
    QCoreApplication::processEvents();
    QTRY_COMPARE(chips->chips().first()->text(), QStringLiteral("Mo"));
    QVERIFY(f.block->tile(DiscountDateBound::start)->isStacked());
    QVERIFY(!saveScreenshot(f.block, QStringLiteral("discount_schedule/block_narrow")).isEmpty());
}

// Q_OBJECT stands in a source file here, so the generated moc code has to be included after the
// class.
KORVELIN_TEST(DiscountScheduleBlockTest)
#include "discount_schedule_block_test.moc"
