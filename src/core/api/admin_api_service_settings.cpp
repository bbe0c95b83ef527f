// Operating settings of the tenant and of single branches: featured content, delivery,
// opening slots, fulfillment, minimum order value, loyalty, cart value discount, payment
// methods and order charges.

#include "api/admin_api_service.h"

#include "api/admin_api_exchange.h"
#include "utils/helper/uuid_helper.h"

using namespace adminexchange;

namespace {

// Builds the tenant-level paths. The rest comes without a leading slash and may hold more than one
// segment, as in "minimum-order-value/branches". Callers pass it fixed text; a caller's id is
// added afterwards with id(), as the payment method and order charge updates do.
ApiPath admin(QByteArrayView rest)
{
    return ApiPath("/api/v1/admin").lit(rest);
}

// Builds the path of one setting of one branch. With branch id "b1" and setting "opening-slots" it
// names /api/v1/admin/branches/b1/opening-slots. Fetch, update and clear of a setting share this
// path and differ by HTTP method. The id is not checked here: the loyalty calls run
// requiredBranchUuid first, the other callers hand their id straight on.
ApiPath branchSetting(const QString &branchId, QByteArrayView setting)
{
    // The id has to come between the two fixed parts and through id(), not lit(), because it is
    // the one part that comes from the caller.
    return ApiPath("/api/v1/admin/branches").id(branchId).lit(setting);
}

// A trimmed id that must be a UUID when it is given at all; none when empty.
std::optional<QString> optionalUuid(const std::optional<QString> &id, const QString &refusal)
{
    // A missing id and one made up of spaces both become the empty string here, so both count as
    // "not given". Thus no id and "  " give none, while "abc" goes on to the UUID check and is
    // refused.
    const QString trimmed = id.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The view points into trimmed, which therefore has to be a named local that outlives the
    // call. What is returned is the helper's result, not the trimmed text.
    std::optional<QString> uuid = UuidHelper::uuidOrNull(QStringView(trimmed));
    if (!uuid)
        throw AdminApiException(refusal);
    return uuid;
}

// Unlike optionalUuid this has no "not given" case: whatever uuidOrNull does not accept ends in
// the exception. Callers must go on with the returned id and not with the text they passed in.
QString requiredBranchUuid(const QString &branchId)
{
    std::optional<QString> uuid = UuidHelper::uuidOrNull(QStringView(branchId));
    if (!uuid)
        throw AdminApiException(QStringLiteral("Branch id must be a valid UUID."));
    // The dereference relies on the throw above, which leaves the function whenever the optional
    // is empty.
    return *uuid;
}

// Refuses just one of the four combinations, both modes off; delivery alone, pickup alone and both
// together pass. Both fulfillment updates call it first, so a refused pair costs no request. The
// exception carries 400, the HTTP code for a bad request, although no server was asked.
void requireFulfillmentMode(bool deliveryEnabled, bool pickupEnabled)
{
    if (!deliveryEnabled && !pickupEnabled)
        throw AdminApiException(QStringLiteral("At least one fulfillment mode must be enabled"), 400);
}

// The part of the body that the tenant-wide and the branch discount have in common. Values go in
// as the caller gave them, and every call builds a new object, so the tenant-wide update can add
// its own key without affecting the branch one.
bj::object cartDiscountBody(const AdminApiService::CartValueDiscountInput &input)
{
    bj::object body;
    body["enabled"] = input.enabled;
    body["minimumCartValue"] = input.minimumCartValue;
    body["discountPercent"] = input.discountPercent;
    body["maximumDiscount"] = input.maximumDiscount;
    return body;
}

// Query for the two lists that live under a tenant-level path and take the branch as a parameter,
// payment methods and order charges. The other branch settings have the branch in the path and use
// branchSetting instead.
FormQuery branchFilter(const QString &branchId)
{
    FormQuery query;
    addTrimmed(query, u"branchId", branchId);
    return query;
}

} // namespace

// ---- Home featured content -----------------------------------------------------------------

