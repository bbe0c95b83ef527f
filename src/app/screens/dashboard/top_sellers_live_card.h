#pragma once

#include "app_export.h"
#include "screen_models/dashboard/dashboard_model.h"

#include <QWidget>

#include <optional>

class DashboardChartLoadingRegion;
class DashboardPill;
class QLabel;
class QVBoxLayout;

// The best-selling items of the range in the back end's order, with units, revenue and the
// change in units.
class APP_EXPORT TopSellersLiveCard : public QWidget
{
    Q_OBJECT
public:
    TopSellersLiveCard(std::optional<QString> branchId, const QString &orderView, QWidget *parent = nullptr);

    void setInputs(std::optional<QString> branchId, const QString &orderView);
    TopSellersState *state() const { return m_state; }
    DashboardChartLoadingRegion *region() const { return m_region; }

private:
    void refresh();

    TopSellersState *m_state;
    QList<DashboardPill *> m_pills;
    QLabel *m_title;
    DashboardChartLoadingRegion *m_region;
    QWidget *m_chartPage;
    QVBoxLayout *m_listLayout;
    QLabel *m_empty;
    int m_placeholderRows = -1;
    std::optional<bool> m_placeholderDesktop;
};
