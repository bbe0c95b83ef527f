/*
 * Shows a range's sales as a donut with a legend, both driven by a SalesByCategoryState. Pills
 * choose the range, while touches on the donut and taps on a legend row set the same selected
 * slice in the state. The state's changed signal runs refresh(), which updates the texts, the
 * loading placeholder, the chart and the highlighted row. rebuildLegend() makes the rows anew only
 * when the result differs from the one they were built for.
 */
#include "screens/dashboard/sales_by_category_card.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/centered_tab_strip.h"
#include "widgets/kit/kit_box.h"
#include "screens/dashboard/donut_chart.h"
#include "widgets/dashboard_loading.h"
#include "screens/dashboard/dashboard_pill.h"
#include "screens/dashboard/revenue_heat_map_card.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

void salesTextColor(QLabel *label, QRgb color)
{
    // Only the text role changes; the label keeps the rest of its palette.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(pal);
}

// One legend row: dot, name, share, revenue and units; side by side from 300 px, else the
// numbers under the name.
class SalesLegendRow : public QWidget
{
public:
    // The row keeps its own copies of the category and the total, so painting does not reach back
    // into the state's result.
    SalesLegendRow(const CategoryRow &row, qint64 total, QColor color, bool selected, std::function<void()> onTap)
        : m_row(row), m_total(total), m_color(color), m_selected(selected), m_onTap(std::move(onTap))
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Without this flag the layout would not ask heightForWidth(), and a narrow row would not
        // get the height its second line needs.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(row.name);
        setObjectName(QStringLiteral("category-legend-row"));
    }

    // The limit must match the one in heightForWidth(). At 299 px the row is 56 high and its
    // second line ends 46 below the box top; in the 40 px of the wide form that line would not
    // fit.
    bool wide() const { return width() >= 300; }
    void setSelected(bool selected)
    {
        // refresh() calls this for every row each time, so rows whose state is unchanged skip the
        // repaint.
        if (selected == m_selected)
            return;
        m_selected = selected;
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w >= 300 ? 40 : 56; }
    QSize sizeHint() const override { return {300, 40}; }

    // refresh() uses the same sharePercent() for the selection text, so the legend and that text
    // show the same share.
    QString shareText() const { return QString::number(DashboardInsights::sharePercent(m_row.revenue, m_total)) + QLatin1Char('%'); }
    QString amountText() const
    {
        return DashboardInsights::money(m_row.revenue) + QStringLiteral(" • ") + QString::number(m_row.units)
            + QLatin1Char('u');
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0, 1, 0, -1);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::of(AppColors::placeholderFill));
            p.drawRoundedRect(box, 12, 12);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        // In the narrow form 14 is the middle of the name line, which runs from 4 to 24 below the
        // box top.
        const double dotY = wide() ? box.center().y() : box.top() + 14;
        p.drawEllipse(QPointF(box.left() + 16, dotY), 6, 6);
        const QFont nameFont = AppTypography::font(13.5, 800, this);
        const QFont numberFont = AppTypography::font(12.5, 700, this);
        const double left = box.left() + 30;
        const double right = box.right() - 10;
        if (wide()) {
            const QString numbers = shareText() + QStringLiteral("   ") + amountText();
            // The numbers may take at most 60% of the text width, so the name keeps some room. In
            // a 300 px row the text runs from 30 to 290: the numbers get up to 156 and the name at
            // least 94 after the gap of 10. The extra 2 keeps rounding from eliding text that just
            // fits.
            const double numbersWidth = std::min(QFontMetricsF(numberFont).horizontalAdvance(numbers) + 2,
                                                 (right - left) * 0.6);
            p.setFont(numberFont);
            p.setPen(QColor::fromRgba(AppColors::textSecondary));
            // Eliding from the left drops the share first and keeps the revenue and units, the end
            // of the text, readable.
            p.drawText(QRectF(right - numbersWidth, box.top(), numbersWidth, box.height()),
                       Qt::AlignRight | Qt::AlignVCenter,
                       QFontMetricsF(numberFont).elidedText(numbers, Qt::ElideLeft, numbersWidth));
            p.setFont(nameFont);
            p.setPen(QColor::fromRgba(AppColors::textDark));
            const double nameWidth = right - numbersWidth - 10 - left;
            p.drawText(QRectF(left, box.top(), nameWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(nameFont).elidedText(m_row.name, Qt::ElideRight, nameWidth));
            return;
        }
        p.setFont(nameFont);
        p.setPen(QColor::fromRgba(AppColors::textDark));
        p.drawText(QRectF(left, box.top() + 4, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nameFont).elidedText(m_row.name, Qt::ElideRight, right - left));
        p.setFont(numberFont);
        p.setPen(QColor::fromRgba(AppColors::textSecondary));
        const QString numbers = shareText() + QStringLiteral(" · ") + amountText();
        p.drawText(QRectF(left, box.top() + 26, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(numberFont).elidedText(numbers, Qt::ElideRight, right - left));
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the row does not count as a tap. The callback is tested because
        // calling an empty std::function throws.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    CategoryRow m_row;
    qint64 m_total;
    QColor m_color;
    bool m_selected;
    std::function<void()> m_onTap;
};

} // namespace

