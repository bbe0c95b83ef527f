/*
 * Lets owners and assigned managers browse catalogs and transfer content between them so that an
 * interrupted transfer can be retried. Reads and posts pass through request, which drops a reply
 * if the account changed while it was under way. execute allows one distinct request at a time for
 * each account, and run saves that request in PreferencesStore before posting it. The saved copy
 * is removed after a recorded success or a definite refusal; until then pending can restore it,
 * and a different transfer is refused.
 */
#include "services/catalog_transfer_service.h"
#include "platform/preference_keys.h"

#include "api/admin_api_service.h"
#include "platform/preferences_store.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "services/admin_menu_catalog_service.h"
#include "services/admin_session.h"
#include "api/exchange_limit.h"
#include "api/service_endpoints.h"
#include "utils/async/shared_result.h"
#include "utils/ordered_map.h"

namespace {

const QString kTransferNotAllowed = QStringLiteral("Only owners and assigned managers can transfer catalogs.");
const QString kTransferSignIn = QStringLiteral("Please sign in again.");
const QString kTransferReopen = QStringLiteral("Your account changed. Reopen Catalog transfers.");
const QString kTransferAccountChanged = QStringLiteral("Your account changed.");
const QString kTransferIncomplete = QStringLiteral("The response was incomplete. Retry the same request.");
const QString kTransferFailed = QStringLiteral("Could not complete this request. Please try again.");
const QString kTransferTimedOut = QStringLiteral(
    "The request timed out. Its outcome is unknown. Retry the same request to safely retrieve its result.");
const QString kTransferConnection = QStringLiteral("Connection interrupted. Retry the same request; completed transfers will not run twice.");
const QString kTransferBusy = QStringLiteral("Another transfer is already running.");
const QString kTransferResolve = QStringLiteral("Resolve the previous request before starting another transfer.");
const QString kTransferSaveFailed = QStringLiteral("Could not save the request for safe recovery. Please try again.");
const QString kTransferUnverified = QStringLiteral("Could not verify the response. Retry the same request.");
const QString kTransferRecentFailed = QStringLiteral(
    "The transfer completed, but its result could not be saved locally. Retry the same request to recover it.");
const QString kTransferTooLarge = QStringLiteral("This catalog is too large to load. Please contact support.");
const QString kTransferRepeated = QStringLiteral("The catalog pages repeated. Refresh before selecting content.");

// Both prefixes are completed with accountKey, so each account on each server has its own saved
// request and its own recent list.
const QString kPendingPrefix = PreferenceKeys::catalogTransferPending.key();
const QString kRecentPrefix = PreferenceKeys::catalogTransferRecent.key();

// Only a real false counts. A row with no flag, or with a flag of another type, is therefore not
// treated as inactive.
bool transferIsFalse(const bj::object &row, std::string_view key)
{
    const bj::value *v = row.if_contains(key);
    return v && v->is_bool() && !v->get_bool();
}

bool transferIsTrue(const bj::value *v)
{
    return v && v->is_bool() && v->get_bool();
}

QString transferRowText(const bj::object &row, std::string_view key)
{
    return jsonread::text(row.if_contains(key));
}

// The first present, non-null member of `keys`.
const bj::value *transferFirst(const bj::object &row, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) {
        const bj::value *v = row.if_contains(key);
        if (v && !v->is_null())
            return v;
    }
    return nullptr;
}

QString transferBranchBrandId(const bj::object &branch)
{
    // A non-null "brandId" wins over the nested "brand" object, and a branch with neither gives an
    // empty id.
    const bj::value *brandId = branch.if_contains("brandId");
    if (brandId && !brandId->is_null())
        return jsonread::text(brandId);
    const bj::value *brand = branch.if_contains("brand");
    if (!brand || !brand->is_object())
        return QString();
    return jsonread::text(brand->get_object().if_contains("id"));
}

FieldErrors transferFieldErrors(const bj::object &reply)
{
    FieldErrors out;
    // "errors" is consulted only when "fieldErrors" is missing or not an object. If neither is an
    // object, the failure simply carries no field messages.
    const bj::value *errors = reply.if_contains("fieldErrors");
    if (!errors || !errors->is_object())
        errors = reply.if_contains("errors");
    if (!errors || !errors->is_object())
        return out;
    for (const auto &entry : errors->get_object())
        out.append({qstr(entry.key()), jsonread::text(&entry.value())});
    return out;
}

} // namespace

