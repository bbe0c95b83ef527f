#pragma once

#include "app_export.h"
#include "models/admin_profile.h"
#include "models/branch.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace async_detail {
template<class T>
class Outcome;
}

// The branches whose new orders may alert the signed-in account, with a "Brand · Branch"
// label each. The new-order monitor polls every 30 s and the alarm every 60 s; this cache
// keeps those polls from reloading the branch list each time.
class APP_EXPORT OrderAlertScopeService
{
public:
    // A cached list younger than this is answered without waiting for the network.
    static constexpr std::chrono::seconds freshFor{120};
    // After a success, a background refresh starts at most this often.
    static constexpr std::chrono::seconds refreshEvery{15};
    // Waits after failures: 6, 12, 24, then 30 s.
    static constexpr std::chrono::seconds firstBackoff{6};
    static constexpr std::chrono::seconds longestBackoff{30};

    static OrderAlertScopeService &instance();

    // The accessible branches whose alerts are enabled on this device, in list order.
    // Fails when the load fails.
    QCoro::Task<QList<Branch>> enabledBranches(bool forceRefresh = false);
    // The accessible branches. A forced load always asks the back end, even while a load runs
    // (whose answer is then dropped).
    QCoro::Task<QList<Branch>> load(bool forceRefresh);
    // The label of a loaded branch, else its name.
    QString label(const Branch &branch) const;

    // Forgets everything, as at start (tests).
    void resetForTesting();

private:
    using TimePoint = std::chrono::system_clock::time_point;
    using Flight = async_detail::Outcome<QList<Branch>>;

    OrderAlertScopeService() = default;

    void bindToSessionIfChanged();
    std::shared_ptr<Flight> startLoad(std::shared_ptr<const AdminProfile> profile,
                                      std::optional<QString> tenantId);
    QCoro::Task<void> runLoad(std::shared_ptr<Flight> flight, std::shared_ptr<const AdminProfile> profile,
                              std::optional<QString> tenantId, quint64 generation);
    QCoro::Task<QList<Branch>> loadOnce(std::shared_ptr<const AdminProfile> profile,
                                        std::optional<QString> tenantId, quint64 generation);
    QCoro::Task<void> refreshInBackground(std::shared_ptr<const AdminProfile> profile,
                                          std::optional<QString> tenantId);
    bool isCurrent(const std::shared_ptr<const AdminProfile> &profile, const std::optional<QString> &tenantId,
                   quint64 generation) const;
    void markLoaded();
    void recordFailure(std::exception_ptr error);

    std::shared_ptr<const AdminProfile> m_sessionProfile;
    std::optional<QString> m_sessionTenantId;
    QList<Branch> m_branches;
    QHash<QString, QString> m_labels;
    std::optional<TimePoint> m_loadedAt;
    std::shared_ptr<Flight> m_inFlight;
    quint64 m_generation = 0;
    std::optional<TimePoint> m_nextRefreshAt;
    std::chrono::seconds m_backoff = firstBackoff;
    std::exception_ptr m_lastError;
};
