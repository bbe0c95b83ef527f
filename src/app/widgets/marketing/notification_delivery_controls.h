#pragma once

#include "app_export.h"
#include "screen_models/customer_notifications/notification_delivery.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QPainter;

// The delivery-mode chooser: "Deliver through" over one chip per mode, the chosen one in the
// accent colour. Choosing a chip reports its mode; without a handler the chips do not react.
class APP_EXPORT NotificationDeliveryControls : public QWidget
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(const QString &mode)>;

    NotificationDeliveryControls(const QString &mode, OnChanged onChanged = {}, QWidget *parent = nullptr);

    QString mode() const { return m_mode; }
    // Shows another mode without reporting it.
    void setMode(const QString &mode);
    QAbstractButton *chip(const QString &mode) const;

private:
    QString m_mode;
    OnChanged m_onChanged;
    QButtonGroup *m_group;
};

// The badges of one send (mode, inbox, push), its audience and its push error, drawn in one
// widget. The notification list paints the same block through `paint` without a widget.
class APP_EXPORT NotificationDeliveryResult : public QWidget
{
    Q_OBJECT
public:
    explicit NotificationDeliveryResult(const bj::object &record, QWidget *parent = nullptr);

    void setRecord(const bj::object &record);
    const NotificationDeliverySummary &summary() const { return m_summary; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The block's height at `width`, and the block drawn into `rect` (its height from heightFor).
    static int heightFor(const NotificationDeliverySummary &summary, int width, const QWidget *context);
    static void paint(QPainter &painter, const QRect &rect, const NotificationDeliverySummary &summary,
                      const QWidget *context);
    static QColor toneColor(NotificationDeliveryBadge::Tone tone);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NotificationDeliverySummary m_summary;
};
