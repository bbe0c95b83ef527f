/*
 * Checks the settings calls for branches and tenants against a running backend, reading the
 * answers through the same models, services and settings cards that the app uses. Read rows
 * compare them with exact seeded values. Many write rows save those same values again, so the read
 * rows still hold whichever runs first; a changed number therefore usually has to change in both
 * places. The payment and charge rows go further and read the lists again after saving, to see
 * which records were replaced.
 */
#include "contract/contract.h"
#include "api/admin_api_service.h"
#include "support/test_registry.h"

#include "api/branch_api_handler.h"
#include "api/cart_value_discount_api_handler.h"
#include "api/order_auto_stage_api_handler.h"
#include "models/branch.h"
#include "models/cart_value_discount.h"
#include "models/order_auto_stage_settings.h"
#include "screen_models/settings/loyalty_settings_card_state.h"
#include "screen_models/settings/settings_screen_model.h"
#include "screen_models/settings/tax_payment_settings_card_state.h"
#include "screen_models/tax_management/charge_rule_admin.h"
#include "services/billing_settings_service.h"
#include "services/branch_service.h"

#include <QTest>

using namespace contract;

namespace {

// Builds the handler with two callbacks, one for the token and one for the tenant, which is fixed
// to the demo tenant.
OrderAutoStageApiHandler settingsContractAutoStage(const Probe &p)
{
    // The token is copied into the lambda, so the handler does not hold on to the probe. It is
    // read once, when the handler is built.
    const QString token = p.token();
    return OrderAutoStageApiHandler(
        AdminApiService::instance(), [token] { return token; }, [] { return std::optional<QString>(kDemoTenant); });
}

// The seeded tenant programme as the loyalty card shows it.
void settingsContractCheckLoyalty(Probe &p, const LoyaltySettingsCardState &card)
{
    using F = LoyaltySettingsCardState::Field;
    // The card must be configured and filled by the caller first. Three rows share these checks:
    // the tenant read, the tenant save and the branch read.
    p.check(card.enabled(), QStringLiteral("loyalty off"));
    p.check(card.pointsDiscount() && card.rewardItems(), QStringLiteral("redemption modes not read"));
    // The card gives its fields as text, so the comparison is on the exact string and "100.0"
    // would fail. Spending 100 earns 10 points, which means the 500 points below take 5000 of
    // spending to collect.
    p.same(card.text(F::spendAmount), QStringLiteral("100"), QStringLiteral("spend amount"));
    p.same(card.text(F::earnPoints), QStringLiteral("10"), QStringLiteral("earned points"));
    p.same(card.text(F::discountPoints), QStringLiteral("500"), QStringLiteral("discount points"));
    p.same(card.text(F::discountValue), QStringLiteral("50"), QStringLiteral("discount value"));
    p.same(card.text(F::expiryMonths), QStringLiteral("6"), QStringLiteral("expiry"));
}

// Fetches the branches the probe's token can reach, in the order they are answered. The payment
// card needs this list as input before it loads.
QList<Branch> settingsContractBranches(Probe &p)
{
    QList<Branch> out;
    for (const bj::object &map : p.run(p.api().fetchAccessibleBranches(p.token())))
        out.append(Branch::fromApi(map));
    return out;
}

// The charge rules of a branch as the taxes screen lists them.
QList<ChargeRuleAdmin> settingsContractCharges(Probe &p, const QString &branchId)
{
    QList<ChargeRuleAdmin> out;
    for (const bj::object &rule : p.run(BillingSettingsService::instance().fetchChargeRules(branchId)))
        out.append(ChargeRuleAdmin::fromApi(rule));
    return out;
}

// How many stored payment settings of `method` a read for the branch answers, and how many of
// those are on.
std::pair<int, int> settingsContractPaymentCount(Probe &p, const QString &branchId, const QString &method)
{
    int stored = 0;
    int enabled = 0;
    for (const bj::object &setting : p.run(BillingSettingsService::instance().fetchPaymentSettings(branchId))) {
        // The method is compared exactly, so "card" would not count as "CARD". Because other
        // methods are skipped here, the enabled count can never exceed the stored one.
        if (textAt(setting, "paymentMethod") != method)
            continue;
        ++stored;
        // The flag is read with the card's own function, so the test and the screen agree on what
        // counts as on. Two stored CARD settings with one of them on give {2, 1}.
        enabled += TaxPaymentSettingsCardState::boolValue(setting.if_contains("isEnabled")) ? 1 : 0;
    }
    return {stored, enabled};
}

} // namespace

