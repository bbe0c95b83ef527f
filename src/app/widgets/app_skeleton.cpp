/*
 * Draws grey loading placeholders and the bright band that sweeps over them, timed by one clock
 * shared by the process. The clock's timer signals each running animation, the listening widgets
 * ask for a repaint, and painting reads the value back and builds its gradient from it. Show and
 * hide events start and stop the animations, and the timer rests once the last one stops. On each
 * show a placeholder chooses its animation: that of the nearest scope above it, or one of its own.
 */
#include "widgets/app_skeleton.h"
#include "theme/app_theme.h"

#include "theme/app_motion.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTimer>

#include <cmath>

namespace {
constexpr QRgb kFill = AppColors::placeholderFill;

// Replaces the colours of what it is applied to by the shimmer band, keeping the alpha.
class ShimmerEffect : public QGraphicsEffect
{
public:
    ShimmerEffect(AppShimmerAnimation *animation, QObject *parent)
        : QGraphicsEffect(parent), m_animation(animation)
    {
        connect(animation, &AppShimmerAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset);
        if (source.isNull())
            return;
        // SourceIn below needs an alpha channel to work on. It writes the band's colour scaled by
        // the alpha already there, so a half-transparent edge pixel stays half transparent and an
        // empty one stays empty.
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const qreal dpr = image.devicePixelRatio();
        {
            // The inner block ends this painter before the image is drawn. The image keeps its
            // pixel ratio, so painting is in logical units: 200 pixels at a ratio of 2 give bounds
            // 100 wide.
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            const QRectF bounds(0, 0, image.width() / dpr, image.height() / dpr);
            p.fillRect(bounds, AppShimmerAnimation::gradient(bounds, m_animation ? m_animation->value() : 0.0));
        }
        painter->drawImage(offset, image);
    }

private:
    QPointer<AppShimmerAnimation> m_animation;
};

// The one clock of every running shimmer. With a QVariantAnimation per placeholder (a board
// has one in each card while its customer history loads), hundreds of animations started and
// most stopped again before Qt's animation timer took them in; when that happened just as the
// last other animation ended, Qt 6.4 kept its 60 Hz animation timer registered with nothing
// to run, and the idle console woke 60 times a second until some later animation ran. A plain
// timer that runs only while a shimmer does has no such state.
class ShimmerClock : public QObject
{
public:
    // Made on first use and owned by the application; none before or after it.
    static ShimmerClock *instance(bool create = true)
    {
        // Turns null when the application deletes the clock, so an animation stopped after that
        // finds no clock instead of a dangling pointer.
        static QPointer<ShimmerClock> clock;
        if (!clock && create && QCoreApplication::instance())
            clock = new ShimmerClock(QCoreApplication::instance());
        return clock;
    }

    void add(AppShimmerAnimation *shimmer)
    {
        m_running.insert(shimmer);
        // The first shimmer starts the phase at 0; one added while the timer runs joins the sweep
        // where it is.
        if (!m_timer.isActive()) {
            m_phase.start();
            m_timer.start();
        }
    }
    void remove(AppShimmerAnimation *shimmer)
    {
        m_running.remove(shimmer);
        if (m_running.isEmpty())
            m_timer.stop();
    }
    double value() const
    {
        if (!m_timer.isActive())
            return 0.0;
        // Taken from elapsed time, not from counted ticks, so a late tick skips ahead and does not
        // slow the sweep. 1500 ms gives 300 / 1200 = 0.25; the value stays below 1.
        return double(m_phase.elapsed() % AppShimmerAnimation::periodMs) / AppShimmerAnimation::periodMs;
    }
    int runningCount() const { return int(m_running.size()); }

private:
    explicit ShimmerClock(QObject *parent)
        : QObject(parent)
    {
        m_timer.setInterval(AppShimmerAnimation::frameMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double v = value();
            // A listener may stop its shimmer (or another) while it is told.
            const QSet<AppShimmerAnimation *> running = m_running;
            // The copy keeps the loop valid while the set changes; asking the live set first means
            // a shimmer that an earlier listener stopped or destroyed is not touched through its
            // stale pointer.
            for (AppShimmerAnimation *shimmer : running) {
                if (m_running.contains(shimmer))
                    Q_EMIT shimmer->valueChanged(v);
            }
        });
    }

