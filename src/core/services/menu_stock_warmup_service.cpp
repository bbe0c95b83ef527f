/*
 * Fills the menu and picture caches for the signed-in user's current scope. A run checks role and
 * token, waits for branch and brand to load, claims the scope, then fetches the items and
 * downloads their pictures in turn. Since the session or selection can change during any await,
 * the run compares its starting generation and scope with the current ones and quietly ends when
 * they differ. A session change raises the generation and clears the claim, so the next run can
 * start afresh.
 */
#include "services/menu_stock_warmup_service.h"

#include "api/admin_api_service.h"
#include "api/menu_api_handler.h"
#include "models/admin_profile.h"
#include "platform/error_recorder.h"
#include "services/admin_menu_catalog_service.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/image_cache.h"
#include "services/menu_cache/menu_image_cache.h"
#include "services/restaurant_brand_service.h"
#include "services/session_steps.h"
#include "utils/helper/image_version_helper.h"
#include "utils/helper/uuid_helper.h"
#include "utils/image_url_utils.h"

#include <QPointer>

namespace {

// A missing id and a blank one both become empty, so they compare as equal.
QString warmupTrimmed(const std::optional<QString> &id)
{
    return id ? id->trimmed() : QString();
}

QString warmupSelectedBrand()
{
    const std::optional<QString> brand = RestaurantBrandService::instance().selectedBrandIdForApi();
    return brand && UuidHelper::isUuid(QStringView(brand->trimmed())) ? brand->trimmed() : QString();
}

} // namespace

MenuStockWarmupService &MenuStockWarmupService::instance()
{
    static MenuStockWarmupService service;
    return service;
}

void MenuStockWarmupService::resetForSessionChange()
{
    // A run in progress still holds the old number and stops at its next comparison.
    ++m_generation;
    m_started = false;
    m_scopeKey.clear();
    AdminMenuCatalogService::instance().resetForSessionChange();
}

// The outer shell of run(): errors end here and are recorded, apart from a 401, which only means
// the session is no longer accepted.
QCoro::Task<void> MenuStockWarmupService::warmup(QObject *context)
{
    try {
        QCoro::Task<void> running = run(context);
        co_await std::move(running);
    } catch (const AdminApiException &error) {
        if (error.statusCode() != 401)
            ErrorRecorder::instance().record(QStringLiteral("menu warm-up"), std::current_exception());
    } catch (...) {
        ErrorRecorder::instance().record(QStringLiteral("menu warm-up"), std::current_exception());
    }
}

QCoro::Task<void> MenuStockWarmupService::run(QObject *context)
{
    // Turns null when the object is destroyed, so the run can notice that during its awaits.
    const QPointer<QObject> view(context);
    const quint64 generation = m_generation;
    AdminSession &session = AdminSession::instance();
    const std::shared_ptr<const AdminProfile> profile = session.profile();
    if (!profile || (profile->role() != AdminRole::tenantOwner && profile->role() != AdminRole::branchManager))
        co_return;
    QCoro::Task<std::optional<QString>> tokenTask = session.getValidAccessToken();
    const std::optional<QString> token = co_await std::move(tokenTask);
    // Returns up to the scope claim leave m_started alone, so a later call can try again.
    if (!token || token->trimmed().isEmpty())
        co_return;
    QCoro::Task<void> branchLoad = BranchService::instance().ensureSelectedBranchLoaded();
    co_await std::move(branchLoad);
    QCoro::Task<QList<RestaurantBrand>> brandLoad = RestaurantBrandService::instance().ensureLoaded();
    co_await std::move(brandLoad);
    // The awaits above may have spanned a sign-out or a new sign-in; going on would claim the
    // scope for the wrong session.
    if (generation != m_generation || !session.isSignedIn())
        co_return;

    // Must come before the branch is read, so that an invalid selection does not enter the scope
    // key.
    BranchService::instance().clearSelectedBranchIfInvalidForApi();
    const QString branch = warmupTrimmed(BranchService::instance().selectedBranchIdForApi());
    const std::optional<QString> brandForApi = RestaurantBrandService::instance().selectedBrandIdForApi();
    const QString brand = warmupTrimmed(brandForApi);
    // Restaurant "r1" with brand "b1" and branch "c1" gives "r1::b1::c1"; with neither selected it
    // is "r1::::".
    const QString scopeKey = profile->restaurantId() + QStringLiteral("::") + brand + QStringLiteral("::") + branch;
    if (m_started && scopeKey == m_scopeKey)
        co_return; // once per scope and session, also after a failed run
    // Claimed before the next await, so a second call for the same scope returns instead of
    // loading alongside this one.
    m_started = true;
    m_scopeKey = scopeKey;
    AdminMenuCatalogService::instance().start();

    AdminApiService::MenuScope scope;
    if (!branch.isEmpty())
        scope.branchId = branch;
    scope.brandId = brandForApi;
    QCoro::Task<QList<bj::object>> itemsTask = MenuApiHandler::instance().fetchMenuItems(*token, scope, std::nullopt, false);
    const QList<bj::object> items = co_await std::move(itemsTask);
    if (items.isEmpty() || !view)
        co_return;

    for (const bj::object &item : items) {
        const bj::value holder(item);
        const QString imageUrl = jsonread::text(jsonread::field(&holder, "imageUrl")).trimmed();
        if (imageUrl.isEmpty())
            continue;
        const std::optional<QString> currentToken = session.accessToken();
        // Repeated for every picture because each download is an await. A changed branch or brand
        // does not raise the generation, so both are compared directly. The token need only be
        // present, not the same, so a renewed one does not end the run.
        if (generation != m_generation || !currentToken || currentToken->trimmed().isEmpty()
            || warmupTrimmed(BranchService::instance().selectedBranchIdForApi()) != branch || warmupSelectedBrand() != brand
            || !view)
            co_return;
        // The version goes into both key and address, so a new picture version is fetched and
        // stored as its own entry.
        const QString version = ImageVersionHelper::tokenFromMap(item);
        const QString key = menuImageCacheKey(imageUrl, version);
        const QUrl address(withImageVersionToken(imageUrl, version));
        try {
            QCoro::Task<QString> download = menuImageCache().file(key, address);
            co_await std::move(download);
        } catch (...) {
            // One picture that cannot be fetched does not stop the others.
        }
    }
}

namespace {

// Its part of the session's sign-in, restore and sign-out, registered as the library loads.
[[maybe_unused]] const bool g_warmupSessionSteps = [] {
    SessionSteps &steps = SessionSteps::instance();
    steps.resetMenuWarmup = [] { MenuStockWarmupService::instance().resetForSessionChange(); };
    return true;
}();

} // namespace
