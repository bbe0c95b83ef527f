/*
 * Opens the time picker and the date picker on a page of a test window, drives them through
 * widgets found by object name, and checks what the awaited coroutine hands back. Each time case
 * builds a PickerFixture, which pushes the page, starts the task and waits for the dialog; the
 * case then closes the dialog and reads result() last. An empty optional means the user dismissed
 * the picker. The date case follows the same order by hand, one table row at a time.
 */
#include "frame/frame_fixture.h"

#include "support/coro_test.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "widgets/rider_date_picker_dialog.h"
#include "widgets/schedule_time_picker.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

namespace {

// The picker opened from a page of the window; the test drives it, then reads the answer.
struct PickerFixture {
    // Declared first, so it is destroyed last, after the task and the dialog pointer.
    FrameFixture frame;
    QWidget *page = new QWidget;
    // Optional because the task can only be made in the constructor body, once the page has been
    // pushed.
    std::optional<QCoro::Task<std::optional<QTime>>> answer;
    // Turns null by itself when the dialog is destroyed; find() relies on that.
    QPointer<ScheduleTimePickerDialog> dialog;

    PickerFixture(QTime initial, ScheduleTimeEntryMode mode)
    {
        frame.navigator->push(page);
        answer.emplace(showScheduleTimePicker(page, QStringLiteral("Select time"), initial, mode));
        // The assignment sits inside the condition because QTRY_VERIFY evaluates it again, running
        // the event loop in between, until the dialog turns up.
        QTRY_VERIFY((dialog = frame.window->findChild<ScheduleTimePickerDialog *>()));
    }

