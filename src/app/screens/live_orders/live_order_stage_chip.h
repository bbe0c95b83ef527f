#pragma once

#include "app_export.h"
#include "screen_models/live_orders/live_order_card_rules.h"

#include <QAbstractButton>

class QVariantAnimation;

// One stage tab: the stage's icon and label with its order count in a small circle; the
// selected chip is filled with the appearance primary colour.
class APP_EXPORT LiveOrderStageChip : public QAbstractButton
{
    Q_OBJECT
public:
    LiveOrderStageChip(AdminOrderBucket bucket, bool compact, QWidget *parent = nullptr);

    AdminOrderBucket bucket() const { return m_bucket; }
    int count() const { return m_count; }
    bool isSelected() const { return m_selected; }
    void setCount(int count);
    void setSelected(bool selected);
    void setCompact(bool compact);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    AdminOrderBucket m_bucket;
    bool m_compact;
    int m_count = 0;
    bool m_selected = false;
    // 0 plain, 1 filled; runs over 180 ms when the selection changes.
    double m_fill = 0;
    QVariantAnimation *m_animation = nullptr;
    // 0 → 1 over 160 ms after the count changed: the new number fades and scales in.
    double m_countShown = 1;
    QVariantAnimation *m_countAnimation = nullptr;
};
