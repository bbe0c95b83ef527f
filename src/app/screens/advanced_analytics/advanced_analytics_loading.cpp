/*
 * Builds the placeholders shown while analytics data loads, and wraps them so that one live region
 * speaks for a whole loading area. skeletonFor() picks the layout for an endpoint, and the helpers
 * combine placeholder bars with real titles, icons and notes. AnalyticsLoading puts its child in a
 * LiveRegion, but gives that region up when it finds itself inside another wrapper that is not
 * nested. The helpers return widgets and layouts without a parent, so the caller must add each one
 * to a layout, which then takes ownership.
 */
#include "screens/advanced_analytics/advanced_analytics_loading.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "screens/advanced_analytics/advanced_analytics_widgets.h"
#include "widgets/app_skeleton.h"
#include "widgets/dashboard_loading.h"
#include "widgets/live_region.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Applied to the heights of bars that stand for text, not to their widths, so the placeholders
// grow in step with the real lines.
double skeletonScale()
{
    return analyticsTextScale();
}

// A bar of `width` whose height grows with the text; left-aligned in its place.
QWidget *skeletonLine(double width, double height)
{
    auto *line = new AppSkeleton(width, height * skeletonScale(), AppSkeleton::Shape::rectangle, 5.0);
    return line;
}

// The trailing stretch takes the spare width, which keeps the bar at its left edge. The returned
// row has no parent and must be passed to addLayout; where a widget is required, it needs a host
// around it.
QHBoxLayout *skeletonLeft(QWidget *widget)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(widget);
    row->addStretch(1);
    return row;
}

// A closed expandable heading; the placeholder ignores input, so it never opens.
QWidget *skeletonHeading(const QString &title, LineIcon icon)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(8);
    layout->addWidget(new LineIconView(icon, QColor::fromRgba(AppColors::textSecondary), 18));
    layout->addWidget(kitWrappedText(title, 13, 800, AppColors::of(AppColors::textSecondary)), 1);
    layout->addWidget(new LineIconView(LineIcon::dropDown, QColor::fromRgba(AppColors::textSecondary), 18));
    return row;
}

// Shows the real label at once and a bar where the value will be, so only the value changes when
// data arrives.
QWidget *skeletonSmallStat(const QString &label)
{
    auto *box = new KitPanel(14, AppColors::of(AppColors::surfaceSubtle), AppColors::of(AppColors::borderLight));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    column->addWidget(kitWrappedText(label, 12, 700, AppColors::of(AppColors::textSecondary)));
    auto *valueBox = new QWidget;
    // The box is higher than its bar and the two stretches centre the bar in it. At scale 1 it is
    // 26.4 rounded to 26 px for a 19 px bar; at scale 1.5 it is 39.6 rounded to 40 px for a 28.5
    // px bar.
    valueBox->setFixedHeight(int(std::lround(1.2 * 22 * skeletonScale())));
    auto *valueLayout = new QVBoxLayout(valueBox);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    valueLayout->addStretch(1);
    valueLayout->addLayout(skeletonLeft(skeletonLine(78, 19)));
    valueLayout->addStretch(1);
    column->addWidget(valueBox);
    return box;
}

// Each label stretches, which pushes the 70 px value bars into a column at the right edge.
QWidget *skeletonValueRows(const QStringList &labels)
{
    auto *host = new QWidget;
    auto *column = kitColumnLayout(host, 0);
    for (const QString &label : labels) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 7, 0, 7);
        row->setSpacing(16);
        row->addWidget(kitWrappedText(label, 13, 700, AppColors::of(AppColors::textSecondary)), 1);
        row->addWidget(skeletonLine(70, 14));
        column->addLayout(row);
    }
    return host;
}

// Each row has a name and a value above a thin bar; `detail` adds a smaller line below. Gaps are
// added before every row but the first, so the block has no space of its own at the top or bottom.
QWidget *skeletonBars(int rows, bool detail)
{
    auto *host = new QWidget;
    auto *column = kitColumnLayout(host, 0);
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            column->addSpacing(18);
        auto *top = new QHBoxLayout;
        top->setSpacing(12);
        top->addLayout(skeletonLeft(skeletonLine(155, 14)), 1);
        top->addWidget(skeletonLine(58, 14));
        column->addLayout(top);
        column->addSpacing(7);
        auto *bar = new AppSkeleton(std::nullopt, 7, AppSkeleton::Shape::rectangle, 4.0);
        // Widths run 0.9, 0.75, 0.6 and 0.45 of the available space and then start again, so row 4
        // is back at 0.9. The remainder keeps the factor positive for any number of rows.
        bar->setWidthFactor(0.9 - 0.15 * (i % 4));
        column->addWidget(bar);
        if (detail) {
            column->addSpacing(5);
            column->addLayout(skeletonLeft(skeletonLine(220, 11)));
        }
    }
    return host;
}

