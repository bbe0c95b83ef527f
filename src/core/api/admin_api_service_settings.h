#pragma once

// Operating settings of the tenant and its branches (definitions in admin_api_service_settings.cpp).
// Branch, setting and charge ids go into the path as one encoded segment each. 30 s limit
// each. Local refusals are AdminApiExceptions without status, except the fulfillment
// writes' "At least one fulfillment mode must be enabled" (400).

#include "api/admin_api_core.h"

class APP_EXPORT AdminSettingsEndpoints : public virtual AdminApiCore
{
public:
    struct CartValueDiscountInput {
        qint64 discountPercent = 0;
        bool enabled = false;
        bj::value maximumDiscount;   // as given; null when there is none
        double minimumCartValue = 0; // sent as a real number
    };
    struct DeliverySettingsInput {
        QString branchId;
        double activeRadiusKm = 0;
        qint64 fixedFeeMinor = 0;
        double fixedFeeUptoKm = 0;
        qint64 extraFeePerKmMinor = 0;
        bool isActive = false;
    };

    // Ids trimmed; a non-empty one that is not a UUID is refused ("Brand id must be a valid
    // UUID.", "Branch id must be a valid UUID.").
    QCoro::Task<bj::object> fetchHomeFeaturedContentSetting(QString accessToken, std::optional<QString> branchId,
                                                            std::optional<QString> brandId);
    // Type trimmed and upper-cased: "ITEMS" or "CATEGORIES", else refused. No brand: null.
    QCoro::Task<bj::object> updateHomeFeaturedContentSetting(QString accessToken, std::optional<QString> brandId,
                                                             QString contentType);

    QCoro::Task<bj::object> fetchDeliverySettings(QString accessToken, QString branchId);
    QCoro::Task<bj::object> updateDeliverySettings(QString accessToken, DeliverySettingsInput input);
    QCoro::Task<bj::object> fetchOpeningSlots(QString accessToken, QString branchId);
    QCoro::Task<bj::object> updateOpeningSlots(QString accessToken, QString branchId, QList<bj::object> openingSlots);
    QCoro::Task<bj::object> fetchBranchFulfillmentSettings(QString accessToken, QString branchId);
    QCoro::Task<bj::object> updateBranchFulfillmentSettings(QString accessToken, QString branchId,
                                                            bool deliveryEnabled, bool pickupEnabled);
    // All branches of the tenant, or of the brand when the brand id is a UUID.
    QCoro::Task<bj::object> applyBranchFulfillmentSettings(QString accessToken, std::optional<QString> brandId,
                                                           bool deliveryEnabled, bool pickupEnabled);

    QCoro::Task<bj::object> fetchMinimumOrderValue(QString accessToken);
    QCoro::Task<bj::object> fetchBranchMinimumOrderValues(QString accessToken);
    QCoro::Task<bj::object> updateMinimumOrderValue(QString accessToken, bool applyToAllBranches, double value);
    QCoro::Task<bj::object> updateBranchMinimumOrderValue(QString accessToken, QString branchId, double value);
    // 200 and 204 accepted.
    QCoro::Task<void> clearBranchMinimumOrderValue(QString accessToken, QString branchId);

    QCoro::Task<bj::object> fetchLoyaltySettings(QString accessToken);
    // Null values are dropped at every depth.
    QCoro::Task<bj::object> updateLoyaltySettings(QString accessToken, bj::object settings);
    // The branch id must be a UUID.
    QCoro::Task<bj::object> fetchBranchLoyaltySettings(QString accessToken, QString branchId);
    QCoro::Task<bj::object> updateBranchLoyaltySettings(QString accessToken, QString branchId, bool enabled);

    QCoro::Task<bj::object> fetchCartValueDiscount(QString accessToken);
    QCoro::Task<bj::object> fetchBranchCartValueDiscounts(QString accessToken);
    QCoro::Task<bj::object> fetchBranchCartValueDiscount(QString accessToken, QString branchId);
    // Always for all branches ("applyToAllBranches": true).
    QCoro::Task<bj::object> updateCartValueDiscount(QString accessToken, CartValueDiscountInput input);
    QCoro::Task<bj::object> updateBranchCartValueDiscount(QString accessToken, QString branchId,
                                                          CartValueDiscountInput input);

    // "branchId" trimmed, only when not blank.
    QCoro::Task<QList<bj::object>> fetchPaymentMethodSettings(QString accessToken, QString branchId);
    QCoro::Task<bj::object> createPaymentMethodSetting(QString accessToken, bj::object setting);
    QCoro::Task<bj::object> updatePaymentMethodSetting(QString accessToken, bj::object setting, QString settingId);

    // "branchId" trimmed, only when not blank.
    QCoro::Task<QList<bj::object>> fetchOrderChargeRules(QString accessToken, QString branchId);
    QCoro::Task<bj::object> createOrderChargeRule(QString accessToken, bj::object rule);
    QCoro::Task<bj::object> updateOrderChargeRule(QString accessToken, bj::object rule, QString chargeId);
    // 200 and 204 accepted.
    QCoro::Task<void> deleteOrderChargeRule(QString accessToken, QString chargeId);

protected:
    AdminSettingsEndpoints() = default;
};
