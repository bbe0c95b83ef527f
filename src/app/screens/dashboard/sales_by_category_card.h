/*
 * Declares a card widget that pairs a state object with range pills, a donut chart, its legend and
 * a loading region. The owner passes the branch and order view at construction and again through
 * setInputs when the scope changes.
 */
#pragma once

#include "app_export.h"
#include "screen_models/dashboard/dashboard_model.h"

#include <QWidget>

#include <optional>

class DashboardChartLoadingRegion;
class DashboardPill;
class DonutChart;
class QLabel;
class QVBoxLayout;

// How the branch's revenue splits over menu categories: a donut with a legend, per range.
class APP_EXPORT SalesByCategoryCard : public QWidget
{
    Q_OBJECT
public:
    // DashboardScreen passes no branch when the branch id is blank, so nullopt is an ordinary
    // input here.
    SalesByCategoryCard(std::optional<QString> branchId, const QString &orderView, QWidget *parent = nullptr);

    void setInputs(std::optional<QString> branchId, const QString &orderView);
    SalesByCategoryState *state() const { return m_state; }
    DonutChart *chart() const { return m_chart; }
    DashboardChartLoadingRegion *region() const { return m_region; }
    // The category colours: the primary colour first, then seven fixed ones.
    static QColor paletteColor(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void rebuildLegend();

    SalesByCategoryState *m_state;
    QList<DashboardPill *> m_pills;
    QLabel *m_subtitle;
    DashboardChartLoadingRegion *m_region;
    QWidget *m_chartPage;
    DonutChart *m_chart;
    QLabel *m_selection;
    QWidget *m_legend;
    QVBoxLayout *m_legendLayout;
    QLabel *m_empty;
    SalesByCategoryResult m_legendFor;
    QList<QWidget *> m_legendRows;
    int m_placeholderRows = -1;
    // An empty optional equals neither true nor false, which keeps "not set yet" apart from "not
    // desktop".
    std::optional<bool> m_placeholderDesktop;
    std::optional<bool> m_builtDesktop;
};