// Stacks the widgets from top to bottom, each paired with the gap that follows it. A gap of 0 adds
// nothing, which is why the last entry uses it. The host takes ownership of the widgets through
// its layout.
QWidget *skeletonStack(const QList<std::pair<QWidget *, int>> &parts)
{
    auto *host = new QWidget;
    auto *column = kitColumnLayout(host, 0);
    for (const auto &[widget, gapAfter] : parts) {
        column->addWidget(widget);
        if (gapAfter > 0)
            column->addSpacing(gapAfter);
    }
    return host;
}

QWidget *skeletonSummary()
{
    // Uses the real metric tile in its loading state, so label, icon and highlight match the final
    // tile. The cast gives the lambda a QWidget pointer as its return type, as the lists of tiles
    // hold plain widgets.
    const auto metric = [](const QString &label, LineIcon icon, bool highlighted, const QString &note) {
        return static_cast<QWidget *>(new AnalyticsMetric(AnalyticsMetricInput{
            .label = label, .icon = icon, .note = note, .highlighted = highlighted, .loading = true}));
    };
    auto *tiles = new AnalyticsTiles({metric(QStringLiteral("Delivered sales"), LineIcon::payments, true, {}),
                                      metric(QStringLiteral("Fulfillment orders"), LineIcon::receipt, false, {}),
                                      metric(QStringLiteral("Customer checkouts"), LineIcon::bag, false,
                                             QStringLiteral("Distinct checkouts in this scope")),
                                      metric(QStringLiteral("Avg. checkout value"), LineIcon::wallet, false, {})},
                                     160, true);
    auto *glanceTiles = new AnalyticsTiles({skeletonSmallStat(QStringLiteral("Units sold")),
                                            skeletonSmallStat(QStringLiteral("Completion rate")),
                                            skeletonSmallStat(QStringLiteral("Cancellation rate")),
                                            skeletonSmallStat(QStringLiteral("Active fulfillments"))},
                                           150, false);
    // The glance panel holds the small tiles and a closed heading, the same helper that also
    // stands in for the chart values below a trend.
    QWidget *glanceBody = skeletonStack(
        {{glanceTiles, 12}, {skeletonHeading(QStringLiteral("Sales composition & definitions"), LineIcon::info), 0}});
    return skeletonStack(
        {{tiles, 12},
         {new AnalyticsNote(QStringLiteral(
              "Changes compare with the previous period of equal length. Orders use their placement date.")),
          16},
         {new AnalyticsPanel(QStringLiteral("Sales at a glance"),
                             QStringLiteral("Financial components and fulfillment outcomes"), LineIcon::analytics,
                             glanceBody),
          0}});
}

// The trend box: five grid rows with their value bars, and the axis bars.
class TrendSkeletonBox : public DashboardPaintedSkeleton
{
public:
    // The fixed height gives paintEvent a known vertical space to divide; the width is left to the
    // layout.
    TrendSkeletonBox() { setFixedHeight(280); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KitPanel::paintFace(p, rect(), 14, AppColors::of(AppColors::surfaceSubtle), AppColors::of(AppColors::borderLight));
        const double scale = skeletonScale();
        const QRectF inner = QRectF(rect()).adjusted(10, 18, -18, -4);
        // Space is reserved from the bottom up: the axis labels first, then a 14 px gap, and the
        // grid gets the rest. At scale 1 the inner area runs from 18 to 276, the axis takes 17,
        // and the grid ends at 245.
        const double axisHeight = 9 * scale + 8;
        const double gridBottom = inner.bottom() - axisHeight - 14;
        const double lineHeight = 9 * scale;
        for (int i = 0; i < 5; ++i) {
            // Spreads five rows so that the last one ends exactly at gridBottom. At scale 1 the
            // step is (245 - 18 - 9) / 4 = 54.5, giving tops of 18, 72.5, 127, 181.5 and 236. The
            // lower limit of 0 stops the rows from running upwards when large text uses up the
            // space.
            const double y = inner.top() + i * std::max(0.0, gridBottom - inner.top() - lineHeight) / 4;
            paintBar(p, QRectF(inner.left(), y, 32, lineHeight), 5);
            // The grid line starts 16 px after the 32 px value bar and runs level with the bar's
            // middle.
            p.fillRect(QRectF(inner.left() + 48, y + lineHeight / 2, std::max(0.0, inner.width() - 48), 1),
                       QColor::fromRgba(AppColors::borderLight));
        }
        const int bars = analyticsTrendSkeletonAxisBars(width());
        const double left = inner.left() + 48;
        // The span leaves out the 48 px value column and one 30 px bar, so the last bar ends at
        // the inner right edge. For a box 800 px wide the span is 772 - 78 = 694; six bars start
        // at 58 and the last at 752, ending at 782.
        const double span = std::max(0.0, inner.width() - 48 - 30);
        const double y = inner.bottom() - 8 - lineHeight;
        for (int i = 0; i < bars; ++i)
            paintBar(p, QRectF(left + (bars > 1 ? span * i / (bars - 1) : 0), y, 30, lineHeight), 5);
    }
};