CatalogTransferService::CatalogTransferService(TokenProvider token, AccountProvider account,
                                               PermissionProvider permission)
    : m_token(std::move(token)), m_account(std::move(account)), m_permission(std::move(permission))
{
    // Each provider left empty falls back to the signed-in session. The lambdas ask the session at
    // every call, so they follow later sign-ins and sign-outs.
    if (!m_token)
        m_token = [] { return AdminSession::instance().getValidAccessToken(); };
    if (!m_account)
        m_account = [] { return sessionAccountText(); };
    if (!m_permission)
        m_permission = [] { return allowed(); };
}

CatalogTransferService::~CatalogTransferService() = default;

CatalogTransferService &CatalogTransferService::instance()
{
    static CatalogTransferService service;
    return service;
}

bool CatalogTransferService::allowed()
{
    const AdminSession &session = AdminSession::instance();
    const auto profile = session.profile();
    // This only opens the service to a role. Which brands a branch manager may use is worked out
    // separately in access.
    return session.isSignedIn() && profile && (profile->role() == AdminRole::tenantOwner || profile->role() == AdminRole::branchManager);
}

QString CatalogTransferService::sessionAccountText()
{
    return AdminSession::instance().accountText();
}

bool CatalogTransferService::canAccess() const
{
    return m_permission();
}

QString CatalogTransferService::accountKey() const
{
    // Server address and account together, so the same account on two servers counts as two.
    // Besides naming the stored entries, this text is compared before and after waits to notice a
    // switch.
    return AdminApiService::instance().handler().baseUrl() + u':' + m_account();
}

QString CatalogTransferService::pendingKey() const
{
    return kPendingPrefix + accountKey();
}

QString CatalogTransferService::recentKey() const
{
    return kRecentPrefix + accountKey();
}

// ---- One request -------------------------------------------------------------------------

QCoro::Task<bj::object> CatalogTransferService::request(QByteArray method, ApiPath path,
                                                        std::optional<QByteArray> bodyText,
                                                        std::optional<FormQuery> query)
{
    // Noted before the first wait and compared after the token and again after the exchange, so a
    // token or reply of one account is not used for another.
    const QString key = accountKey();
    if (!canAccess())
        throw AdminApiException(kTransferNotAllowed, 403);
    const std::optional<QString> token = co_await m_token();
    if (!token || token->isEmpty() || accountKey() != key)
        throw AdminApiException(kTransferSignIn, 401);
    if (!path.isValid())
        throw AdminApiException(QStringLiteral("Invalid identifier."));

    // A handler of its own, so that the limit set on it does not change the one AdminApiService
    // holds.
    ApiHandler handler(AdminApiService::instance().handler().baseUrl());
    // The whole exchange has this service's limit, reads included.
    handler.setGetLimit(requestLimit);
    const QUrl target = handler.uri(path.encoded(), query);
    HttpHeaders headers;
    headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    // Any method other than GET goes out as POST. A GET has no body, and a POST given none sends
    // an empty JSON object.
    const bool get = method == "GET";

    ServiceExchange exchange{.handler = handler,
                             .method = get ? QStringLiteral("GET") : QStringLiteral("POST"),
                             .target = target,
                             .headers = headers,
                             .body = get ? std::nullopt : std::optional<QByteArray>(bodyText.value_or("{}")),
                             .limit = requestLimit,
                             .what = QStringLiteral("Catalog transfer request"),
                             .timedOutText = kTransferTimedOut,
                             .connectionText = kTransferConnection};
    QCoro::Task<HttpResponse> sending = sendServiceExchange(std::move(exchange));
    const HttpResponse response = co_await std::move(sending);

    // Thrown without a status although a reply came back. For a transfer, run then treats the
    // outcome as unknown and keeps the saved request.
    if (accountKey() != key || !canAccess())
        throw AdminApiException(kTransferReopen);
    // Stays empty when the body is not a JSON object. A 200 or 201 is then reported as incomplete,
    // and any other status gets the general failure text.
    bj::object reply;
    if (std::optional<bj::value> parsed = parseJson(response.bodyBytes); parsed && parsed->is_object())
        reply = std::move(parsed->get_object());
    if (response.statusCode == 200 || response.statusCode == 201) {
        if (reply.empty())
            throw AdminApiException(kTransferIncomplete);
        co_return reply;
    }
    QString message = jsonread::text(reply.if_contains("message"));
    if (message.isEmpty())
        message = kTransferFailed;
    // The status has to travel with the exception: run uses it to tell a definite refusal from an
    // unknown outcome.
    throw AdminApiException(message, response.statusCode, transferFieldErrors(reply));
}

