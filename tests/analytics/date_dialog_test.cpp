/*
 * Checks from rendered pixels that the arrow of the calendar's month button does not touch the
 * month name. Each data row pairs one of the two date dialogs with a text scale, which is applied
 * through the appearance service and a rebuilt theme before the dialog is created. The dialog is
 * then opened in a real window and its calendar is stepped through the twelve months of 2025.
 * After each row the window, the service and the theme are put back.
 */
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "platform/preferences_store.h"
#include "services/admin_appearance_service.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "widgets/calendar_month_button.h"
#include "widgets/date_range_picker.h"
#include "widgets/rider_date_picker_dialog.h"

#include <QCalendarWidget>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// The columns holding pixels that differ between two renders of the same size.
QRect dateDialogChangedColumns(const QImage &a, const QImage &b)
{
    // Starts empty and stays so for equal images. Differences at x 5 and 9 give left 5 and right
    // 9, gaps included.
    QRect changed;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                changed |= QRect(x, 0, 1, 1);
        }
    }
    return changed;
}

QImage dateDialogRender(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The calendars of both date dialogs, at every text size the appearance offers: the month
// drop-down's arrow stays clear of every month's name.
class DateDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Keeps a running animation from changing pixels between two renders.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void cleanup()
    {
        // The window goes first, then the global instance is cleared before its service is
        // destroyed, so it never points to a dead object. The theme is rebuilt last, without the
        // test's text scale.
        m_window.reset();
        if (m_appearance) {
            AdminAppearanceService::setInstance(nullptr);
            m_appearance.reset();
            applyAppTheme(buildAppTheme());
        }
    }
    void monthArrowClearsTheName_data();
    void monthArrowClearsTheName();

private:
    std::unique_ptr<QWidget> m_window;
    // Declared before the service that is given its address, so it is destroyed after it.
    MemoryPreferencesStore m_store;
    std::unique_ptr<AdminAppearanceService> m_appearance;
};

void DateDialogTest::monthArrowClearsTheName_data()
{
    QTest::addColumn<bool>("range");
    QTest::addColumn<double>("textScale");
    for (const bool range : {false, true}) {
        for (int step = 0; step <= 5; ++step) {
            const double scale = AdminAppearanceSettings::minTextScale + 0.05 * step;
            // Rounded, because 0.05 * step is inexact and plain truncation could label a row one
            // percent too low.
            QTest::addRow("%s at %d %%", range ? "range" : "single day", int(std::lround(scale * 100))) << range << scale;
        }
    }
}

void DateDialogTest::monthArrowClearsTheName()
{
    QFETCH(bool, range);
    QFETCH(double, textScale);
    m_appearance = std::make_unique<AdminAppearanceService>(&m_store);
    AdminAppearanceService::setInstance(m_appearance.get());
    runTaskVoid(AdminAppearanceService::instance().update({.textScale = textScale}));
    applyAppTheme(buildAppTheme());

    m_window = std::make_unique<QWidget>();
    m_window->resize(1100, 800);
    auto *navigator = new AppNavigator(m_window.get());
    navigator->setGeometry(0, 0, 1100, 800);
    m_window->show();
    AppDialog *dialog = nullptr;
    if (range) {
        DateRangePickerRequest request;
        request.firstDate = QDate(2025, 1, 1);
        request.lastDate = QDate(2025, 12, 31);
        request.currentDate = QDate(2025, 12, 31);
        dialog = new DateRangePickerDialog(request);
    } else {
        RiderDatePickerRequest request;
        request.firstDate = QDate(2025, 1, 1);
        request.initialDate = QDate(2025, 12, 31);
        request.lastDate = QDate(2025, 12, 31);
        dialog = new RiderDatePickerDialog(request);
    }
    QVERIFY(dialog->open(navigator));
    auto *calendar = dialog->findChild<QCalendarWidget *>();
    QVERIFY(calendar);
    QToolButton *month = calendarMonthButton(calendar);
    QVERIFY(month);
    QTRY_VERIFY(month->isVisible() && month->width() > 0);

    for (int shown = 1; shown <= 12; ++shown) {
        calendar->setCurrentPage(2025, shown);
        QTRY_COMPARE(month->text(), calendar->locale().standaloneMonthName(shown, QLocale::LongFormat));
        // Applies the pending layout for the new name, so the button has its final width before it
        // is rendered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The name's pixels: the button with and without its text; the arrow's: with and
        // without its menu. All three renders have the button's size at this moment.
        QMenu *menu = month->menu();
        // This does not delete the menu, which is put back below. Events must not be processed
        // between the renders, as a layout pass could resize the button.
        month->setMenu(nullptr);
        const QImage named = dateDialogRender(month);
        const QString name = month->text();
        month->setText(QString());
        const QImage blank = dateDialogRender(month);
        month->setText(name);
        month->setMenu(menu);
        const QImage withArrow = dateDialogRender(month);
        const QRect text = dateDialogChangedColumns(named, blank);
        const QRect arrow = dateDialogChangedColumns(withArrow, named);
        // Needed before the comparison: an empty rectangle has right() at -1, so a name that was
        // not drawn would pass.
        QVERIFY2(!text.isEmpty() && !arrow.isEmpty(), qPrintable(name));
        // Requires at least one free column: with the name ending at x 40, an arrow from 42 passes
        // and one from 41 fails.
        QVERIFY2(arrow.left() > text.right() + 1,
                 qPrintable(QStringLiteral("%1: name up to x %2, arrow from x %3 in a %4 px button")
                                .arg(name)
                                .arg(text.right())
                                .arg(arrow.left())
                                .arg(month->width())));
    }
}

KORVELIN_TEST(DateDialogTest)
#include "date_dialog_test.moc"
