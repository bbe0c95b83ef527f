/*
 * Draws the dashboard's card frame and the shapes that stand in for a chart or list while it
 * loads, and switches a card's area between content and placeholder. The painted skeletons work
 * out their geometry from the current size on each paint and take the shimmer's progress from the
 * nearest AppSkeletonScope, so a resize or a tick only needs a repaint.
 * DashboardChartLoadingRegion wraps a placeholder in a DashboardLoading and sends every change of
 * size, state or placeholder through place(). Where the wanted height may change too,
 * updateGeometry() follows, so that the parent layout asks heightForWidth() again.
 */
#include "widgets/dashboard_loading.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/app_skeleton.h"
#include "widgets/card_paint.h"
#include "widgets/live_region.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The card's own margin around the frame, where its shadow falls.
constexpr int kShellSide = 3;
constexpr int kShellTop = 1;
constexpr int kShellBottom = 10;

// Finds the height a widget wants at a width: its own height-for-width first, then its layout's,
// and last the size hint, raised to the minimum height. The order matters for wrapped text, whose
// size hint alone ignores the real width. Null gives 0.
int dashboardHeightFor(const QWidget *w, int width)
{
    if (!w)
        return 0;
    if (w->hasHeightForWidth())
        return w->heightForWidth(width);
    if (w->layout() && w->layout()->hasHeightForWidth())
        return w->layout()->totalHeightForWidth(width);
    return std::max(w->sizeHint().height(), w->minimumHeight());
}

// The revenue placeholder's drawing.
class DashboardRevenueSkeletonBody : public DashboardPaintedSkeleton
{
public:
    using DashboardPaintedSkeleton::DashboardPaintedSkeleton;

protected:
    // Five grid rows share the column area and the axis labels sit under it. At height 244 the
    // axis takes 44, leaving 200, so the rows start at 0, 48, 96, 144 and 192.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double axisHeight = 16 + 8 + 20;
        // The floor of 8 keeps the row step from going negative: in a very low widget all five
        // rows fall on y = 0.
        const double columnHeight = std::max(8.0, height() - axisHeight);
        for (int i = 0; i < 5; ++i) {
            const double y = i * (columnHeight - 8) / 4;
            paintBar(p, QRectF(0, y, 30, 8), 5);
            p.fillRect(QRectF(46, y + 3.5, std::max(0.0, w - 46), 1), QColor::fromRgba(AppColors::borderLight));
        }
        const int bars = DashboardRevenueSkeleton::axisBarCount(w);
        const double room = std::max(0.0, w - 46);
        const double barWidth = std::min(28.0, room / bars);
        for (int i = 0; i < bars; ++i) {
            // The first label starts at 46 and the last ends at the right edge. At width 446 there
            // are 6 bars in a room of 400, each 28 wide, so they step by 372 / 5 = 74.4 and the
            // last spans 418 to 446.
            const double x = 46 + (bars > 1 ? i * (room - barWidth) / (bars - 1) : 0);
            paintBar(p, QRectF(x, columnHeight + 16, barWidth, 8), 5);
        }
    }
};

} // namespace

// ---- Card shell ---------------------------------------------------------------------------

DashboardCardShell::DashboardCardShell(QWidget *child, double spacing, QWidget *parent)
    : QWidget(parent), m_child(child), m_spacing(spacing)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(child);
    // Needs the layout created above, since the spacing is applied as that layout's margins.
    applySpacing();
}

// The floor of 8 holds on desktop only: a spacing of 0 becomes 8 there and stays 0 elsewhere.
double DashboardCardShell::effectiveSpacing(double spacing, bool desktop)
{
    if (!desktop)
        return spacing;
    return std::max(8.0, spacing * AdaptiveAdminScaffold::compactScaleFor(FormFactor::desktop));
}

// Adds the inner spacing to the shadow margins, so the child keeps its distance from the painted
// card and not from the widget's edge. Off desktop, a spacing of 16 gives 19 at the sides, 17 at
// the top and 26 at the bottom. m_builtDesktop records which form factor the margins were made
// for.
void DashboardCardShell::applySpacing()
{
    const bool desktop = AdaptiveAdminScaffold::isDesktop(this);
    m_builtDesktop = desktop;
    const int s = int(std::lround(effectiveSpacing(m_spacing, desktop)));
    layout()->setContentsMargins(kShellSide + s, kShellTop + s, kShellSide + s, kShellBottom + s);
}

void DashboardCardShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Margins are rebuilt only when the form factor has changed since they were last set; other
    // resizes leave the layout's margins alone.
    if (m_builtDesktop != AdaptiveAdminScaffold::isDesktop(this))
        applySpacing();
}

void DashboardCardShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = AdaptiveAdminScaffold::isDesktop(this) ? 20 : 22;
    const QRectF card = QRectF(rect()).adjusted(kShellSide, kShellTop, -kShellSide, -kShellBottom);
    // A soft shadow about 8 px down: a few widening, fading copies of the card.
    CardPaint::drawShadow(p, card, 10, int(radius) + 10, QStringLiteral("dashboard-card-%1").arg(radius),
                          [radius](QPainter &painter, const QRectF &face) {
                              painter.setPen(Qt::NoPen);
                              // The largest copy comes first and the smaller ones go over it. At i
                              // = 4 it reaches 2.4 px past each side and 8 + 1.2 = 9.2 px below
                              // the card, which just fits the shell margins of 3 and 10. Larger
                              // offsets here need larger margins there.
                              for (int i = 4; i >= 1; --i) {
                                  painter.setBrush(AppColors::of(WidgetTones::cardShadowLayer));
                                  painter.drawRoundedRect(
                                      face.translated(0, 2.0 * i).adjusted(-i * 0.6, 0, i * 0.6, i * 0.3), radius,
                                      radius);
                              }
                          });
    // The half-pixel inset puts the 1 px outline on whole pixels and inside the card's rectangle.
    CardPaint::drawRoundedFace(p, card.adjusted(0.5, 0.5, -0.5, -0.5), radius,
                               QPen(QColor::fromRgba(AppColors::borderLight), 1), Qt::white);
}

// ---- Loading wrapper ----------------------------------------------------------------------

DashboardLoading::DashboardLoading(QWidget *child, const QString &label, QWidget *parent)
    : QWidget(parent)
{
    holdPlaceholder(this, label, child);
}

// Runs on each change from hidden to shown, so a second loading phase is announced again. place()
// calling setVisible(true) on a placeholder already shown brings no new event and so no repeated
// alert.
void DashboardLoading::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Announced as a live region would be: an alert event with the label.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

// ---- Painted placeholders -----------------------------------------------------------------

void DashboardPaintedSkeleton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Dropping the old connection first keeps a second show event without a hide between from
    // doubling the repaints. The scope is looked up anew on each show, as the widget may have been
    // moved to another parent; without a scope the shapes stay still.
    disconnect(m_shimmer);
    if (AppSkeletonScope *scope = AppSkeletonScope::nearest(this))
        m_shimmer = connect(scope->animation(), &AppShimmerAnimation::valueChanged, this, [this] { update(); });
}

void DashboardPaintedSkeleton::hideEvent(QHideEvent *event)
{
    // A hidden skeleton needs no repaints, so it stops listening until the next show event.
    disconnect(m_shimmer);
    QWidget::hideEvent(event);
}

void DashboardPaintedSkeleton::paintBar(QPainter &painter, const QRectF &bar, double radius) const
{
    // Callers clamp widths to 0 when space runs out, so an empty bar is expected here and simply
    // not drawn.
    if (bar.width() <= 0 || bar.height() <= 0)
        return;
    QPainterPath path;
    path.addRoundedRect(bar, radius, radius);
    const AppSkeletonScope *scope = AppSkeletonScope::nearest(this);
    // Without a scope the shape is painted at progress 0.
    AppShimmerAnimation::paintShape(painter, path, bar, scope ? scope->animation()->value() : 0.0);
}

// Fills the ellipse inscribed in the box; it is a circle because the callers pass square boxes.
void DashboardPaintedSkeleton::paintCircle(QPainter &painter, const QRectF &box) const
{
    QPainterPath path;
    path.addEllipse(box);
    const AppSkeletonScope *scope = AppSkeletonScope::nearest(this);
    AppShimmerAnimation::paintShape(painter, path, box, scope ? scope->animation()->value() : 0.0);
}

