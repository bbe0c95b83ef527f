// Operating settings of the tenant and of single branches: featured content, delivery,
// opening slots, fulfillment, minimum order value, loyalty, cart value discount, payment
// methods and order charges.

#include "api/admin_api_service.h"

#include "api/admin_api_exchange.h"
#include "utils/helper/uuid_helper.h"

using namespace adminexchange;

namespace {

ApiPath admin(QByteArrayView rest)
{
    return ApiPath("/api/v1/admin").lit(rest);
}

ApiPath branchSetting(const QString &branchId, QByteArrayView setting)
{
    return ApiPath("/api/v1/admin/branches").id(branchId).lit(setting);
}

// A trimmed id that must be a UUID when it is given at all; none when empty.
std::optional<QString> optionalUuid(const std::optional<QString> &id, const QString &refusal)
{
    const QString trimmed = id.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    std::optional<QString> uuid = UuidHelper::uuidOrNull(QStringView(trimmed));
    if (!uuid)
        throw AdminApiException(refusal);
    return uuid;
}

QString requiredBranchUuid(const QString &branchId)
{
    std::optional<QString> uuid = UuidHelper::uuidOrNull(QStringView(branchId));
    if (!uuid)
        throw AdminApiException(QStringLiteral("Branch id must be a valid UUID."));
    return *uuid;
}

void requireFulfillmentMode(bool deliveryEnabled, bool pickupEnabled)
{
    if (!deliveryEnabled && !pickupEnabled)
        throw AdminApiException(QStringLiteral("At least one fulfillment mode must be enabled"), 400);
}

bj::object cartDiscountBody(const AdminApiService::CartValueDiscountInput &input)
{
    bj::object body;
    body["enabled"] = input.enabled;
    body["minimumCartValue"] = input.minimumCartValue;
    body["discountPercent"] = input.discountPercent;
    body["maximumDiscount"] = input.maximumDiscount;
    return body;
}

FormQuery branchFilter(const QString &branchId)
{
    FormQuery query;
    addTrimmed(query, u"branchId", branchId);
    return query;
}

// One exchange with the standard headers whose answer object is the result.
QCoro::Task<bj::object> objectCall(QByteArrayView method, QUrl url, QString accessToken,
                                   std::optional<bj::value> body, QList<int> accepted,
                                   QString what, QString failureText)
{
    const QByteArray verb = method.toByteArray();
    const HttpHeaders headers = AdminApiService::instance().authHeaders(accessToken);
    QCoro::Task<HttpResponse> exchange = startJsonExchange(verb, url, headers, body, what);
    const HttpResponse response = co_await std::move(exchange);
    if (!accepted.contains(response.statusCode))
        AdminApiService::throwResponseError(response, failureText);
    co_return AdminApiService::jsonOrThrow(response);
}

QCoro::Task<void> deleteCall(QUrl url, QString accessToken, QString what, QString failureText)
{
    const HttpHeaders headers = AdminApiService::instance().authHeaders(accessToken);
    QCoro::Task<HttpResponse> exchange = startJsonExchange("DELETE", url, headers, std::nullopt, what);
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200, 204}, failureText);
}

QCoro::Task<QList<bj::object>> listCall(QUrl url, QString accessToken, QString what, QString failureText)
{
    const HttpHeaders headers = AdminApiService::instance().authHeaders(accessToken);
    QCoro::Task<HttpResponse> exchange = startJsonExchange("GET", url, headers, std::nullopt, what);
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, failureText);
    co_return AdminApiService::jsonListOrThrow(response);
}

} // namespace

