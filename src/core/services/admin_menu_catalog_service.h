#pragma once

#include "app_export.h"

#include <QCoroTask>

// The cached menu items and categories. Only the session-change calls exist so far; the
// cache itself comes with the menu catalog feature.
class APP_EXPORT AdminMenuCatalogService
{
public:
    static AdminMenuCatalogService &instance();

    // Deletes the saved catalog files of both stores.
    QCoro::Task<void> clearSavedCatalogs();
    // Stops timers and subscriptions and clears the in-memory stores.
    void resetForSessionChange();

private:
    AdminMenuCatalogService() = default;
};
