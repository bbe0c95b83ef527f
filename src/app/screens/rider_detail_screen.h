#pragma once

#include "app_export.h"
#include "screen_models/rider_tracking/rider_detail_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class RiderActivityTimeline;
class RiderRouteSection;

// One rider for one day of the business's calendar: who the rider is, their figures with
// shift sessions and orders, and their recorded route with the order trips and the activity
// timeline. Pushed from a rider row with the rider id, the deliveries screen's branch, the
// range "TODAY" and whether the Route section opens first; it loads when opened, when the
// range changes, on refresh (button, F5, Ctrl+R) and on retry.
class APP_EXPORT RiderDetailScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    RiderDetailScreen(QString riderId, std::optional<QString> branchId, const QString &initialRange = QStringLiteral("TODAY"),
                      bool openRoute = false, QWidget *parent = nullptr);
    ~RiderDetailScreen() override;

    RiderDetailModel *model() const { return m_model; }
    RiderRouteSection *routeSection() const { return m_route; }
    // Null unless the Route section shows it.
    RiderActivityTimeline *timeline() const { return m_timeline; }

    // A range button: "CUSTOM" asks for a day first and changes nothing when none is picked.
    QCoro::Task<void> selectRange(QString range);

    // Metric tiles per row for the width and text scale; at most 2 on a compact screen.
    static int metricColumns(double width, double textScale, bool compact);
    // Below 640 wide the page is compact.
    static bool isCompactWidth(double width) { return width < 640; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshTitle();
    void refreshHeader();
    void refreshBars();
    void refreshSection();
    void refreshTimeline();
    void applyCompact();

    RiderDetailModel *m_model;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QWidget *m_headerSlot = nullptr;
    QPointer<QWidget> m_header;
    QWidget *m_rangeBar = nullptr;
    QWidget *m_sectionTabs = nullptr;
    QWidget *m_sectionSlot = nullptr;
    QPointer<QWidget> m_sectionContent;
    RiderRouteSection *m_route = nullptr;
    QWidget *m_routeHolder = nullptr;
    QPointer<RiderActivityTimeline> m_timeline;
    QString m_timelineKey;
    bool m_compact = false;
};