QColor SalesByCategoryCard::paletteColor(int index)
{
    // In C++ the remainder keeps the sign of the index, so adding 8 and reducing again brings
    // negative ones into 0 to 7: -1 becomes 7. Index 0 and then every eighth is the brand yellow,
    // and 9 becomes 1, the first entry of the series. The series must hold at least seven colours.
    const int i = ((index % 8) + 8) % 8;
    return i == 0 ? AppColors::brandYellow() : QColor::fromRgba(DashboardTones::categorySeries[i - 1]);
}

SalesByCategoryCard::SalesByCategoryCard(std::optional<QString> branchId, const QString &orderView, QWidget *parent)
    : QWidget(parent), m_state(new SalesByCategoryState(this))
{
    setObjectName(QStringLiteral("sales-by-category-card"));
    auto *column = new QWidget;
    auto *v = kitColumnLayout(column, 10);
    auto *title = new QLabel(QStringLiteral("Sales by Category"));
    AppTypography::apply(title, 18, 900);
    salesTextColor(title, AppColors::textDark);
    v->addWidget(title);
    QList<QWidget *> chips;
    for (RevenueRange range : {RevenueRange::today, RevenueRange::week, RevenueRange::month}) {
        const DashboardInsights::RangeInfo info = DashboardInsights::info(range);
        // refresh() finds the selected pill by this code, so the prefix must be the same in both
        // places.
        auto *pill = new DashboardPill(info.pill, QStringLiteral("sales-") + info.name);
        pill->setMutedWhenIdle(true);
        connect(pill, &QAbstractButton::clicked, this, [this, range] { m_state->selectRange(range); });
        m_pills.append(pill);
        chips.append(pill);
    }
    auto *strip = new CenteredTabStrip(chips, QStringLiteral("sales-range"));
    strip->widget()->setAutoFillBackground(false);
    v->addWidget(strip);
    m_subtitle = new QLabel;
    AppTypography::apply(m_subtitle, 13, 600);
    salesTextColor(m_subtitle, AppColors::textMuted);
    v->addWidget(m_subtitle);

    // The chart page and the empty notice share one column inside the loading region. refresh()
    // shows exactly one of them, and the region covers both cases while loading.
    auto *content = new QWidget;
    auto *c = kitColumnLayout(content, 10);
    m_chartPage = new QWidget;
    auto *page = kitColumnLayout(m_chartPage, 10);
    m_chart = new DonutChart;
    m_chart->setObjectName(QStringLiteral("category-donut"));
    page->addWidget(m_chart);
    m_selection = new QLabel;
    m_selection->setObjectName(QStringLiteral("category-selection"));
    m_selection->setAlignment(Qt::AlignCenter);
    m_selection->setWordWrap(true);
    AppTypography::apply(m_selection, 12.5, 700);
    salesTextColor(m_selection, AppColors::textSecondary);
    page->addWidget(m_selection);
    m_legend = new QWidget;
    m_legendLayout = kitColumnLayout(m_legend, 4);
    page->addWidget(m_legend);
    c->addWidget(m_chartPage);
    m_empty = new DashboardEmptyBox(QStringLiteral("No revenue for this range."));
    m_empty->setObjectName(QStringLiteral("category-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(120);
    AppTypography::apply(m_empty, 13, 700);
    salesTextColor(m_empty, AppColors::textMuted);
    c->addWidget(m_empty);
    m_region = new DashboardChartLoadingRegion(QStringLiteral("category-chart-loading"), content);
    v->addWidget(m_region);
    v->addStretch(1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new DashboardCardShell(column, 16));

    // The second argument of the signal is not used. An index that matches no row is acceptable
    // here, because refresh() then shows the hint text instead of a category.
    connect(m_chart, &DonutChart::touched, this, [this](int slice, bool) { m_state->setSelectedSlice(slice); });
    connect(m_state, &DashboardCardState::changed, this, &SalesByCategoryCard::refresh);
    connect(m_state, &DashboardCardState::loadFailed, this,
            [this](std::exception_ptr error) { dashboardReportFailure(this, error); });
    // Starting after the connections lets refresh() and the failure report see anything signalled
    // during the call. The direct refresh() afterwards gives the card its first content in any
    // case.
    m_state->start(std::move(branchId), orderView);
    refresh();
}

void SalesByCategoryCard::setInputs(std::optional<QString> branchId, const QString &orderView)
{
    m_state->setInputs(std::move(branchId), orderView);
}

void SalesByCategoryCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // refresh() records the form it was built for, so resizes within the same form cost nothing
    // and crossing between forms refreshes once.
    if (m_builtDesktop != AdaptiveAdminScaffold::isDesktop(this))
        refresh();
}

void SalesByCategoryCard::refresh()
{
    const bool desktop = AdaptiveAdminScaffold::isDesktop(this);
    m_builtDesktop = desktop;
    const DashboardInsights::RangeInfo info = DashboardInsights::info(m_state->range());
    for (DashboardPill *pill : std::as_const(m_pills))
        pill->setSelected(pill->code() == QStringLiteral("sales-") + info.name);
    m_subtitle->setText(info.salesSubtitle);

    const double chartHeight = desktop ? 198 : 240;
    const std::optional<SalesByCategoryResult> &result = m_state->result();
    // Three placeholder rows are used until something has loaded. After that the count follows the
    // last result, up to three: seven categories give 3, one gives 1, and no result gives 0.
    const int rows = m_state->hasLoaded() ? std::min<int>(3, result ? int(result->rows.size()) : 0) : 3;
    // The placeholder is replaced only when its row count or form changes, not on each refresh.
    if (rows != m_placeholderRows || m_placeholderDesktop != desktop) {
        m_placeholderRows = rows;
        m_placeholderDesktop = desktop;
        m_region->setPlaceholder(new DashboardCategorySkeleton(chartHeight, rows));
    }
    m_region->setState(m_state->isLoading(), m_state->hasLoaded());

    // Rows alone are not enough: if the total is zero there is nothing to divide into slices, so
    // the empty notice is shown.
    const bool hasChart = result && !result->rows.isEmpty() && result->total > 0;
    m_chartPage->setVisible(hasChart);
    m_empty->setVisible(!hasChart);
    if (hasChart) {
        const int selected = m_state->selectedSlice();
        DonutChartData input;
        input.holeRadius = desktop ? 52 : 62;
        input.sliceRadius = desktop ? 52 : 64;
        // The selected slice stands out by its larger radius, 58 against 52 on a desktop and 72
        // against 64 elsewhere.
        input.selectedSliceRadius = desktop ? 58 : 72;
        input.selected = selected;
        // Colours go by position, as in rebuildLegend(), so a slice and its legend dot match.
        for (int i = 0; i < result->rows.size(); ++i) {
            input.values.append(double(result->rows[i].revenue));
            input.colors.append(paletteColor(i));
        }
        m_chart->setFixedHeight(int(chartHeight));
        m_chart->setChartData(input);
        m_chart->setCentreText(QStringLiteral("Total"), DashboardInsights::money(result->total));
        // The selected index is checked against the current rows, since it may be negative or lie
        // beyond a shorter result.
        if (selected >= 0 && selected < result->rows.size()) {
            const CategoryRow &row = result->rows[selected];
            m_selection->setText(row.name + QStringLiteral(": ") + DashboardInsights::money(row.revenue)
                                 + QStringLiteral(" (")
                                 + QString::number(DashboardInsights::sharePercent(row.revenue, result->total))
                                 + QStringLiteral("%)"));
        } else {
            m_selection->setText(QStringLiteral("Tap a slice to see category revenue."));
        }
        // A tap on a legend row can lead back here while that row is still handling the mouse
        // release. Rebuilding on every refresh could delete the row in the middle of its own
        // handler, so an unchanged result keeps the rows.
        if (m_legendFor != *result)
            rebuildLegend();
        // The cast relies on rebuildLegend() filling this list with SalesLegendRow objects.
        for (int i = 0; i < m_legendRows.size(); ++i)
            static_cast<SalesLegendRow *>(m_legendRows[i])->setSelected(i == selected);
    }
}

void SalesByCategoryCard::rebuildLegend()
{
    // The pointers are dropped before the widgets are deleted, so the list never refers to a dead
    // row.
    m_legendRows.clear();
    while (QLayoutItem *item = m_legendLayout->takeAt(0)) {
        // takeAt() hands over the layout item but does not delete the widget in it, so both are
        // deleted here. It returns null once the layout is empty, which ends the loop.
        delete item->widget();
        delete item;
    }
    const std::optional<SalesByCategoryResult> &result = m_state->result();
    if (!result)
        return;
    // Remembers the result these rows stand for, which refresh() compares with the current one.
    m_legendFor = *result;
    for (int i = 0; i < result->rows.size(); ++i) {
        // The index is captured by value, so each row keeps selecting its own slice after the loop
        // has moved on.
        auto *row = new SalesLegendRow(result->rows[i], result->total, paletteColor(i), i == m_state->selectedSlice(),
                                       [this, i] { m_state->setSelectedSlice(i); });
        m_legendLayout->addWidget(row);
        m_legendRows.append(row);
    }
}
