#pragma once

#include "app_export.h"
#include "screen_models/dashboard/dashboard_model.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

class CenteredTabStrip;
class DashboardPill;
class LineChart;
class QLabel;
class QScrollArea;
class QStackedWidget;

// Shows a dashboard card's load failure the one way the dashboard shows any: the
// service-unavailable notice, when it is one.
APP_EXPORT void dashboardReportFailure(QWidget *context, std::exception_ptr error);

// Delivered revenue of one branch and order view by hour (today) or by day (week, month) as a
// line chart, with the range total below. Loads on its own when created, when its inputs
// change and when the range changes.
class APP_EXPORT RevenueHeatMapCard : public QWidget
{
    Q_OBJECT
public:
    RevenueHeatMapCard(std::optional<QString> branchId, const QString &orderView, QWidget *parent = nullptr);

    void setInputs(std::optional<QString> branchId, const QString &orderView);
    RevenueCardState *state() const { return m_state; }
    LineChart *chart() const { return m_chart; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void layoutChart();
    double chartHeight() const;

    RevenueCardState *m_state;
    QList<DashboardPill *> m_pills;
    QLabel *m_description;
    QStackedWidget *m_area;
    QWidget *m_skeleton;
    QScrollArea *m_scroll;
    LineChart *m_chart;
    QLabel *m_empty;
    QLabel *m_caption;
    QWidget *m_totalStrip;
    QWidget *m_totalIcon;
    QLabel *m_totalLabel;
    QLabel *m_totalValue;
    QWidget *m_totalLoading;
    std::optional<int> m_builtForm;
};
