#pragma once

#include "app_export.h"
#include "models/admin_menu_sync.h"
#include "platform/app_lifecycle.h"
#include "services/admin_menu_catalog_store.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppTimer;

// The cached menu items and categories of the signed-in scope, the one way screens read them.
// The scope comes from the access token's claims and the selected branch and brand. Once
// started (after sign-in) it keeps the selected scope current: every 30 s in the foreground,
// on a branch or brand change, when the network returns, when the console comes back to the
// foreground, and at the next discount start or end. Syncs that change data already handed out
// are reported through AdminMenuCatalogRefreshService::markSynced.
class APP_EXPORT AdminMenuCatalogService : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds periodicRefreshInterval{30};
    // After a discount boundary, so the server already answers with the new price.
    static constexpr std::chrono::milliseconds discountRefreshDelay{100};

    using Preview = std::function<void(const QList<bj::object> &items)>;

    static AdminMenuCatalogService &instance();

    struct LoadRequest {
        QString accessToken;
        std::optional<QString> branchId;
        std::optional<QString> brandId;
        bool forceRefresh = false;
        bool fullRefresh = false;
        // The items received so far while a full list downloads.
        Preview onPreview;
    };
    // The scope's items, the caller's own copy. Without a scope (a token without tenant or
    // subject) nothing is cached and the back end is asked every time.
    QCoro::Task<QList<bj::object>> load(LoadRequest request);
    // Categories of the selected branch and the given brand, active and inactive, ordered by id;
    // `active` keeps those whose "isActive" (true when missing) equals it.
    QCoro::Task<QList<bj::object>> loadCategories(QString accessToken, std::optional<QString> brandId,
                                                  bool forceRefresh = false, std::optional<bool> active = std::nullopt);
    // Brings the scope's categories up to date by the store's rules.
    QCoro::Task<void> checkMetadata(QString accessToken, std::optional<QString> branchId,
                                    std::optional<QString> brandId, bool forceRefresh);
    // The background refresh of the selected scope; never fails.
    QCoro::Task<void> refresh(bool forceRefresh = false, bool fullRefresh = false);

    // Starts the background sync (a second call does nothing) and refreshes at once.
    void start();
    // Stops everything background and forgets the in-memory lists (files stay).
    void resetForSessionChange();
    // Deletes the cache files of both stores.
    QCoro::Task<void> clearSavedCatalogs();
    void didChangeAppLifecycleState(AppLifecycle::State state);

    // The cache scope of a token for a branch and brand; none without "tenantId" and "sub".
    std::optional<AdminMenuScope> scopeFor(const QString &accessToken, const std::optional<QString> &branchId,
                                           const std::optional<QString> &brandId);

    static bool isAccessDenied(std::exception_ptr error);
    // Interruptions are dropped; every other failure goes to the error recorder.
    static void cacheError(std::exception_ptr error);

    bool isStarted() const { return m_started; }
    bool isForeground() const { return m_foreground; }
    // When the discount timer fires next, if it runs.
    std::optional<std::chrono::milliseconds> discountTimerInterval() const;

private:
    AdminMenuCatalogService();

    QCoro::Task<AdminMenuSync> fetchItems(AdminMenuScope scope, QString accessToken, std::optional<QString> cursor);
    QCoro::Task<AdminMenuSync> fetchMetadata(AdminMenuScope scope, QString accessToken);
    void notifyChanged(const AdminMenuScope &scope);
    void onCatalogInvalidated();
    QString selection() const;
    void selectionChanged();
    void scheduleDiscountRefresh(const QList<bj::object> &items);
    void cancelDiscountTimer();
    void refreshInBackground(bool forceRefresh, bool fullRefresh);
    void emitPreview(const QList<bj::object> &items, const QString &scopeKey);

    struct PreviewListener {
        quint64 id = 0;
        QString scopeKey;
        Preview callback;
    };

    std::unique_ptr<AdminMenuCatalogStore> m_store;
    std::unique_ptr<AdminMenuCatalogStore> m_metadataStore;
    std::vector<PreviewListener> m_previewListeners;
    quint64 m_nextPreviewListener = 0;
    bool m_started = false;
    bool m_foreground = true;
    quint64 m_generation = 0;
    std::optional<QString> m_activeScopeKey;
    std::optional<QString> m_lastSelection;
    QList<QMetaObject::Connection> m_subscriptions;
    QPointer<AppTimer> m_periodicTimer;
    QPointer<AppTimer> m_discountTimer;
};
