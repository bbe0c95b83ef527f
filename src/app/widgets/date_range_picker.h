#pragma once

// The console's one date range dialog: a calendar where the first click picks the first day
// and the second the last (a second click before the first swaps them).

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>
#include <QDate>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QCalendarWidget;
class QLabel;
class AppElevatedButton;

struct DateRangePickerRequest {
    QDate firstDate;
    QDate lastDate;
    QDate currentDate; // marked in the calendar
    std::optional<std::pair<QDate, QDate>> initialRange;
    QString helpText = QStringLiteral("Select date range");
    QString saveText = QStringLiteral("Save");
    QString confirmText = QStringLiteral("OK");
    // The most room the dialog may take; absent: its own width and the window's height.
    std::optional<QSize> maxSize;
};

class APP_EXPORT DateRangePickerDialog : public AppDialog
{
    Q_OBJECT
public:
    explicit DateRangePickerDialog(const DateRangePickerRequest &request, QWidget *parent = nullptr);
    // A click on `day`: the first day when none or both are chosen, else the last day.
    void pick(QDate day);
    std::optional<std::pair<QDate, QDate>> range() const;

private:
    void refresh();

    QDate m_firstAllowed;
    QDate m_lastAllowed;
    QDate m_today;
    QDate m_start;
    QDate m_end;
    QCalendarWidget *m_calendar = nullptr;
    QLabel *m_summary = nullptr;
    AppElevatedButton *m_apply = nullptr;
};

// The chosen range (first and last day), or none when the dialog is closed without one.
APP_EXPORT QCoro::Task<std::optional<std::pair<QDate, QDate>>> showDateRangePicker(QWidget *context, DateRangePickerRequest request);

// Stands in for the dialog (tests); an empty function puts the dialog back.
using DateRangePickerFunction = std::function<QCoro::Task<std::optional<std::pair<QDate, QDate>>>(QWidget *context, DateRangePickerRequest request)>;
APP_EXPORT void setDateRangePickerOverride(DateRangePickerFunction picker);
