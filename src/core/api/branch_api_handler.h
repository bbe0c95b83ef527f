#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// The branch endpoints as the branch service and a few screens reach them. Stateless: each
// member forwards to AdminApiService::instance() and passes its result and failures on.
class APP_EXPORT BranchApiHandler
{
public:
    static BranchApiHandler &instance();

    QCoro::Task<QList<bj::object>> fetchBranches(QString accessToken, std::optional<QString> brandId);
    QCoro::Task<QList<bj::object>> fetchAccessibleBranches(QString accessToken,
                                                           std::optional<QString> brandId = std::nullopt);

    // ---- Branch delivery, opening slots and fulfillment settings ---------------------------
    // (definitions in branch_api_handler_settings.cpp)
    QCoro::Task<bj::object> fetchDeliverySettings(QString accessToken, QString branchId);
    QCoro::Task<bj::object> updateDeliverySettings(QString accessToken, QString branchId, double activeRadiusKm,
                                                   qint64 fixedFeeMinor, double fixedFeeUptoKm,
                                                   qint64 extraFeePerKmMinor, bool isActive);
    QCoro::Task<bj::object> fetchOpeningSlots(QString accessToken, QString branchId);
    QCoro::Task<bj::object> updateOpeningSlots(QString accessToken, QString branchId, QList<bj::object> openingSlots);
    QCoro::Task<bj::object> fetchBranchFulfillmentSettings(QString accessToken, QString branchId);
    QCoro::Task<bj::object> updateBranchFulfillmentSettings(QString accessToken, QString branchId,
                                                            bool deliveryEnabled, bool pickupEnabled);
    QCoro::Task<bj::object> applyBranchFulfillmentSettings(QString accessToken, std::optional<QString> brandId,
                                                           bool deliveryEnabled, bool pickupEnabled);

private:
    BranchApiHandler() = default;
};
