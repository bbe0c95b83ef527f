/*
 * Builds the dashboard page as one scrolling column: order-view pills, four metric tiles, the
 * revenue chart and two insight cards. The model drives it through two signals: changed updates
 * pills and tiles, while scopeChanged hands the branch and order view to the three cards, which
 * have inputs of their own. Measures that depend on the form factor are set in applyFormFactor,
 * which is called on every resize but acts only when the form differs. Tiles are updated in place
 * unless the loading form or the form factor changes, in which case the whole grid is made anew.
 */
#include "screens/dashboard_screen.h"

#include "screen_models/dashboard/dashboard_model.h"
#include "theme/app_theme.h"
#include "widgets/kit/kit_panel.h"
#include "theme/app_tones.h"
#include "widgets/admin_drawer.h"
#include "widgets/app_header_bar.h"
#include "widgets/centered_tab_strip.h"
#include "widgets/dashboard_loading.h"
#include "screens/dashboard/dashboard_pill.h"
#include "widgets/line_icons.h"
#include "screens/dashboard/metric_card.h"
#include "screens/dashboard/revenue_heat_map_card.h"
#include "screens/dashboard/sales_by_category_card.h"
#include "screens/dashboard/top_sellers_live_card.h"
#include "widgets/kit/kit_scroll.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QHideEvent>
#include <QScrollArea>
#include <QShowEvent>

