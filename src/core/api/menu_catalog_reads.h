#pragma once

#include "app_export.h"
#include "api/admin_api_service.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// How the REST facades read menu items and categories: through the catalog cache, which sits
// on the floor above and fills these in as the library loads. Unset (a program without the
// cache), the facades read the back end directly.
struct APP_EXPORT MenuCatalogReads {
    using LoadItems = std::function<QCoro::Task<QList<bj::object>>(QString accessToken, AdminApiService::MenuScope scope,
                                                                   bool forceRefresh)>;
    using LoadCategories = std::function<QCoro::Task<QList<bj::object>>(
        QString accessToken, std::optional<QString> brandId, bool forceRefresh, std::optional<bool> active)>;

    LoadItems loadItems;
    LoadCategories loadCategories;

    static MenuCatalogReads &instance();
};
