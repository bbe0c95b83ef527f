#pragma once

// The month drop-down of the date dialogs' calendars. On its own the button is only as wide as
// the month it shows, and the arrow Qt draws inside its right end ran into the last letters of
// the name ("December").

#include "app_export.h"

class QCalendarWidget;
class QToolButton;

// The calendar's month button, or null when the calendar has none.
APP_EXPORT QToolButton *calendarMonthButton(const QCalendarWidget *calendar);
// Keeps the month button as wide as the calendar's longest month name with room for the arrow
// on either side (the name is centred across the whole button), now and after every change of
// its font or style, so a larger text size widens it too.
APP_EXPORT void keepCalendarMonthNamesClear(QCalendarWidget *calendar);
