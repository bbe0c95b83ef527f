#pragma once

// "Discount schedule": the start and end of an item or category discount, picked as wall-clock
// times in the business time zone and kept as UTC instants, with the weekly windows below. The
// schedule lives in the editor's DiscountScheduleController; the block only keeps whether a
// pick is open.

#include "app_export.h"
#include "models/discount_schedule_controller.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class DiscountRecurrenceFields;
class QLabel;
class QPushButton;
class QToolButton;

// One "Starts" or "Ends" tile: the label, the date and time in the block's zone (or "No start
// limit"), a clear button and the expand icon. Below 240 px, or when the text scale makes
// 14 px text larger than 20 px, the label row stacks above the value.
class APP_EXPORT DiscountDateTile : public QAbstractButton
{
    Q_OBJECT
public:
    DiscountDateTile(DiscountDateBound bound, QWidget *parent = nullptr);

    // Empty texts: no readable date.
    void setValue(const QString &dateText, const QString &timeText, bool clearable);
    QString dateText() const { return m_date; }
    QString timeText() const { return m_time; }
    QString emptyText() const;
    bool isStacked() const;
    QToolButton *clearButton() const { return m_clear; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void clearRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool stackedAt(int width) const;
    void placeClear();

    DiscountDateBound m_bound;
    QString m_date;
    QString m_time;
    QToolButton *m_clear = nullptr;
};

class APP_EXPORT DiscountScheduleFields : public QWidget
{
    Q_OBJECT
public:
    DiscountScheduleFields(DiscountScheduleController *controller, bool enabled, QString defaultZone,
                           QWidget *parent = nullptr);

    DiscountScheduleController *controller() const { return m_controller; }
    // Another controller (a new item, say): a pick still open for the old one writes nothing.
    void setController(DiscountScheduleController *controller);
    bool isEditable() const { return m_enabled; }
    void setEditable(bool enabled);
    bool isBusy() const { return m_busy; }
    // The zone dates are shown and picked in: the recurrence's, else the default. A stored zone
    // the database lacks shows the default instead (the save still refuses it).
    QString zone() const;
    DiscountDateTile *tile(DiscountDateBound bound) const;

    // Date dialog, then time dialog; nothing changes unless both answer and the block, its
    // controller and its zone are still the same.
    QCoro::Task<void> pick(DiscountDateBound bound);

private:
    void bindController();
    void refresh();
    QString storedZone() const;

    QPointer<DiscountScheduleController> m_controller;
    bool m_enabled;
    QString m_defaultZone;
    bool m_busy = false;
    QList<QMetaObject::Connection> m_connections;
    DiscountDateTile *m_start = nullptr;
    DiscountDateTile *m_end = nullptr;
    QLabel *m_orderError = nullptr;
    QWidget *m_zoneLine = nullptr;
    QLabel *m_zoneIcon = nullptr;
    QLabel *m_zoneText = nullptr;
    QPushButton *m_clearDates = nullptr;
    DiscountRecurrenceFields *m_recurrence = nullptr;
};
