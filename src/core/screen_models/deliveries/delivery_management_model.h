#pragma once

#include "app_export.h"
#include "api/admin_api_core.h"
#include "models/branch.h"
#include "services/delivery_overview_snapshot.h"
#include "services/delivery_queue_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class DeliveryAssignmentPort;

// The deliveries screen's state and every load behind it, without drawing anything: the four
// tabs' data, filters and pages, one full load of six reads at once and a reload per list.
// Each load notes the full-load counter, its own counter and the branch before its first
// await and applies its answer only while all three still hold, so a newer load, a newer
// reload of the same list or another selected branch drops older answers silently. Texts for
// the user leave through toast(); the view redraws on changed().
class APP_EXPORT DeliveryManagementModel : public QObject
{
    Q_OBJECT
public:
    enum class Tab { overview,
                     queue,
                     riders,
                     cash };

    static const QString queueFailureText; // "Could not load the complete queue. Please retry."
    static const QString overviewFailureText;

    explicit DeliveryManagementModel(QObject *parent = nullptr);
    ~DeliveryManagementModel() override;

    // Restores the saved branch, follows the branch selection and runs the first full load.
    QCoro::Task<void> start();
    // Nothing changes and nothing is emitted afterwards; answers still out are dropped.
    void dispose();

    QCoro::Task<void> loadAll();
    QCoro::Task<void> reloadQueue();
    QCoro::Task<void> reloadRiders();
    QCoro::Task<void> reloadRiderStats();
    QCoro::Task<void> reloadCash();

    // ---- the user's choices ----
    // Back to the Overview reloads everything; the other tabs read nothing.
    void selectTab(Tab tab);
    // Reload the queue (also for the view already shown).
    void selectQueueView(const QString &view);
    void selectQueueRider(const std::optional<QString> &riderId);
    // Re-cut from the held queue, without a request; the period only in the closed views.
    void selectQueuePeriod(const QString &period);
    void selectQueuePage(int page);
    void selectRiderStatusFilter(const QString &filter);
    void selectRidersPage(int page);
    void selectCashStatus(const QString &status);
    void selectCashRange(const QString &range);
    void selectCashRider(const std::optional<QString> &riderId);
    void selectCashPage(int page);

    // A rider the form saved: every directory row with its id ("riderId", else "id") takes the
    // answer at once, before the reload, while the full load noted when the form opened is
    // still current. False when that load is no longer current (nothing changed).
    bool applySavedRider(const bj::object &saved, quint64 loadGeneration);
    quint64 loadGeneration() const { return m_loadGeneration; }

    // ---- assignment actions of a queue row ----
    // Dialogs, pushes and feedback of the actions go through the port; without one the
    // actions do nothing.
    void setAssignmentPort(std::shared_ptr<DeliveryAssignmentPort> port);
    // Each completes when its whole flow has ended: a marketplace order opens its own page
    // (then everything reloads); otherwise picker and/or reason, the request, and a queue
    // reload whether the request succeeded or not. Closing a dialog stops silently.
    QCoro::Task<void> assignOrder(bj::object row);
    QCoro::Task<void> reassignOrder(bj::object row);
    QCoro::Task<void> unassignOrder(bj::object row);
    QCoro::Task<void> showHistory(bj::object row);
    // Awaits the action and shows `successText` as a success toast or the failure as an error
    // toast; never fails.
    QCoro::Task<void> runAction(QCoro::Task<void> action, QString successText);

    static const QString noBranchForRidersText; // "Select a branch before assigning riders."

    // ---- rider actions of the Riders tab (and the live map's route) ----
    // The rider's day through the port, on its performance or its route; nothing for a row
    // without "riderId" or "id". Nothing reloads afterwards.
    QCoro::Task<void> showRiderDetails(bj::object row);
    QCoro::Task<void> showRoute(bj::object row);
    // The rider form for `rider` (none: a new rider of the selected branch); a saved rider
    // replaces its rows at once while the full load noted at the start is current, then the
    // riders reload.
    QCoro::Task<void> showRiderForm(std::optional<bj::object> rider);
    // After a confirmation: the deactivation, its toast and a riders reload. Dismissing sends
    // nothing and reloads nothing.
    QCoro::Task<void> deactivateRider(bj::object row);
    // The activation, then the loaded branch when there is one, one toast, and a riders reload
    // whether it worked or not.
    QCoro::Task<void> reactivateRider(bj::object row);
    // The merged rows the Riders tab shows now.
    QList<bj::object> fleetRows() const;

    // ---- cash ----
    static const QString cashRecordMissingText;
    // The settlement dialog for a pending balance, then (whatever the dialog answered) a full
    // reload, awaited.
    QCoro::Task<void> settleCashCollection(bj::object row);

    static bool queueUsesPeriod(const QString &view);
    QString effectiveQueueRange() const;