QCoro::Task<bj::object> AdminSettingsEndpoints::fetchHomeFeaturedContentSetting(QString accessToken,
                                                                                std::optional<QString> branchId,
                                                                                std::optional<QString> brandId)
{
    // Both ids are checked before the request is built, so a malformed one ends the call without
    // any traffic. The brand goes first: if both are malformed, its message is the one thrown.
    // Being thrown inside a coroutine, it reaches the caller on awaiting the task. Note that the
    // parameters come branch first, then brand, both of the same type, so swapped arguments still
    // compile.
    const std::optional<QString> brand = optionalUuid(brandId, QStringLiteral("Brand id must be a valid UUID."));
    const std::optional<QString> branch = optionalUuid(branchId, QStringLiteral("Branch id must be a valid UUID."));
    // Each id is added only when given, so the query may hold both, one or none of them. With
    // neither, the request goes out with an empty query.
    FormQuery query;
    if (brand)
        query.add(u"brandId", *brand);
    if (branch)
        query.add(u"branchId", *branch);
    // This path lies under /api/v1/menu, so admin() cannot build it. Designated initializers must
    // follow the declaration order of the members, so a new field has to be put in its place and
    // not just appended. Fields left out, here the method, keep the defaults of EndpointRequest.
    const EndpointRequest request{.path = ApiPath("/api/v1/menu/home/featured-content"),
                                  .query = query,
                                  .what = QStringLiteral("Loading home featured content"),
                                  .failureText = QStringLiteral("Failed to load home featured content.")};
    co_return co_await sendForObject(accessToken, request);
}

