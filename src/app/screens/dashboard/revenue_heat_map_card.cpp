/*
 * Builds the revenue card once in the constructor and then drives it from a RevenueCardState. The
 * range pills and setInputs() only pass choices to the state; its changed signal runs refresh(),
 * which reads everything back and updates the labels, the total strip and the page on show. That
 * page is the skeleton, the scrolled chart or the empty notice, and for the chart layoutChart()
 * turns the result's points into chart data. Resizes arrive by two routes: resizeEvent() reacts to
 * a change of screen form, and the event filter to a new viewport width.
 */
#include "screens/dashboard/revenue_heat_map_card.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/app_feedback.h"
#include "widgets/centered_tab_strip.h"
#include "widgets/charts/line_chart.h"
#include "widgets/dashboard_loading.h"
#include "widgets/kit/kit_box.h"
#include "screens/dashboard/dashboard_pill.h"
#include "screens/dashboard/dashboard_skeleton_line.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <cmath>

// Errors that are not a service outage are dropped here without a message. The dialog call is
// handed to runDetached(), and nothing about its outcome comes back to the caller. The sales card
// reports through this function too.
void dashboardReportFailure(QWidget *context, std::exception_ptr error)
{
    if (!AppFeedback::isServiceUnavailableError(error))
        return;
    runDetached(AppFeedback::maybeShowServiceUnavailableDialog(context, error), "dashboard");
}

namespace {

void revenueTextColor(QLabel *label, QRgb color)
{
    // Works on a copy of the label's palette and changes only the text role, so the other colours
    // stay as they were.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
}

// A currency-exchange mark: two arrows in opposite directions.
void revenueExchangeIcon(QPainter &p, const QRectF &box, const QColor &color)
{
    // Every length is a fraction of the box, so the mark scales with it. In the 20 px box of
    // RevenueTotalBadge the strokes run from 3.6 to 16.4 at heights 7 and 13, and each arrow head
    // is a single barb of 2.8.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, box.width() * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double l = box.left() + box.width() * 0.18;
    const double r = box.right() - box.width() * 0.18;
    const double y1 = box.top() + box.height() * 0.35;
    const double y2 = box.top() + box.height() * 0.65;
    const double a = box.width() * 0.14;
    p.drawLine(QPointF(l, y1), QPointF(r, y1));
    p.drawLine(QPointF(r, y1), QPointF(r - a, y1 - a));
    p.drawLine(QPointF(l, y2), QPointF(r, y2));
    p.drawLine(QPointF(l, y2), QPointF(l + a, y2 + a));
}

class RevenueTotalBadge : public QWidget
{
public:
    explicit RevenueTotalBadge(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        // The 7 px inset used in paintEvent() leaves 20 px of these 34 for the mark.
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::over(AppColors::brandYellow(), 0.18));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        revenueExchangeIcon(p, QRectF(rect()).adjusted(7, 7, -7, -7), AppColors::of(AppColors::textDark));
    }
};

} // namespace