QCoro::Task<QList<bj::object>> CatalogTransferService::pages(ApiPath path, FormQuery base, std::string listKey)
{
    // Keyed by id, so a row that shows up on two pages, for instance because the catalog changed
    // between the requests, is returned once.
    OrderedMap<QString, bj::object> rows;
    for (int page = 0;; ++page) {
        // Throws instead of returning what was read so far, so a caller cannot mistake a cut-off
        // list for the whole catalog.
        if (page >= pageLimit)
            throw AdminApiException(kTransferTooLarge);
        FormQuery query = base;
        query.add(u"page", QString::number(page));
        query.add(u"size", QString::number(pageSize));
        QCoro::Task<bj::object> fetch = request("GET", path, std::nullopt, query);
        const bj::object reply = co_await std::move(fetch);
        // The rows may come under the general name "content" or under the list's own name; a null
        // "content" counts as missing.
        const bj::value *content = reply.if_contains("content");
        if (!content || content->is_null())
            content = reply.if_contains(listKey);
        const QList<bj::object> pageRows = catalogRows(content);
        const qsizetype before = rows.size();
        for (const bj::object &row : pageRows)
            rows.insert(jsonread::text(row.if_contains("id")), row);

        const bj::value *last = reply.if_contains("last");
        const bj::value *totalPages = reply.if_contains("totalPages");
        if (transferIsTrue(last))
            break;
        // Pages count from 0, so with totalPages 3 the loop stops after page 2, where 2 + 1
        // reaches 3.
        if (totalPages && totalPages->is_number() && double(page + 1) >= totalPages->to_number<double>())
            break;
        if (pageRows.isEmpty())
            break;
        // A short page ends the list only when the reply has neither "last" nor "totalPages". If
        // it has one of them, a short page alone is no proof that the list is over.
        if (!last && !totalPages && pageRows.size() < pageSize)
            break;
        // A page that adds no new id means the server is repeating itself, and going on would only
        // run into the page limit. The check comes after the normal endings, so a repeated final
        // page is accepted.
        if (rows.size() == before)
            throw AdminApiException(kTransferRepeated);
    }
    co_return rows.values();
}

// ---- Access and browsing -----------------------------------------------------------------