    // Gives null when the dialog is gone or has no child of that type and name. The QWidget
    // default is enough for clicks and visibility checks.
    template<class T = QWidget>
    T *find(const char *name) const
    {
        return dialog ? dialog->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // Dereferences the result directly, so the dialog must still be open and the name must belong
    // to a QLineEdit.
    QString box(const char *name) const { return find<QLineEdit>(name)->text(); }
    void click(const char *name) const { QTest::mouseClick(find(name), Qt::LeftButton); }
    // Selecting everything first makes the keys replace the old text: "7" typed over "00" gives
    // "7", not "007".
    void type(const char *name, const QString &text) const
    {
        auto *edit = find<QLineEdit>(name);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Moves the task out, so call it once per fixture and only after an action that ends the
    // dialog.
    std::optional<QTime> result() { return runTask(std::move(*answer)); }
};

} // namespace

class ScheduleTimePickerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The default locale belongs to the whole process; without this the German one would carry
    // over into later tests.
    void cleanup() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void twelveHourUnderATwentyFourHourLocale();
    void dialAndTypedAgree();
    void dismissGivesNone_data();
    void dismissGivesNone();
    void render();
    void datePicker_data();
    void datePicker();
};

void ScheduleTimePickerTest::twelveHourUnderATwentyFourHourLocale()
{
    // German times are written on a 24-hour clock, so 14:05 appearing as 2, 05 and PM shows that
    // the picker ignores the locale here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    PickerFixture f(QTime(14, 5), ScheduleTimeEntryMode::typed);
    QVERIFY(f.dialog);
    QCOMPARE(f.find<QLabel>("schedule-time-title")->text(), QStringLiteral("Select time"));
    QCOMPARE(f.box("schedule-time-hour"), QStringLiteral("2"));
    QCOMPARE(f.box("schedule-time-minute"), QStringLiteral("05"));
    QVERIFY(f.find("schedule-time-am")->isVisible() && f.find("schedule-time-pm")->isVisible());
    QVERIFY(f.find<QAbstractButton>("schedule-time-pm")->isChecked());
    QVERIFY(!f.find("schedule-time-dial")->isVisible());
    // Changes only the half of the day: 2:05 PM becomes 2:05 AM, hence 02:05 in the answer.
    f.click("schedule-time-am");
    f.click("schedule-time-ok");
    QCOMPARE(f.result(), std::optional<QTime>(QTime(2, 5)));
}

// Sets a time in one mode, switches to the other and expects the same time there. Each half has
// its own scope, so the first window is gone before the second opens.
void ScheduleTimePickerTest::dialAndTypedAgree()
{
    {
        PickerFixture f(QTime(9, 0), ScheduleTimeEntryMode::dial);
        auto *dial = f.find<ScheduleTimeDial>("schedule-time-dial");
        QVERIFY(dial && dial->isVisible());
        QVERIFY(f.find<QLineEdit>("schedule-time-hour")->isReadOnly());
        // An hour, then (after letting go) the minutes.
        QTest::mouseClick(dial, Qt::LeftButton, {}, dial->pointFor(3, false).toPoint());
        // Releasing the mouse on an hour turns the dial to minutes, so the next click is read as a
        // minute.
        QVERIFY(dial->showsMinutes());
        QTest::mouseClick(dial, Qt::LeftButton, {}, dial->pointFor(30, true).toPoint());
        QCOMPARE(f.box("schedule-time-hour"), QStringLiteral("3"));
        QCOMPARE(f.box("schedule-time-minute"), QStringLiteral("30"));
        f.click("schedule-time-pm");
        f.click("schedule-time-mode");
        QCOMPARE(f.dialog->entryMode(), ScheduleTimeEntryMode::typed);
        QCOMPARE(f.box("schedule-time-hour"), QStringLiteral("3"));
        // 3:30 with PM chosen is 15:30, and it must survive the change of mode.
        QCOMPARE(f.dialog->time(), QTime(15, 30));
        f.click("schedule-time-ok");
        QCOMPARE(f.result(), std::optional<QTime>(QTime(15, 30)));
    }
    {
        PickerFixture f(QTime(9, 0), ScheduleTimeEntryMode::typed);
        f.type("schedule-time-hour", QStringLiteral("12"));
        // A single digit is accepted as typed; the switch to the dial then shows it as "07".
        f.type("schedule-time-minute", QStringLiteral("7"));
        f.click("schedule-time-mode");
        QCOMPARE(f.dialog->entryMode(), ScheduleTimeEntryMode::dial);
        QCOMPARE(f.box("schedule-time-minute"), QStringLiteral("07"));
        // Twelve in the morning is midnight.
        QCOMPARE(f.dialog->time(), QTime(0, 7));
        f.click("schedule-time-ok");
        QCOMPARE(f.result(), std::optional<QTime>(QTime(0, 7)));
    }
}

void ScheduleTimePickerTest::dismissGivesNone_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << QStringLiteral("cancel");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("cancel after a refused hour") << QStringLiteral("invalid");
}

void ScheduleTimePickerTest::dismissGivesNone()
{
    QFETCH(QString, how);
    // A valid starting time, so an empty answer cannot be mistaken for the initial value being
    // returned.
    PickerFixture f(QTime(18, 45), ScheduleTimeEntryMode::typed);
    if (how == u"escape") {
        QTest::keyClick(f.dialog, Qt::Key_Escape);
    } else {
        if (how == u"invalid") {
            // 13 lies outside the 12-hour range, so OK must keep the dialog open and show the
            // error. This row then goes on to cancel like the first one.
            f.type("schedule-time-hour", QStringLiteral("13"));
            f.click("schedule-time-ok");
            QVERIFY(f.dialog->isOpen());
            QVERIFY(f.find("schedule-time-error")->isVisible());
            // Nor can the dial take over from a refused hour.
            f.click("schedule-time-mode");
            QCOMPARE(f.dialog->entryMode(), ScheduleTimeEntryMode::typed);
        }
        f.click("schedule-time-cancel");
    }
    QCOMPARE(f.result(), std::optional<QTime>());
}

