#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "utils/async/serial_queue.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AppTimer;
template<class T>
class SharedResult;

// The tenant's branches and the selected branch: the scope nearly every screen and request
// reads first. Requests read only selectedBranchIdForApi(): a UUID, or nothing for the whole
// tenant. The list is narrowed to the selected brand, published on branchesPublished() and,
// from the first branchesStream() call until the next reset, refreshed every 30 s. The
// selection is saved per tenant, the tenant key last, and moves the brand selection along.
// Every entry point first checks that the state still belongs to the session's tenant and
// starts afresh when it does not; answers overtaken by a reset or a selection change are
// dropped.
class APP_EXPORT BranchService : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds refreshInterval{30};

    static const QString selectedBranchIdKey;       // "admin_selected_branch_id"
    static const QString selectedApiBranchIdKey;    // "admin_selected_api_branch_id"
    static const QString selectedBranchTenantIdKey; // "admin_selected_branch_tenant_id"

    static BranchService &instance();
    ~BranchService() override;

    // Delivery settings used wherever a branch's own cannot be obtained.
    static bj::object defaultDeliverySettings();

    // Starts the 30 s refresh on first use (and one refresh now); when a list is held it is
    // published again right after this call returns. Returns the object whose
    // branchesPublished() carries the lists.
    BranchService *branchesStream();

    const QList<Branch> &branches() const { return m_branches; }
    // The latest load of the list failed (refused, cut, endless, timed out) and none has
    // succeeded since: a screen without a list says the branches are unavailable rather than
    // loading for ever. Told through loadFailed().
    bool hasLoadFailed() const { return m_loadFailed; }
    // The API id when it is a UUID, else the raw id when it is one, else nothing.
    std::optional<QString> selectedBranchIdForApi() const;

    // Reads the saved selection of the current tenant once per tenant.
    QCoro::Task<void> ensureSelectedBranchLoaded();
    // Reloads the list. A call while a refresh runs returns at once without waiting for it.
    // Fails with the fetch's error; a 401 empties the list instead.
    QCoro::Task<void> refreshBranches();

    void setSelectedBranchIdForApi(std::optional<QString> branchId);
    // Sets the raw id, and the API id too when the id is a UUID.
    void setSelectedBranchId(std::optional<QString> branchId);
    void selectBranch(const Branch &branch);
    // A brand without branches: the whole tenant with that brand selected.
    QCoro::Task<void> selectBrandWithoutBranch(QString brandId);
    void clearSelectedBranchIfInvalidForApi();

    void clearRuntimeState(std::optional<QString> tenantScope = std::nullopt);
    QCoro::Task<void> resetForSessionChange(QString tenantScope);
    // Queues the removal of the three saved keys; the task completes when it has run.
    QCoro::Task<void> clearPersistedSelection();

    // A branch's delivery settings; never fails (cached or default settings instead). The
    // answer is cached only while the given generation and tenant (default: current) hold.
    QCoro::Task<bj::object> safeDeliverySettings(QString accessToken, QString branchId,
                                                 std::optional<quint64> generation = std::nullopt,
                                                 std::optional<QString> tenantScope = std::nullopt);

    QString tenantScope() const { return m_tenantScope; }

    // ---- Per-branch settings (definitions in branch_service_settings.cpp) -----------------
    // Every call reads the token from the session; an absent or blank token is "signed out".

    // The weekly active-hours map ("sun".."sat", each {"off", "start", "end", "slots"}) from
    // the wire's opening slots, and back. Periods whose start equals their end, times that
    // are not "H:mm", unknown days and an "off" day are dropped in both directions; a period
    // ending before it starts runs past midnight and stays one period.
    static bj::object openingSlotsToActiveHours(const QList<bj::object> &openingSlots);
    static QList<bj::object> activeHoursToOpeningSlots(const bj::object &activeHours);

    // Never fails: the back end's settings, else the cached or default ones.
    QCoro::Task<bj::object> getBranchDeliverySettings(QString branchId);
    // Cached per branch until the next reset; signed out: an empty map, nothing cached.
    QCoro::Task<bj::object> getBranchActiveHours(QString branchId, bool forceRefresh = false);
    QCoro::Task<BranchFulfillmentSettings> getBranchFulfillmentSettings(QString branchId);

    struct FulfillmentUpdate {
        QString branchId;
        bool applyToAllBranches = false;
        // Sent only when a UUID: otherwise "all branches" means the whole tenant.
        std::optional<QString> brandId;
        bool deliveryEnabled = true;
        bool pickupEnabled = true;
    };
    // Refused locally (400) with both modes off; fails "Your session has expired." when
    // signed out. The branch list is reloaded after the write, and a failed reload fails
    // the call although the write was made.
    QCoro::Task<BranchFulfillmentSettings> updateBranchFulfillmentSettings(FulfillmentUpdate update);

    struct SettingsUpdate {
        std::optional<qint64> deliveryRadiusMeters;
        std::optional<bj::object> activeHours;
        std::optional<double> fixedFee;      // major units
        std::optional<double> extraFeePerKm; // major units per kilometre
        std::optional<double> fixedFeeUptoKm;
    };
    // Saves what is given: the opening slots first, then the delivery settings (every value
    // not given is re-sent from the current settings), then reloads the branch list. Fails
    // "Your session has expired." when signed out: a save that did nothing is no success.
    QCoro::Task<void> updateBranchSettings(QString branchId, SettingsUpdate update);

Q_SIGNALS:
    // Every list the service publishes, repeats included.
    void branchesPublished(const QList<Branch> &branches);
    // selectedBranchIdForApi() after each selection change or reset.
    void selectionChanges(const std::optional<QString> &branchIdForApi);
    // A load of the list failed (whoever started it; background refreshes keep the error).
    void loadFailed();

private:
    BranchService();

    void ensureTenantScope();
    bool isCurrentSession(quint64 generation, const QString &tenantScope) const;
    void notifySelectionChanged();
    void publishBranches(const QList<Branch> &branches);
    void publishSelection(const std::optional<QString> &branchId);
    QCoro::Task<void> readSavedSelection(quint64 generation, QString tenantScope);
    QCoro::Task<void> persistBranchSelection(quint64 generation);
    void queueBranchSelectionSave();
    QCoro::Task<void> refreshRun(quint64 generation, QString tenantScope);
    QCoro::Task<void> refreshBranchesInBackground();
    void alignBrandWithCachedBranch(const std::optional<QString> &branchId);
    void alignBrandWithBranch(const Branch &branch);

    QPointer<AppTimer> m_refreshTimer;
    QList<Branch> m_branches;
    bool m_hasLoaded = false;
    bool m_loadFailed = false;
    bool m_selectionHydrated = false;
    bool m_refreshInFlight = false;
    qint64 m_selectionRevision = 0;
    QString m_tenantScope;
    quint64 m_sessionGeneration = 0;
    SerialWriteQueue m_preferenceWrites;
    QHash<QString, bj::object> m_deliverySettingsCache;
    QHash<QString, bj::object> m_activeHoursCache;
    std::optional<QString> m_selectedBranchId;
    std::optional<QString> m_selectedApiBranchId;
    std::shared_ptr<SharedResult<void>> m_hydration;
};