QCoro::Task<CatalogTransferAccess> CatalogTransferService::access()
{
    CatalogTransferAccess result;
    QCoro::Task<bj::object> capabilitiesCall = request("GET", ServiceEndpoints::tenantCapabilities());
    const bj::object capabilities = co_await std::move(capabilitiesCall);
    const bj::value *uiTypeValue = capabilities.if_contains("uiType");
    const bj::object uiType = uiTypeValue && uiTypeValue->is_object() ? uiTypeValue->get_object() : bj::object();
    // Either the multi-brand type or an enabled marketplace is enough. With neither, the result
    // goes back before enabled is set and no brands are requested.
    if (transferRowText(uiType, "code") != QLatin1String("MULTI_BRAND") && !transferIsTrue(uiType.if_contains("marketplaceEnabled")))
        co_return result;

    FormQuery activeOnly;
    activeOnly.add(u"active", u"true");
    QCoro::Task<bj::object> brandsCall = request("GET", ServiceEndpoints::menuBrands(), std::nullopt, activeOnly);
    const bj::object brandsReply = co_await std::move(brandsCall);
    const QList<bj::object> activeBrands = catalogRows(brandsReply.if_contains("brands"));

    const auto profile = AdminSession::instance().profile();
    const bool owner = profile && profile->role() == AdminRole::tenantOwner;
    const QString uid = profile ? profile->uid() : QString();
    // An owner gets every active brand. For anyone else each brand's assignments are fetched in
    // turn, at the cost of one request per brand.
    if (owner) {
        result.brands = activeBrands;
    } else {
        for (const bj::object &brand : activeBrands) {
            ApiPath assignmentsPath = ServiceEndpoints::brandAssignments(transferRowText(brand, "id"));
            bj::object reply;
            try {
                QCoro::Task<bj::object> call = request("GET", std::move(assignmentsPath));
                reply = co_await std::move(call);
            } catch (const AdminApiException &e) {
                const int status = e.statusCode().value_or(0);
                // A 403 or 404 is read as "not this user's brand" and skips that brand alone. Any
                // other failure ends the whole call, so an outage does not look like missing
                // rights.
                if (status != 403 && status != 404)
                    throw;
                continue;
            }
            // Three names for the list are tried in turn, and only an absent member leads on to
            // the next.
            const bj::value *list = reply.if_contains("content");
            if (!list)
                list = reply.if_contains("assignments");
            if (!list)
                list = reply.if_contains("users");
            bool managed = false;
            for (const bj::object &row : catalogRows(list)) {
                const bj::value *user = row.contains("userId") ? row.if_contains("userId") : row.if_contains("id");
                const bj::value *roleValue = row.contains("role") ? row.if_contains("role") : row.if_contains("assignmentRole");
                const QString role = jsonread::text(roleValue).toUpper();
                const bj::value *branch = row.if_contains("branchId");
                // A row tied to one branch does not make the user a manager of the brand: the role
                // "MANAGER" with branchId "b1" is passed over, while the same role with a null or
                // empty branchId counts.
                const bool brandWide = !branch || branch->is_null() || (branch->is_string() && branch->get_string().empty());
                if (jsonread::text(user) == uid && (role == QLatin1String("MANAGER") || role == QLatin1String("BRAND_MANAGER") || role == QLatin1String("BRANCH_MANAGER")) && !transferIsFalse(row, "active") && !transferIsFalse(row, "isActive") && brandWide)
                    managed = true;
            }
            if (managed)
                result.brands.append(brand);
        }
    }

    QList<bj::object> branches;
    if (owner) {
        for (const bj::object &brand : std::as_const(result.brands)) {
            const QString brandId = transferRowText(brand, "id");
            FormQuery byBrand;
            byBrand.add(u"brandId", brandId);
            QCoro::Task<QList<bj::object>> list = pages(ServiceEndpoints::menuBranches(), byBrand, "branches");
            const QList<bj::object> rows = co_await std::move(list);
            for (const bj::object &row : rows) {
                // The query already filters by brand, but each row is compared again so that a
                // branch of another brand is not listed under this one.
                if (transferBranchBrandId(row) == brandId)
                    branches.append(row);
            }
        }
    } else {
        // A manager's branches come from the user's own list and are not limited to the managed
        // brands, so result.branches may hold branches of brands missing from result.brands.
        QCoro::Task<bj::object> mine = request("GET", ServiceEndpoints::myBranches());
        const bj::object reply = co_await std::move(mine);
        branches = catalogRows(reply.if_contains("branches"));
    }
    for (const bj::object &row : std::as_const(branches)) {
        if (!transferIsFalse(row, "active") && !transferIsFalse(row, "isActive"))
            result.branches.append(row);
    }
    // Goes through all active brands rather than result.brands, so a manager also gets the brands
    // of the listed branches without managing those brands. The break adds each brand once,
    // however many of its branches are listed.
    for (const bj::object &brand : activeBrands) {
        const QString brandId = transferRowText(brand, "id");
        for (const bj::object &row : std::as_const(result.branches)) {
            if (transferBranchBrandId(row) == brandId) {
                result.branchBrands.append(brand);
                break;
            }
        }
    }
    // Set last, so a failure on the way throws and no half-filled result is marked as enabled.
    result.enabled = true;
    co_return result;
}

QCoro::Task<QList<bj::object>> CatalogTransferService::categories(QString brandId, bool destination)
{
    FormQuery query;
    query.add(u"brandId", brandId);
    // Only a destination is limited to active categories; for a source the query carries no such
    // filter.
    if (destination)
        query.add(u"active", u"true");
    QCoro::Task<bj::object> call = request("GET", ServiceEndpoints::menuCategories(), std::nullopt, query);
    const bj::object reply = co_await std::move(call);
    co_return catalogRows(reply.if_contains("categories"));
}

