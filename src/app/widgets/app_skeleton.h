#pragma once

#include "app_export.h"

#include <QLinearGradient>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QPainterPath;

// The shimmer: a value running linearly 0 → 1 every 1200 ms for as long as its owner is
// shown. One per AppSkeletonScope or AppShimmer; placeholders under a scope share it. Every
// running shimmer follows one clock of the process, so all of them sweep together and one
// timer drives them, running only while some shimmer runs.
class APP_EXPORT AppShimmerAnimation : public QObject
{
    Q_OBJECT
public:
    static constexpr int periodMs = 1200;
    static constexpr int frameMs = 16;

    explicit AppShimmerAnimation(QObject *parent = nullptr);
    ~AppShimmerAnimation() override;
    double value() const;
    bool isRunning() const;
    // Starts unless animations are switched off (the value then stays at 0).
    void start();
    void stop();

    // The band at value v over `bounds`: placeholder fill at 10 %, white at 30 %, placeholder fill at
    // 40 % of the way from (−1 − t, −0.2) to (1 + t, 0.2), t = 2v − 1, in coordinates where
    // ±1 are the edges of `bounds`.
    static QLinearGradient gradient(const QRectF &bounds, double value);
    // Fills `shape` with the band, at `opacity` (the shape's own alpha).
    static void paintShape(QPainter &painter, const QPainterPath &shape, const QRectF &bounds, double value,
                           double opacity = 1.0);

    // Shimmers running in the process (for tests).
    static int runningCount();

Q_SIGNALS:
    void valueChanged(double value);

private:
    bool m_running = false;
};

// A widget owning one shimmer that runs only while it is shown, so that hidden placeholders
// cost no frames. The scope and the shimmer wrapper below are both this.
class APP_EXPORT AppShimmerHost : public QWidget
{
    Q_OBJECT
public:
    AppShimmerAnimation *animation() const { return m_animation; }

protected:
    explicit AppShimmerHost(QWidget *parent);
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    AppShimmerAnimation *const m_animation;
};

// Drives one shimmer for every AppSkeleton below it. Its content is laid out normally; only
// the placeholders shimmer.
class APP_EXPORT AppSkeletonScope : public AppShimmerHost
{
    Q_OBJECT
public:
    explicit AppSkeletonScope(QWidget *child = nullptr, QWidget *parent = nullptr);
    // The nearest scope above `widget`, or null.
    static AppSkeletonScope *nearest(const QWidget *widget);
};

// Puts the shimmer on any content of its own: the content's colours are replaced by the
// band, its shape and alpha kept.
class APP_EXPORT AppShimmer : public AppShimmerHost
{
    Q_OBJECT
public:
    explicit AppShimmer(QWidget *child, QWidget *parent = nullptr);
};

// A grey placeholder shape (placeholder fill) where content will appear. Under an
// AppSkeletonScope it moves with the scope's shimmer; elsewhere it runs its own.
class APP_EXPORT AppSkeleton : public QWidget
{
    Q_OBJECT
public:
    enum class Shape { rectangle,
                       circle };
    static constexpr double defaultRadius = 12;

    // `width` absent: as wide as its place allows. `borderRadius` absent: 12; ignored for circles.
    explicit AppSkeleton(std::optional<double> width, double height, Shape shape = Shape::rectangle,
                         std::optional<double> borderRadius = std::nullopt, QWidget *parent = nullptr);

    Shape shape() const { return m_shape; }
    double borderRadius() const { return m_radius; }
    // Only this fraction of the width is drawn, from the left (used by lines()).
    void setWidthFactor(double factor);
    double widthFactor() const { return m_widthFactor; }
    // The rectangle actually painted.
    QRectF shapeRect() const;
    // The animation currently driving this placeholder (its scope's, or its own).
    AppShimmerAnimation *drivingAnimation() const;
    bool ownsAnimation() const { return m_ownAnimation != nullptr; }

    // `count` lines of `height`, line i taking m + (count − i − 1) ÷ count × (1 − m) of the
    // width (limited to 0..1), `spacing` below each but the last.
    static QWidget *lines(int count, double height = 12, double minWidthFactor = 0.55, double spacing = 10,
                          QWidget *parent = nullptr);
    static double lineWidthFactor(int index, int count, double minWidthFactor);
    // A full-width rectangle of `height` with radius 16.
    static AppSkeleton *block(double height, QWidget *parent = nullptr);
    // A circle of `size`, a 12-pixel gap, then three lines; aligned to the top.
    static QWidget *tile(double size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void attach();

    Shape m_shape;
    double m_radius;
    double m_widthFactor = 1.0;
    QPointer<AppShimmerAnimation> m_driver;
    AppShimmerAnimation *m_ownAnimation = nullptr;
    QMetaObject::Connection m_connection;
};
