/*
 * Forwards the reads and writes of a branch's delivery, opening-slot and fulfillment settings to
 * AdminApiService. Nothing is awaited or checked here: the strings and lists are moved on and the
 * service's task is returned, so the caller awaits that task directly. Only the delivery update
 * reshapes its arguments, packing them into one input struct first.
 */
#include "api/branch_api_handler.h"

#include "api/admin_api_service.h"

QCoro::Task<bj::object> BranchApiHandler::fetchDeliverySettings(QString accessToken, QString branchId)
{
    return AdminApiService::instance().fetchDeliverySettings(std::move(accessToken), std::move(branchId));
}

QCoro::Task<bj::object> BranchApiHandler::updateDeliverySettings(QString accessToken, QString branchId,
                                                                 double activeRadiusKm, qint64 fixedFeeMinor,
                                                                 double fixedFeeUptoKm, qint64 extraFeePerKmMinor,
                                                                 bool isActive)
{
    // The parameters mix two doubles with two qint64 values, which C++ converts into each other
    // silently: 7.5 passed for fixedFeeMinor would arrive here as 7. Callers must keep the order
    // radius, fixed fee, fixed-fee distance, extra fee.
    AdminApiService::DeliverySettingsInput input;
    input.branchId = std::move(branchId);
    input.activeRadiusKm = activeRadiusKm;
    input.fixedFeeMinor = fixedFeeMinor;
    input.fixedFeeUptoKm = fixedFeeUptoKm;
    input.extraFeePerKmMinor = extraFeePerKmMinor;
    input.isActive = isActive;
    return AdminApiService::instance().updateDeliverySettings(std::move(accessToken), std::move(input));
}

QCoro::Task<bj::object> BranchApiHandler::fetchOpeningSlots(QString accessToken, QString branchId)
{
    return AdminApiService::instance().fetchOpeningSlots(std::move(accessToken), std::move(branchId));
}

QCoro::Task<bj::object> BranchApiHandler::updateOpeningSlots(QString accessToken, QString branchId,
                                                             QList<bj::object> openingSlots)
{
    // The list is passed on as given, an empty one included; no merge with existing slots happens
    // here.
    return AdminApiService::instance().updateOpeningSlots(std::move(accessToken), std::move(branchId),
                                                          std::move(openingSlots));
}

QCoro::Task<bj::object> BranchApiHandler::fetchBranchFulfillmentSettings(QString accessToken, QString branchId)
{
    return AdminApiService::instance().fetchBranchFulfillmentSettings(std::move(accessToken), std::move(branchId));
}

QCoro::Task<bj::object> BranchApiHandler::updateBranchFulfillmentSettings(QString accessToken, QString branchId,
                                                                          bool deliveryEnabled, bool pickupEnabled)
{
    // Both flags travel together, so a caller that wants to change one must also pass the value
    // the other should keep.
    return AdminApiService::instance().updateBranchFulfillmentSettings(std::move(accessToken), std::move(branchId),
                                                                       deliveryEnabled, pickupEnabled);
}

QCoro::Task<bj::object> BranchApiHandler::applyBranchFulfillmentSettings(QString accessToken,
                                                                         std::optional<QString> brandId,
                                                                         bool deliveryEnabled, bool pickupEnabled)
{
    // Takes an optional brand where the method above takes a branch id; an empty brandId is handed
    // on as it is.
    return AdminApiService::instance().applyBranchFulfillmentSettings(std::move(accessToken), std::move(brandId),
                                                                      deliveryEnabled, pickupEnabled);
}
