#pragma once

#include "app_export.h"
#include "api/admin_api_service.h"
#include "models/inventory.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The inventory endpoints ("/api/v1/admin/inventory/..."). Stateless; every call goes through one
// sender over the generic authenticated JSON call. Recipes and tracking flags are menu data, so
// every call that is not a GET raises MenuWriteEvents once it has succeeded (the catalog refresh
// service marks the change); a failure raises nothing.
//
// Ids are one encoded path segment each; an empty id is refused here with "Invalid identifier."
// and nothing is sent. Reads keep the usual 30 s limit; every other call gets writeLimit, so a
// stalled write ends in a TimeoutError (recoverable: the stock writes queue on it) instead of
// holding its screen busy.
class APP_EXPORT InventoryApiHandler
{
public:
    static constexpr std::chrono::seconds readLimit = AdminApiService::defaultRequestLimit;
    static constexpr std::chrono::seconds writeLimit{60};

    static InventoryApiHandler &instance();

    QCoro::Task<InventoryMetadata> fetchMetadata(QString accessToken);
    QCoro::Task<InventoryBranchSettings> fetchBranchSettings(QString accessToken, QString branchId);
    QCoro::Task<InventoryBranchSettings> updateBranchSettings(QString accessToken, bj::object body, QString branchId);

    QCoro::Task<QList<InventoryStockBalance>> fetchStock(QString accessToken, QString branchId);
    QCoro::Task<InventoryStockBalance> updateThreshold(QString accessToken, QString branchId, qint64 expectedVersion,
                                                       QString ingredientId, double threshold);

    // Stock writes: the bodies carry "deviceId" and "clientMutationId", so a resend is recognised.
    QCoro::Task<InventoryMutationResult> createMovement(QString accessToken, bj::object body, QString branchId);
    QCoro::Task<InventoryMutationResult> createStockCount(QString accessToken, bj::object body, QString branchId);
    QCoro::Task<InventoryMutationResult> createTransfer(QString accessToken, bj::object body);

    QCoro::Task<InventoryPage<InventoryLedgerEntry>> fetchLedger(QString accessToken, QString branchId, qint64 page = 0);
    QCoro::Task<QList<InventoryAlert>> fetchAlerts(QString accessToken, QString branchId);
    // `from` and `to` travel as UTC ISO 8601 instants.
    QCoro::Task<InventoryUsageReport> fetchUsage(QString accessToken, QString branchId, QDateTime from, QDateTime to);
    QCoro::Task<InventorySyncChanges> fetchSyncChanges(QString accessToken, qint64 afterSequence, QString branchId);
    // Replays stored envelopes unchanged.
    QCoro::Task<QList<InventoryMutationResult>> pushMutations(QString accessToken, QString deviceId,
                                                              QList<bj::object> mutations);

    // A bare array answer is one page holding all of it.
    QCoro::Task<InventoryPage<InventoryIngredient>> fetchIngredients(QString accessToken, QString branchId,
                                                                     std::optional<QString> brandId, qint64 page);
    QCoro::Task<InventoryIngredient> createIngredient(QString accessToken, bj::object body, QString branchId);
    QCoro::Task<InventoryIngredient> updateIngredient(QString accessToken, bj::object body, QString branchId,
                                                      QString ingredientId);
    QCoro::Task<void> deleteIngredient(QString accessToken, QString branchId, QString ingredientId, bool force = false);

    QCoro::Task<QList<InventoryRecipe>> fetchRecipes(QString accessToken, QString branchId);
    QCoro::Task<InventoryRecipeConfiguration> fetchRecipeConfiguration(QString accessToken, QString itemId);
    QCoro::Task<InventoryRecipe> saveRecipe(QString accessToken, bj::object body, QString itemId);
    QCoro::Task<void> deleteRecipe(QString accessToken, QString itemId);
    QCoro::Task<bj::object> updateItemTracking(QString accessToken, bool enabled, QString itemId);

private:
    InventoryApiHandler() = default;
};
