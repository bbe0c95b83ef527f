#pragma once

#include "app_export.h"
#include "api/api_handler.h"
#include "models/catalog_transfer.h"
#include "utils/api_path.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

template<class T>
class SharedResult;

// Who may transfer between what. Unavailable: not enabled and nothing listed.
struct APP_EXPORT CatalogTransferAccess {
    bool enabled = false;
    QList<bj::object> brands;       // the brands the user may transfer between
    QList<bj::object> branchBrands; // the active brands that own at least one of `branches`
    QList<bj::object> branches;     // the active branches in reach
};

// Catalog transfers between brands and branch-settings copies, applied at most once whatever
// the network, the user or a restart does: a request is saved (per account) before it is sent,
// re-sent as saved until its outcome is known, and only a verified success or a definite
// refusal (400, 409, 422) forgets it; while one is saved, no other request runs. Its requests
// carry only the bearer and content-type headers, have 120 s each (reads too) and are never
// resent after a 401. The account is compared after every wait.
class APP_EXPORT CatalogTransferService
{
public:
    using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;
    using AccountProvider = std::function<QString()>;
    using PermissionProvider = std::function<bool()>;

    static constexpr std::chrono::seconds requestLimit{120};
    static constexpr int pageSize = 50;
    static constexpr int pageLimit = 200;
    static constexpr int recentLimit = 10;

    // Absent providers: the session's token, the session's account text and allowed().
    explicit CatalogTransferService(TokenProvider token = {}, AccountProvider account = {},
                                    PermissionProvider permission = {});
    ~CatalogTransferService();
    CatalogTransferService(const CatalogTransferService &) = delete;
    CatalogTransferService &operator=(const CatalogTransferService &) = delete;

    static CatalogTransferService &instance();

    // A signed-in tenant owner or branch manager.
    static bool allowed();
    // tenant ":" uid ":" "AdminRole." + role member name; "null" for a missing part.
    static QString sessionAccountText();

    bool canAccess() const;
    // The API base URL, ":" and the account text.
    QString accountKey() const;

    QCoro::Task<CatalogTransferAccess> access();
    // Only active categories for a destination.
    QCoro::Task<QList<bj::object>> categories(QString brandId, bool destination = false);
    QCoro::Task<QList<bj::object>> subcategories(QString categoryId);
    QCoro::Task<QList<bj::object>> items(QString brandId, std::optional<QString> branchId = std::nullopt);

    QCoro::Task<CatalogTransferPreview> preview(CatalogTransferRequest request);
    QCoro::Task<CatalogTransferResult> execute(CatalogTransferRequest request);
    QCoro::Task<CatalogTransferResult> result(QString transferId);
    QCoro::Task<std::optional<CatalogTransferRequest>> pending();
    QCoro::Task<QStringList> recent();

    QString pendingKey() const;
    QString recentKey() const;

private:
    // One request: GET, or a POST of `bodyText`. The reply object.
    QCoro::Task<bj::object> request(QByteArray method, ApiPath path, std::optional<QByteArray> bodyText = std::nullopt,
                                    std::optional<FormQuery> query = std::nullopt);
    QCoro::Task<QList<bj::object>> pages(ApiPath path, FormQuery base, std::string listKey);
    QCoro::Task<CatalogTransferResult> runGuarded(CatalogTransferRequest request, QString account);
    QCoro::Task<CatalogTransferResult> run(CatalogTransferRequest request, QString account);

    TokenProvider m_token;
    AccountProvider m_account;
    PermissionProvider m_permission;
    QHash<QString, QByteArray> m_runningBodies;
    QHash<QString, std::shared_ptr<SharedResult<CatalogTransferResult>>> m_running;
};