DashboardRevenueSkeleton::DashboardRevenueSkeleton(double height, QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(int(std::lround(height)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DashboardLoading(new DashboardRevenueSkeletonBody, QStringLiteral("Loading revenue chart")));
}

QSize DashboardRevenueSkeleton::sizeHint() const
{
    // setFixedHeight() has already resized the widget, so height() is the requested height even
    // before a layout has run.
    return {400, height()};
}

DashboardCategorySkeleton::DashboardCategorySkeleton(double chartSize, int rows, QWidget *parent)
    : DashboardPaintedSkeleton(parent), m_chartSize(chartSize), m_rows(rows)
{
    // Far below the size hint on purpose of layout: a parent may press the skeleton down, and
    // fit() then drops rows and shrinks the donut when painting.
    setMinimumHeight(60);
}

// Rows are counted first, then the donut gets what is left, between 80 and chartSize. With a chart
// of 180, 4 rows and height 300, floor(160 / 52) gives 3 rows and the donut gets 300 - 156 - 32 =
// 112. An absent or infinite height keeps the full size.
DashboardCategorySkeleton::Fit DashboardCategorySkeleton::fit(double chartSize, int rows,
                                                              std::optional<double> availableHeight)
{
    if (!availableHeight || !std::isfinite(*availableHeight))
        return {rows, chartSize};
    const double h = *availableHeight;
    const int shown = std::min(rows, std::max(0, int(std::floor((h - 140) / 52))));
    // The 32 is the space between donut and rows in paintEvent(): a gap of 10, a bar of 10 and a
    // gap of 12. Change them together, and sizeHint() with them.
    const double donut = std::min(chartSize, std::max(80.0, h - shown * 52 - 32));
    return {shown, donut};
}

QSize DashboardCategorySkeleton::sizeHint() const
{
    // For a chart of 180 and 4 rows this is 180 + 32 + 208 = 420, a height at which fit() returns
    // all 4 rows and the full 180.
    return {320, int(std::ceil(m_chartSize + 10 + 10 + 12 + m_rows * 52))};
}

void DashboardCategorySkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Fit f = fit(m_chartSize, m_rows, double(height()));
    const double w = width();
    // In a narrow widget the circle shrinks but its band keeps the height f.donut, so the rows
    // below do not move. A donut of 180 at width 100 becomes a 100 px circle starting at y = 40.
    const double circle = std::min(f.donut, w);
    const QRectF donutBox((w - circle) / 2, (f.donut - circle) / 2, circle, circle);
    paintCircle(p, donutBox);
    // The ring is a full disc with a white disc painted over it, so it relies on the card behind
    // being white.
    const double hole = circle * 0.53;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(donutBox.center().x() - hole / 2, donutBox.center().y() - hole / 2, hole, hole));
    QFont font = AppTypography::font(12, 700, this);
    p.setFont(font);
    p.setPen(QColor::fromRgba(AppColors::textMuted));
    const double textHeight = QFontMetricsF(font).height();
    // Centres the text, the gap of 8 and the bar of 12 as one group on the donut's middle.
    const double groupTop = donutBox.center().y() - (textHeight + 8 + 12) / 2;
    p.drawText(QRectF(0, groupTop, w, textHeight), Qt::AlignCenter, QStringLiteral("Total"));
    paintBar(p, QRectF(donutBox.center().x() - circle * 0.15, groupTop + textHeight + 8, circle * 0.3, 12), 5);

    double y = f.donut + 10;
    paintBar(p, QRectF((w - 180) / 2, y, std::min(180.0, w), 10), 5);
    y += 10 + 12;
    for (int i = 0; i < f.rows; ++i) {
        // With its outline the row is 42 high, and the step of 52 leaves a gap of 10. The dot and
        // bars are centred on y + 21.
        const QRectF row(0.5, y + 0.5, w - 1, 41);
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(row, 14, 14);
        paintCircle(p, QRectF(10, y + 15, 12, 12));
        paintBar(p, QRectF(32, y + 15, i % 2 == 0 ? 100 : 72, 12), 5);
        paintBar(p, QRectF(w - 10 - 88, y + 16, 88, 10), 5);
        y += 52;
    }
}

DashboardSellersSkeleton::DashboardSellersSkeleton(bool compact, int rows, QWidget *parent)
    : DashboardPaintedSkeleton(parent), m_compact(compact), m_rows(rows)
{
    setMinimumHeight(40);
}

// n rows with gaps of 12 take n * (h + 12) - 12, hence the 12 added before dividing. Non-compact
// at 300, floor(312 / 98) gives 3 rows of 86.
DashboardSellersSkeleton::Fit DashboardSellersSkeleton::fit(bool compact, int rows,
                                                            std::optional<double> availableHeight)
{
    double h = compact ? 70 : 86;
    if (!availableHeight || !std::isfinite(*availableHeight))
        return {rows, h};
    const double available = *availableHeight;
    const int shown = std::max(1, std::min(rows, int(std::floor((available + 12) / (12 + h)))));
    // Rows shrink only when not even one fits at full height: 50 px still shows one row, 50 high.
    h = std::min(h, (available - 12 * (shown - 1)) / shown);
    return {shown, h};
}