QCoro::Task<QList<bj::object>> CatalogTransferService::subcategories(QString categoryId)
{
    ApiPath path = ServiceEndpoints::categorySubcategories(categoryId);
    QCoro::Task<bj::object> call = request("GET", std::move(path));
    const bj::object reply = co_await std::move(call);
    QList<bj::object> active;
    for (const bj::object &row : catalogRows(reply.if_contains("subcategories"))) {
        // "isActive" is preferred to "active", and a null flag counts as missing. A row with no
        // flag at all is kept as active, but a flag that is not a real true drops it.
        const bj::value *flag = transferFirst(row, {"isActive", "active"});
        if (!flag || transferIsTrue(flag))
            active.append(row);
    }
    co_return active;
}

QCoro::Task<QList<bj::object>> CatalogTransferService::items(QString brandId, std::optional<QString> branchId)
{
    FormQuery query;
    query.add(u"brandId", brandId);
    if (branchId)
        query.add(u"branchId", *branchId);
    QCoro::Task<QList<bj::object>> list = pages(ServiceEndpoints::menuItems(), query, "items");
    co_return co_await std::move(list);
}

// ---- Transfers -----------------------------------------------------------------------------

QCoro::Task<CatalogTransferPreview> CatalogTransferService::preview(CatalogTransferRequest request)
{
    if (const std::optional<QString> problem = request.validate())
        throw AdminApiException(*problem);
    // Posts the same body text as the real transfer but to the preview path. Unlike execute it
    // saves nothing and takes no running slot, so it can be repeated freely.
    QCoro::Task<bj::object> call = this->request("POST", ServiceEndpoints::catalogTransfer(request.branchSettings(), true), request.bodyText());
    bj::object reply = co_await std::move(call);
    co_return CatalogTransferPreview(std::move(reply));
}

QCoro::Task<CatalogTransferResult> CatalogTransferService::execute(CatalogTransferRequest request)
{
    // Fixed here and passed down, so that every later step works on this account's keys even if
    // the user switches while the transfer runs.
    const QString account = accountKey();
    const QString key = kPendingPrefix + account;
    const QByteArray text = request.storedText();
    const auto running = m_runningBodies.constFind(key);
    // The stored text decides: a second call with the same text joins the running transfer, while
    // one with a different text is refused as busy.
    if (running != m_runningBodies.constEnd() && running.value() != text)
        throw AdminApiException(kTransferBusy);
    m_runningBodies.insert(key, text);
    const std::shared_ptr<SharedResult<CatalogTransferResult>> flight = flightUnder(m_running, key);
    auto start = [this, request, account]() { return runGuarded(request, account); };
    QCoro::Task<CatalogTransferResult> shared = flight->run(start);
    co_return co_await std::move(shared);
}

QCoro::Task<CatalogTransferResult> CatalogTransferService::runGuarded(CatalogTransferRequest request, QString account)
{
    // Rebuilt from the account passed in rather than the current one, so the entries removed are
    // those that execute made.
    const QString key = kPendingPrefix + account;
    try {
        QCoro::Task<CatalogTransferResult> running = run(request, account);
        CatalogTransferResult outcome = co_await std::move(running);
        m_running.remove(key);
        m_runningBodies.remove(key);
        co_return outcome;
    } catch (...) {
        // Both entries must go on failure as well. A body left in m_runningBodies would make every
        // different transfer of this account fail as busy.
        m_running.remove(key);
        m_runningBodies.remove(key);
        throw;
    }
}

