#pragma once

#include "app_export.h"
#include "theme/app_theme.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// Draws its child as a placeholder while enabled: the child keeps its real layout, and its
// texts, icons and controls are covered by rounded grey blocks of their size under a shimmer
// (light border to placeholder fill, one sweep every 1200 ms), or a still light border fill when
// animations are off. The covered child takes no focus and no input; the box form tells
// assistive technology "Loading" only. Disabled, the child is drawn and used normally.
class APP_EXPORT DeliverySkeleton : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb baseColor = AppColors::borderLight;
    static constexpr QRgb highlightColor = AppColors::placeholderFill;
    static constexpr int periodMs = 1200;

    explicit DeliverySkeleton(QWidget *child, bool enabled = true, bool sliver = false, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    bool isPlaceholder() const { return m_enabled; }
    bool isSliver() const { return m_sliver; }
    void setPlaceholder(bool enabled);
    // Whether the shimmer moves (false: the still fill).
    bool isShimmering() const;

    // True when the nearest skeleton around `widget` is enabled.
    static bool isLoading(const QWidget *widget);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class DeliverySkeletonCover;
    void applyState();
    void setChildFocus(bool placeholder);

    QPointer<QWidget> m_child;
    QWidget *m_cover;
    QVariantAnimation m_sweep;
    bool m_enabled;
    bool m_sliver;
};

// The compact block shown when a read failed: an icon, "Could not load this data. Please try
// again." and "Retry".
class APP_EXPORT DeliveryLoadError : public QWidget
{
    Q_OBJECT
public:
    static inline const QString message = QStringLiteral("Could not load this data. Please try again.");
    explicit DeliveryLoadError(std::function<void()> onRetry, QWidget *parent = nullptr);
};

// The map-shaped placeholder: a grey area with a map glyph in the middle, an optional strip
// along the top edge and optional controls at the top right, all under an enabled skeleton.
class APP_EXPORT DeliveryMapSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit DeliveryMapSkeleton(QWidget *topStrip = nullptr, QWidget *controls = nullptr, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_area;
    QWidget *m_topStrip;
    QWidget *m_controls;
};

// The grid of placeholder cards of the delivery tabs: 2 columns from 860 wide when not
// compact, else 1; gaps of 9 (compact) or 10.
class APP_EXPORT DeliverySkeletonCardGrid : public QWidget
{
    Q_OBJECT
public:
    static int columnsFor(bool compact, int width);
    static int spacingFor(bool compact) { return compact ? 9 : 10; }

    DeliverySkeletonCardGrid(bool compact, int count, const std::function<QWidget *(int index)> &card,
                             QWidget *parent = nullptr);
    int columns() const { return columnsFor(m_compact, width()); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    bool m_compact;
    int m_columns = 1;
    QList<QWidget *> m_cards;
};
