#pragma once

#include "app_export.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QList>
#include <QPointer>

class DashboardModel;
class DashboardPill;
class MetricCard;
class QBoxLayout;
class QGridLayout;
class QScrollArea;
class QVBoxLayout;
class RevenueHeatMapCard;
class SalesByCategoryCard;
class TopSellersLiveCard;

// The home screen: today's figures of one branch and order view in four tiles, the revenue
// chart and the sales-by-category and top-sellers cards. The branch follows the header's
// switcher; the order view is chosen with the pills on top.
class APP_EXPORT DashboardScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit DashboardScreen(QWidget *parent = nullptr);
    ~DashboardScreen() override;

    DashboardModel *model() const { return m_model; }
    RevenueHeatMapCard *revenueCard() const { return m_revenue; }
    SalesByCategoryCard *salesCard() const { return m_sales; }
    TopSellersLiveCard *sellersCard() const { return m_sellers; }
    QList<MetricCard *> tiles() const { return m_tiles; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A page pushed over the dashboard hides it; the summary's reload waits until it shows again.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildBody();
    void refresh();
    void refreshTiles();
    void applyFormFactor();

    DashboardModel *m_model;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QList<DashboardPill *> m_pills;
    QWidget *m_pillBar = nullptr;
    QWidget *m_gridHost = nullptr;
    QPointer<QWidget> m_grid;
    QList<MetricCard *> m_tiles;
    std::optional<bool> m_gridLoading;
    std::optional<int> m_builtForm;
    RevenueHeatMapCard *m_revenue = nullptr;
    SalesByCategoryCard *m_sales = nullptr;
    TopSellersLiveCard *m_sellers = nullptr;
    QBoxLayout *m_insights = nullptr;
};