    QTimer m_timer;
    QElapsedTimer m_phase;
    QSet<AppShimmerAnimation *> m_running;
};

} // namespace

// ---------------------------------------------------------------------------------------

AppShimmerAnimation::AppShimmerAnimation(QObject *parent)
    : QObject(parent)
{
}

AppShimmerAnimation::~AppShimmerAnimation()
{
    // The clock holds plain pointers, so a running shimmer must leave its set before it is gone.
    stop();
}

double AppShimmerAnimation::value() const
{
    const ShimmerClock *clock = ShimmerClock::instance(false);
    return m_running && clock ? clock->value() : 0.0;
}

bool AppShimmerAnimation::isRunning() const
{
    return m_running;
}

void AppShimmerAnimation::start()
{
    ShimmerClock *clock = ShimmerClock::instance();
    // When nothing is started m_running stays false, and AppSkeleton then paints its plain fill.
    if (!AppMotion::animationsEnabled() || m_running || !clock)
        return;
    m_running = true;
    clock->add(this);
}

void AppShimmerAnimation::stop()
{
    if (!m_running)
        return;
    m_running = false;
    // Asks for the existing clock only, so that a stop during shutdown does not create a new one.
    if (ShimmerClock *clock = ShimmerClock::instance(false))
        clock->remove(this);
}

int AppShimmerAnimation::runningCount()
{
    const ShimmerClock *clock = ShimmerClock::instance(false);
    return clock ? clock->runningCount() : 0;
}

QLinearGradient AppShimmerAnimation::gradient(const QRectF &bounds, double value)
{
    // t runs from -1 to 1 and stretches the line about the centre. For bounds 200 by 20 at value
    // 0.5, t is 0, the line goes from (0, 8) to (200, 12), and the white stop at 30 % lies near x
    // = 60. Past both ends the gradient's default spread continues the fill colour.
    const double t = 2.0 * value - 1.0;
    const QPointF c = bounds.center();
    const auto point = [&](double ax, double ay) {
        return QPointF(c.x() + ax * bounds.width() / 2.0, c.y() + ay * bounds.height() / 2.0);
    };
    QLinearGradient g(point(-1.0 - t, -0.2), point(1.0 + t, 0.2));
    g.setColorAt(0.0, QColor::fromRgba(kFill));
    g.setColorAt(0.1, QColor::fromRgba(kFill));
    g.setColorAt(0.3, Qt::white);
    g.setColorAt(0.4, QColor::fromRgba(kFill));
    g.setColorAt(1.0, QColor::fromRgba(kFill));
    return g;
}

void AppShimmerAnimation::paintShape(QPainter &painter, const QPainterPath &shape, const QRectF &bounds,
                                     double value, double opacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * opacity);
    painter.fillPath(shape, gradient(bounds, value));
    painter.restore();
}

// ---------------------------------------------------------------------------------------

AppShimmerHost::AppShimmerHost(QWidget *parent)
    : QWidget(parent), m_animation(new AppShimmerAnimation(this))
{
}

void AppShimmerHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void AppShimmerHost::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

// ---------------------------------------------------------------------------------------

AppSkeletonScope::AppSkeletonScope(QWidget *child, QWidget *parent)
    : AppShimmerHost(parent)
{
    if (child) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
    }
}

AppSkeletonScope *AppSkeletonScope::nearest(const QWidget *widget)
{
    // The search begins at the parent, so a scope passed in finds the scope above it, not itself.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<AppSkeletonScope *>(w))
            return scope;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------

AppShimmer::AppShimmer(QWidget *child, QWidget *parent)
    : AppShimmerHost(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        layout->addWidget(child);
        // The child owns its effect, which renders the child with everything inside it. A later
        // setGraphicsEffect() on the same child would delete this one and end its shimmer.
        child->setGraphicsEffect(new ShimmerEffect(m_animation, child));
    }
}