RevenueHeatMapCard::RevenueHeatMapCard(std::optional<QString> branchId, const QString &orderView, QWidget *parent)
    : QWidget(parent), m_state(new RevenueCardState(this))
{
    setObjectName(QStringLiteral("revenue-heat-map-card"));
    auto *column = new QWidget;
    auto *v = kitColumnLayout(column, 10);

    auto *title = new QLabel(QStringLiteral("Revenue Heat Map"));
    AppTypography::apply(title, 18, 900);
    revenueTextColor(title, AppColors::textDark);
    v->addWidget(title);

    QList<QWidget *> chips;
    for (RevenueRange range : {RevenueRange::today, RevenueRange::week, RevenueRange::month}) {
        const DashboardRevenue::RangeInfo info = DashboardRevenue::info(range);
        // The code built from the prefix and info.name is what refresh() compares to find the
        // selected pill, so the two places must build it the same way.
        auto *pill = new DashboardPill(info.pill, QStringLiteral("revenue-") + info.name);
        pill->setMutedWhenIdle(true);
        // A click changes only the state. The pill's selected look follows when refresh() runs.
        connect(pill, &QAbstractButton::clicked, this, [this, range] { m_state->selectRange(range); });
        m_pills.append(pill);
        chips.append(pill);
    }
    auto *rangeStrip = new CenteredTabStrip(chips, QStringLiteral("revenue-range"));
    rangeStrip->widget()->setAutoFillBackground(false);
    v->addWidget(rangeStrip);

    m_description = new QLabel;
    AppTypography::apply(m_description, 13, 600);
    revenueTextColor(m_description, AppColors::textMuted);
    m_description->setWordWrap(true);
    v->addWidget(m_description);

    m_area = new QStackedWidget;
    m_skeleton = new QWidget;
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // layoutChart() sets the chart's size itself and may make it wider than the viewport. A
    // resizable widget would be resized by the scroll area instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_chart = new LineChart;
    m_chart->setObjectName(QStringLiteral("revenue-chart"));
    m_scroll->setWidget(m_chart);
    // This has to come after setWidget(), which switches the widget's background filling on.
    m_chart->setAutoFillBackground(false);
    // The viewport is watched, not the card, because the chart's width is computed from the
    // viewport's.
    m_scroll->viewport()->installEventFilter(this);
    m_empty = new DashboardEmptyBox(QStringLiteral("No revenue data available for this range."));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    AppTypography::apply(m_empty, 13, 700);
    revenueTextColor(m_empty, AppColors::textMuted);
    m_area->addWidget(m_skeleton);
    m_area->addWidget(m_scroll);
    m_area->addWidget(m_empty);
    v->addWidget(m_area);

    m_caption = new QLabel;
    m_caption->setObjectName(QStringLiteral("revenue-caption"));
    AppTypography::apply(m_caption, 12, 600);
    revenueTextColor(m_caption, AppColors::textMuted);
    v->addWidget(m_caption);

    m_totalStrip = new QWidget;
    auto *strip = new QHBoxLayout(m_totalStrip);
    strip->setContentsMargins(12, 8, 12, 8);
    strip->setSpacing(10);
    m_totalIcon = new RevenueTotalBadge;
    m_totalLabel = new QLabel;
    AppTypography::apply(m_totalLabel, 13, 700);
    revenueTextColor(m_totalLabel, AppColors::textSecondary);
    m_totalValue = new QLabel;
    m_totalValue->setObjectName(QStringLiteral("revenue-total"));
    AppTypography::apply(m_totalValue, 18, 900);
    revenueTextColor(m_totalValue, AppColors::textDark);
    auto *lineBox = new QWidget;
    lineBox->setObjectName(QStringLiteral("revenue-total-placeholder-box"));
    // The selector names this one box, so the white background and rounding do not spread to the
    // skeleton line inside it.
    lineBox->setStyleSheet(QStringLiteral("#revenue-total-placeholder-box { background: white; border-radius: 8px; }"));
    auto *lineLayout = new QHBoxLayout(lineBox);
    lineLayout->setContentsMargins(6, 4, 6, 4);
    lineLayout->addWidget(new DashboardSkeletonLine(76, 14));
    m_totalLoading = new DashboardLoading(lineBox, QStringLiteral("Loading dashboard data"));
    strip->addWidget(m_totalIcon);
    strip->addWidget(m_totalLabel, 1);
    strip->addWidget(m_totalValue);
    strip->addWidget(m_totalLoading);
    m_totalStrip->setObjectName(QStringLiteral("revenue-total-strip"));
    m_totalStrip->setStyleSheet(
        QStringLiteral("#revenue-total-strip { background: %1; border: 1px solid %2; border-radius: 14px; }")
            .arg(AppColors::css(AppColors::surfaceSubtle), AppColors::css(AppColors::borderLight)));
    auto *stripRow = new QHBoxLayout;
    stripRow->setContentsMargins(0, 0, 0, 0);
    // With stretches of 1 and 100 the strip takes nearly the whole row until it meets the maximum
    // width set in refresh(). The leading stretch then absorbs the rest and keeps the strip at the
    // right: in an 800 px row on a desktop it stops at 390.
    stripRow->addStretch(1);
    stripRow->addWidget(m_totalStrip, 100);
    v->addLayout(stripRow);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The choice between 12 and 16 is made once, from the parent. Unlike the sizes set in
    // refresh(), it does not follow later changes of form.
    outer->addWidget(new DashboardCardShell(column, AdaptiveAdminScaffold::isDesktop(parent) ? 12 : 16));

    // The signals are connected before start(), so a change or failure reported during that call
    // is not missed. The refresh() after it fills the card even if start() reports nothing.
    connect(m_state, &DashboardCardState::changed, this, &RevenueHeatMapCard::refresh);
    kitOnPaletteChange(this, [this] { refresh(); });
    connect(m_state, &DashboardCardState::loadFailed, this,
            [this](std::exception_ptr error) { dashboardReportFailure(this, error); });
    m_state->start(std::move(branchId), orderView);
    refresh();
}

void RevenueHeatMapCard::setInputs(std::optional<QString> branchId, const QString &orderView)
{
    m_state->setInputs(std::move(branchId), orderView);
}

double RevenueHeatMapCard::chartHeight() const
{
    // Both the stacked area and the chart take their height from here, which keeps the chart
    // fitting its page.
    return AdaptiveAdminScaffold::isDesktop(this) ? 196 : 250;
}