    // ---- state ----
    Tab tab() const { return m_tab; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &loadedBranchId() const { return m_loadedBranchId; }
    // The branch list last published (or held by the service before that); whether one came.
    const QList<Branch> &branches() const { return m_branches; }
    bool branchesArrived() const { return m_branchesArrived; }
    // The loaded branch in that list, if any.
    std::optional<Branch> loadedBranch() const;

    const QString &queueView() const { return m_queueView; }
    const QString &queuePeriod() const { return m_queuePeriod; }
    const std::optional<QString> &queueRiderId() const { return m_queueRiderId; }
    bool queueLoading() const { return m_queueLoading; }
    const std::optional<QString> &queueError() const { return m_queueError; }
    const QList<bj::object> &queueRows() const { return m_queueRows; }
    int queuePage() const { return m_queuePage; }
    int queueTotalPages() const { return m_queueTotalPages; }
    qint64 queueTotal() const { return m_queueTotal; }
    bool hasQueueSnapshot() const { return m_queueSnapshot.has_value(); }

    const QString &riderStatusFilter() const { return m_riderStatusFilter; }
    std::optional<bool> riderActiveFilter() const;
    const QList<bj::object> &riderRows() const { return m_riderRows; }
    const QList<bj::object> &riderStatsRows() const { return m_riderStatsRows; }
    int ridersPage() const { return m_ridersPage; }
    int ridersTotalPages() const { return m_ridersTotalPages; }
    qint64 ridersTotal() const { return m_ridersTotal; }
    bool ridersLoading() const { return m_ridersLoading; }
    bool ridersFailed() const { return m_ridersFailed; }

    const QString &cashStatus() const { return m_cashStatus; }
    const QString &cashRange() const { return m_cashRange; }
    const std::optional<QString> &cashRiderId() const { return m_cashRiderId; }
    const QList<bj::object> &cashRows() const { return m_cashRows; }
    int cashPage() const { return m_cashPage; }
    int cashTotalPages() const { return m_cashTotalPages; }
    qint64 cashTotal() const { return m_cashTotal; }
    bool cashLoading() const { return m_cashLoading; }
    bool cashFailed() const { return m_cashFailed; }

    const std::optional<DeliveryOverviewSnapshot> &overview() const { return m_overview; }
    const QList<bj::object> &liveRows() const { return m_liveRows; }

Q_SIGNALS:
    void changed();
    // An error text for the user (cleaned by the toast).
    void toast(const QString &text);

private:
    // True when the row was taken over by the marketplace order's page (or the flow must stop).
    QCoro::Task<bool> openMarketplaceDelivery(bj::object row);
    QCoro::Task<std::optional<QString>> pickEligibleRider(bj::object row);

    struct Generations {
        quint64 load = 0;
        quint64 own = 0;
    };

    bool isCurrentLoad(quint64 loadGeneration) const;
    void applyQueuePeriod();
    void resetBranchState();
    void onBranchesPublished(const QList<Branch> &branches);
    DeliveryQueueSnapshot::CurrencyTest queueCurrencyTest(quint64 loadGeneration, quint64 queueGeneration);
    void announce();

    bool m_disposed = false;
    bool m_started = false;
    quint64 m_loadGeneration = 0;
    quint64 m_queueGeneration = 0;
    quint64 m_ridersGeneration = 0;
    quint64 m_riderStatsGeneration = 0;
    quint64 m_cashGeneration = 0;

    Tab m_tab = Tab::overview;
    QString m_queueView = QStringLiteral("UNASSIGNED");
    QString m_queuePeriod = QStringLiteral("TODAY");
    std::optional<DeliveryQueueSnapshot> m_queueSnapshot;
    bool m_queueLoading = false;
    std::optional<QString> m_queueError;
    QString m_cashStatus = QStringLiteral("PENDING");
    QString m_cashRange = QStringLiteral("TODAY");
    QString m_riderStatusFilter = QStringLiteral("ACTIVE");
    std::optional<QString> m_queueRiderId;
    std::optional<QString> m_cashRiderId;
    int m_queuePage = 0;
    int m_queueTotalPages = 0;
    qint64 m_queueTotal = 0;
    int m_ridersPage = 0;
    int m_ridersTotalPages = 0;
    qint64 m_ridersTotal = 0;
    int m_cashPage = 0;
    int m_cashTotalPages = 0;
    qint64 m_cashTotal = 0;
    std::optional<QString> m_loadedBranchId;
    bool m_loading = true;
    bool m_ridersLoading = false;
    bool m_cashLoading = false;
    bool m_ridersFailed = false;
    bool m_cashFailed = false;
    std::optional<DeliveryOverviewSnapshot> m_overview;
    QList<bj::object> m_liveRows;
    QList<bj::object> m_queueRows;
    QList<bj::object> m_riderRows;
    QList<bj::object> m_riderStatsRows;
    QList<bj::object> m_cashRows;

    QList<Branch> m_branches;
    bool m_branchesArrived = false;
    std::shared_ptr<DeliveryAssignmentPort> m_port;
};