QCoro::Task<CatalogTransferResult> CatalogTransferService::run(CatalogTransferRequest request, QString account)
{
    // Checked before anything is stored, so an invalid request leaves no saved copy that would
    // block the next one.
    if (const std::optional<QString> problem = request.validate())
        throw AdminApiException(*problem);
    const QString key = kPendingPrefix + account;
    const QString recentKeyOfRun = kRecentPrefix + account;
    PreferencesStore &store = PreferencesStore::instance();
    if (accountKey() != account)
        throw AdminApiException(kTransferAccountChanged);
    const std::optional<QString> saved = co_await store.getString(key);
    if (accountKey() != account)
        throw AdminApiException(kTransferAccountChanged);
    const QString text = QString::fromUtf8(request.storedText());
    // A different saved text belongs to an earlier request whose outcome is still open, so it is
    // not overwritten. The same text means this is a retry, and it goes ahead.
    if (saved && *saved != text)
        throw AdminApiException(kTransferResolve);
    try {
        // Saved before the post, so the same request with its id can be restored even if the
        // application closes before the answer arrives.
        co_await store.setString(key, text);
    } catch (const PreferencesWriteError &) {
        throw AdminApiException(kTransferSaveFailed);
    }
    if (accountKey() != account)
        throw AdminApiException(kTransferAccountChanged);

    // Holds the refusal until after the catch block, because C++ does not allow co_await inside a
    // handler and removing the saved request has to wait.
    std::exception_ptr refusal;
    try {
        QCoro::Task<bj::object> post = this->request("POST", ServiceEndpoints::catalogTransfer(request.branchSettings(), false), request.bodyText());
        bj::object reply = co_await std::move(post);
        CatalogTransferResult result(std::move(reply));
        // The reply must have an id and repeat this request's requestId. Otherwise the outcome
        // counts as unknown: the exception has no status, so the saved request stays for a retry.
        if (result.id().isEmpty() || jsonread::text(result.data().if_contains("requestId")) != request.requestId())
            throw AdminApiException(kTransferUnverified);

        const std::optional<QStringList> earlier = co_await store.getStringList(recentKeyOfRun);
        // Newest first, without duplicates and at most recentLimit long. With earlier ids a, b, c
        // and the new result b, the list becomes b, a, c.
        QStringList recent{result.id()};
        for (const QString &id : earlier.value_or(QStringList())) {
            if (id != result.id() && recent.size() < recentLimit)
                recent.append(id);
        }
        try {
            co_await store.setStringList(recentKeyOfRun, recent);
        } catch (const PreferencesWriteError &) {
            throw AdminApiException(kTransferRecentFailed);
        }
        // Removed only after the recent list is written. If that write fails, the saved request
        // remains and a retry can still recover the result.
        co_await store.remove(key);
        AdminMenuCatalogService::instance();
        AdminMenuCatalogRefreshService::instance().markChanged();
        co_return result;
    } catch (const AdminApiException &e) {
        const int status = e.statusCode().value_or(0);
        // 400, 409 and 422 say that the back end turned the request down. Any other status, or
        // none as after a timeout, leaves open whether the transfer ran, so the saved copy is
        // kept.
        if (status != 400 && status != 409 && status != 422)
            throw;
        refusal = std::current_exception();
    }
    // A definite refusal: this request will never run, another may.
    co_await store.remove(key);
    // The original exception goes on with its message, status and field errors, now that a
    // different transfer can start.
    std::rethrow_exception(refusal);
}

QCoro::Task<CatalogTransferResult> CatalogTransferService::result(QString transferId)
{
    // Looks a transfer up by its id and touches neither the saved request nor the recent list.
    ApiPath path = ServiceEndpoints::catalogTransferResult(transferId);
    QCoro::Task<bj::object> call = request("GET", std::move(path));
    bj::object reply = co_await std::move(call);
    co_return CatalogTransferResult(std::move(reply));
}

QCoro::Task<std::optional<CatalogTransferRequest>> CatalogTransferService::pending()
{
    const QString key = pendingKey();
    const std::optional<QString> saved = co_await PreferencesStore::instance().getString(key);
    // The text was read under the old account's key, so after a switch it is not handed to the new
    // account.
    if (pendingKey() != key)
        throw AdminApiException(kTransferAccountChanged);
    if (!saved)
        co_return std::nullopt;
    const std::optional<bj::value> parsed = parseJson(saved->toUtf8());
    // Unreadable text throws instead of being reported as no pending request, because while it is
    // stored run still refuses other transfers.
    if (!parsed || !parsed->is_object())
        throw CatalogTransferFormatError(QStringLiteral("The saved transfer request could not be read."));
    co_return CatalogTransferRequest::restore(parsed->get_object());
}

QCoro::Task<QStringList> CatalogTransferService::recent()
{
    const QString key = recentKey();
    const std::optional<QStringList> saved = co_await PreferencesStore::instance().getStringList(key);
    // An account switch during the read gives an empty list here, where pending throws: the list
    // is only informative, and the old account's ids must not appear under the new one.
    if (recentKey() != key || !saved)
        co_return QStringList();
    co_return *saved;
}
