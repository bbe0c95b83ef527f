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

#include <functional>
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
    // The activation, then, when a branch is loaded, the rider's branches with the loaded one
    // added (none dropped), one toast, and a riders reload whether it worked or not.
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
    bool queueLoading() const { return m_queue.loading; }
    const std::optional<QString> &queueError() const { return m_queueError; }
    const QList<bj::object> &queueRows() const { return m_queue.rows; }
    int queuePage() const { return m_queue.page; }
    int queueTotalPages() const { return m_queue.totalPages; }
    qint64 queueTotal() const { return m_queue.total; }
    bool hasQueueSnapshot() const { return m_queueSnapshot.has_value(); }

    const QString &riderStatusFilter() const { return m_riderStatusFilter; }
    std::optional<bool> riderActiveFilter() const;
    const QList<bj::object> &riderRows() const { return m_riders.rows; }
    const QList<bj::object> &riderStatsRows() const { return m_riderStatsRows; }
    int ridersPage() const { return m_riders.page; }
    int ridersTotalPages() const { return m_riders.totalPages; }
    qint64 ridersTotal() const { return m_riders.total; }
    bool ridersLoading() const { return m_riders.loading; }
    bool ridersFailed() const { return m_riders.failed; }

    const QString &cashStatus() const { return m_cashStatus; }
    const QString &cashRange() const { return m_cashRange; }
    const std::optional<QString> &cashRiderId() const { return m_cashRiderId; }
    const QList<bj::object> &cashRows() const { return m_cash.rows; }
    int cashPage() const { return m_cash.page; }
    int cashTotalPages() const { return m_cash.totalPages; }
    qint64 cashTotal() const { return m_cash.total; }
    bool cashLoading() const { return m_cash.loading; }
    bool cashFailed() const { return m_cash.failed; }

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

    // One paged list of a tab as the view shows it. The queue tells its failure by a text
    // (queueError) and leaves `failed` unused.
    struct PagedList {
        QList<bj::object> rows;
        int page = 0;
        int totalPages = 0;
        qint64 total = 0;
        bool loading = false;
        bool failed = false;

        void take(const AdminDataPage &answer);
        void clearPages();
    };
    enum class List { queue,
                      riders,
                      cash };

    // A choice that changes what `list` holds: from `page`, read again.
    void turnPage(PagedList &list, int page, List which);
    template<typename T>
    void refilter(T &filter, const T &value, PagedList &list, List which)
    {
        if (m_disposed)
            return;
        filter = value;
        turnPage(list, 0, which);
    }
    // The list alone read again: its loading flag, then its page or its failure (a toast),
    // applied only while the full load and the list's own counter still hold.
    QCoro::Task<void> reloadPaged(PagedList &list, quint64 &generation,
                                  std::function<QCoro::Task<AdminDataPage>()> read);
    // The action's toast, then `reload` awaited unless the screen went away meanwhile.
    QCoro::Task<void> runActionThenReload(QCoro::Task<void> action, QString successText,
                                          QCoro::Task<void> (DeliveryManagementModel::*reload)());
    QCoro::Task<void> openRiderDay(bj::object row, bool onRoute);
    // A queue row's request from its order id, the picked rider and the typed reason.
    using OrderRequest = std::function<QCoro::Task<bj::object>(QString orderId, QString riderId, QString reason)>;
    // A queue row's flow: the marketplace order's page may take the row over; else the rider
    // picker (when `picksRider`), the reason (when `reasonTitle` is set), the request and a
    // queue reload.
    QCoro::Task<void> runOrderAction(bj::object row, bool picksRider, QString reasonTitle, OrderRequest send,
                                     QString successText);

    bool isCurrentLoad(quint64 loadGeneration) const;
    void applyQueuePeriod();
    void resetBranchState();
    void onBranchesPublished(const QList<Branch> &branches);
    // True while `generation` (one list's reload counter) and the full-load counter still hold
    // the values they have now, for the same branch.
    DeliveryQueueSnapshot::CurrencyTest currencyTest(const quint64 &generation);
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
    std::optional<QString> m_queueError;
    QString m_cashStatus = QStringLiteral("PENDING");
    QString m_cashRange = QStringLiteral("TODAY");
    QString m_riderStatusFilter = QStringLiteral("ACTIVE");
    std::optional<QString> m_queueRiderId;
    std::optional<QString> m_cashRiderId;
    PagedList m_queue;
    PagedList m_riders;
    PagedList m_cash;
    std::optional<QString> m_loadedBranchId;
    bool m_loading = true;
    std::optional<DeliveryOverviewSnapshot> m_overview;
    QList<bj::object> m_liveRows;
    QList<bj::object> m_riderStatsRows;

    QList<Branch> m_branches;
    bool m_branchesArrived = false;
    std::shared_ptr<DeliveryAssignmentPort> m_port;
};