// Branch and tenant settings: hours, delivery, fulfillment, minimum order, loyalty, cart value
// discount, payment methods, charges, featured content and automatic order progression.
class SettingsContractTest : public ContractTest
{
    Q_OBJECT
protected:
    // Rows that save seeded values and rows that expect them sit side by side in this table.
    // Delivery, for example, is saved as 120 and 25 in one row and expected as 12000 and 2500
    // minor units in another.
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("fetchHomeFeaturedContentSetting"), Role::owner,
             [](Probe &p) {
                 const bj::object answer = p.run(p.api().fetchHomeFeaturedContentSetting(p.token(), std::nullopt, kLanternBrand));
                 // The field reader takes a pointer to a JSON value, not an object, so the answer
                 // is wrapped first. The wrapper must stay alive while the field is read.
                 const bj::value holder(answer);
                 p.check(FeaturedContentType::fromValue(jsonread::field(&holder, "featuredContentType")) == FeaturedContentType::categories,
                         QStringLiteral("Lantern's featured categories not read"));
                 p.text(textAt(answer, "scope"), QStringLiteral("scope"));
             }},
            {QStringLiteral("updateHomeFeaturedContentSetting"), Role::owner,
             [](Probe &p) {
                 // Saves the type that the row above expects to read, so running this row does not
                 // disturb that one.
                 const bj::object answer = p.run(p.api().updateHomeFeaturedContentSetting(p.token(), kLanternBrand, QStringLiteral("CATEGORIES")));
                 const bj::value holder(answer);
                 p.check(FeaturedContentType::fromValue(jsonread::field(&holder, "featuredContentType")) == FeaturedContentType::categories,
                         QStringLiteral("saved type not answered"));
             }},
            {QStringLiteral("fetchDeliverySettings"), Role::manager,
             [](Probe &p) {
                 const bj::object settings = p.run(BranchApiHandler::instance().fetchDeliverySettings(p.token(), kDemoModelTown));
                 // The branch map is left empty on purpose, so the radius cannot come from it and
                 // has to be read from the delivery settings passed as extras.
                 const Branch branch = Branch::fromApi(bj::object(), BranchExtras{settings, std::nullopt});
                 p.same(branch.deliveryRadiusMeters(), qint64(5000), QStringLiteral("radius"));
                 // Money is in minor units here, a hundred to the major unit: 12000 is the fee of
                 // 120 that the update row below saves.
                 p.same(integerAt(settings, "fixedFeeMinor"), qint64(12000), QStringLiteral("fixed fee"));
                 p.same(numberAt(settings, "fixedFeeUptoKm"), 2.5, QStringLiteral("fixed fee distance"));
                 p.same(integerAt(settings, "extraFeePerKmMinor"), qint64(2500), QStringLiteral("fee per km"));
             }},
            {QStringLiteral("fetchOpeningSlots"), Role::manager,
             [](Probe &p) {
                 const bj::object hours = p.run(BranchService::instance().getBranchActiveHours(kDemoModelTown, true));
                 int open = 0;
                 // A day counts as open only if it is an object whose "off" is present and false.
                 // The order of the tests matters: get_object needs an object, and at() throws
                 // when the key is missing.
                 for (const auto &day : hours)
                     open += day.value().is_object() && day.value().get_object().if_contains("off") && day.value().at("off") == false ? 1 : 0;
                 // Six of the seven days are open, so the seeded week has one closed day.
                 p.same(open, 6, QStringLiteral("open days"));
                 const bj::object *monday = objectAt(hours, "mon");
                 // A missing Monday gives a null pointer, which is turned into 0 periods so that
                 // the check fails without dereferencing it.
                 p.same(monday ? int(objectsAt(*monday, "slots").size()) : 0, 2, QStringLiteral("Monday's periods"));
             }},
            {QStringLiteral("updateOpeningSlots + updateDeliverySettings (BranchService)"), Role::manager,
             [](Probe &p) {
                 // The hours are read first and sent back untouched, which gives the comparison
                 // after the save something to hold on to.
                 const bj::object hours = p.run(BranchService::instance().getBranchActiveHours(kDemoModelTown, true));
                 BranchService::SettingsUpdate update;
                 update.activeHours = hours;
                 update.deliveryRadiusMeters = 5000;
                 // The service takes fees in major units, while the settings read back below are
                 // in minor ones. 120 must come back as 12000 and 25 as 2500, which also checks
                 // the conversion.
                 update.fixedFee = 120;
                 update.extraFeePerKm = 25;
                 update.fixedFeeUptoKm = 2.5;
                 p.run(BranchService::instance().updateBranchSettings(kDemoModelTown, update));
                 // Whole objects are compared, so a change in one day or slot fails the row. The
                 // order of keys does not matter to this comparison.
                 p.check(p.run(BranchService::instance().getBranchActiveHours(kDemoModelTown, true)) == hours, QStringLiteral("hours changed"));
                 const bj::object settings = p.run(BranchApiHandler::instance().fetchDeliverySettings(p.token(), kDemoModelTown));
                 p.same(integerAt(settings, "fixedFeeMinor"), qint64(12000), QStringLiteral("fixed fee"));
                 p.same(integerAt(settings, "extraFeePerKmMinor"), qint64(2500), QStringLiteral("fee per km"));
             }},
            {QStringLiteral("fetchBranchFulfillmentSettings"), Role::manager,
             [](Probe &p) {
                 const bj::object answer = p.run(BranchApiHandler::instance().fetchBranchFulfillmentSettings(p.token(), kDemoGulberg));
                 // The raw answer may carry the flags at the top level or inside one of two
                 // wrapper objects. This check only asks for one of those shapes; the service read
                 // below checks the values.
                 p.check(answer.contains("deliveryEnabled") || objectAt(answer, "fulfillmentSettings") || objectAt(answer, "data"),
                         QStringLiteral("no fulfillment flags"));
                 const BranchFulfillmentSettings read = p.run(BranchService::instance().getBranchFulfillmentSettings(kDemoGulberg));
                 p.check(read.deliveryEnabled && read.pickupEnabled, QStringLiteral("modes"));
             }},
            {QStringLiteral("updateBranchFulfillmentSettings"), Role::manager,
             [](Probe &p) {
                 BranchService::FulfillmentUpdate update;
                 // Only the branch is named, and the other fields stay at the struct's defaults.
                 // Both modes are expected to be on afterwards.
                 update.branchId = kDemoGulberg;
                 const BranchFulfillmentSettings saved = p.run(BranchService::instance().updateBranchFulfillmentSettings(update));
                 p.check(saved.deliveryEnabled && saved.pickupEnabled, QStringLiteral("modes"));
             }},
            {QStringLiteral("applyBranchFulfillmentSettings"), Role::owner,
             [](Probe &p) {
                 BranchService::FulfillmentUpdate update;
                 update.branchId = kDemoGulberg;
                 // The flag widens the save beyond the one branch, and the brand id is sent along
                 // with it. The answer is still read as a single settings record.
                 update.applyToAllBranches = true;
                 update.brandId = kPotBrand;
                 const BranchFulfillmentSettings saved = p.run(BranchService::instance().updateBranchFulfillmentSettings(update));
                 p.check(saved.deliveryEnabled && saved.pickupEnabled, QStringLiteral("modes"));
             }},
            {QStringLiteral("fetchMinimumOrderValue"), Role::owner,
             [](Probe &p) {
                 const bj::value answer(p.run(p.api().fetchMinimumOrderValue(p.token())));
                 // Both forms of the amount are handed over, major and minor, and the result is in
                 // major units whichever of them the answer carries.
                 p.same(BranchMinimumOrderValue::majorAmount(jsonread::field(&answer, "minimumOrderValue"),
                                                             jsonread::field(&answer, "minimumOrderValueMinor")),
                        500.0, QStringLiteral("tenant minimum"));
             }},
            {QStringLiteral("fetchBranchMinimumOrderValues"), Role::owner,
             [](Probe &p) {
                 const bj::object answer = p.run(p.api().fetchBranchMinimumOrderValues(p.token()));
                 const QList<bj::object> list = objectsAt(answer, "branches");
                 // The count is exact, so adding a branch to the demo tenant means changing it
                 // here and in the other rows that expect three.
                 p.same(int(list.size()), 3, QStringLiteral("branches"));
                 for (const bj::object &map : list) {
                     const BranchMinimumOrderValue value = BranchMinimumOrderValue::fromMap(map);
                     p.text(value.branchId, QStringLiteral("branch id"));
                     if (value.branchId == kDemoModelTown) {
                         // A missing override becomes 0 and fails against 1500, with no need to
                         // test the optional first.
                         p.same(value.branchOverride.value_or(0), 1500.0, QStringLiteral("Model Town's override"));
                         // The override wins over the tenant's minimum: Model Town has 1500 of its
                         // own, while Gulberg below gets the tenant's 500.
                         p.same(value.effectiveValue, 1500.0, QStringLiteral("Model Town's minimum"));
                     } else if (value.branchId == kDemoGulberg) {
                         p.same(value.effectiveValue, 500.0, QStringLiteral("Gulberg's minimum"));
                     }
                 }
             }},
            {QStringLiteral("updateMinimumOrderValue"), Role::owner,
             [](Probe &p) {
                 // The seeded 500 is saved again. The answer to the save is not looked at; the
                 // value is checked through a separate read.
                 p.run(p.api().updateMinimumOrderValue(p.token(), false, 500));
                 const bj::value answer(p.run(p.api().fetchMinimumOrderValue(p.token())));
                 p.same(BranchMinimumOrderValue::majorAmount(jsonread::field(&answer, "minimumOrderValue"),
                                                             jsonread::field(&answer, "minimumOrderValueMinor")),
                        500.0, QStringLiteral("tenant minimum"));
             }},
            {QStringLiteral("updateBranchMinimumOrderValue"), Role::manager,
             [](Probe &p) { p.run(p.api().updateBranchMinimumOrderValue(p.token(), kDemoModelTown, 1500)); }},
            {QStringLiteral("clearBranchMinimumOrderValue"), Role::owner,
             [](Probe &p) { p.run(p.api().clearBranchMinimumOrderValue(p.token(), kDemoClifton)); }},
            {QStringLiteral("fetchLoyaltySettings"), Role::owner,
             [](Probe &p) {
                 LoyaltySettingsCardState card;
                 // With no branch id, the card works on the tenant's programme. The configuration
                 // is set before the settings are applied.
                 card.setConfig({std::nullopt, QString(), true});
                 card.applyTenantSettings(p.run(p.api().fetchLoyaltySettings(p.token())));
                 settingsContractCheckLoyalty(p, card);
             }},
            {QStringLiteral("updateLoyaltySettings"), Role::owner,
             [](Probe &p) {
                 LoyaltySettingsCardState card;
                 card.setConfig({std::nullopt, QString(), true});
                 card.applyTenantSettings(p.run(p.api().fetchLoyaltySettings(p.token())));
                 // The body is built by the card from what it has just read, so the row sends the
                 // programme back unchanged and tests both reading and writing.
                 const bj::object answer = p.run(p.api().updateLoyaltySettings(p.token(), card.settingsBody()));
                 // A second, empty card is used so that values left over from the first read
                 // cannot hide something missing from the save's answer.
                 LoyaltySettingsCardState again;
                 again.applyTenantSettings(answer);
                 settingsContractCheckLoyalty(p, again);
             }},
            {QStringLiteral("fetchBranchLoyaltySettings"), Role::manager,
             [](Probe &p) {
                 // The card's load hides a failed branch read behind the tenant's values: read each.
                 LoyaltySettingsCardState card;
                 card.setConfig({kDemoModelTown, QStringLiteral("Model Town"), true});
                 // The tenant's programme goes in first and the branch's part on top of it,
                 // because the checks below need both in one card.
                 card.applyTenantSettings(p.run(p.api().fetchLoyaltySettings(p.token())));
                 card.applyBranchSettings(p.run(p.api().fetchBranchLoyaltySettings(p.token(), kDemoModelTown)));
                 settingsContractCheckLoyalty(p, card);
                 // The branch switch is separate from the tenant's: the shared checks have just
                 // required the programme to be on, while Model Town's own switch is off. An unset
                 // switch differs from false and would fail.
                 p.same(card.branchEnabled(), std::optional<bool>(false), QStringLiteral("Model Town's own switch"));
                 p.text(card.branchSource(), QStringLiteral("branch source"));
             }},
            {QStringLiteral("updateBranchLoyaltySettings"), Role::manager,
             [](Probe &p) {
                 const bj::object answer = p.run(p.api().updateBranchLoyaltySettings(p.token(), kDemoModelTown, false));
                 LoyaltySettingsCardState card;
                 card.setConfig({kDemoModelTown, QStringLiteral("Model Town"), true});
                 // Only the save's answer is applied here, without the tenant's programme, so the
                 // switch can come from nowhere else.
                 card.applyBranchSettings(answer);
                 p.same(card.branchEnabled(), std::optional<bool>(false), QStringLiteral("Model Town's own switch"));
             }},
            {QStringLiteral("fetchCartValueDiscount"), Role::owner,
             [](Probe &p) {
                 const bj::object answer = p.run(CartValueDiscountApiHandler::instance().getTenantDefault(p.token()));
                 // The rule is taken out of its wrapper before it is parsed.
                 const CartValueDiscountRule rule = CartValueDiscountRule::fromMap(CartValueDiscountRule::unwrapData(answer));
                 p.check(rule.enabled, QStringLiteral("off"));
                 p.same(rule.minimumCartValue, 1500.0, QStringLiteral("minimum cart value"));
                 p.same(rule.discountPercent, qint64(10), QStringLiteral("percent"));
                 // An absent cap becomes 0 and fails. By these terms a cart of 1500 gets 150 off
                 // at 10 percent, and the cap of 300 is reached at a cart of 3000.
                 p.same(rule.maximumDiscount.value_or(0), 300.0, QStringLiteral("maximum discount"));
             }},
            {QStringLiteral("fetchBranchCartValueDiscounts"), Role::owner,
             [](Probe &p) {
                 const QList<BranchCartValueDiscount> list
                     = BranchCartValueDiscount::listFromResponse(p.run(CartValueDiscountApiHandler::instance().listBranches(p.token())));
                 p.same(int(list.size()), 3, QStringLiteral("branches"));
                 for (const BranchCartValueDiscount &branch : list) {
                     if (branch.branchId == kDemoClifton) {
                         // The word override is special to C++ only in certain places, such as
                         // after a function's parameter list, so it is valid as a member name
                         // here.
                         p.check(branch.override.has_value(), QStringLiteral("Clifton's override"));
                         p.same(branch.effective.discountPercent, qint64(15), QStringLiteral("Clifton's percent"));
                     } else {
                         // The other branches are expected to fall back to the tenant's rule, so a
                         // changed default has to be changed here as well.
                         p.same(branch.effective.minimumCartValue, 1500.0, QStringLiteral("tenant default minimum"));
                     }
                 }
             }},
            {QStringLiteral("fetchBranchCartValueDiscount"), Role::manager,
             [](Probe &p) {
                 const BranchCartValueDiscount branch
                     = BranchCartValueDiscount::fromMap(p.run(CartValueDiscountApiHandler::instance().getBranch(p.token(), kDemoGulberg)));
                 p.same(branch.branchId, kDemoGulberg, QStringLiteral("branch"));
                 p.check(branch.effective.enabled, QStringLiteral("off"));
                 // Gulberg's effective rule is the tenant's 10 percent, in contrast to Clifton's
                 // 15.
                 p.same(branch.effective.discountPercent, qint64(10), QStringLiteral("percent"));
             }},
            {QStringLiteral("updateCartValueDiscount"), Role::owner,
             [](Probe &p) {
                 // The values are given by position: percent, enabled, maximum discount, minimum
                 // cart value. They repeat the seeded default, so the read rows still hold after
                 // this save.
                 const bj::object answer = p.run(CartValueDiscountApiHandler::instance().updateTenantDefault(p.token(), {10, true, 300.0, 1500}));
                 const CartValueDiscountRule rule = CartValueDiscountRule::fromMap(CartValueDiscountRule::unwrapData(answer));
                 p.same(rule.minimumCartValue, 1500.0, QStringLiteral("minimum cart value"));
             }},
            {QStringLiteral("updateBranchCartValueDiscount"), Role::owner,
             [](Probe &p) {
                 // Same positions as in the tenant's save. The empty third value means that
                 // Clifton's rule sets no maximum discount.
                 const bj::object answer
                     = p.run(CartValueDiscountApiHandler::instance().updateBranch(p.token(), kDemoClifton, {15, true, std::nullopt, 2500}));
                 const BranchCartValueDiscount branch = BranchCartValueDiscount::fromMap(answer);
                 p.same(branch.effective.discountPercent, qint64(15), QStringLiteral("percent"));
             }},
            {QStringLiteral("fetchPaymentMethodSettings"), Role::manager,
             [](Probe &p) {
                 TaxPaymentSettingsCardState card;
                 // The card needs its branch and the branch list before load(), which works from
                 // these inputs.
                 card.setInputs(kDemoGulberg, settingsContractBranches(p), true);
                 p.run(card.load());
                 const TaxPaymentSettingsCardState::PaymentDraft &online = card.draft(QStringLiteral("ONLINE"));
                 p.check(online.enabled, QStringLiteral("online payments off"));
                 // An id shows that the draft comes from a stored setting and is not just an empty
                 // form for the method.
                 p.check(online.settingId.has_value(), QStringLiteral("no setting id"));
                 p.same(online.accountTitle, QStringLiteral("Copper Pot Gulberg"), QStringLiteral("account title"));
                 p.text(online.accountNumber, QStringLiteral("account number"));
             }},
            {QStringLiteral("createPaymentMethodSetting + updatePaymentMethodSetting"), Role::owner,
             [](Probe &p) {
                 BillingSettingsService::PaymentSettingRequest request;
                 request.paymentMethod = QStringLiteral("ONLINE");
                 request.enabled = true;
                 request.ownBranchId = kDemoClifton;
                 // The list holds just the branch's own id. The row further down covers a save for
                 // two branches, which behaves differently.
                 request.branchIds = {kDemoClifton};
                 request.accountMethodName = QStringLiteral("Card machine");
                 request.accountTitle = QStringLiteral("Lantern Clifton");
                 request.accountNumber = QStringLiteral("1234");
                 request.bankName = QStringLiteral("Meezan");
                 const bj::object created = p.run(BillingSettingsService::instance().savePaymentSetting(request));
                 p.text(textAt(created, "id"), QStringLiteral("new setting id"));
                 // The first save had no id and created the setting. Putting the id into the same
                 // request turns the second save into an update.
                 request.settingId = textAt(created, "id");
                 // The title has to change between the saves, or the final check would also pass
                 // if the update had done nothing.
                 request.accountTitle = QStringLiteral("Lantern Tandoor Clifton");
                 const bj::object updated = p.run(BillingSettingsService::instance().savePaymentSetting(request));
                 p.same(textAt(updated, "accountTitle"), request.accountTitle, QStringLiteral("account title"));
             }},
            {QStringLiteral("fetchOrderChargeRules"), Role::manager,
             [](Probe &p) {
                 const QList<ChargeRuleAdmin> rules = settingsContractCharges(p, kDemoGulberg);
                 // The count depends on other rows cleaning up, which is why the row that creates
                 // a fee for Gulberg deletes it again.
                 p.same(int(rules.size()), 3, QStringLiteral("Gulberg's rules"));
                 for (const ChargeRuleAdmin &rule : rules) {
                     p.text(rule.id, QStringLiteral("rule id"));
                     p.text(rule.name, QStringLiteral("rule name"));
                     // The values are kept per payment method, with keys such as CASH or ALL, and
                     // a rule without one would charge nothing.
                     p.check(!rule.paymentMethodValues.isEmpty(), rule.name + QStringLiteral(" has no values"));
                     p.check(!rule.branchIds.isEmpty() || rule.applyToAllBranches, rule.name + QStringLiteral(" has no branches"));
                     if (rule.name == u"GST") {
                         p.same(rule.chargeKind, QStringLiteral("TAX"), QStringLiteral("GST kind"));
                         p.check(rule.isActive, QStringLiteral("GST inactive"));
                         // The seeded orders' bills carry "GST (5%)": the rule the screen shows must agree.
                         for (const double value : rule.paymentMethodValues.values())
                             p.check(value == 5.0, QStringLiteral("GST at %1 % while the orders' bills carry 5 %").arg(value));
                     }
                     // The kind of amount is checked because a fixed price and a percentage are
                     // stored in the same value fields: 20 may mean an amount or a rate.
                     if (rule.name == u"Packaging Fee")
                         p.same(rule.deductionType, QStringLiteral("FIXED_PRICE"), QStringLiteral("fee type"));
                 }
             }},
            {QStringLiteral("createOrderChargeRule + updateOrderChargeRule + deleteOrderChargeRule"), Role::manager,
             [](Probe &p) {
                 BillingSettingsService::ChargeRuleRequest request;
                 request.branchIds = {kDemoGulberg};
                 request.chargeKind = QStringLiteral("FEE");
                 request.deductionType = QStringLiteral("FIXED_PRICE");
                 request.name = QStringLiteral("Contract fee");
                 // Under FIXED_PRICE this 20 is an amount, charged for cash only.
                 request.paymentMethodValues.insert(QStringLiteral("CASH"), 20);
                 const ChargeRuleAdmin created = ChargeRuleAdmin::fromApi(p.run(BillingSettingsService::instance().saveChargeRule(request)));
                 p.text(created.id, QStringLiteral("new rule id"));
                 // As with payment settings, the id is what makes the second save an update of the
                 // rule just created.
                 request.ruleId = created.id;
                 request.name = QStringLiteral("Contract fee 2");
                 const ChargeRuleAdmin updated = ChargeRuleAdmin::fromApi(p.run(BillingSettingsService::instance().saveChargeRule(request)));
                 p.same(updated.name, request.name, QStringLiteral("name"));
                 // The call is named after taxes, but it deletes this rule of kind FEE as well.
                 p.run(BillingSettingsService::instance().deleteTaxRule(created.id));
                 // The list is fetched again after the delete, so the check sees what the backend
                 // still holds.
                 for (const ChargeRuleAdmin &rule : settingsContractCharges(p, kDemoGulberg))
                     p.check(rule.id != created.id, QStringLiteral("deleted rule still listed"));
             }},
            // A multi-brand tenant's card saves for a brand's branches as a new setting each time
            // (two branches always create); the second save replaces the first, and both replace
            // the settings those branches had.
            {QStringLiteral("createPaymentMethodSetting twice for a brand's branches"), Role::owner,
             [](Probe &p) {
                 BillingSettingsService::PaymentSettingRequest request;
                 request.paymentMethod = QStringLiteral("CARD");
                 request.enabled = true;
                 request.ownBranchId = kDemoGulberg;
                 request.branchIds = {kDemoGulberg, kDemoModelTown};
                 // The first pass sends no id and the second sends the first one's. After the loop
                 // settingId holds the id from the second save, which the last check of this row
                 // compares with Model Town's setting.
                 for (int save = 0; save < 2; ++save) {
                     const bj::object saved = p.run(BillingSettingsService::instance().savePaymentSetting(request));
                     request.settingId = textAt(saved, "id");
                 }
                 for (const QString &branch : {kDemoGulberg, kDemoModelTown}) {
                     const auto [stored, enabled] = settingsContractPaymentCount(p, branch, QStringLiteral("CARD"));
                     // Had the saves piled up instead of replacing each other, a branch would show
                     // two or more card settings here.
                     p.same(stored, 1, QStringLiteral("card settings of ") + branch);
                     p.same(enabled, 1, QStringLiteral("card settings on for ") + branch);
                 }
                 TaxPaymentSettingsCardState card;
                 card.setInputs(kDemoModelTown, settingsContractBranches(p), true);
                 p.run(card.load());
                 // Model Town is only a listed branch in the request, not its own branch, so this
                 // shows that the latest setting reaches the other branches too.
                 p.same(card.draft(QStringLiteral("CARD")).settingId, request.settingId, QStringLiteral("Model Town's card setting"));
             }},
            // The charge editor of a multi-brand tenant saves the tenant-wide GST for the brand's
            // branches as a new rule; a branch is never charged GST twice, and the other brand
            // keeps the rule it had.
            {QStringLiteral("createOrderChargeRule twice over the tenant-wide GST"), Role::owner,
             [](Probe &p) {
                 BillingSettingsService::ChargeRuleRequest request;
                 request.branchIds = {kDemoGulberg, kDemoModelTown};
                 request.chargeKind = QStringLiteral("TAX");
                 request.deductionType = QStringLiteral("PERCENTAGE");
                 request.name = QStringLiteral("GST");
                 // Five percent matches the seeded GST, so the row that checks Gulberg's GST
                 // against the orders' bills still holds after this one.
                 request.paymentMethodValues.insert(QStringLiteral("ALL"), 5);
                 QStringList created;
                 // The request's ruleId is left unset in both passes, unlike in the payment row,
                 // so both saves go out as new rules. The two ids are kept in order.
                 for (int save = 0; save < 2; ++save)
                     created.append(ChargeRuleAdmin::fromApi(p.run(BillingSettingsService::instance().saveChargeRule(request))).id);
                 // Clifton is not in the request but is checked as well, to see that replacing the
                 // rule for two branches leaves the third with its GST.
                 for (const QString &branch : {kDemoGulberg, kDemoModelTown, kDemoClifton}) {
                     QStringList gst;
                     for (const ChargeRuleAdmin &rule : settingsContractCharges(p, branch)) {
                         // Only active rules count, since the point is what a branch is charged. A
                         // replaced rule that is still listed but inactive does not fail the row.
                         if (rule.name == u"GST" && rule.isActive)
                             gst.append(rule.id);
                     }
                     p.same(int(gst.size()), 1, QStringLiteral("active GST rules of ") + branch);
                     // The two saved branches must have the rule from the second save. Clifton is
                     // skipped because its rule was not made here, and the empty test protects
                     // first().
                     if (branch != kDemoClifton && !gst.isEmpty())
                         p.same(gst.first(), created.last(), QStringLiteral("GST rule of ") + branch);
                 }
             }},
            {QStringLiteral("auto-stage settings list"), Role::owner,
             [](Probe &p) {
                 OrderAutoStageApiHandler handler = settingsContractAutoStage(p);
                 const OrderAutoStageSettingsList list = p.run(handler.list(std::nullopt));
                 p.same(int(list.branches().size()), 3, QStringLiteral("branches"));
                 for (const OrderAutoStageSetting &setting : list.branches()) {
                     p.text(setting.branchName(), QStringLiteral("branch name"));
                     // Only Gulberg has its values checked; the other branches just need a name.
                     if (setting.branchId() == kDemoGulberg) {
                         p.check(setting.enabled(), QStringLiteral("Gulberg off"));
                         p.same(setting.stageTimeoutMinutes(), qint64(15), QStringLiteral("Gulberg's timeout"));
                     }
                 }
             }},
            {QStringLiteral("auto-stage settings of a branch"), Role::manager,
             [](Probe &p) {
                 OrderAutoStageApiHandler handler = settingsContractAutoStage(p);
                 // The timeout is sent together with a disabled switch, and the check expects the
                 // 20 minutes to be kept even though progression is off.
                 const OrderAutoStageSetting saved = p.run(handler.updateBranch(kDemoModelTown, false, 20));
                 p.same(saved.branchId(), kDemoModelTown, QStringLiteral("branch"));
                 p.same(saved.stageTimeoutMinutes(), qint64(20), QStringLiteral("timeout"));
             }},
            {QStringLiteral("auto-stage settings of every branch"), Role::owner,
             [](Probe &p) {
                 OrderAutoStageApiHandler handler = settingsContractAutoStage(p);
                 // The brand limits the change to Lantern's one branch out of the tenant's three,
                 // so Gulberg keeps the 15 minutes that the list row expects.
                 const OrderAutoStageBulkResult result = p.run(handler.updateAll(kLanternBrand, false, 10));
                 p.same(int(result.updated().branches().size()), 1, QStringLiteral("Lantern's branches"));
             }},
        };
    }
};

// As this Q_OBJECT class also lives in a .cpp file, its .moc include has to stay below the class.
KORVELIN_TEST(SettingsContractTest)
#include "settings_contract_test.moc"
