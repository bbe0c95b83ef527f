#pragma once

#include "app_export.h"
#include "models/admin_profile.h"
#include "utils/json/json.h"
#include "utils/ordered_map.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AppTimer;

// How many orders wait in "PLACED" over every alert-enabled branch of the signed-in account,
// and which branch the floating new-order notice talks about. Polls every 30 s from the first
// ensureStarted() on, for the life of the process; the live orders board feeds it counts of
// its own branch in between. It neither rings nor notifies the desktop (that is the alarm).
class APP_EXPORT NewOrderMonitorService : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds pollInterval{30};
    // A dismissed notice stays hidden this long unless new orders arrive.
    static constexpr std::chrono::seconds noticeHiddenFor{180};
    // Rows listed per branch and poll.
    static constexpr int pageSize = 200;

    static NewOrderMonitorService &instance();

    // Starts the 30 s poll (with one poll now) unless it runs already.
    void ensureStarted();
    // One poll; a poll asked for while one runs is dropped. Never fails.
    QCoro::Task<void> refresh();

    int pendingOrderCount() const { return m_pendingOrderCount; }
    // The board's feed: the number of "PLACED" maps of `orders` becomes the branch's count.
    void setOrders(const QList<bj::object> &orders, const QString &branchId);
    void setCount(int count, const QString &branchId);
    // One order of the branch left "PLACED"; the total afterwards.
    int removePendingOrder(const std::optional<QString> &branchId);
    static bool isPendingOrder(const bj::object &order);

    bool shouldShowNotice() const;
    std::optional<QString> noticeBranchId() const { return m_noticeBranchId; }
    // The label of the notice branch, trimmed; nothing when unknown.
    std::optional<QString> noticeBranchName() const;
    // The notice names a branch other than the selected one.
    bool noticeIsForDifferentBranch() const;
    int noticeBranchOrderCount() const;
    // Hides the notice for 180 s (nothing when no order waits).
    void dismissNotice();
    // Makes the branch the selected branch when it is still alert-enabled; false otherwise
    // and while another shift runs.
    QCoro::Task<bool> shiftToNoticeBranch(QString branchId);

    // Binds to the session's current account and forgets everything of the previous one.
    void resetForSessionChange();
    // Stops the timers and listeners for good. Nothing calls it: the monitor lives as long as
    // the process.
    void dispose();

    // Pending counts per branch, in the order the branches were written.
    const OrderedMap<QString, int> &branchCounts() const { return m_branchCounts; }
    const QHash<QString, QString> &branchLabels() const { return m_branchLabels; }
    std::optional<QString> selectedBranchId() const { return m_selectedBranchId; }
    bool isStarted() const { return m_pollTimer != nullptr; }

    // Stops the timers and forgets everything, as if newly created (tests).
    void resetForTesting();

Q_SIGNALS:
    // Something the drawer badge or the notice shows changed, or new orders arrived.
    void changed();

private:
    struct BranchTarget {
        QString branchId;
        QString label;
    };
    struct TargetResult {
        QString branchId;
        int count = 0;
        QSet<QString> fetchedIds;
    };
    struct ReplaceOptions {
        bool forceNotify = false;
        std::optional<QString> preferredNoticeBranchId;
    };

    NewOrderMonitorService() = default;

    void ensureSession();
    QCoro::Task<QList<BranchTarget>> targetBranchesForMonitoring();
    QCoro::Task<TargetResult> fetchTarget(BranchTarget target);
    QCoro::Task<void> poll();
    bool isCurrent(quint64 generation, const std::shared_ptr<const AdminProfile> &profile,
                   const std::optional<QString> &tenantId) const;
    void replaceCounts(const QHash<QString, QString> &labels, const OrderedMap<QString, int> &counts,
                       const std::optional<QString> &selectedBranchId);
    void replaceCounts(const QHash<QString, QString> &labels, const OrderedMap<QString, int> &counts,
                       const std::optional<QString> &selectedBranchId, ReplaceOptions options);
    void setBranchCount(const QString &branchId, int count);
    void selectNoticeBranch(const std::optional<QString> &preferredBranchId = std::nullopt);
    void clearNoticeDismissal();
    void notifyListeners();

    AppTimer *m_pollTimer = nullptr;
    AppTimer *m_noticeTimer = nullptr;
    bool m_refreshing = false;
    quint64 m_generation = 0;
    bool m_hasBaseline = false;
    int m_pendingOrderCount = 0;
    std::optional<QString> m_selectedBranchId;
    std::optional<QString> m_noticeBranchId;
    std::optional<std::chrono::system_clock::time_point> m_noticeHiddenUntil;
    OrderedMap<QString, int> m_branchCounts;
    QHash<QString, QString> m_branchLabels;
    QHash<QString, QSet<QString>> m_knownPendingIds;
    std::shared_ptr<const AdminProfile> m_sessionProfile;
    std::optional<QString> m_sessionTenantId;
    bool m_shifting = false;
    bool m_disposed = false;
};