void ScheduleTimePickerTest::render()
{
    for (const ScheduleTimeEntryMode mode : {ScheduleTimeEntryMode::typed, ScheduleTimeEntryMode::dial}) {
        PickerFixture f(QTime(18, 45), mode);
        // Gives the event loop 50 ms to lay out and paint the dialog before the picture is taken.
        QTest::qWait(50);
        const QString name = mode == ScheduleTimeEntryMode::dial ? QStringLiteral("dial") : QStringLiteral("typed");
        QVERIFY(!saveScreenshot(f.frame.window.get(), QStringLiteral("discount_schedule/time_picker_") + name).isEmpty());
        // Ends the dialog so that the task can finish before the fixture is destroyed.
        f.click("schedule-time-cancel");
        QCOMPARE(f.result(), std::optional<QTime>());
    }
}

void ScheduleTimePickerTest::datePicker_data()
{
    QTest::addColumn<QDate>("initial");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<QDate>("answer");
    // A null date stands for "no answer" in the table; datePicker() turns it into an empty
    // optional.
    const QDate none;
    QTest::newRow("apply the initial day") << QDate(2026, 3, 10) << QStringLiteral("apply") << QDate(2026, 3, 10)
                                           << QDate(2026, 3, 10);
    // A start outside the allowed range is moved to the nearest end: 2101-05-01 shows as
    // 2100-12-31, and applying returns that day.
    QTest::newRow("after the last day") << QDate(2101, 5, 1) << QStringLiteral("apply") << QDate(2100, 12, 31)
                                        << QDate(2100, 12, 31);
    QTest::newRow("before the first day") << QDate(1990, 5, 1) << QStringLiteral("apply") << QDate(2000, 1, 1)
                                          << QDate(2000, 1, 1);
    // "shown" is compared before any choice is made, so it stays the 10th while the answer is the
    // 21st.
    QTest::newRow("a chosen day") << QDate(2026, 3, 10) << QStringLiteral("choose") << QDate(2026, 3, 10)
                                  << QDate(2026, 3, 21);
    QTest::newRow("cancel after choosing") << QDate(2026, 3, 10) << QStringLiteral("cancel") << QDate(2026, 3, 10) << none;
    QTest::newRow("close") << QDate(2026, 3, 10) << QStringLiteral("close") << QDate(2026, 3, 10) << none;
}

void ScheduleTimePickerTest::datePicker()
{
    QFETCH(QDate, initial);
    QFETCH(QString, how);
    QFETCH(QDate, shown);
    QFETCH(QDate, answer);
    FrameFixture frame;
    auto *page = new QWidget;
    frame.navigator->push(page);
    RiderDatePickerRequest request{QDate(2000, 1, 1), initial, QDate(2100, 12, 31), QStringLiteral("Discount start date"),
                                   QStringLiteral("Choose a date, then a time. Times use Asia/Karachi.")};
    QCoro::Task<std::optional<QDate>> picking = showRiderDatePicker(page, request);
    RiderDatePickerDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = frame.window->findChild<RiderDatePickerDialog *>()));
    QCOMPARE(dialog->selectedDate(), shown);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("rider-date-picker-title"))->text(), request.title);
    // The cancel row changes the day too, which proves that a chosen day is dropped on cancel.
    if (how == u"choose" || how == u"cancel")
        dialog->setSelectedDate(QDate(2026, 3, 21));
    // True for the first row only, as the other apply rows start outside the range; the picture is
    // saved once.
    if (how == u"apply" && initial == shown)
        QVERIFY(!saveScreenshot(frame.window.get(), QStringLiteral("discount_schedule/date_picker")).isEmpty());
    const char *button = how == u"cancel" ? "rider-date-picker-cancel"
        : how == u"close"                 ? "rider-date-picker-close"
                                          : "rider-date-picker-apply";
    dialog->findChild<QAbstractButton *>(QString::fromLatin1(button))->click();
    const std::optional<QDate> result = runTask(std::move(picking));
    QCOMPARE(result, answer.isValid() ? std::optional<QDate>(answer) : std::nullopt);
}

KORVELIN_TEST(ScheduleTimePickerTest)
#include "schedule_time_picker_test.moc"
