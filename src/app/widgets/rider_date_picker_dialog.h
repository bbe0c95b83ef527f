#pragma once

// The console's single-day date dialog: a month calendar limited to a range, a switch to a
// typed field, a panel with the chosen day written out, and "Apply date". The answer is a
// plain date (no time of day).

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

struct RiderDatePickerRequest {
    QDate firstDate;
    QDate initialDate; // moved into [firstDate, lastDate]
    QDate lastDate;
    QString title = QStringLiteral("Select date");
    QString subtitle = QStringLiteral("Choose a day for rider activity.");
    // The day ringed as today; invalid: this computer's date at the clock's now. A caller whose
    // days are the business's passes the business's today, so the ring and the last day agree.
    QDate today = QDate();
};

class APP_EXPORT RiderDatePickerDialog : public AppDialog
{
    Q_OBJECT
public:
    // Typed dates read month/day/year with a four-digit year.
    static inline const QString typedFormat = QStringLiteral("M/d/yyyy");
    static inline const QString invalidFormatText = QStringLiteral("Invalid date format.");
    static inline const QString outOfRangeText = QStringLiteral("Out of range.");

    explicit RiderDatePickerDialog(const RiderDatePickerRequest &request, QWidget *parent = nullptr);
    QDate selectedDate() const { return m_selected; }
    void setSelectedDate(QDate date);
    bool isTypedEntry() const { return m_typed; }
    // The day the calendar rings as today.
    QDate markedToday() const { return m_today; }

    // "Apply date": closes with the day unless the typed field holds no valid day.
    void apply();
    // Switches between the calendar and the typed field; leaving the field needs a valid day.
    void toggleEntryMode();

    // The typed text's message, or none for a day inside [first, last].
    static std::optional<QString> typedDateError(const QString &text, QDate first, QDate last);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool saveInput();
    void refreshSelected();
    void refreshMode();

    QDate m_first;
    QDate m_last;
    QDate m_today;
    QDate m_selected;
    bool m_typed = false;
    QCalendarWidget *m_calendar = nullptr;
    QLabel *m_selectedLabel = nullptr;
    QToolButton *m_modeButton = nullptr;
    QStackedWidget *m_entry = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_fieldError = nullptr;
};

// The chosen day, or none when the dialog is closed without one (or cannot be shown).
APP_EXPORT QCoro::Task<std::optional<QDate>> showRiderDatePicker(QWidget *context, RiderDatePickerRequest request);

// Stands in for the dialog (tests); an empty function puts the dialog back.
using RiderDatePickerFunction = std::function<QCoro::Task<std::optional<QDate>>(QWidget *context, RiderDatePickerRequest request)>;
APP_EXPORT void setRiderDatePickerOverride(RiderDatePickerFunction picker);