// ---- Home featured content -----------------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::fetchHomeFeaturedContentSetting(QString accessToken,
                                                                         std::optional<QString> branchId,
                                                                         std::optional<QString> brandId)
{
    const std::optional<QString> brand = optionalUuid(brandId, QStringLiteral("Brand id must be a valid UUID."));
    const std::optional<QString> branch = optionalUuid(branchId, QStringLiteral("Branch id must be a valid UUID."));
    FormQuery query;
    if (brand)
        query.add(u"brandId", *brand);
    if (branch)
        query.add(u"branchId", *branch);
    QCoro::Task<bj::object> call = objectCall("GET", uri(ApiPath("/api/v1/menu/home/featured-content"), query), std::move(accessToken),
                                              std::nullopt, {200}, QStringLiteral("Loading home featured content"),
                                              QStringLiteral("Failed to load home featured content."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::updateHomeFeaturedContentSetting(QString accessToken,
                                                                          std::optional<QString> brandId,
                                                                          QString contentType)
{
    const std::optional<QString> brand = optionalUuid(brandId, QStringLiteral("Brand id must be a valid UUID."));
    const QString type = contentType.trimmed().toUpper();
    if (type != QLatin1String("ITEMS") && type != QLatin1String("CATEGORIES"))
        throw AdminApiException(QStringLiteral("Featured content type must be ITEMS or CATEGORIES."));
    bj::object body;
    if (brand)
        body["brandId"] = jstr(*brand);
    else
        body["brandId"] = nullptr;
    body["featuredContentType"] = jstr(type);
    QCoro::Task<bj::object> call = objectCall("PUT", uri(ApiPath("/api/v1/menu/home/featured-content")), std::move(accessToken),
                                              bj::value(std::move(body)), {200}, QStringLiteral("Updating home featured content"),
                                              QStringLiteral("Failed to update home featured content."));
    co_return co_await std::move(call);
}

// ---- Branch delivery, opening slots and fulfillment ----------------------------------------

QCoro::Task<bj::object> AdminApiService::fetchDeliverySettings(QString accessToken, QString branchId)
{
    QCoro::Task<bj::object> call = objectCall("GET", uri(branchSetting(branchId, "delivery-settings")), std::move(accessToken),
                                              std::nullopt, {200}, QStringLiteral("Loading delivery settings"),
                                              QStringLiteral("Failed to load delivery settings."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::updateDeliverySettings(QString accessToken, DeliverySettingsInput input)
{
    bj::object body;
    body["activeRadiusKm"] = input.activeRadiusKm;
    body["fixedFeeMinor"] = input.fixedFeeMinor;
    body["fixedFeeUptoKm"] = input.fixedFeeUptoKm;
    body["extraFeePerKmMinor"] = input.extraFeePerKmMinor;
    body["isActive"] = input.isActive;
    QCoro::Task<bj::object> call = objectCall("PUT", uri(branchSetting(input.branchId, "delivery-settings")), std::move(accessToken),
                                              bj::value(std::move(body)), {200}, QStringLiteral("Updating delivery settings"),
                                              QStringLiteral("Failed to update delivery settings."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::fetchOpeningSlots(QString accessToken, QString branchId)
{
    QCoro::Task<bj::object> call = objectCall("GET", uri(branchSetting(branchId, "opening-slots")), std::move(accessToken), std::nullopt,
                                              {200}, QStringLiteral("Loading opening slots"), QStringLiteral("Failed to load opening slots."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::updateOpeningSlots(QString accessToken, QString branchId,
                                                            QList<bj::object> openingSlots)
{
    bj::array list;
    for (bj::object &slot : openingSlots)
        list.emplace_back(std::move(slot));
    bj::object body;
    body["slots"] = std::move(list);
    QCoro::Task<bj::object> call = objectCall("PUT", uri(branchSetting(branchId, "opening-slots")), std::move(accessToken),
                                              bj::value(std::move(body)), {200}, QStringLiteral("Updating opening slots"),
                                              QStringLiteral("Failed to update opening slots."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::fetchBranchFulfillmentSettings(QString accessToken, QString branchId)
{
    QCoro::Task<bj::object> call = objectCall("GET", uri(branchSetting(branchId, "fulfillment-settings")), std::move(accessToken),
                                              std::nullopt, {200}, QStringLiteral("Loading branch fulfillment settings"),
                                              QStringLiteral("Failed to load branch fulfillment settings."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::updateBranchFulfillmentSettings(QString accessToken, QString branchId,
                                                                         bool deliveryEnabled, bool pickupEnabled)
{
    requireFulfillmentMode(deliveryEnabled, pickupEnabled);
    bj::object body;
    body["deliveryEnabled"] = deliveryEnabled;
    body["pickupEnabled"] = pickupEnabled;
    QCoro::Task<bj::object> call = objectCall("PUT", uri(branchSetting(branchId, "fulfillment-settings")), std::move(accessToken),
                                              bj::value(std::move(body)), {200}, QStringLiteral("Updating branch fulfillment settings"),
                                              QStringLiteral("Failed to update branch fulfillment settings."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::applyBranchFulfillmentSettings(QString accessToken,
                                                                        std::optional<QString> brandId,
                                                                        bool deliveryEnabled, bool pickupEnabled)
{
    requireFulfillmentMode(deliveryEnabled, pickupEnabled);
    bj::object body;
    body["deliveryEnabled"] = deliveryEnabled;
    body["pickupEnabled"] = pickupEnabled;
    if (const std::optional<QString> brand = UuidHelper::uuidOrNull(brandId))
        body["brandId"] = jstr(*brand);
    body["applyToAllBranches"] = true;
    QCoro::Task<bj::object> call = objectCall("PUT", uri(admin("branches/fulfillment-settings")), std::move(accessToken),
                                              bj::value(std::move(body)), {200}, QStringLiteral("Applying branch fulfillment settings"),
                                              QStringLiteral("Failed to apply branch fulfillment settings."));
    co_return co_await std::move(call);
}

// ---- Minimum order value -------------------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::fetchMinimumOrderValue(QString accessToken)
{
    QCoro::Task<bj::object> call = objectCall("GET", uri(admin("minimum-order-value")), std::move(accessToken), std::nullopt, {200},
                                              QStringLiteral("Loading minimum order value"),
                                              QStringLiteral("Failed to load minimum order value."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::fetchBranchMinimumOrderValues(QString accessToken)
{
    QCoro::Task<bj::object> call = objectCall("GET", uri(admin("minimum-order-value/branches")), std::move(accessToken), std::nullopt, {200},
                                              QStringLiteral("Loading branch minimum order values"),
                                              QStringLiteral("Failed to load branch minimum order values."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::updateMinimumOrderValue(QString accessToken, bool applyToAllBranches,
                                                                 double value)
{
    bj::object body;
    body["minimumOrderValue"] = value;
    body["applyToAllBranches"] = applyToAllBranches;
    QCoro::Task<bj::object> call = objectCall("PUT", uri(admin("minimum-order-value")), std::move(accessToken), bj::value(std::move(body)),
                                              {200}, QStringLiteral("Updating minimum order value"),
                                              QStringLiteral("Failed to update minimum order value."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::updateBranchMinimumOrderValue(QString accessToken, QString branchId,
                                                                       double value)
{
    bj::object body;
    body["minimumOrderValue"] = value;
    QCoro::Task<bj::object> call = objectCall("PUT", uri(branchSetting(branchId, "minimum-order-value")), std::move(accessToken),
                                              bj::value(std::move(body)), {200}, QStringLiteral("Updating branch minimum order value"),
                                              QStringLiteral("Failed to update branch minimum order value."));
    co_return co_await std::move(call);
}

QCoro::Task<void> AdminApiService::clearBranchMinimumOrderValue(QString accessToken, QString branchId)
{
    QCoro::Task<void> call = deleteCall(uri(branchSetting(branchId, "minimum-order-value")), std::move(accessToken),
                                        QStringLiteral("Clearing branch minimum order value"),
                                        QStringLiteral("Failed to clear branch minimum order value."));
    co_await std::move(call);
}

// ---- Loyalty -------------------------------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::fetchLoyaltySettings(QString accessToken)
{
    QCoro::Task<bj::object> call = objectCall("GET", uri(admin("loyalty/settings")), std::move(accessToken), std::nullopt, {200},
                                              QStringLiteral("Loading loyalty settings"), QStringLiteral("Failed to load loyalty settings."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::updateLoyaltySettings(QString accessToken, bj::object settings)
{
    QCoro::Task<bj::object> call = objectCall("PUT", uri(admin("loyalty/settings")), std::move(accessToken),
                                              bj::value(stripNullJsonMap(settings)), {200}, QStringLiteral("Updating loyalty settings"),
                                              QStringLiteral("Failed to update loyalty settings."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::fetchBranchLoyaltySettings(QString accessToken, QString branchId)
{
    const QString branch = requiredBranchUuid(branchId);
    QCoro::Task<bj::object> call = objectCall("GET", uri(branchSetting(branch, "loyalty-settings")), std::move(accessToken), std::nullopt,
                                              {200}, QStringLiteral("Loading branch loyalty settings"),
                                              QStringLiteral("Failed to load branch loyalty settings."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::updateBranchLoyaltySettings(QString accessToken, QString branchId,
                                                                     bool enabled)
{
    const QString branch = requiredBranchUuid(branchId);
    bj::object body;
    body["enabled"] = enabled;
    QCoro::Task<bj::object> call = objectCall("PUT", uri(branchSetting(branch, "loyalty-settings")), std::move(accessToken),
                                              bj::value(std::move(body)), {200}, QStringLiteral("Updating branch loyalty setting"),
                                              QStringLiteral("Failed to update branch loyalty setting."));
    co_return co_await std::move(call);
}

// ---- Cart value discount -------------------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::fetchCartValueDiscount(QString accessToken)
{
    QCoro::Task<bj::object> call = objectCall("GET", uri(admin("cart-value-discount")), std::move(accessToken), std::nullopt, {200},
                                              QStringLiteral("Loading cart value discount"),
                                              QStringLiteral("Failed to load cart value discount."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::fetchBranchCartValueDiscounts(QString accessToken)
{
    QCoro::Task<bj::object> call = objectCall("GET", uri(admin("cart-value-discount/branches")), std::move(accessToken), std::nullopt, {200},
                                              QStringLiteral("Loading branch cart value discounts"),
                                              QStringLiteral("Failed to load branch cart value discounts."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::fetchBranchCartValueDiscount(QString accessToken, QString branchId)
{
    QCoro::Task<bj::object> call = objectCall("GET", uri(branchSetting(branchId, "cart-value-discount")), std::move(accessToken),
                                              std::nullopt, {200}, QStringLiteral("Loading the branch cart value discount"),
                                              QStringLiteral("Failed to load the branch cart value discount."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::updateCartValueDiscount(QString accessToken, CartValueDiscountInput input)
{
    bj::object body = cartDiscountBody(input);
    body["applyToAllBranches"] = true;
    QCoro::Task<bj::object> call = objectCall("PUT", uri(admin("cart-value-discount")), std::move(accessToken), bj::value(std::move(body)),
                                              {200, 201}, QStringLiteral("Updating cart value discount"),
                                              QStringLiteral("Failed to update cart value discount."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::updateBranchCartValueDiscount(QString accessToken, QString branchId,
                                                                       CartValueDiscountInput input)
{
    QCoro::Task<bj::object> call = objectCall("PUT", uri(branchSetting(branchId, "cart-value-discount")), std::move(accessToken),
                                              bj::value(cartDiscountBody(input)), {200, 201},
                                              QStringLiteral("Updating the branch cart value discount"),
                                              QStringLiteral("Failed to update the branch cart value discount."));
    co_return co_await std::move(call);
}

// ---- Payment-method settings ---------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminApiService::fetchPaymentMethodSettings(QString accessToken, QString branchId)
{
    QCoro::Task<QList<bj::object>> call = listCall(uri(admin("payment-method-settings"), branchFilter(branchId)), std::move(accessToken),
                                                   QStringLiteral("Loading payment method settings"),
                                                   QStringLiteral("Failed to load payment method settings."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::createPaymentMethodSetting(QString accessToken, bj::object setting)
{
    QCoro::Task<bj::object> call = objectCall("POST", uri(admin("payment-method-settings")), std::move(accessToken),
                                              bj::value(std::move(setting)), {200, 201}, QStringLiteral("Creating payment method setting"),
                                              QStringLiteral("Failed to create payment method setting."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::updatePaymentMethodSetting(QString accessToken, bj::object setting,
                                                                    QString settingId)
{
    QCoro::Task<bj::object> call = objectCall("PUT", uri(admin("payment-method-settings").id(settingId)), std::move(accessToken),
                                              bj::value(std::move(setting)), {200}, QStringLiteral("Updating payment method setting"),
                                              QStringLiteral("Failed to update payment method setting."));
    co_return co_await std::move(call);
}

// ---- Order charges -------------------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminApiService::fetchOrderChargeRules(QString accessToken, QString branchId)
{
    QCoro::Task<QList<bj::object>> call = listCall(uri(admin("order-charges"), branchFilter(branchId)), std::move(accessToken),
                                                   QStringLiteral("Loading order charges"), QStringLiteral("Failed to load order charges."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::createOrderChargeRule(QString accessToken, bj::object rule)
{
    QCoro::Task<bj::object> call = objectCall("POST", uri(admin("order-charges")), std::move(accessToken), bj::value(std::move(rule)),
                                              {200, 201}, QStringLiteral("Creating order charge"),
                                              QStringLiteral("Failed to create order charge."));
    co_return co_await std::move(call);
}

QCoro::Task<bj::object> AdminApiService::updateOrderChargeRule(QString accessToken, bj::object rule,
                                                               QString chargeId)
{
    QCoro::Task<bj::object> call = objectCall("PUT", uri(admin("order-charges").id(chargeId)), std::move(accessToken),
                                              bj::value(std::move(rule)), {200}, QStringLiteral("Updating order charge"),
                                              QStringLiteral("Failed to update order charge."));
    co_return co_await std::move(call);
}

QCoro::Task<void> AdminApiService::deleteOrderChargeRule(QString accessToken, QString chargeId)
{
    QCoro::Task<void> call = deleteCall(uri(admin("order-charges").id(chargeId)), std::move(accessToken),
                                        QStringLiteral("Deleting order charge"), QStringLiteral("Failed to delete order charge."));
    co_await std::move(call);
}