// Takes a brand but no branch, unlike the fetch. Brand and type are both checked before the body
// is built, so a refused value sends nothing.
QCoro::Task<bj::object> AdminSettingsEndpoints::updateHomeFeaturedContentSetting(QString accessToken,
                                                                                 std::optional<QString> brandId,
                                                                                 QString contentType)
{
    const std::optional<QString> brand = optionalUuid(brandId, QStringLiteral("Brand id must be a valid UUID."));
    // Spaces and case are evened out before the comparison, and the evened-out text is what gets
    // sent: " items " passes and goes out as "ITEMS", while "ITEM" is refused.
    const QString type = contentType.trimmed().toUpper();
    if (type != QLatin1String("ITEMS") && type != QLatin1String("CATEGORIES"))
        throw AdminApiException(QStringLiteral("Featured content type must be ITEMS or CATEGORIES."));
    bj::object body;
    // The key is in the body either way, as an explicit null when no brand was given. That differs
    // from applyBranchFulfillmentSettings, which leaves the key out.
    if (brand)
        body["brandId"] = jstr(*brand);
    else
        body["brandId"] = nullptr;
    body["featuredContentType"] = jstr(type);
    // The body is moved into the request, so every key has to be set before this point.
    const EndpointRequest request{.method = "PUT",
                                  .path = ApiPath("/api/v1/menu/home/featured-content"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating home featured content"),
                                  .failureText = QStringLiteral("Failed to update home featured content.")};
    co_return co_await sendForObject(accessToken, request);
}

// ---- Branch delivery, opening slots and fulfillment ----------------------------------------

QCoro::Task<bj::object> AdminSettingsEndpoints::fetchDeliverySettings(QString accessToken, QString branchId)
{
    const EndpointRequest request{.path = branchSetting(branchId, "delivery-settings"),
                                  .what = QStringLiteral("Loading delivery settings"),
                                  .failureText = QStringLiteral("Failed to load delivery settings.")};
    co_return co_await sendForObject(accessToken, request);
}

// The branch id inside the input serves for the path alone and is not repeated in the body.
QCoro::Task<bj::object> AdminSettingsEndpoints::updateDeliverySettings(QString accessToken, DeliverySettingsInput input)
{
    // All five values go out on each update, with no notion of "unchanged". A caller that wants to
    // alter one has to fill in the others with their current values, for example from
    // fetchDeliverySettings.
    bj::object body;
    body["activeRadiusKm"] = input.activeRadiusKm;
    body["fixedFeeMinor"] = input.fixedFeeMinor;
    body["fixedFeeUptoKm"] = input.fixedFeeUptoKm;
    body["extraFeePerKmMinor"] = input.extraFeePerKmMinor;
    body["isActive"] = input.isActive;
    const EndpointRequest request{.method = "PUT",
                                  .path = branchSetting(input.branchId, "delivery-settings"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating delivery settings"),
                                  .failureText = QStringLiteral("Failed to update delivery settings.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::fetchOpeningSlots(QString accessToken, QString branchId)
{
    const EndpointRequest request{.path = branchSetting(branchId, "opening-slots"),
                                  .what = QStringLiteral("Loading opening slots"),
                                  .failureText = QStringLiteral("Failed to load opening slots.")};
    co_return co_await sendForObject(accessToken, request);
}

// Sends the whole list in one request, in the order given; there is no call here for a single
// slot.
QCoro::Task<bj::object> AdminSettingsEndpoints::updateOpeningSlots(QString accessToken, QString branchId,
                                                                   QList<bj::object> openingSlots)
{
    bj::array list;
    // The list is a by-value parameter, and the non-const loop makes QList detach from any copy
    // that shares its data. Moving the objects out therefore leaves the caller's list intact, and
    // saves copying each slot a second time.
    for (bj::object &slot : openingSlots)
        list.emplace_back(std::move(slot));
    bj::object body;
    // The array is wrapped in an object under "slots". An empty list is sent too, as "slots": [],
    // and does not cut the call short.
    body["slots"] = std::move(list);
    const EndpointRequest request{.method = "PUT",
                                  .path = branchSetting(branchId, "opening-slots"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating opening slots"),
                                  .failureText = QStringLiteral("Failed to update opening slots.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::fetchBranchFulfillmentSettings(QString accessToken, QString branchId)
{
    const EndpointRequest request{.path = branchSetting(branchId, "fulfillment-settings"),
                                  .what = QStringLiteral("Loading branch fulfillment settings"),
                                  .failureText = QStringLiteral("Failed to load branch fulfillment settings.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::updateBranchFulfillmentSettings(QString accessToken, QString branchId,
                                                                                bool deliveryEnabled, bool pickupEnabled)
{
    // Has to stay ahead of the request, since it is what keeps a branch with both modes off from
    // being sent.
    requireFulfillmentMode(deliveryEnabled, pickupEnabled);
    bj::object body;
    body["deliveryEnabled"] = deliveryEnabled;
    body["pickupEnabled"] = pickupEnabled;
    const EndpointRequest request{.method = "PUT",
                                  .path = branchSetting(branchId, "fulfillment-settings"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating branch fulfillment settings"),
                                  .failureText = QStringLiteral("Failed to update branch fulfillment settings.")};
    co_return co_await sendForObject(accessToken, request);
}

// The counterpart of updateBranchFulfillmentSettings for many branches at once: same check and
// same two flags, but a path without a branch id, so the reach is given in the body.
QCoro::Task<bj::object> AdminSettingsEndpoints::applyBranchFulfillmentSettings(QString accessToken,
                                                                               std::optional<QString> brandId,
                                                                               bool deliveryEnabled, bool pickupEnabled)
{
    requireFulfillmentMode(deliveryEnabled, pickupEnabled);
    bj::object body;
    body["deliveryEnabled"] = deliveryEnabled;
    body["pickupEnabled"] = pickupEnabled;
    // The key is added only when uuidOrNull yields an id. Otherwise it is left out, and nothing is
    // thrown, unlike the brand check of the featured content calls.
    if (const std::optional<QString> brand = UuidHelper::uuidOrNull(brandId))
        body["brandId"] = jstr(*brand);
    // Fixed to true, since this method has no single-branch form. In updateMinimumOrderValue the
    // same key is the caller's choice.
    body["applyToAllBranches"] = true;
    const EndpointRequest request{.method = "PUT",
                                  .path = admin("branches/fulfillment-settings"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Applying branch fulfillment settings"),
                                  .failureText = QStringLiteral("Failed to apply branch fulfillment settings.")};
    co_return co_await sendForObject(accessToken, request);
}

// ---- Minimum order value -------------------------------------------------------------------

QCoro::Task<bj::object> AdminSettingsEndpoints::fetchMinimumOrderValue(QString accessToken)
{
    const EndpointRequest request{.path = admin("minimum-order-value"),
                                  .what = QStringLiteral("Loading minimum order value"),
                                  .failureText = QStringLiteral("Failed to load minimum order value.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::fetchBranchMinimumOrderValues(QString accessToken)
{
    // The answer covers several branches but is still read as one object, hence sendForObject and
    // not sendForList.
    const EndpointRequest request{.path = admin("minimum-order-value/branches"),
                                  .what = QStringLiteral("Loading branch minimum order values"),
                                  .failureText = QStringLiteral("Failed to load branch minimum order values.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::updateMinimumOrderValue(QString accessToken, bool applyToAllBranches,
                                                                        double value)
{
    // The flag comes before the value in the parameter list, and bool and double convert into each
    // other silently. Called with 20.0 and false in the wrong order, this would send
    // minimumOrderValue 0 and applyToAllBranches true.
    bj::object body;
    body["minimumOrderValue"] = value;
    body["applyToAllBranches"] = applyToAllBranches;
    const EndpointRequest request{.method = "PUT",
                                  .path = admin("minimum-order-value"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating minimum order value"),
                                  .failureText = QStringLiteral("Failed to update minimum order value.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::updateBranchMinimumOrderValue(QString accessToken, QString branchId,
                                                                              double value)
{
    // No applyToAllBranches here: the path already names the one branch concerned.
    bj::object body;
    body["minimumOrderValue"] = value;
    const EndpointRequest request{.method = "PUT",
                                  .path = branchSetting(branchId, "minimum-order-value"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating branch minimum order value"),
                                  .failureText = QStringLiteral("Failed to update branch minimum order value.")};
    co_return co_await sendForObject(accessToken, request);
}

// Removes the branch's own value with DELETE, which is a different request from
// updateBranchMinimumOrderValue with 0: that one stores a zero in the body of a PUT.
QCoro::Task<void> AdminSettingsEndpoints::clearBranchMinimumOrderValue(QString accessToken, QString branchId)
{
    const EndpointRequest request{.method = "DELETE",
                                  .path = branchSetting(branchId, "minimum-order-value"),
                                  .accepted = {200, 204},
                                  .what = QStringLiteral("Clearing branch minimum order value"),
                                  .failureText = QStringLiteral("Failed to clear branch minimum order value.")};
    // Uses send and not sendForObject because a 204 answer has no body to read an object from. The
    // result is dropped.
    co_await send(accessToken, request);
}

// ---- Loyalty -------------------------------------------------------------------------------

QCoro::Task<bj::object> AdminSettingsEndpoints::fetchLoyaltySettings(QString accessToken)
{
    const EndpointRequest request{.path = admin("loyalty/settings"),
                                  .what = QStringLiteral("Loading loyalty settings"),
                                  .failureText = QStringLiteral("Failed to load loyalty settings.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::updateLoyaltySettings(QString accessToken, bj::object settings)
{
    const EndpointRequest request{.method = "PUT",
                                  .path = admin("loyalty/settings"),
                                  .body = bj::value(stripNullJsonMap(settings)),
                                  .what = QStringLiteral("Updating loyalty settings"),
                                  .failureText = QStringLiteral("Failed to update loyalty settings.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::fetchBranchLoyaltySettings(QString accessToken, QString branchId)
{
    // Of the branch settings, the loyalty ones insist on a UUID before anything is sent. The path
    // is built from the checked id and not from the parameter.
    const QString branch = requiredBranchUuid(branchId);
    const EndpointRequest request{.path = branchSetting(branch, "loyalty-settings"),
                                  .what = QStringLiteral("Loading branch loyalty settings"),
                                  .failureText = QStringLiteral("Failed to load branch loyalty settings.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::updateBranchLoyaltySettings(QString accessToken, QString branchId,
                                                                            bool enabled)
{
    // Checked before the body is built, as in the fetch. The body holds a single flag, whereas
    // updateLoyaltySettings takes a whole settings object for the tenant.
    const QString branch = requiredBranchUuid(branchId);
    bj::object body;
    body["enabled"] = enabled;
    const EndpointRequest request{.method = "PUT",
                                  .path = branchSetting(branch, "loyalty-settings"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating branch loyalty setting"),
                                  .failureText = QStringLiteral("Failed to update branch loyalty setting.")};
    co_return co_await sendForObject(accessToken, request);
}

// ---- Cart value discount -------------------------------------------------------------------

QCoro::Task<bj::object> AdminSettingsEndpoints::fetchCartValueDiscount(QString accessToken)
{
    const EndpointRequest request{.path = admin("cart-value-discount"),
                                  .what = QStringLiteral("Loading cart value discount"),
                                  .failureText = QStringLiteral("Failed to load cart value discount.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::fetchBranchCartValueDiscounts(QString accessToken)
{
    const EndpointRequest request{.path = admin("cart-value-discount/branches"),
                                  .what = QStringLiteral("Loading branch cart value discounts"),
                                  .failureText = QStringLiteral("Failed to load branch cart value discounts.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::fetchBranchCartValueDiscount(QString accessToken, QString branchId)
{
    const EndpointRequest request{.path = branchSetting(branchId, "cart-value-discount"),
                                  .what = QStringLiteral("Loading the branch cart value discount"),
                                  .failureText = QStringLiteral("Failed to load the branch cart value discount.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::updateCartValueDiscount(QString accessToken, CartValueDiscountInput input)
{
    bj::object body = cartDiscountBody(input);
    // Added on top of the four shared fields, and what sets this body apart from that of
    // updateBranchCartValueDiscount. It is constant, since a single branch has its own method.
    body["applyToAllBranches"] = true;
    // 201 is listed next to 200 because a PUT may also create what it addresses, and HTTP reports
    // that with 201. The branch version accepts the same two.
    const EndpointRequest request{.method = "PUT",
                                  .path = admin("cart-value-discount"),
                                  .body = bj::value(std::move(body)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Updating cart value discount"),
                                  .failureText = QStringLiteral("Failed to update cart value discount.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::updateBranchCartValueDiscount(QString accessToken, QString branchId,
                                                                              CartValueDiscountInput input)
{
    // The body is the shared four fields and nothing more; the branch is named by the path.
    const EndpointRequest request{.method = "PUT",
                                  .path = branchSetting(branchId, "cart-value-discount"),
                                  .body = bj::value(cartDiscountBody(input)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Updating the branch cart value discount"),
                                  .failureText = QStringLiteral("Failed to update the branch cart value discount.")};
    co_return co_await sendForObject(accessToken, request);
}

// ---- Payment-method settings ---------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminSettingsEndpoints::fetchPaymentMethodSettings(QString accessToken, QString branchId)
{
    // The branch narrows the list through the query while the path stays the tenant-level one. The
    // answer is a list, so it is read with sendForList.
    const EndpointRequest request{.path = admin("payment-method-settings"),
                                  .query = branchFilter(branchId),
                                  .what = QStringLiteral("Loading payment method settings"),
                                  .failureText = QStringLiteral("Failed to load payment method settings.")};
    co_return co_await sendForList(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::createPaymentMethodSetting(QString accessToken, bj::object setting)
{
    // Creating posts to the same path that the list is fetched from; the later update adds the id
    // to it. The setting goes out unchecked by this method, and its branch, if it has one, must
    // already be in the object.
    const EndpointRequest request{.method = "POST",
                                  .path = admin("payment-method-settings"),
                                  .body = bj::value(std::move(setting)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Creating payment method setting"),
                                  .failureText = QStringLiteral("Failed to create payment method setting.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::updatePaymentMethodSetting(QString accessToken, bj::object setting,
                                                                           QString settingId)
{
    // The id goes into the path and is not copied into the body. The object is the parameter
    // before it in the list, so the argument order is object first, id last.
    const EndpointRequest request{.method = "PUT",
                                  .path = admin("payment-method-settings").id(settingId),
                                  .body = bj::value(std::move(setting)),
                                  .what = QStringLiteral("Updating payment method setting"),
                                  .failureText = QStringLiteral("Failed to update payment method setting.")};
    co_return co_await sendForObject(accessToken, request);
}

// ---- Order charges -------------------------------------------------------------------------

QCoro::Task<QList<bj::object>> AdminSettingsEndpoints::fetchOrderChargeRules(QString accessToken, QString branchId)
{
    // Same pattern as the payment methods: tenant-level path, branch as a query parameter, answer
    // read as a list.
    const EndpointRequest request{.path = admin("order-charges"),
                                  .query = branchFilter(branchId),
                                  .what = QStringLiteral("Loading order charges"),
                                  .failureText = QStringLiteral("Failed to load order charges.")};
    co_return co_await sendForList(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::createOrderChargeRule(QString accessToken, bj::object rule)
{
    // The rule is a by-value parameter, so moving it into the body leaves the caller's own object
    // alone.
    const EndpointRequest request{.method = "POST",
                                  .path = admin("order-charges"),
                                  .body = bj::value(std::move(rule)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Creating order charge"),
                                  .failureText = QStringLiteral("Failed to create order charge.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminSettingsEndpoints::updateOrderChargeRule(QString accessToken, bj::object rule,
                                                                      QString chargeId)
{
    // The id picks the rule through the path, and the rule object is sent as given. Here the list
    // of accepted codes is left at its default, while creating names 200 and 201.
    const EndpointRequest request{.method = "PUT",
                                  .path = admin("order-charges").id(chargeId),
                                  .body = bj::value(std::move(rule)),
                                  .what = QStringLiteral("Updating order charge"),
                                  .failureText = QStringLiteral("Failed to update order charge.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<void> AdminSettingsEndpoints::deleteOrderChargeRule(QString accessToken, QString chargeId)
{
    // Update and delete address a charge by the same path and differ by method. The delete carries
    // no body, and a 204 without content counts as success, so the answer is not read as an
    // object.
    const EndpointRequest request{.method = "DELETE",
                                  .path = admin("order-charges").id(chargeId),
                                  .accepted = {200, 204},
                                  .what = QStringLiteral("Deleting order charge"),
                                  .failureText = QStringLiteral("Failed to delete order charge.")};
    co_await send(accessToken, request);
}
