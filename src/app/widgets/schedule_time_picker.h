#pragma once

// The console's one time-of-day picker: typed hour and minute or a dial, always on a
// 12-hour clock with AM/PM whatever the system's clock setting.

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>
#include <QString>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

enum class ScheduleTimeEntryMode { typed,
                                   dial };

// The painted clock face: twelve hours, or the minutes in steps of five; a press or drag picks
// the nearest hour or minute, and letting go of an hour moves on to the minutes.
class APP_EXPORT ScheduleTimeDial : public QWidget
{
    Q_OBJECT
public:
    explicit ScheduleTimeDial(QWidget *parent = nullptr);

    void setSelection(int hour12, int minute);
    void setShowsMinutes(bool minutes);
    bool showsMinutes() const { return m_minutes; }
    // The point of the face that stands for this hour (1-12) or minute (0-59).
    QPointF pointFor(int value, bool minutes) const;

    QSize sizeHint() const override { return {256, 256}; }

Q_SIGNALS:
    void hourPicked(int hour12, bool released);
    void minutePicked(int minute, bool released);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void pickAt(const QPointF &point, bool released);
    QPointF centre() const;
    double radius() const;

    int m_hour12 = 12;
    int m_minute = 0;
    bool m_minutes = false;
};

class APP_EXPORT ScheduleTimePickerDialog : public AppDialog
{
    Q_OBJECT
public:
    ScheduleTimePickerDialog(const QString &title, QTime initial, ScheduleTimeEntryMode mode,
                             QWidget *parent = nullptr);

    ScheduleTimeEntryMode entryMode() const { return m_mode; }
    void setEntryMode(ScheduleTimeEntryMode mode);
    // The time the dialog shows now (hour 0-23).
    QTime time() const;
    bool isPm() const { return m_pm; }

    // "OK": in typed entry the boxes must hold an hour 1-12 and a minute 0-59, else the dialog
    // stays open with a message.
    void confirm();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool readTypedBoxes();
    void refresh();
    void setPm(bool pm);
    void applyInsets();

    ScheduleTimeEntryMode m_mode;
    int m_hour12;
    int m_minute;
    bool m_pm;
    QLineEdit *m_hourBox = nullptr;
    QLineEdit *m_minuteBox = nullptr;
    QPushButton *m_am = nullptr;
    QPushButton *m_pmButton = nullptr;
    ScheduleTimeDial *m_dial = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_error = nullptr;
    QToolButton *m_modeButton = nullptr;
};

// The chosen time, or none when the dialog is dismissed (or cannot be shown).
APP_EXPORT QCoro::Task<std::optional<QTime>> showScheduleTimePicker(
    QWidget *context, QString title, QTime initial,
    ScheduleTimeEntryMode initialEntryMode = ScheduleTimeEntryMode::typed);

// Stands in for the dialog (tests); an empty function puts the dialog back.
using ScheduleTimePickerFunction = std::function<QCoro::Task<std::optional<QTime>>(
    QWidget *context, QString title, QTime initial, ScheduleTimeEntryMode mode)>;
APP_EXPORT void setScheduleTimePickerOverride(ScheduleTimePickerFunction picker);