QSize DashboardSellersSkeleton::sizeHint() const
{
    const double h = m_compact ? 70 : 86;
    // The max keeps a count of 0 from subtracting a gap. Four compact rows need 280 + 36 = 316.
    return {320, int(std::ceil(m_rows * h + 12 * std::max(0, m_rows - 1)))};
}

void DashboardSellersSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Fit f = fit(m_compact, m_rows, double(height()));
    const double w = width();
    const double side = m_compact ? 10 : 14;
    double y = 0;
    for (int i = 0; i < f.rows; ++i) {
        const QRectF row(0.5, y + 0.5, w - 1, f.rowHeight - 1);
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(AppColors::of(WidgetTones::softFill));
        p.drawRoundedRect(row, 18, 18);
        const double mid = y + f.rowHeight / 2;
        paintBar(p, QRectF(side, mid - 12, 24, 24), 5);
        const double left = side + 24 + 14;
        // Space for text and value, with 12 kept between them. Compact at width 320, left is 48
        // and room is 250: the text may take 187.5, up to 235.5, and the value takes 62.5 from
        // 247.5.
        const double room = std::max(0.0, w - side - left - 12);
        const double textWidth = room * 3 / 4;
        paintBar(p, QRectF(left, mid - 17, std::min(textWidth, i % 2 == 0 ? 170.0 : 132.0), 14), 5);
        paintBar(p, QRectF(left, mid + 7, std::min(textWidth, 90.0), 10), 5);
        const double valueWidth = std::min(66.0, room / 4);
        paintBar(p, QRectF(w - side - valueWidth, mid - 7, valueWidth, 14), 5);
        y += f.rowHeight + 12;
    }
}

// ---- Loading region -----------------------------------------------------------------------

DashboardChartLoadingRegion::DashboardChartLoadingRegion(const QString &key, QWidget *content, QWidget *parent)
    : QWidget(parent), m_key(key), m_content(content)
{
    content->setParent(this);
    content->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Reparenting hides a widget, so place() is also what makes the content visible again.
    place();
}

void DashboardChartLoadingRegion::setPlaceholder(QWidget *placeholder)
{
    // Deleting clears the QPointer, and deleting null on the first call does nothing. The new
    // wrapper stays hidden until place() decides.
    delete m_placeholder;
    m_placeholder = new DashboardLoading(placeholder, QStringLiteral("Loading dashboard data"), this);
    m_placeholder->setObjectName(m_key);
    place();
    updateGeometry();
}

void DashboardChartLoadingRegion::setState(bool loading, bool keepContent)
{
    m_loading = loading;
    m_keep = keepContent;
    place();
    updateGeometry();
}

bool DashboardChartLoadingRegion::isShowingPlaceholder() const
{
    return m_loading && m_placeholder;
}

int DashboardChartLoadingRegion::heightForWidth(int width) const
{
    // This is the only use of keepContent: it picks whose height counts. place() hides the content
    // under a placeholder either way.
    if (isShowingPlaceholder() && !m_keep)
        return dashboardHeightFor(m_placeholder, width);
    return dashboardHeightFor(m_content, width);
}

QSize DashboardChartLoadingRegion::sizeHint() const
{
    // A child widget is 100 px wide before its first layout; measuring wrapped content that narrow
    // would ask for too much height, so at least 200 is used.
    const int w = std::max(200, width());
    return {w, heightForWidth(w)};
}

QSize DashboardChartLoadingRegion::minimumSizeHint() const
{
    return {100, 0};
}

void DashboardChartLoadingRegion::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool DashboardChartLoadingRegion::eventFilter(QObject *watched, QEvent *event)
{
    // The content's size follows its data; the region's follows the content's.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    // The event is only watched, not consumed, so the content still handles its own layout
    // request.
    return QWidget::eventFilter(watched, event);
}

// Stands in for a layout, which the region does not have. Hidden content gets its geometry too, so
// it has the right size when it returns. Calling it again without a change is harmless.
void DashboardChartLoadingRegion::place()
{
    const QRect area(QPoint(0, 0), size());
    m_content->setGeometry(area);
    const bool placeholder = isShowingPlaceholder();
    // Kept content stays mounted (its state survives) but is not drawn under the placeholder.
    m_content->setVisible(!placeholder);
    if (m_placeholder) {
        m_placeholder->setGeometry(area);
        m_placeholder->setVisible(placeholder);
        if (placeholder)
            m_placeholder->raise();
    }
}

void DashboardEmptyBox::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::of(AppColors::placeholderFill));
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    // The label opens its own painter on this widget, and only one may be active at a time, so
    // this one ends first. The text then lands on top of the fill.
    p.end();
    QLabel::paintEvent(event);
}
