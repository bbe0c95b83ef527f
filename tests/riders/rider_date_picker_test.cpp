/*
 * Tests the date dialog at two levels. The typed-text rule and the ringed day are checked without
 * a window, while the interactive tests drive the dialog's widgets by object name. For those,
 * open() builds a window with a page, starts the picker coroutine and hands back the dialog and
 * the pending task. A test works on the dialog first and runs the task last, because the task's
 * result is the applied day, or nothing.
 */
#include "support/coro_test.h"
#include "support/machine_zone.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "platform/fake_clock.h"
#include "widgets/rider_date_picker_dialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

// The single-day date dialog's typed entry: its rule for typed text, bad dates that keep the
// dialog open, Enter that applies, the switch back to the calendar, the default texts, and
// the day ringed as today.
class RiderDatePickerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this after each test row, so a window left behind by a failed check does not
    // reach the next one.
    void cleanup() { m_window.reset(); }

    void typedRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        const QString bad = RiderDatePickerDialog::invalidFormatText;
        const QString out = RiderDatePickerDialog::outOfRangeText;
        QTest::newRow("inside") << "3/5/2024"
                                << "";
        QTest::newRow("leading zeros") << "03/05/2024"
                                       << "";
        QTest::newRow("surrounding blanks") << " 3/5/2024 "
                                            << "";
        // Both ends of the range are allowed: 1/1/2022 and 3/10/2024 pass, while one day beyond
        // either end, 12/31/2021 or 3/11/2024, is out of range.
        QTest::newRow("first day") << "1/1/2022"
                                   << "";
        QTest::newRow("last day") << "3/10/2024"
                                  << "";
        QTest::newRow("after the last") << "3/11/2024" << out;
        QTest::newRow("before the first") << "12/31/2021" << out;
        // The rows from here on hold no readable date, which gives a different message from a real
        // date outside the range. An empty field counts as bad format.
        QTest::newRow("empty") << "" << bad;
        QTest::newRow("two-digit year") << "3/5/24" << bad;
        QTest::newRow("no such day") << "2/30/2024" << bad;
        // The month comes first, so this asks for month 15 and is not read as 15 March.
        QTest::newRow("day first") << "15/3/2024" << bad;
        QTest::newRow("words") << "March 5, 2024" << bad;
        // Digits of another script are refused even though they spell the same day as the first
        // row.
        QTest::newRow("other digits") << QString::fromUtf8("٣/٥/٢٠٢٤") << bad;
        QTest::newRow("trailing junk") << "3/5/2024x" << bad;
    }
    void typedRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const std::optional<QString> result
            = RiderDatePickerDialog::typedDateError(text, QDate(2022, 1, 1), QDate(2024, 3, 10));
        // An accepted text comes back as an empty optional; value_or turns that into the empty
        // string the accepted rows expect.
        QCOMPARE(result.value_or(QString()), error);
    }

    // Bad typed dates neither apply nor leave the field; a corrected one switches back to the
    // calendar with that day; Enter in a valid field closes with its day.
    void typedEntry()
    {
        RiderDatePickerDialog *dialog = nullptr;
        QCoro::Task<std::optional<QDate>> picking = open(QDate(2024, 3, 4), dialog);
        auto *mode = dialog->findChild<QAbstractButton *>(QStringLiteral("rider-date-picker-mode"));
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("rider-date-picker-field"));
        auto *error = dialog->findChild<QLabel *>(QStringLiteral("rider-date-picker-error"));
        auto *shown = dialog->findChild<QLabel *>(QStringLiteral("rider-selected-date"));
        QCOMPARE(mode->toolTip(), QStringLiteral("Enter date"));
        mode->click();
        QVERIFY(dialog->isTypedEntry());
        QCOMPARE(mode->toolTip(), QStringLiteral("Show calendar"));
        QCOMPARE(field->text(), QStringLiteral("3/4/2024"));
        QTRY_VERIFY(field->hasFocus());

        field->setText(QStringLiteral("3/5/24"));
        dialog->findChild<QAbstractButton *>(QStringLiteral("rider-date-picker-apply"))->click();
        QVERIFY(!dialog->isFinished());
        QCOMPARE(error->text(), RiderDatePickerDialog::invalidFormatText);
        QVERIFY(error->isVisible());
        // This day is well formed but past the 10 March limit. It is refused through the mode
        // button too, not just through Apply: the field stays open and the selected day stays 4
        // March.
        field->setText(QStringLiteral("4/1/2024"));
        mode->click();
        QVERIFY(dialog->isTypedEntry());
        QCOMPARE(error->text(), RiderDatePickerDialog::outOfRangeText);
        QCOMPARE(dialog->selectedDate(), QDate(2024, 3, 4));

        field->setText(QStringLiteral("2/29/2024"));
        mode->click();
        QVERIFY(!dialog->isTypedEntry());
        QCOMPARE(dialog->selectedDate(), QDate(2024, 2, 29));
        QCOMPARE(shown->text(), QStringLiteral("Thursday, February 29, 2024"));
        saveScreenshot(m_window.get(), QStringLiteral("riders/date-picker-calendar"));

        mode->click();
        field->setText(QStringLiteral("3/1/2024"));
        saveScreenshot(m_window.get(), QStringLiteral("riders/date-picker-typed"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(runTask(std::move(picking)), std::optional<QDate>(QDate(2024, 3, 1)));
    }

    // Without a title and subtitle the dialog reads the rider screen's texts; a day chosen in
    // the calendar only moves the panel, and Cancel afterwards gives none.
    void defaultsAndCancel()
    {
        RiderDatePickerDialog *dialog = nullptr;
        QCoro::Task<std::optional<QDate>> picking = open(QDate(2024, 3, 4), dialog);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("rider-date-picker-title"))->text(),
                 QStringLiteral("Select date"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("rider-date-picker-subtitle"))->text(),
                 QStringLiteral("Choose a day for rider activity."));
        dialog->setSelectedDate(QDate(2024, 3, 2));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("rider-selected-date"))->text(),
                 QStringLiteral("Saturday, March 2, 2024"));
        QVERIFY(!dialog->isFinished());
        dialog->findChild<QAbstractButton *>(QStringLiteral("rider-date-picker-cancel"))->click();
        QCOMPARE(runTask(std::move(picking)), std::optional<QDate>());
    }

    // The ring marks the caller's today when it names one (the business's, for the rider
    // screen), else this computer's date at the clock's now.
    void todayRing_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("ringed");
        QTest::newRow("the caller's today") << QDate(2024, 3, 5) << QDate(2024, 3, 5);
        // An invalid QDate means that the caller names no today.
        QTest::newRow("this computer's date") << QDate() << QDate(2024, 3, 4);
    }
    void todayRing()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, ringed);
        FakeClock clock;
        Clock::setInstance(&clock);
        // The guard is declared after the clock and so runs before the clock is destroyed, also
        // when QCOMPARE returns early. The global instance is therefore not left pointing at a
        // dead object.
        const auto restore = qScopeGuard([] { Clock::setInstance(nullptr); });
        clock.setNow(QDateTime(QDate(2024, 3, 4), QTime(20, 0), Qt::UTC));
        // At 20:00 UTC it is still 4 March in UTC but already 5 March in a zone five hours ahead,
        // so the second row holds only with the computer's zone fixed.
        const MachineZone computer("UTC");
        RiderDatePickerRequest request;
        request.firstDate = QDate(2022, 1, 1);
        request.initialDate = QDate(2024, 3, 1);
        request.lastDate = QDate(2024, 3, 10);
        request.today = today;
        const RiderDatePickerDialog dialog(request);
        QCOMPARE(dialog.markedToday(), ringed);
    }

private:
    // The range is the one typedRule() uses, 1 January 2022 to 10 March 2024. The dialog comes
    // back through the reference because the return value is the task.
    QCoro::Task<std::optional<QDate>> open(QDate initial, RiderDatePickerDialog *&dialog)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 760);
        auto *navigator = new AppNavigator(m_window.get());
        navigator->setGeometry(0, 0, 900, 760);
        auto *page = new QWidget;
        navigator->push(page);
        m_window->show();
        RiderDatePickerRequest request;
        request.firstDate = QDate(2022, 1, 1);
        request.initialDate = initial;
        request.lastDate = QDate(2024, 3, 10);
        QCoro::Task<std::optional<QDate>> picking = showRiderDatePicker(page, request);
        // On failure QTRY_VERIFY returns without a value, which would not compile in a function
        // that returns a task, so it sits in a void lambda. It polls while events run, and the
        // assignment in its condition stores the dialog for the caller once it exists.
        [&] { QTRY_VERIFY((dialog = m_window->findChild<RiderDatePickerDialog *>())); }();
        return picking;
    }

    std::unique_ptr<QWidget> m_window;
};

KORVELIN_TEST(RiderDatePickerTest)
#include "rider_date_picker_test.moc"
