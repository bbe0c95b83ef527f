#pragma once

#include "app_export.h"
#include "models/admin_menu_sync.h"
#include "services/admin_menu_catalog_persistence.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// One signed-in identity of one tenant on one API base, looking at one brand and one branch.
struct APP_EXPORT AdminMenuScope {
    QString apiBase;
    QString tenantId;
    QString identity; // the token's subject, ":" and its role
    std::optional<QString> branchId;
    std::optional<QString> brandId;

    // Compact JSON text of [apiBase, tenantId, identity, brandId, branchId], a missing id as
    // null: it names the memory entry, the cache file and the file's "scope".
    QString key() const;
    bool operator==(const AdminMenuScope &other) const { return key() == other.key(); }
};

// A refresh that was abandoned (the console left the foreground); its late answer is dropped.
class APP_EXPORT AdminMenuRefreshInterrupted : public std::exception
{
public:
    const char *what() const noexcept override { return "The menu refresh was interrupted."; }
};

// The entry a load or refresh was working on is gone or was replaced (a session reset).
class APP_EXPORT AdminMenuCatalogStateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct AdminMenuLoadOptions {
    // Wait for a sync (a running or a new one) instead of serving the held list.
    bool forceRefresh = false;
    // Make that sync a full one.
    bool fullRefresh = false;
};

// The menu items (or the categories) of every scope seen in this session: in memory and in one
// cache file per scope. A list is served at once while it is valid and refreshed in the
// background when stale; a refresh is a delta from the last cursor unless a full list is due.
// One refresh runs per scope, shared by every caller. Lists handed out are the caller's own.
class APP_EXPORT AdminMenuCatalogStore
{
public:
    using Fetch = std::function<QCoro::Task<AdminMenuSync>(AdminMenuScope scope, QString accessToken,
                                                           std::optional<QString> cursor)>;
    using ChangeCallback = std::function<void(const AdminMenuScope &scope)>;
    using ErrorSink = std::function<void(std::exception_ptr error)>;
    using AccessDeniedTest = std::function<bool(std::exception_ptr error)>;

    static constexpr std::chrono::seconds freshFor{30};
    static constexpr std::chrono::seconds fullSyncInterval{300};
    // A cache file older than this, or this far in the future, is not restored.
    static constexpr std::chrono::hours maxFileAge{24 * 30};
    static constexpr std::chrono::seconds maxFileClockSkew{60};

    using LoadOptions = AdminMenuLoadOptions;

    AdminMenuCatalogStore(Fetch fetch, ChangeCallback onChanged, std::shared_ptr<AdminMenuCatalogPersistence> persistence,
                          ErrorSink errorSink, AccessDeniedTest isAccessDenied);
    ~AdminMenuCatalogStore();
    AdminMenuCatalogStore(const AdminMenuCatalogStore &) = delete;
    AdminMenuCatalogStore &operator=(const AdminMenuCatalogStore &) = delete;

    QCoro::Task<QList<bj::object>> load(AdminMenuScope scope, QString accessToken, LoadOptions options = {});
    // Every held list becomes invalid (the next load waits for a full fetch); files are deleted.
    void invalidateAll();
    // Deletes the store's files, leaving memory as it is.
    QCoro::Task<void> clearSavedCatalogs();
    // Forgets every entry; running refreshes end with a state error.
    void clear();
    // Abandons the running refreshes: their waiters get AdminMenuRefreshInterrupted.
    void interruptPendingRequests();

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};