QWidget *skeletonTrend()
{
    return skeletonStack(
        {{new TrendSkeletonBox, 6}, {skeletonHeading(QStringLiteral("Chart values"), LineIcon::table), 0}});
}

// The weekday-by-hour grid, 675 px wide.
class HeatmapSkeletonGrid : public DashboardPaintedSkeleton
{
public:
    // One 26 px header row plus seven day rows of 26 px make 208 px. The size is fixed, so a
    // narrow page scrolls the grid instead of squeezing it.
    HeatmapSkeletonGrid() { setFixedSize(AnalyticsHeatmap::gridWidth, 26 + 7 * 26); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double scale = skeletonScale();
        // Only every third hour gets a header bar, centred in its 26 px column: hour 3 starts at
        // 48 + 78 + 6 = 132.
        for (int hour = 0; hour < 24; hour += 3)
            paintBar(p, QRectF(48 + hour * 26 + (26 - 14) / 2.0, (26 - 9 * scale) / 2, 14, 9 * scale), 5);
        // Cells are 22 px wide in 26 px steps, which leaves a 4 px gap between neighbours. The
        // last hour starts at 48 + 598 + 2 = 648 and ends at 670, inside the grid width. The day
        // bars scale with the text while the cells do not.
        for (int day = 0; day < 7; ++day) {
            const double top = 26 + day * 26;
            paintBar(p, QRectF(0, top + (26 - 11 * scale) / 2, 28, 11 * scale), 5);
            for (int hour = 0; hour < 24; ++hour)
                paintBar(p, QRectF(48 + hour * 26 + 2, top + 2, 22, 22), 5);
        }
    }
};

QWidget *skeletonHeatmap()
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new HeatmapSkeletonGrid);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid needs 208 px; the extra 14 px leave room below it for the horizontal scroll bar.
    // Vertical scrolling is off, so a smaller height would hide the last rows.
    scroll->setFixedHeight(26 + 7 * 26 + 14);
    scroll->viewport()->setAutoFillBackground(false);
    auto *lines = new QWidget;
    auto *column = kitColumnLayout(lines, 0);
    column->addLayout(skeletonLeft(skeletonLine(250, 12)));
    column->addSpacing(8);
    column->addLayout(skeletonLeft(skeletonLine(155, 12)));
    return skeletonStack(
        {{new AnalyticsNote(QStringLiteral("Scroll sideways to explore all 24 hours. Tap a cell for details.")), 12},
         {scroll, 12},
         {lines, 0}});
}

// Three sample entries followed by a paging row with a text bar and two square button shapes.
QWidget *skeletonItems()
{
    auto *host = new QWidget;
    auto *column = kitColumnLayout(host, 0);
    for (int i = 0; i < 3; ++i) {
        column->addLayout(skeletonLeft(skeletonLine(245, 18)));
        column->addSpacing(6);
        column->addLayout(skeletonLeft(skeletonLine(180, 12)));
        column->addSpacing(12);
        auto *figures = new QHBoxLayout;
        figures->setSpacing(18);
        figures->addWidget(skeletonLine(65, 14));
        figures->addWidget(skeletonLine(100, 14));
        figures->addWidget(skeletonLine(50, 12));
        figures->addStretch(1);
        column->addLayout(figures);
        column->addSpacing(14);
        column->addLayout(skeletonLeft(skeletonLine(110, 16)));
        // An empty widget that only keeps 24 px free after each entry, the last one included,
        // which also sets the paging row apart.
        auto *divider = new QWidget;
        divider->setFixedHeight(24);
        column->addWidget(divider);
    }
    auto *paging = new QHBoxLayout;
    paging->setSpacing(8);
    paging->addLayout(skeletonLeft(skeletonLine(170, 12)), 1);
    paging->addWidget(new AppSkeleton(36, 36, AppSkeleton::Shape::rectangle, 10.0));
    paging->addWidget(new AppSkeleton(36, 36, AppSkeleton::Shape::rectangle, 10.0));
    column->addLayout(paging);
    return host;
}