namespace {

enum class DashboardTileIcon { banknote,
                               bag,
                               star,
                               cancelled };

QIcon dashboardTileIcon(DashboardTileIcon kind)
{
    // The kind is captured by value, so the painting function does not depend on this call still
    // running. Shapes other than the star are placed from the origin and ignore the box's left and
    // top, so they need a box that starts at 0, 0.
    return paintedIcon(24, [kind](QPainter &p, const QRectF &box) {
        p.setRenderHint(QPainter::Antialiasing);
        const double w = box.width();
        p.setPen(QPen(Qt::black, w * 0.085, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        switch (kind) {
        case DashboardTileIcon::banknote:
            p.drawRoundedRect(QRectF(w * 0.08, w * 0.26, w * 0.84, w * 0.48), w * 0.06, w * 0.06);
            p.drawEllipse(QPointF(w * 0.5, w * 0.5), w * 0.11, w * 0.11);
            return;
        case DashboardTileIcon::bag: {
            p.drawRoundedRect(QRectF(w * 0.18, w * 0.34, w * 0.64, w * 0.56), w * 0.06, w * 0.06);
            QPainterPath handle;
            // The handle starts and ends at 0.42, below the bag's top edge at 0.34, so it overlaps
            // the front. Its curve peaks at about 0.13 of the width, three quarters of the way to
            // the control points.
            handle.moveTo(w * 0.36, w * 0.42);
            handle.lineTo(w * 0.36, w * 0.28);
            handle.cubicTo(w * 0.36, w * 0.08, w * 0.64, w * 0.08, w * 0.64, w * 0.28);
            handle.lineTo(w * 0.64, w * 0.42);
            p.drawPath(handle);
            return;
        }
        case DashboardTileIcon::star:
            LineIcons::paint(p, LineIcon::star, box, Qt::black);
            return;
        case DashboardTileIcon::cancelled:
            p.drawEllipse(QPointF(w * 0.5, w * 0.5), w * 0.38, w * 0.38);
            // The slash ends 0.27 from the centre on both axes, a distance of about 0.382, so it
            // just meets the ring of radius 0.38.
            p.drawLine(QPointF(w * 0.23, w * 0.23), QPointF(w * 0.77, w * 0.77));
            return;
        }
    });
}

// Icon and colours of one tile. The table below is read with the same index as the model's
// tiles(), so the two orders have to agree.
struct DashboardTileTone {
    DashboardTileIcon icon;
    QRgb background;
    QRgb color;
};

// Tile order: revenue, orders, satisfaction, cancelled.
constexpr DashboardTileTone kDashboardTones[] = {
    {DashboardTileIcon::banknote, AppColors::successTint, AppColors::success},
    {DashboardTileIcon::bag, DashboardTones::ordersTint, AppColors::info},
    {DashboardTileIcon::star, DashboardTones::ratingTint, DashboardTones::rating},
    {DashboardTileIcon::cancelled, AppColors::dangerTint, AppColors::danger},
};

std::optional<QString> dashboardCardBranch(const QString &branchId)
{
    // Blank ids, including ones of spaces only, become no branch. Any other id is passed on as it
    // came, untrimmed.
    return branchId.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(branchId);
}

} // namespace

DashboardScreen::DashboardScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new DashboardModel(this))
{
    setObjectName(QStringLiteral("dashboard-screen"));
    setAppBar(new AppHeaderBar(QStringLiteral("Dashboard")));
    setNavigationBuilder([](QWidget *context, bool asPanel) -> QWidget * {
        return AppDrawer::forPage(context, DrawerDest::dashboard, asPanel);
    });
    setShowBranchSwitcher(true);
    setMaxContentWidths(1200, 1500);

    // Started before the body is built, because buildBody reads the branch and order view from the
    // model to create the cards.
    m_model->start();
    buildBody();
    // Connected only after buildBody, so the slots find the pills, the grid host and the cards in
    // place. Whatever the model changed while starting is picked up by the refresh at the end.
    connect(m_model, &DashboardModel::changed, this, &DashboardScreen::refresh);
    connect(m_model, &DashboardModel::scopeChanged, this, [this] {
        const std::optional<QString> branch = dashboardCardBranch(m_model->branchId());
        m_revenue->setInputs(branch, m_model->orderView());
        m_sales->setInputs(branch, m_model->orderView());
        m_sellers->setInputs(branch, m_model->orderView());
    });
    connect(m_model, &DashboardModel::loadFailed, this,
            [this](std::exception_ptr error) { dashboardReportFailure(this, error); });
    refresh();
}

DashboardScreen::~DashboardScreen()
{
    // The model is a child and is deleted only later, by the base class destructor. Disposing of
    // it here ends its work while the screen's own members still exist.
    m_model->dispose();
}

void DashboardScreen::buildBody()
{
    m_scroll = kitPageScroll(QStringLiteral("dashboard-scroll"));
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(0);

    // The white rounded bar behind the order-view pills.
    m_pillBar = new KitPanel;
    m_pillBar->setObjectName(QStringLiteral("dashboard-order-views"));
    auto *barLayout = new QHBoxLayout(m_pillBar);
    barLayout->setContentsMargins(8, 6, 8, 6);
    QList<QWidget *> chips;
    for (const DashboardSummary::OrderView &view : DashboardSummary::orderViews()) {
        auto *pill = new DashboardPill(view.label, view.code);
        // The click handler outlives this loop, so it keeps its own copy of the code rather than a
        // reference to the view.
        const QString code = view.code;
        connect(pill, &QAbstractButton::clicked, this, [this, code] { m_model->selectOrderView(code); });
        m_pills.append(pill);
        chips.append(pill);
    }
    auto *strip = new CenteredTabStrip(chips, QStringLiteral("dashboard-order-view"));
    strip->widget()->setAutoFillBackground(false);
    barLayout->addWidget(strip);
    m_column->addWidget(m_pillBar);
    // This and the next two spacings are starting values. applyFormFactor finds them by their
    // order in the column, so a further fixed spacing added before the last of them would shift
    // the gaps.
    m_column->addSpacing(14);

    // A fixed place in the column for the tiles: refreshTiles can swap the grid inside it without
    // touching the column's order.
    m_gridHost = new QWidget;
    m_gridHost->setObjectName(QStringLiteral("dashboard-metrics"));
    auto *hostLayout = new QVBoxLayout(m_gridHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_gridHost);
    m_column->addSpacing(18);

    const std::optional<QString> branch = dashboardCardBranch(m_model->branchId());
    m_revenue = new RevenueHeatMapCard(branch, m_model->orderView(), this);
    m_column->addWidget(m_revenue);
    m_column->addSpacing(16);

    // A plain QBoxLayout, because applyFormFactor turns it between a column and a row.
    m_insights = new QBoxLayout(QBoxLayout::TopToBottom);
    m_sales = new SalesByCategoryCard(branch, m_model->orderView(), this);
    m_sellers = new TopSellersLiveCard(branch, m_model->orderView(), this);
    // Equal stretch gives the cards equal widths when side by side, and top alignment lets each
    // keep its own height.
    m_insights->addWidget(m_sales, 1, Qt::AlignTop);
    m_insights->addWidget(m_sellers, 1, Qt::AlignTop);
    m_column->addLayout(m_insights);
    m_column->addStretch(1);

    m_scroll->setWidget(content);
    content->setAutoFillBackground(false);
    setBody(m_scroll);
    // No form has been recorded yet, so this call does the full work and also creates the first
    // tiles.
    applyFormFactor();
}

void DashboardScreen::applyFormFactor()
{
    const bool desktop = isDesktop(this);
    const bool tablet = isTablet(this);
    // Packs both flags into one number to compare: neither gives 0, tablet alone 1, desktop alone
    // 2, both 3.
    const int form = int(desktop) * 2 + int(tablet);
    if (m_builtForm == form)
        return;
    m_builtForm = form;
    const QMargins padding = dashboardMatchedContentPadding(this);
    m_column->setContentsMargins(padding);
    // Gaps between the sections: bar, tiles, revenue, insights.
    const int gaps[3] = {desktop ? 12 : 14, desktop ? 14 : 18, desktop ? 12 : 16};
    int gap = 0;
    for (int i = 0; i < m_column->count() && gap < 3; ++i) {
        if (QSpacerItem *spacer = m_column->itemAt(i)->spacerItem()) {
            // Only addSpacing makes spacers with a fixed vertical policy; the stretch at the end
            // of the column expands and is passed over.
            if (spacer->sizePolicy().verticalPolicy() == QSizePolicy::Fixed) {
                spacer->changeSize(0, gaps[gap++], QSizePolicy::Minimum, QSizePolicy::Fixed);
            }
        }
    }
    // Resizing a spacer that is already in a layout has no effect until the layout is invalidated.
    m_column->invalidate();
    for (DashboardPill *pill : std::as_const(m_pills))
        pill->setSmall(desktop);
    if (auto *strip = m_pillBar->findChild<CenteredTabStrip *>()) {
        if (strip->widget() && strip->widget()->layout())
            strip->widget()->layout()->setSpacing(desktop ? 7 : 8);
    }
    m_insights->setDirection(tablet ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_insights->setSpacing(desktop ? 14 : tablet ? 12
                                                 : 16);
    // Forgetting the loading form makes refreshTiles rebuild the grid even if loading has not
    // changed; tile height, gaps and column count are set only there.
    m_gridLoading.reset();
    refreshTiles();
}

void DashboardScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    // A resize can arrive before buildBody has made the column.
    if (m_column)
        applyFormFactor();
}

void DashboardScreen::showEvent(QShowEvent *event)
{
    AdaptiveAdminScaffold::showEvent(event);
    // Spontaneous events come from the window system, such as a restored window. hideEvent ignores
    // those as well, so covering and uncovering stay paired.
    if (!event->spontaneous())
        m_model->setCovered(false);
}

void DashboardScreen::hideEvent(QHideEvent *event)
{
    AdaptiveAdminScaffold::hideEvent(event);
    // A minimised window hides it too (spontaneously); the reload keeps running then.
    if (!event->spontaneous())
        m_model->setCovered(true);
}

void DashboardScreen::refresh()
{
    for (DashboardPill *pill : std::as_const(m_pills))
        pill->setSelected(pill->code() == m_model->orderView());
    refreshTiles();
}

void DashboardScreen::refreshTiles()
{
    const bool loading = m_model->tilesLoading();
    const QList<DashboardSummary::Tile> tiles = m_model->tiles();
    // Rebuilds on the first call, after a form change has reset the flag, when loading starts or
    // ends, and when the grid no longer exists.
    if (m_gridLoading != loading || !m_grid) {
        // The loading form wraps the grid in a placeholder that takes no input, so the grid is
        // made afresh when the form changes.
        delete m_grid;
        // The old tiles went with the grid, so these pointers must be dropped before anything
        // reads them.
        m_tiles.clear();
        m_gridLoading = loading;
        const bool desktop = isDesktop(this);
        const bool tablet = isTablet(this);
        auto *grid = new QWidget;
        auto *layout = new QGridLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
        const int columns = desktop ? 4 : 2;
        const int gap = desktop ? 9 : 12;
        const int height = desktop ? 112 : tablet ? 126
                                                  : 135;
        layout->setHorizontalSpacing(gap);
        layout->setVerticalSpacing(gap);
        // Reads four entries without a check, so the model has to supply at least four tiles, even
        // while loading.
        for (int i = 0; i < 4; ++i) {
            const DashboardTileTone tone = kDashboardTones[i];
            MetricCard::Content content{dashboardTileIcon(tone.icon),
                                        QColor::fromRgba(tone.background),
                                        QColor::fromRgba(tone.color),
                                        tiles[i].title,
                                        tiles[i].value,
                                        tiles[i].change,
                                        QColor::fromRgba(tiles[i].changeColor),
                                        loading};
            auto *tile = new MetricCard(content);
            tile->setObjectName(QStringLiteral("dashboard-tile-%1").arg(i));
            tile->setFixedHeight(height);
            // Fills row by row: tile 2 lands in row 0, column 2 on desktop, and in row 1, column 0
            // when there are two columns.
            layout->addWidget(tile, i / columns, i % columns);
            m_tiles.append(tile);
        }
        for (int c = 0; c < columns; ++c)
            layout->setColumnStretch(c, 1);
        QWidget *shown = grid;
        if (loading)
            shown = new DashboardLoading(grid, QStringLiteral("Loading dashboard metrics"));
        // Holds the outermost widget, the loading wrapper or the bare grid, so that the next
        // rebuild deletes the right one.
        m_grid = shown;
        m_gridHost->layout()->addWidget(shown);
        // A widget added under a parent that is already visible is not shown at once by the
        // layout, so it is shown here.
        shown->show();
        return;
    }
    for (int i = 0; i < 4 && i < m_tiles.size(); ++i) {
        // Starts from the tile's present content, so title, icon and tones stay and only the
        // figures, badge and loading flag are replaced.
        MetricCard::Content content = m_tiles[i]->content();
        content.value = tiles[i].value;
        content.badgeText = tiles[i].change;
        content.badgeColor = QColor::fromRgba(tiles[i].changeColor);
        content.loading = loading;
        m_tiles[i]->setContent(content);
    }
}
