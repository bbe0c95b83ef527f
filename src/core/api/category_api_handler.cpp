/*
 * Serves category reads and sends category writes. Both category reads go through loadCategories,
 * which prefers the loader set in MenuCatalogReads and otherwise asks AdminApiService directly;
 * subcategory reads skip that loader. The writes wrap the service's task in announcedMenuWrite,
 * and a new write needs the same wrapper, or no change is signalled for it from here.
 */
#include "api/category_api_handler.h"
#include "api/admin_api_service.h"

#include "api/menu_catalog_reads.h"
#include "api/menu_write_events.h"
#include "utils/ordered_map.h"

namespace {

AdminApiService &api()
{
    return AdminApiService::instance();
}

// Gives the text of "id", or of "key" when "id" is not present, and an empty string when neither
// is.
QString categoryKey(const bj::object &category)
{
    const bj::value holder(category);
    // The pointer leads into holder, so the text has to be taken before this function returns.
    const bj::value *key = jsonread::firstPresent(&holder, {"id", "key"});
    return key ? jsonread::text(key) : QString();
}

// The brand's categories as the catalog reads them when it holds no cached copy: an open
// filter means both lists, merged by "id" (else "key").
QCoro::Task<QList<bj::object>> loadCategories(QString accessToken, std::optional<QString> brandId,
                                              std::optional<bool> active, bool forceRefresh)
{
    // An unset loader tests false and the code falls through to the service. forceRefresh matters
    // only to the loader; the direct fetches below don't take it.
    if (const MenuCatalogReads::LoadCategories &cached = MenuCatalogReads::instance().loadCategories) {
        QCoro::Task<QList<bj::object>> load = cached(accessToken, brandId, forceRefresh, active);
        co_return co_await std::move(load);
    }
    if (active) {
        QCoro::Task<QList<bj::object>> fetch = api().fetchCategories(accessToken, brandId, active);
        co_return co_await std::move(fetch);
    }
    // The lists are fetched one after the other, so a failure of the first ends the load before
    // the second is requested. Token and brand are passed without a move, since both fetches need
    // them.
    QCoro::Task<QList<bj::object>> fetchActive = api().fetchCategories(accessToken, brandId, true);
    const QList<bj::object> activeOnes = co_await std::move(fetchActive);
    QCoro::Task<QList<bj::object>> fetchInactive = api().fetchCategories(accessToken, brandId, false);
    const QList<bj::object> inactiveOnes = co_await std::move(fetchInactive);
    OrderedMap<QString, bj::object> merged;
    // Categories without a key are kept apart; in the map they would all share the empty key and
    // collapse into one entry.
    QList<bj::object> unkeyed;
    // With active A, B and inactive B, C the map ends with three entries, whereas a keyless
    // category found in both lists is returned twice.
    for (const QList<bj::object> *list : {&activeOnes, &inactiveOnes}) {
        for (const bj::object &category : *list) {
            const QString key = categoryKey(category);
            if (key.isEmpty())
                unkeyed.append(category);
            else
                merged.insert(key, category);
        }
    }
    // Keyless categories come last, whatever place they had in the fetched lists.
    QList<bj::object> all = merged.values();
    all.append(unkeyed);
    co_return all;
}

} // namespace

CategoryApiHandler &CategoryApiHandler::instance()
{
    static CategoryApiHandler handler;
    return handler;
}

QCoro::Task<QList<bj::object>> CategoryApiHandler::fetchMenuCategories(QString accessToken,
                                                                       std::optional<QString> brandId,
                                                                       bool forceRefresh)
{
    // nullopt leaves the filter open, which is what leads to the two-list merge.
    return loadCategories(std::move(accessToken), std::move(brandId), std::nullopt, forceRefresh);
}

QCoro::Task<QList<bj::object>> CategoryApiHandler::fetchCategories(QString accessToken, std::optional<QString> brandId,
                                                                   std::optional<bool> active)
{
    // An omitted filter becomes true and false stays false, so this call never reaches the merge;
    // it also never forces a refresh.
    return loadCategories(std::move(accessToken), std::move(brandId), active.value_or(true), false);
}

QCoro::Task<QList<bj::object>> CategoryApiHandler::fetchSubcategories(QString accessToken, QString categoryId,
                                                                      bool includeInactive)
{
    return api().fetchSubcategories(std::move(accessToken), std::move(categoryId), includeInactive);
}

QCoro::Task<bj::object> CategoryApiHandler::createCategory(QString accessToken, AdminApiService::CategoryCreateInput input)
{
    // The service call is evaluated first; the wrapper receives its task and gives back one with
    // the same result type.
    return announcedMenuWrite(api().createCategory(std::move(accessToken), std::move(input)));
}

QCoro::Task<bj::object> CategoryApiHandler::updateCategory(QString accessToken, AdminApiService::CategoryUpdateInput input)
{
    return announcedMenuWrite(api().updateCategory(std::move(accessToken), std::move(input)));
}

QCoro::Task<bj::object> CategoryApiHandler::updateCategoryDiscount(QString accessToken,
                                                                   AdminApiService::CategoryDiscountInput input)
{
    return announcedMenuWrite(api().updateCategoryDiscount(std::move(accessToken), std::move(input)));
}

QCoro::Task<bj::object> CategoryApiHandler::setCategoryFeatured(QString accessToken, QString categoryId, bool featured)
{
    return announcedMenuWrite(api().setCategoryFeatured(std::move(accessToken), std::move(categoryId), featured));
}

QCoro::Task<QList<bj::object>> CategoryApiHandler::bulkUpdateCategoryDisplayOrder(QString accessToken,
                                                                                  std::optional<QString> brandId,
                                                                                  QStringList categoryIds)
{
    return announcedMenuWrite(api().bulkUpdateCategoryDisplayOrder(std::move(accessToken), std::move(brandId), std::move(categoryIds)));
}

QCoro::Task<void> CategoryApiHandler::deleteCategory(QString accessToken, QString categoryId)
{
    // The wrapper also takes tasks without a result, so deletes are announced like the other
    // writes.
    return announcedMenuWrite(api().deleteCategory(std::move(accessToken), std::move(categoryId)));
}

QCoro::Task<bj::object> CategoryApiHandler::saveSubcategory(QString accessToken, QString categoryId,
                                                            bj::object subcategory, std::optional<QString> subcategoryId)
{
    // An empty subcategoryId is passed on as such; nothing here branches on it.
    return announcedMenuWrite(api().saveSubcategory(std::move(accessToken), std::move(categoryId),
                                                    std::move(subcategory), std::move(subcategoryId)));
}

QCoro::Task<void> CategoryApiHandler::deleteSubcategory(QString accessToken, QString categoryId, QString subcategoryId)
{
    return announcedMenuWrite(api().deleteSubcategory(std::move(accessToken), std::move(categoryId), std::move(subcategoryId)));
}
