/*
 * Keeps a calendar's month button wide enough for the longest month name in the calendar's locale.
 * An event filter, owned by the button itself, sets the button's minimum width once at the start
 * and again when the font, style, polish or locale of the button or the calendar changes. For a
 * calendar without a month button nothing is installed.
 */
#include "widgets/calendar_month_button.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <algorithm>

namespace {

void fitMonthButton(QToolButton *button, const QLocale &locale)
{
    const QFontMetrics metrics(button->font());
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        widest = std::max(widest, metrics.horizontalAdvance(locale.standaloneMonthName(month, QLocale::LongFormat)));
    QStyleOptionToolButton option;
    option.initFrom(button);
    const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
    // The button's own padding, read from its wish for the name it shows now.
    const int padding = std::max(0, button->sizeHint().width() - metrics.horizontalAdvance(button->text()));
    // Taking the current text out of the size hint leaves the padding: a hint of 70 with a text of
    // 40 gives 30, and with a longest name of 64 and an arrow of 12 the width is 30 + 64 + 2 * 12
    // = 118.
    const int width = padding + widest + 2 * arrow;
    if (button->minimumWidth() != width)
        button->setMinimumWidth(width);
}

class MonthButtonFitter : public QObject
{
public:
    MonthButtonFitter(QToolButton *button, QCalendarWidget *calendar)
        : QObject(button), m_button(button), m_calendar(calendar)
    {
        button->installEventFilter(this);
        calendar->installEventFilter(this);
        fitMonthButton(m_button, m_calendar->locale());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
        case QEvent::LocaleChange:
            if (watched == m_button || watched == m_calendar)
                fitMonthButton(m_button, m_calendar->locale());
            break;
        default: break;
        }
        // The filter only watches; the widget still has to handle the event itself.
        return false;
    }

private:
    QToolButton *m_button;
    QCalendarWidget *m_calendar;
};

} // namespace

QToolButton *calendarMonthButton(const QCalendarWidget *calendar)
{
    return calendar ? calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton")) : nullptr;
}

void keepCalendarMonthNamesClear(QCalendarWidget *calendar)
{
    if (QToolButton *button = calendarMonthButton(calendar))
        new MonthButtonFitter(button, calendar);
}
