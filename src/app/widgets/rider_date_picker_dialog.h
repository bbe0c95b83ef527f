#pragma once

// The console's single-day date dialog. This build has the calendar only: typed entry and the
// full date panel come with the rider detail screen.

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class QCalendarWidget;
class QLabel;

struct RiderDatePickerRequest {
    QDate firstDate;
    QDate initialDate; // moved into [firstDate, lastDate]
    QDate lastDate;
    QString title = QStringLiteral("Select date");
    QString subtitle = QStringLiteral("Choose a day for rider activity.");
};

class APP_EXPORT RiderDatePickerDialog : public AppDialog
{
    Q_OBJECT
public:
    explicit RiderDatePickerDialog(const RiderDatePickerRequest &request, QWidget *parent = nullptr);
    QDate selectedDate() const { return m_selected; }
    void setSelectedDate(QDate date);

private:
    void refreshSelected();

    QDate m_first;
    QDate m_last;
    QDate m_selected;
    QCalendarWidget *m_calendar = nullptr;
    QLabel *m_selectedLabel = nullptr;
};

// The chosen day, or none when the dialog is closed without one (or cannot be shown).
APP_EXPORT QCoro::Task<std::optional<QDate>> showRiderDatePicker(QWidget *context, RiderDatePickerRequest request);

// Stands in for the dialog (tests); an empty function puts the dialog back.
using RiderDatePickerFunction = std::function<QCoro::Task<std::optional<QDate>>(QWidget *context, RiderDatePickerRequest request)>;
APP_EXPORT void setRiderDatePickerOverride(RiderDatePickerFunction picker);
