#pragma once

#include "app_export.h"
#include "utils/json/json.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>

#include <QPointer>
#include <QString>

#include <optional>

class CashTab;
class DeliveryOverviewTab;
class DeliveryManagementModel;
class DeliveryQueueTab;
class RidersTab;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The deliveries page ("/deliveries"): the branch's delivery business in four tabs. Its state
// and loads live in DeliveryManagementModel; this view draws them. The Overview shows the rider figures over the live rider map.
class APP_EXPORT DeliveryManagementScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    static constexpr int compactBelowWidth = 620;
    static inline const QString unavailableTabNotice = QStringLiteral("This tab is not available in this build.");
    static inline const QString overviewUnavailableText
        = QStringLiteral("Delivery totals are unavailable. Refresh to load a complete branch overview.");

    // Without a model the screen makes its own and starts it.
    explicit DeliveryManagementScreen(QWidget *parent = nullptr);
    DeliveryManagementScreen(DeliveryManagementModel *model, QWidget *parent);
    ~DeliveryManagementScreen() override;

    DeliveryManagementModel *model() const { return m_model; }
    DeliveryOverviewTab *overviewTab() const;
    DeliveryQueueTab *queueTab() const;
    RidersTab *ridersTab() const;
    CashTab *cashTab() const;
    QString branchLine() const;
    bool isCompact() const;

    // The model's rider form flow (for `rider`, or a new rider for the selected branch).
    QCoro::Task<void> showRiderForm(std::optional<bj::object> rider);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void refresh();
    void refreshTitle();
    void refreshTabs();
    void refreshContent();
    QWidget *loadingContent();

    DeliveryManagementModel *m_model;
    QLabel *m_branchLabel = nullptr;
    QWidget *m_branchSkeleton = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_tabs = nullptr;
    QWidget *m_content = nullptr;
    QPointer<DeliveryOverviewTab> m_overviewTab;
    QPointer<DeliveryQueueTab> m_queueTab;
    QPointer<RidersTab> m_ridersTab;
    QPointer<CashTab> m_cashTab;
    std::optional<QString> m_shownBranchId;
    int m_contentKind = -1;
    bool m_lastCompact = false;
};
