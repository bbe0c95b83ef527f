/*
 * Runs the admin service's settings calls, from featured content and delivery to loyalty,
 * discounts and order charges, against expected HTTP requests. A row makes one call, on the
 * service itself or through BranchApiHandler, and lists the method, path with query, body,
 * accepted statuses, one further status and an error text. A second table holds arguments that
 * must fail with a given message. The test class only hands both tables to its base class. The
 * expected bodies spell out number form, such as 5.0 for a radius of 5, and which members are null
 * or left out.
 */
#include "support/endpoint_table.h"
#include "api/admin_api_service.h"

#include "support/test_registry.h"

#include "api/branch_api_handler.h"

using namespace moreapi;

namespace {

// Stands for brand and branch ids alike in rows whose call checks the UUID form. Some rows put a
// blank before or after it and expect the bare text in the request, so outer blanks must not make
// an id invalid.
const QString kUuid = QStringLiteral("3f2b8c1e-9d4a-4b6e-8f21-0c5d7e9a1b23");
// The same UUID as bytes, for joining into expected paths and bodies. Constants in one source file
// are initialised from top to bottom, so this has to stay below kUuid. The text is plain ASCII, so
// toLatin1() loses nothing.
const QByteArray kU = kUuid.toLatin1();

// discount(false) feeds the tenant-wide write and discount(true) the branch write, so one row
// covers a missing maximum and the other a given one. The tenant-wide body adds applyToAllBranches
// with true; the branch body leaves that key out, although both take the same input type.
AdminApiService::CartValueDiscountInput discount(bool withMaximum)
{
    AdminApiService::CartValueDiscountInput d;
    d.discountPercent = 10;
    d.enabled = true;
    // Without this assignment the member keeps its default, and the expected body has
    // "maximumDiscount":null: the key is sent with null, not dropped. With it the body carries
    // 500, without a decimal part.
    if (withMaximum)
        d.maximumDiscount = 500;
    // Given as a whole number, yet both expected bodies show 1500.0, just as a minimum order value
    // of 500 goes out as 500.0. Fees in minor units, such as 15000, stay whole, while the
    // distances 5 and 3 turn into 5.0 and 3.0.
    d.minimumCartValue = 1500;
    return d;
}

// The write row expects these objects unchanged, with their members in the given order, as an
// array under the key "slots".
QList<bj::object> openingSlots()
{
    return {obj(R"({"day":"MON","open":"09:00","close":"23:00"})")};
}

// Blank and missing ids follow rules that differ by call. The featured content read leaves out a
// branch of two spaces and a std::nullopt brand, yet the write sends a missing brand as null. The
// fulfillment call for many branches sends brandId only for a valid UUID: with "brand-1" the key
// is left out and the request covers the whole tenant. Path ids are percent-encoded, "c 1" to
// c%201, while the query turns " b 1 " into b+1 after trimming. The loyalty write removes nulls in
// nested objects too, so {"gold":null,"silver":2} becomes {"silver":2}.
QList<EndpointCase> settingsCases()
{
    // clang-format off
    return {
        {"featured content: tenant-wide asks without ids",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchHomeFeaturedContentSetting(t, QStringLiteral("  "), std::nullopt); },
         "GET", "/api/v1/menu/home/featured-content", {}, {200}, 201, "Failed to load home featured content."},
        {"featured content: brand then branch, trimmed",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchHomeFeaturedContentSetting(t, kUuid, QStringLiteral(" ") + kUuid); },
         "GET", "/api/v1/menu/home/featured-content?brandId=" + kU + "&branchId=" + kU, {}, {200}, 500, "Failed to load home featured content."},
        {"featured content write: type normalised, no brand is null",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateHomeFeaturedContentSetting(t, std::nullopt, QStringLiteral(" categories ")); },
         "PUT", "/api/v1/menu/home/featured-content", R"({"brandId":null,"featuredContentType":"CATEGORIES"})", {200}, 201, "Failed to update home featured content."},
        {"delivery settings through the branch facade",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await BranchApiHandler::instance().fetchDeliverySettings(t, QStringLiteral("b/1")); },
         "GET", "/api/v1/admin/branches/b%2F1/delivery-settings", {}, {200}, 500, "Failed to load delivery settings."},
        {"delivery settings write: reals stay reals",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await BranchApiHandler::instance().updateDeliverySettings(t, QStringLiteral("b1"), 5, 15000, 3, 2000, true); },
         "PUT", "/api/v1/admin/branches/b1/delivery-settings", R"({"activeRadiusKm":5.0,"fixedFeeMinor":15000,"fixedFeeUptoKm":3.0,"extraFeePerKmMinor":2000,"isActive":true})", {200}, 201, "Failed to update delivery settings."},
        {"opening slots",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await BranchApiHandler::instance().fetchOpeningSlots(t, QStringLiteral("b1")); },
         "GET", "/api/v1/admin/branches/b1/opening-slots", {}, {200}, 500, "Failed to load opening slots."},
        {"opening slots write",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await BranchApiHandler::instance().updateOpeningSlots(t, QStringLiteral("b1"), openingSlots()); },
         "PUT", "/api/v1/admin/branches/b1/opening-slots", R"({"slots":[{"day":"MON","open":"09:00","close":"23:00"}]})", {200}, 201, "Failed to update opening slots."},
        {"branch fulfillment",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await BranchApiHandler::instance().fetchBranchFulfillmentSettings(t, QStringLiteral("b1")); },
         "GET", "/api/v1/admin/branches/b1/fulfillment-settings", {}, {200}, 500, "Failed to load branch fulfillment settings."},
        {"branch fulfillment write",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await BranchApiHandler::instance().updateBranchFulfillmentSettings(t, QStringLiteral("b1"), false, true); },
         "PUT", "/api/v1/admin/branches/b1/fulfillment-settings", R"({"deliveryEnabled":false,"pickupEnabled":true})", {200}, 201, "Failed to update branch fulfillment settings."},
        {"fulfillment for all branches of a brand",
         [](AdminApiService &, QString t) -> QCoro::Task<void> { co_await BranchApiHandler::instance().applyBranchFulfillmentSettings(t, kUuid, true, false); },
         "PUT", "/api/v1/admin/branches/fulfillment-settings", R"({"deliveryEnabled":true,"pickupEnabled":false,"brandId":")" + kU + R"(","applyToAllBranches":true})", {200}, 201, "Failed to apply branch fulfillment settings."},
        {"fulfillment for the whole tenant when the brand is no UUID",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.applyBranchFulfillmentSettings(t, QStringLiteral("brand-1"), true, true); },
         "PUT", "/api/v1/admin/branches/fulfillment-settings", R"({"deliveryEnabled":true,"pickupEnabled":true,"applyToAllBranches":true})", {200}, 500, "Failed to apply branch fulfillment settings."},
        {"minimum order value",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchMinimumOrderValue(t); },
         "GET", "/api/v1/admin/minimum-order-value", {}, {200}, 500, "Failed to load minimum order value."},
        {"branch minimum order values",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchBranchMinimumOrderValues(t); },
         "GET", "/api/v1/admin/minimum-order-value/branches", {}, {200}, 500, "Failed to load branch minimum order values."},
        {"minimum order value write",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateMinimumOrderValue(t, false, 500); },
         "PUT", "/api/v1/admin/minimum-order-value", R"({"minimumOrderValue":500.0,"applyToAllBranches":false})", {200}, 201, "Failed to update minimum order value."},
        {"branch minimum order value write",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateBranchMinimumOrderValue(t, QStringLiteral("b1"), 249.5); },
         "PUT", "/api/v1/admin/branches/b1/minimum-order-value", R"({"minimumOrderValue":249.5})", {200}, 201, "Failed to update branch minimum order value."},
        {"clear branch minimum order value accepts 200 and 204",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.clearBranchMinimumOrderValue(t, QStringLiteral("b1")); },
         "DELETE", "/api/v1/admin/branches/b1/minimum-order-value", {}, {200, 204}, 202, "Failed to clear branch minimum order value."},
        {"loyalty",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchLoyaltySettings(t); },
         "GET", "/api/v1/admin/loyalty/settings", {}, {200}, 500, "Failed to load loyalty settings."},
        {"loyalty write drops nulls at every depth",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateLoyaltySettings(t, obj(R"({"enabled":true,"cap":null,"tiers":{"gold":null,"silver":2}})")); },
         "PUT", "/api/v1/admin/loyalty/settings", R"({"enabled":true,"tiers":{"silver":2}})", {200}, 201, "Failed to update loyalty settings."},
        {"branch loyalty, UUID trimmed",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchBranchLoyaltySettings(t, kUuid + QStringLiteral(" ")); },
         "GET", "/api/v1/admin/branches/" + kU + "/loyalty-settings", {}, {200}, 500, "Failed to load branch loyalty settings."},
        {"branch loyalty write",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateBranchLoyaltySettings(t, kUuid, false); },
         "PUT", "/api/v1/admin/branches/" + kU + "/loyalty-settings", R"({"enabled":false})", {200}, 201, "Failed to update branch loyalty setting."},
        {"cart value discount",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchCartValueDiscount(t); },
         "GET", "/api/v1/admin/cart-value-discount", {}, {200}, 500, "Failed to load cart value discount."},
        {"branch cart value discounts",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchBranchCartValueDiscounts(t); },
         "GET", "/api/v1/admin/cart-value-discount/branches", {}, {200}, 500, "Failed to load branch cart value discounts."},
        {"one branch's cart value discount",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchBranchCartValueDiscount(t, QStringLiteral("b1")); },
         "GET", "/api/v1/admin/branches/b1/cart-value-discount", {}, {200}, 500, "Failed to load the branch cart value discount."},
        {"cart value discount write always for all branches",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateCartValueDiscount(t, discount(false)); },
         "PUT", "/api/v1/admin/cart-value-discount", R"({"enabled":true,"minimumCartValue":1500.0,"discountPercent":10,"maximumDiscount":null,"applyToAllBranches":true})", {200, 201}, 202, "Failed to update cart value discount."},
        {"branch cart value discount write without the all-branches key",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateBranchCartValueDiscount(t, QStringLiteral("b1"), discount(true)); },
         "PUT", "/api/v1/admin/branches/b1/cart-value-discount", R"({"enabled":true,"minimumCartValue":1500.0,"discountPercent":10,"maximumDiscount":500})", {200, 201}, 500, "Failed to update the branch cart value discount."},
        {"payment methods: blank branch left out",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchPaymentMethodSettings(t, QStringLiteral("   ")); },
         "GET", "/api/v1/admin/payment-method-settings", {}, {200}, 500, "Failed to load payment method settings.", "[]"},
        {"payment methods: any branch text sent trimmed",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchPaymentMethodSettings(t, QStringLiteral(" main ")); },
         "GET", "/api/v1/admin/payment-method-settings?branchId=main", {}, {200}, 500, "Failed to load payment method settings.", "[]"},
        {"payment method create",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.createPaymentMethodSetting(t, obj(R"({"method":"CASH","enabled":true})")); },
         "POST", "/api/v1/admin/payment-method-settings", R"({"method":"CASH","enabled":true})", {200, 201}, 202, "Failed to create payment method setting."},
        {"payment method update, 201 refused",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updatePaymentMethodSetting(t, obj(R"({"enabled":false})"), QStringLiteral("s1")); },
         "PUT", "/api/v1/admin/payment-method-settings/s1", R"({"enabled":false})", {200}, 201, "Failed to update payment method setting."},
        {"order charges with branch",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchOrderChargeRules(t, QStringLiteral(" b 1 ")); },
         "GET", "/api/v1/admin/order-charges?branchId=b+1", {}, {200}, 500, "Failed to load order charges.", "[]"},
        {"order charge create",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.createOrderChargeRule(t, obj(R"({"name":"GST","rate":16.0})")); },
         "POST", "/api/v1/admin/order-charges", R"({"name":"GST","rate":16.0})", {200, 201}, 202, "Failed to create order charge."},
        {"order charge update, 201 refused",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateOrderChargeRule(t, obj(R"({"rate":17})"), QStringLiteral("c1")); },
         "PUT", "/api/v1/admin/order-charges/c1", R"({"rate":17})", {200}, 201, "Failed to update order charge."},
        {"order charge delete accepts 200 and 204",
         [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.deleteOrderChargeRule(t, QStringLiteral("c 1")); },
         "DELETE", "/api/v1/admin/order-charges/c%201", {}, {200, 204}, 202, "Failed to delete order charge."},
    };
    // clang-format on
}