void RevenueHeatMapCard::refresh()
{
    const RevenueRange range = m_state->range();
    const DashboardRevenue::RangeInfo info = DashboardRevenue::info(range);
    for (DashboardPill *pill : std::as_const(m_pills))
        pill->setSelected(pill->code() == QStringLiteral("revenue-") + info.name);
    m_description->setText(info.description);

    const bool desktop = AdaptiveAdminScaffold::isDesktop(this);
    const bool tablet = AdaptiveAdminScaffold::isTablet(this);
    const int height = int(chartHeight());
    m_area->setFixedHeight(height);
    const std::optional<RevenueResult> &result = m_state->result();
    if (m_state->isLoading()) {
        // An existing skeleton of the right height is kept, so repeated refreshes during one load
        // do not replace it.
        if (m_skeleton->height() != height || m_skeleton->findChildren<DashboardRevenueSkeleton *>().isEmpty()) {
            // Only direct children are deleted, since each takes its own children with it and
            // listing those too would delete them twice. The old layout must also go, because a
            // widget accepts just one.
            qDeleteAll(m_skeleton->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
            delete m_skeleton->layout();
            auto *l = new QVBoxLayout(m_skeleton);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(new DashboardRevenueSkeleton(height));
        }
        m_area->setCurrentWidget(m_skeleton);
    } else if (result && !result->points.isEmpty()) {
        // The page is switched first because the event filter ignores viewport resizes unless this
        // page is current. A resize that follows the switch is therefore still handled.
        m_area->setCurrentWidget(m_scroll);
        layoutChart();
    } else {
        m_area->setCurrentWidget(m_empty);
    }
    m_caption->setText(m_state->isLoading() ? (m_state->hasLoaded() ? QStringLiteral("Refreshing latest data...")
                                                                    : QStringLiteral("Loading revenue data..."))
                                            : QStringLiteral("Tap chart to inspect values."));

    // During a load the label comes from the chosen range, not from whatever result the state
    // holds. With no result the amount is formatted from 0, and it stays hidden until loading
    // ends.
    m_totalLabel->setText(m_state->isLoading() || !result ? info.totalLabel : result->label);
    m_totalValue->setText(DashboardRevenue::money(result ? result->total : 0));
    m_totalValue->setVisible(!m_state->isLoading());
    m_totalLoading->setVisible(m_state->isLoading());
    m_totalIcon->setVisible(tablet);
    // Desktop is tested before tablet, so its 390 wins if both tests are true.
    m_totalStrip->setMaximumWidth(desktop ? 390 : tablet ? 340
                                                         : QWIDGETSIZE_MAX);
}

void RevenueHeatMapCard::layoutChart()
{
    const std::optional<RevenueResult> &result = m_state->result();
    if (!result)
        return;
    const RevenueRange range = m_state->range();
    const int count = int(result->points.size());
    const bool phone = !AdaptiveAdminScaffold::isTablet(this);
    LineChartData input;
    // The step is derived from the maximum, so yMax must be set first.
    input.yMax = DashboardRevenue::yMax(result->points);
    input.yStep = DashboardRevenue::yStep(input.yMax);
    input.bottomBand = DashboardRevenue::bottomBand(range);
    input.turnedLabels = DashboardRevenue::turnedLabels(range);
    input.lineWidth = DashboardRevenue::lineWidth(range, count);
    input.dots = DashboardRevenue::showDots(range, count);
    input.color = AppColors::brandYellow();
    // The four lists grow together, so one index means the same point in each of them.
    for (int i = 0; i < count; ++i) {
        const RevenuePoint &point = result->points[i];
        input.values.append(point.value);
        input.labels.append(point.label);
        input.axisLabels.append(DashboardRevenue::axisLabel(range, point.label, phone));
        input.showLabel.append(DashboardRevenue::shouldShowLabel(range, i, count));
    }
    // The tooltip keeps its own copy of the points, so it does not depend on the state's result
    // staying in place. value(i) yields a default point for an index outside the list.
    const QList<RevenuePoint> points = result->points;
    input.tooltip = [points](int i) {
        // Negative amounts are shown as zero and the rest rounded to a whole number: -4.2 becomes
        // 0 and 12.5 becomes 13.
        const double drawn = std::max(0.0, points.value(i).value);
        const QString money = DashboardRevenue::money(qint64(std::llround(drawn)));
        QString text = points.value(i).label;
        text += QLatin1Char('\n');
        text += money;
        return text;
    };
    const double available = m_scroll->viewport()->width();
    const int width = int(std::ceil(DashboardRevenue::chartWidth(range, count, available)));
    // A chart wider than the viewport brings up the horizontal bar, which takes height from it.
    // With a bar of 14 px, a 250 px area leaves 236 for the chart; without the deduction its lower
    // edge would be cut off, as vertical scrolling has no bar.
    const int scrollBar = width > available ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    m_chart->setFixedSize(width, int(chartHeight()) - scrollBar);
    m_chart->setChartData(input);
}

void RevenueHeatMapCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Packs the two tests into one number from 0 to 3, so a change in either is noticed.
    // m_builtForm starts empty, which makes the first resize refresh as well.
    const int form = int(AdaptiveAdminScaffold::isDesktop(this)) * 2 + int(AdaptiveAdminScaffold::isTablet(this));
    if (m_builtForm != form) {
        m_builtForm = form;
        refresh();
    }
}

bool RevenueHeatMapCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_area->currentWidget() == m_scroll) {
        const double available = m_scroll->viewport()->width();
        const std::optional<RevenueResult> &result = m_state->result();
        if (result) {
            const int width = int(std::ceil(DashboardRevenue::chartWidth(m_state->range(), int(result->points.size()), available)));
            // Laying out the chart can show or hide the scroll bar and so resize the viewport
            // again. Such a change alters only the height, the computed width stays equal, and the
            // cycle ends here.
            if (width != m_chart->width())
                layoutChart();
        }
    }
    return QWidget::eventFilter(watched, event);
}