// The notes are the final texts, so they can be read while the figures are still loading.
QWidget *skeletonCustomers()
{
    auto *tiles = new AnalyticsTiles({skeletonSmallStat(QStringLiteral("Customers")),
                                      skeletonSmallStat(QStringLiteral("New to this scope")),
                                      skeletonSmallStat(QStringLiteral("Returning customers")),
                                      skeletonSmallStat(QStringLiteral("Repeat customer rate"))},
                                     160, false);
    QWidget *loyaltyBody = skeletonStack(
        {{skeletonValueRows({QStringLiteral("Repeat customers in period"), QStringLiteral("Returning customer rate"),
                             QStringLiteral("Delivered customer checkouts"),
                             QStringLiteral("Avg. checkouts per customer")}),
          14},
         {new AnalyticsNote(QStringLiteral("Returning customers purchased before this period in the same scope. Repeat "
                                           "customers placed two or more delivered checkouts during this period.")),
          0}});
    auto *split = new AnalyticsSplit(
        new AnalyticsPanel(QStringLiteral("Customer loyalty"), QStringLiteral("Purchase behavior within the selected scope"),
                           LineIcon::user, loyaltyBody),
        new AnalyticsPanel(QStringLiteral("Purchase frequency"),
                           QStringLiteral("Delivered checkouts per customer in this period"), LineIcon::repeat,
                           skeletonBars(4, false)));
    return skeletonStack(
        {{tiles, 16},
         {split, 16},
         {new AnalyticsNote(QStringLiteral(
              "Only delivered customer-app purchases contribute. Staff-created orders are excluded. New and returning "
              "are relative to the selected branch, brand, currency and order type.")),
          0}});
}

// Shared by the acceptance and completion panels, which differ only in title and subtitle.
QWidget *skeletonTiming(const QString &title, const QString &subtitle)
{
    // The stack accepts widgets only, so the inline lambda wraps the left-aligned bar row in a
    // host widget.
    QWidget *body = skeletonStack(
        {{[] {
              auto *w = new QWidget;
              auto *c = kitColumnLayout(w, 0);
              c->addLayout(skeletonLeft(skeletonLine(135, 30)));
              return w;
          }(),
          5},
         {kitWrappedText(QStringLiteral("Average"), 12, 700, AppColors::of(AppColors::textSecondary)), 16},
         {skeletonValueRows({QStringLiteral("Median"), QStringLiteral("90th percentile"),
                             QStringLiteral("Measured fulfillments")}),
          10},
         {new AnalyticsNote(
              QStringLiteral("Only valid recorded timestamps contribute. No samples means the duration is unavailable.")),
          0}});
    return new AnalyticsPanel(title, subtitle, LineIcon::clock, body);
}

// Shared by the food and rider panels: a large bar for the score above five bars without detail
// lines.
QWidget *skeletonRatings(const QString &title)
{
    auto *top = new QWidget;
    kitColumnLayout(top, 0)->addLayout(skeletonLeft(skeletonLine(110, 26)));
    return new AnalyticsPanel(title, QStringLiteral("Reviews"), LineIcon::star,
                              skeletonStack({{top, 18}, {skeletonBars(5, false), 0}}));
}

// The eight outcome bars go through the four width steps twice. The two splits place related
// panels next to each other, with the outcomes between them.
QWidget *skeletonOperations()
{
    auto *foot = new QWidget;
    kitColumnLayout(foot, 0)->addLayout(skeletonLeft(skeletonLine(420, 12)));
    auto *outcomes = new AnalyticsPanel(QStringLiteral("Fulfillment outcomes"),
                                        QStringLiteral("Current statuses of orders placed in the selected period"),
                                        LineIcon::checkCircle, skeletonStack({{skeletonBars(8, false), 16}, {foot, 0}}));
    return skeletonStack(
        {{new AnalyticsSplit(skeletonTiming(QStringLiteral("Order acceptance"), QStringLiteral("Placed to confirmed")),
                             skeletonTiming(QStringLiteral("Order completion"), QStringLiteral("Placed to delivered"))),
          16},
         {outcomes, 16},
         {new AnalyticsSplit(skeletonRatings(QStringLiteral("Food ratings")),
                             skeletonRatings(QStringLiteral("Rider ratings"))),
          16},
         {new AnalyticsNote(QStringLiteral(
              "Ratings belong to orders placed in this period and include reviews received through the last update. "
              "Missing ratings are excluded from averages. Food and rider reviews have separate counts.")),
          0}});
}