// ---------------------------------------------------------------------------------------

AppSkeleton::AppSkeleton(std::optional<double> width, double height, Shape shape,
                         std::optional<double> borderRadius, QWidget *parent)
    : QWidget(parent), m_shape(shape), m_radius(borderRadius.value_or(defaultRadius))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(int(std::lround(height)));
    if (width)
        setFixedWidth(int(std::lround(*width)));
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AppSkeleton::setWidthFactor(double factor)
{
    m_widthFactor = std::clamp(factor, 0.0, 1.0);
    update();
}

QRectF AppSkeleton::shapeRect() const
{
    return QRectF(0, 0, width() * m_widthFactor, height());
}

AppShimmerAnimation *AppSkeleton::drivingAnimation() const
{
    return m_driver.data();
}

void AppSkeleton::attach()
{
    // Runs on each show, as the widget may have got another parent while hidden. Dropping the old
    // connection first keeps repeated shows from piling up repaint requests per tick.
    QObject::disconnect(m_connection);
    AppSkeletonScope *scope = AppSkeletonScope::nearest(this);
    if (scope) {
        // Under a scope the private animation is not needed; deleting it also stops it, through
        // its destructor. The scope's own show event starts the shared one.
        delete m_ownAnimation;
        m_ownAnimation = nullptr;
        m_driver = scope->animation();
    } else {
        if (!m_ownAnimation)
            m_ownAnimation = new AppShimmerAnimation(this);
        m_driver = m_ownAnimation;
        m_ownAnimation->start();
    }
    m_connection = connect(m_driver, &AppShimmerAnimation::valueChanged, this, [this] { update(); });
}

void AppSkeleton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    attach();
}

void AppSkeleton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    QObject::disconnect(m_connection);
    // Only a private animation is stopped here; a scope's may still drive other placeholders.
    if (m_ownAnimation)
        m_ownAnimation->stop();
}

void AppSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF box = shapeRect();
    if (box.width() <= 0 || box.height() <= 0)
        return;
    QPainterPath path;
    if (m_shape == Shape::circle) {
        // The circle is centred with the shorter side as diameter: in a 100 by 40 box it is 40
        // wide and starts at x = 30.
        const double d = std::min(box.width(), box.height());
        path.addEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
    } else {
        path.addRoundedRect(box, m_radius, m_radius);
    }
    // Without a running shimmer (animations off) the placeholder is its plain fill.
    if (!m_driver || !m_driver->isRunning()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, QColor::fromRgba(kFill));
        return;
    }
    AppShimmerAnimation::paintShape(p, path, box, m_driver->value());
}

double AppSkeleton::lineWidthFactor(int index, int count, double minWidthFactor)
{
    if (count <= 0)
        return 0.0;
    const double m = minWidthFactor;
    // The lines shrink towards the last one, which gets the minimum. With count 3 and 0.55 the
    // factors are 0.85, 0.70 and 0.55.
    return std::clamp(m + double(count - index - 1) / double(count) * (1.0 - m), 0.0, 1.0);
}

QWidget *AppSkeleton::lines(int count, double height, double minWidthFactor, double spacing, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = kitColumnLayout(column, int(std::lround(spacing)));
    for (int i = 0; i < count; ++i) {
        auto *line = new AppSkeleton(std::nullopt, height, Shape::rectangle, std::nullopt, column);
        line->setWidthFactor(lineWidthFactor(i, count, minWidthFactor));
        layout->addWidget(line);
    }
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return column;
}

AppSkeleton *AppSkeleton::block(double height, QWidget *parent)
{
    return new AppSkeleton(std::nullopt, height, Shape::rectangle, 16.0, parent);
}

QWidget *AppSkeleton::tile(double size, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = kitRowLayout(row, 12);
    // Stretch 0 leaves the circle at its fixed size; the lines, with stretch 1, take the remaining
    // width.
    layout->addWidget(new AppSkeleton(size, size, Shape::circle, std::nullopt, row), 0, Qt::AlignTop);
    layout->addWidget(lines(3, 12, 0.55, 10, row), 1, Qt::AlignTop);
    return row;
}
