#pragma once

#include "app_export.h"
#include "models/restaurant_brand.h"
#include "utils/async/serial_queue.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

template<class T>
class SharedResult;

// The tenant's brands and the selected brand, one tenant at a time. Every screen that scopes
// its requests by brand reads selectedBrandIdForApi(); nothing means "no brand filter". The
// list is loaded once per tenant, sorted, and a brand is always picked when there is one
// (the saved choice, else the tenant's default brand, else the first). The choice is saved per
// tenant. Any entry point first checks that the state still belongs to the session's tenant
// and starts afresh when it does not.
class APP_EXPORT RestaurantBrandService : public QObject
{
    Q_OBJECT
public:
    static const QString selectedBrandIdKey;       // "admin_selected_restaurant_brand_id"
    static const QString selectedBrandTenantIdKey; // "admin_selected_restaurant_brand_tenant_id"

    static RestaurantBrandService &instance();
    ~RestaurantBrandService() override;

    // The session's tenant id, else the profile's restaurant id, trimmed; empty when signed out.
    static QString currentTenantScope();

    // The brand list, loading it when empty. Concurrent callers share one load; with
    // forceRefresh a new load starts even while one runs. Fails with the fetch's error
    // (the list and the selection then keep their values).
    QCoro::Task<QList<RestaurantBrand>> ensureLoaded(bool forceRefresh = false);
    QCoro::Task<QList<RestaurantBrand>> refresh();

    // Starts a background load (failures ignored) and, when a list is held, publishes it again
    // shortly after this call returns, so a listener connected right after gets it. Returns
    // the object whose brandsPublished() carries the lists.
    RestaurantBrandService *brandsStream();

    const QList<RestaurantBrand> &brands() const { return m_brands; }
    // The selected id, trimmed, when it is a UUID.
    std::optional<QString> selectedBrandIdForApi() const;
    // The listed brand of selectedBrandIdForApi(), if any.
    std::optional<RestaurantBrand> selectedBrand() const;

    // Reads the saved selection of the current tenant once.
    QCoro::Task<void> ensureSelectedBrandLoaded();
    // Selects a brand explicitly (no check against the list) and waits for its save.
    QCoro::Task<void> selectBrand(QString brandId);
    // Follows the brand of a selected branch: a UUID other than the current one is selected,
    // saved in the background and the list published again.
    void selectBrandForBranch(QString brandId);

    // Forgets the list and the selection; the state then belongs to `tenantScope`.
    void clearRuntimeState(std::optional<QString> tenantScope = std::nullopt);
    QCoro::Task<void> resetForSessionChange(QString tenantScope);
    // Queues the removal of both saved keys; the task completes when it has run.
    QCoro::Task<void> clearPersistedSelection();

    QString tenantScope() const { return m_tenantScope; }

Q_SIGNALS:
    // Each list as the service publishes it (also repeats of an unchanged list). Always
    // delivered from the event loop, never inside the call that caused it.
    void brandsPublished(const QList<RestaurantBrand> &brands);

private:
    using Hydration = SharedResult<void>;
    using Load = SharedResult<QList<RestaurantBrand>>;

    RestaurantBrandService();

    void ensureTenantScope();
    bool isCurrentLoad(quint64 generation, const QString &tenantScope) const;
    QCoro::Task<void> hydrateSelectedBrandId(quint64 generation, QString tenantScope);
    QCoro::Task<void> readSavedSelection(quint64 generation, QString tenantScope);
    QCoro::Task<QList<RestaurantBrand>> loadBrands(quint64 generation, QString tenantScope);
    QCoro::Task<void> normalizeSelectedBrandId(quint64 generation, QString tenantScope);
    QCoro::Task<void> persistSelectedBrandId(quint64 generation, QString tenantScope);
    void publish(const QList<RestaurantBrand> &brands);

    QList<RestaurantBrand> m_brands;
    std::shared_ptr<Load> m_loadInFlight;
    bool m_selectionHydrated = false;
    std::optional<QString> m_selectedBrandId;
    QString m_tenantScope;
    quint64 m_loadGeneration = 0;
    SerialWriteQueue m_preferenceWrites;
    std::shared_ptr<Hydration> m_hydration;
};