// Both trend endpoints share one layout, and breakdown is the categories layout plus a note about
// overlapping groups. A new endpoint needs its own case here, or it gets the blank widget below.
QWidget *skeletonFor(AnalyticsEndpoint endpoint)
{
    switch (endpoint) {
    case AnalyticsEndpoint::summary:
        return skeletonSummary();
    case AnalyticsEndpoint::revenueTrend:
    case AnalyticsEndpoint::catalogTrend:
        return skeletonTrend();
    case AnalyticsEndpoint::breakdown:
        return skeletonStack({{skeletonBars(3, true), 16},
                              {new AnalyticsNote(QStringLiteral("Checkout counts can overlap across groups. Payment "
                                                                "groups show order sales, not captured or settled payments.")),
                               0}});
    case AnalyticsEndpoint::categories:
        return skeletonBars(3, true);
    case AnalyticsEndpoint::heatmap:
        return skeletonHeatmap();
    case AnalyticsEndpoint::items:
        return skeletonItems();
    case AnalyticsEndpoint::customers:
        return skeletonCustomers();
    case AnalyticsEndpoint::operations:
        return skeletonOperations();
    }
    // A value outside the enum still gets a real widget, because AnalyticsLoading uses its child
    // without a null check.
    return new QWidget;
}

// Looks upwards from the parent, so a wrapper never finds itself. Nested wrappers are passed over
// because they no longer announce: with C inside nested B inside A, the search from C skips B and
// stops at A.
bool analyticsLoadingEnclosed(const QWidget *widget)
{
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto *outer = qobject_cast<AnalyticsLoading *>(w); outer && !outer->isNested())
            return true;
    }
    return false;
}

} // namespace

// A width of 399 gives 3 bars and 400 gives 6. The caller passes the full width of the box, not
// the inner width left after its margins.
int analyticsTrendSkeletonAxisBars(int width)
{
    return width >= 400 ? 6 : 3;
}

AnalyticsLoading::AnalyticsLoading(QWidget *child, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    m_layout = kitColumnLayout(this, 0);
    // Placeholders made earlier and placed inside leave the announcing and shimmer to this one.
    for (AnalyticsLoading *inner : child->findChildren<AnalyticsLoading *>())
        inner->becomeNested();
    // findChildren returns descendants but not the child itself, so a child that is a wrapper
    // needs its own check.
    if (qobject_cast<AnalyticsLoading *>(child))
        static_cast<AnalyticsLoading *>(child)->becomeNested();
    // Already inside an active wrapper, so the child goes straight into the layout and no region
    // is created. Without a parent this cannot be known yet; event() settles it later.
    if (parent && analyticsLoadingEnclosed(this)) {
        m_layout->addWidget(child);
        return;
    }
    m_region = new LiveRegion(label, child);
    m_layout->addWidget(m_region);
}

// Turns an announcing wrapper into a plain container. It does nothing when there is no region, so
// wrappers that started out nested can be passed in too.
void AnalyticsLoading::becomeNested()
{
    if (!m_region)
        return;
    // The child leaves the region before the region is deleted, since a deleted widget takes its
    // children with it. Changing the parent hides a widget, hence the show().
    m_layout->addWidget(m_child);
    m_child->show();
    delete m_region;
}

// ParentChange reaches only the widget that was moved itself. If a whole subtree is moved, the
// wrappers deeper inside it get no such event, and Polish catches them before they are first
// shown.
bool AnalyticsLoading::event(QEvent *event)
{
    // Placed inside a wrapped page after it was made: known once it moves or is first shown.
    if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) && m_region
        && analyticsLoadingEnclosed(this))
        becomeNested();
    return QWidget::event(event);
}

// The placeholder is built before the base class runs and handed over as its child. The endpoint's
// path completes the object name, which tells the skeletons of different endpoints apart.
AnalyticsEndpointSkeleton::AnalyticsEndpointSkeleton(AnalyticsEndpoint endpoint, QWidget *parent)
    : AnalyticsLoading(skeletonFor(endpoint), parent), m_endpoint(endpoint)
{
    setObjectName(QStringLiteral("analytics-skeleton-") + analyticsEndpointPath(endpoint));
}