// The UUID rule is not the same everywhere: featured content and branch loyalty calls refuse "b1"
// as a branch, while the delivery, minimum order and discount rows above use it and pass. An empty
// QString is no UUID for the loyalty write, whereas a blank branch in the featured content read
// means no branch. The fulfillment rows switch delivery and pickup off together; one of the two
// may be off, as the write rows above show.
QList<Refusal> settingsRefusals()
{
    // In the featured content read the branch comes before the brand in the argument list, so the
    // brand row passes std::nullopt first and "brand-1" second. In the query the order is the
    // other way round.
    const QString brand = QStringLiteral("Brand id must be a valid UUID.");
    const QString branch = QStringLiteral("Branch id must be a valid UUID.");
    // The rows with this text carry an extra 400 at the end, which the UUID and featured-type rows
    // leave out, so a further fulfillment row needs it as well. The text has no full stop, unlike
    // the others in this table.
    const QString mode = QStringLiteral("At least one fulfillment mode must be enabled");
    // clang-format off
    return {
        {"featured content read, brand no UUID", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchHomeFeaturedContentSetting(t, std::nullopt, QStringLiteral("brand-1")); }, brand},
        {"featured content read, branch no UUID", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchHomeFeaturedContentSetting(t, QStringLiteral("b1"), std::nullopt); }, branch},
        {"featured content write, brand no UUID", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateHomeFeaturedContentSetting(t, QStringLiteral("brand-1"), QStringLiteral("ITEMS")); }, brand},
        {"featured content write, unknown type", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateHomeFeaturedContentSetting(t, std::nullopt, QStringLiteral("BRANDS")); }, QStringLiteral("Featured content type must be ITEMS or CATEGORIES.")},
        {"branch loyalty read, no UUID", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.fetchBranchLoyaltySettings(t, QStringLiteral("b1")); }, branch},
        {"branch loyalty write, no UUID", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateBranchLoyaltySettings(t, QString(), true); }, branch},
        {"branch fulfillment, both off", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.updateBranchFulfillmentSettings(t, QStringLiteral("b1"), false, false); }, mode, 400},
        {"all-branch fulfillment, both off", [](AdminApiService &api, QString t) -> QCoro::Task<void> { co_await api.applyBranchFulfillmentSettings(t, std::nullopt, false, false); }, mode, 400},
    };
    // clang-format on
}

} // namespace

// Has no test slots of its own; what runs comes from the base class and the two tables below. A
// new endpoint therefore needs a row in settingsCases(), and a new argument check a row in
// settingsRefusals().
class SettingsEndpointsTest : public EndpointTableTest
{
    Q_OBJECT
protected:
    // Accepted statuses vary by call: reads take 200 alone, creating a payment method or an order
    // charge takes 200 and 201, updating one takes 200 alone, and removing a charge or a branch
    // minimum takes 200 and 204. The discount writes take 201 as well, although they are PUT
    // requests. The status after the set lies outside it, often a nearby success code such as 201
    // or 202, so a call that took any 2xx would show up.
    QList<EndpointCase> cases() const override { return settingsCases(); }
    // The table is built anew for a call and returned by value, so changes to one copy cannot
    // reach a later one.
    QList<Refusal> refusalCases() const override { return settingsRefusals(); }
};

KORVELIN_TEST(SettingsEndpointsTest)

#include "settings_endpoints_test.moc"
