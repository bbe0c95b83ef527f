#pragma once

// Which branches belong to a brand, and whether a tenant runs more than one brand. Branches
// name their brand by id, by a nested brand object, or by a key that is a brand id or slug;
// every helper resolves those against the brand list the caller passes. No state, no effects.

#include "app_export.h"
#include "models/branch.h"
#include "models/restaurant_brand.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class APP_EXPORT BrandBranchScope
{
public:
    // The maps of the brand, in input order. Without a brand: every map for a single-brand
    // tenant, none for a multi-brand one. The result is an independent copy.
    static QList<bj::object> filterBranchMaps(const QList<bj::object> &branches,
                                              const QList<RestaurantBrand> &brands,
                                              const std::optional<QString> &brandId);
    static QList<Branch> filterBranches(const QList<Branch> &branches, const QList<RestaurantBrand> &brands,
                                        const std::optional<QString> &brandId);

    // More than one distinct non-blank brand id.
    static bool isMultiBrand(const QList<RestaurantBrand> &brands);

    static std::optional<QString> branchMapBrandId(const bj::object &branch, const QList<RestaurantBrand> &brands);
    static std::optional<QString> branchBrandId(const Branch &branch, const QList<RestaurantBrand> &brands);

    // Trimmed non-blank ids, first-seen order, no repeats.
    static QStringList branchIds(const QList<Branch> &branches);
    // The ids sorted and joined with "|": equal for equal sets of branches.
    static QString signature(const QList<Branch> &branches);

private:
    // The id of the brand whose id or slug is the key; an unknown key is its own brand id.
    static std::optional<QString> resolveBrandKey(const QString &key, const QList<RestaurantBrand> &brands);
};
