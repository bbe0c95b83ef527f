#pragma once

#include "app_export.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class AppSkeleton;
class QVariantAnimation;

// The compact on/off switch of active and visible settings. It never flips itself: a tap
// calls onTap (when enabled) and the caller sets the new value.
class APP_EXPORT ActiveTogglePill : public QWidget
{
    Q_OBJECT
public:
    static constexpr int animationMs = 180;

    struct Style {
        double width = 62;
        double height = 30;
        // Absent: the appearance accent colour at paint time.
        std::optional<QColor> activeColor;
        double activeFillOpacity = 0.18;
        // Absent: the active colour.
        std::optional<QColor> activeKnobBorderColor;
    };

    ActiveTogglePill(bool value, std::function<void()> onTap, QWidget *parent = nullptr);
    ActiveTogglePill(bool value, std::function<void()> onTap, const Style &style, QWidget *parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    // Whether taps reach onTap; a disabled pill also has no shadow.
    void setTapEnabled(bool enabled);
    bool isTapEnabled() const { return m_tapEnabled; }
    bool hasShadow() const { return m_tapEnabled; }
    QColor activeColor() const;
    // 0 = knob at the left end, 1 = at the right end.
    double knobPosition() const { return m_position; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF trackRect() const;
    void tap();

    bool m_value;
    bool m_loading = false;
    bool m_tapEnabled = true;
    bool m_pressed = false;
    std::function<void()> m_onTap;
    Style m_style;
    double m_position;
    QVariantAnimation *m_animation;
    AppSkeleton *m_placeholder = nullptr;
};
