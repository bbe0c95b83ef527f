/*
 * Matches branches to brands by comparing trimmed brand ids. Both list filters run through one
 * template and differ only in how an entry yields its brand id: JSON maps are read member by
 * member, Branch objects through their getters. Either way an entry without a direct id ends in
 * the same key lookup against the caller's brand list. The signature is built from the
 * de-duplicated branch ids, so it can be compared between two lists.
 */
#include "models/brand_branch_scope.h"

#include <QSet>

#include <algorithm>

namespace {

// Null counts as absent, which lets callers move on to the next key. The pointer refers into the
// map and lives no longer than it.
const bj::value *presentField(const bj::object &map, std::string_view key)
{
    const bj::value *v = map.if_contains(key);
    return v && !v->is_null() ? v : nullptr;
}

template<class T, class BrandOf>
QList<T> filterByBrand(const QList<T> &entries, const QList<RestaurantBrand> &brands,
                       const std::optional<QString> &brandId, BrandOf brandOf)
{
    // A missing brand id and a blank one are treated alike.
    const QString wanted = brandId.value_or(QString()).trimmed();
    if (wanted.isEmpty()) {
        // A multi-brand tenant without a chosen brand has no branch in scope.
        if (BrandBranchScope::isMultiBrand(brands))
            return {};
        return entries;
    }
    QList<T> kept;
    for (const T &entry : entries) {
        // The resolver returns an optional; an empty one never equals the non-blank wanted id, so
        // branches without a brand are dropped here.
        if (brandOf(entry) == wanted)
            kept.append(entry);
    }
    return kept;
}

} // namespace

QList<bj::object> BrandBranchScope::filterBranchMaps(const QList<bj::object> &branches,
                                                     const QList<RestaurantBrand> &brands,
                                                     const std::optional<QString> &brandId)
{
    return filterByBrand(branches, brands, brandId,
                         [&brands](const bj::object &map) { return branchMapBrandId(map, brands); });
}

QList<Branch> BrandBranchScope::filterBranches(const QList<Branch> &branches, const QList<RestaurantBrand> &brands,
                                               const std::optional<QString> &brandId)
{
    return filterByBrand(branches, brands, brandId,
                         [&brands](const Branch &branch) { return branchBrandId(branch, brands); });
}

bool BrandBranchScope::isMultiBrand(const QList<RestaurantBrand> &brands)
{
    QSet<QString> ids;
    for (const RestaurantBrand &brand : brands) {
        const QString id = brand.id().trimmed();
        if (!id.isEmpty())
            ids.insert(id);
        // Stops at the second distinct id. Ids "a" and " a " trim to one entry and do not make a
        // tenant multi-brand.
        if (ids.size() > 1)
            return true;
    }
    return false;
}

std::optional<QString> BrandBranchScope::branchMapBrandId(const bj::object &branch,
                                                          const QList<RestaurantBrand> &brands)
{
    QString nestedId;
    // Only an object is read as the nested brand; a "brand" member of another type leaves the
    // nested id empty.
    if (const bj::value *nested = branch.if_contains("brand"); nested && nested->is_object()) {
        const bj::object &brand = nested->get_object();
        const bj::value *id = presentField(brand, "id");
        if (!id)
            id = presentField(brand, "brandId");
        nestedId = jsonread::text(id).trimmed();
    }
    // A present but empty direct id does not fall back to the nested brand.
    const bj::value *direct = presentField(branch, "brandId");
    if (!direct)
        direct = presentField(branch, "restaurantBrandId");
    const QString directId = direct ? jsonread::text(direct).trimmed() : nestedId;
    if (!directId.isEmpty())
        return directId;
    // Reached only when no id was found, so a key never overrides an id.
    const bj::value *key = presentField(branch, "brandKey");
    if (!key)
        key = presentField(branch, "brandSlug");
    return resolveBrandKey(jsonread::text(key), brands);
}

std::optional<QString> BrandBranchScope::branchBrandId(const Branch &branch, const QList<RestaurantBrand> &brands)
{
    const QString id = branch.brandId().value_or(QString()).trimmed();
    if (!id.isEmpty())
        return id;
    return resolveBrandKey(branch.brandKey(), brands);
}

std::optional<QString> BrandBranchScope::resolveBrandKey(const QString &key, const QList<RestaurantBrand> &brands)
{
    const QString wanted = key.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const RestaurantBrand &brand : brands) {
        // Id and slug are tested together, so the first brand in list order wins whichever of the
        // two matched. With a brand of id "7" and slug "pizza", the key "pizza" gives "7".
        if (brand.id().trimmed() == wanted || brand.slug().trimmed() == wanted) {
            const QString id = brand.id().trimmed();
            // The slug matched but the brand has no id to compare with, so the branch counts as
            // having no brand.
            if (id.isEmpty())
                return std::nullopt;
            return id;
        }
    }
    return wanted;
}

QStringList BrandBranchScope::branchIds(const QList<Branch> &branches)
{
    QStringList ids;
    QSet<QString> seen;
    for (const Branch &branch : branches) {
        const QString id = branch.id().trimmed();
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        ids.append(id);
    }
    return ids;
}

QString BrandBranchScope::signature(const QList<Branch> &branches)
{
    QStringList ids = branchIds(branches);
    // Sorting removes the input order: ids "b", "a", "a" become "a|b".
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    return ids.join(u'|');
}
