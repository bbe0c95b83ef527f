/*
 * Reads cart discount settings from JSON replies that vary in envelope, key names and value types.
 * Each reader first strips a "data" wrapper, then tries alternative keys in order of preference;
 * unreadable values fall back to defaults instead of raising errors. The branch reader builds its
 * override and effective rule with the rule reader, and the list reader calls the branch reader
 * for each object in the list.
 */
#include "models/cart_value_discount.h"

#include "utils/helper/number_helper.h"

#include <cmath>
#include <initializer_list>
#include <string_view>

namespace {

const bj::value *cartDiscountField(const bj::object &map, std::string_view key)
{
    return map.if_contains(key);
}

QString cartDiscountText(const bj::value *value)
{
    return jsonread::text(value).trimmed();
}

// The order of the candidates is their precedence; blank texts are passed over.
QString cartDiscountFirstText(std::initializer_list<const bj::value *> candidates)
{
    for (const bj::value *value : candidates) {
        const QString text = cartDiscountText(value);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// A key holding something other than an object is skipped and the next one tried. The result
// points into map, which must stay alive while it is used.
const bj::object *cartDiscountFirstObject(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        if (const bj::value *value = map.if_contains(key); value && value->is_object())
            return &value->get_object();
    }
    return nullptr;
}

// Numbers are true when non-zero, so 0.5 is true. Text outside the three accepted words is false.
bool cartDiscountBool(const bj::value *value)
{
    if (!value)
        return false;
    if (value->is_bool())
        return value->get_bool();
    if (value->is_int64())
        return value->get_int64() != 0;
    if (value->is_uint64())
        return value->get_uint64() != 0;
    if (value->is_double())
        return value->get_double() != 0;
    const QString text = cartDiscountText(value).toLower();
    return text == u"true" || text == u"1" || text == u"yes";
}

// Separates an explicit no from an unknown: "no" gives false, while "maybe", null or a missing
// value gives no answer.
std::optional<bool> cartDiscountTriState(const bj::value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_bool() || value->is_number())
        return cartDiscountBool(value);
    const QString text = cartDiscountText(value).toLower();
    if (text == u"true" || text == u"1" || text == u"yes")
        return true;
    if (text == u"false" || text == u"0" || text == u"no")
        return false;
    return std::nullopt;
}

std::optional<double> cartDiscountNumber(const bj::value *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number()) {
        const double number = value->to_number<double>();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (value->is_string())
        return NumberHelper::parseReal(cartDiscountText(value));
    return std::nullopt;
}

qint64 cartDiscountInteger(const bj::value *value)
{
    // Integers are returned directly, as going through a double would lose precision on large
    // values.
    if (value && value->is_int64())
        return value->get_int64();
    const std::optional<double> number = cartDiscountNumber(value);
    // A missing or unreadable number becomes 1, not 0.
    if (!number)
        return 1;
    return jsonread::roundHalfAwayFromZero(*number).value_or(1);
}

} // namespace

bj::object CartValueDiscountRule::unwrapData(const bj::object &map)
{
    // An empty "data" object is ignored, so members beside it are still read.
    if (const bj::value *data = map.if_contains("data"); data && data->is_object() && !data->get_object().empty())
        return data->get_object();
    return map;
}

CartValueDiscountRule CartValueDiscountRule::fromMap(const bj::object &map)
{
    // This named copy has to live through the function, because nested and rule refer into it.
    const bj::object outer = unwrapData(map);
    const bj::object *nested = cartDiscountFirstObject(outer, {"rule"});
    const bj::object &rule = nested ? *nested : outer;

    CartValueDiscountRule r;
    r.enabled = cartDiscountBool(cartDiscountField(rule, "enabled"));
    // The major-unit amount wins when it is readable; otherwise minor units are divided by 100, so
    // 1250 gives 12.5. With neither, the field keeps its default.
    if (const std::optional<double> minimum = cartDiscountNumber(cartDiscountField(rule, "minimumCartValue")))
        r.minimumCartValue = *minimum;
    else if (const std::optional<double> minor = cartDiscountNumber(cartDiscountField(rule, "minimumCartValueMinor")))
        r.minimumCartValue = *minor / 100;
    r.discountPercent = cartDiscountInteger(cartDiscountField(rule, "discountPercent"));
    const bj::value *cap = cartDiscountField(rule, "maximumDiscount");
    // Here the presence of a non-blank value decides, not its readability. An unreadable
    // "maximumDiscount" leaves no cap, even if "maximumDiscountMinor" is given.
    if (cap && !cap->is_null() && !cartDiscountText(cap).isEmpty()) {
        r.maximumDiscount = cartDiscountNumber(cap);
    } else if (const std::optional<double> minor = cartDiscountNumber(cartDiscountField(rule, "maximumDiscountMinor"))) {
        r.maximumDiscount = *minor / 100;
    }
    // The rule's own currency goes before that of the surrounding object. Without a nested rule
    // both are the same object and the last two candidates repeat the first two.
    const QString currency = cartDiscountFirstText(
        {cartDiscountField(rule, "currency"), cartDiscountField(rule, "currencyCode"),
         cartDiscountField(outer, "currency"), cartDiscountField(outer, "currencyCode")});
    if (!currency.isEmpty())
        r.currency = currency;
    return r;
}

BranchCartValueDiscount BranchCartValueDiscount::fromMap(const bj::object &map)
{
    const bj::object outer = CartValueDiscountRule::unwrapData(map);
    BranchCartValueDiscount b;
    std::optional<CartValueDiscountRule> tenantDefault;
    if (const bj::object *o = cartDiscountFirstObject(outer, {"tenantDefault", "tenantRule", "defaultSetting"}))
        tenantDefault = CartValueDiscountRule::fromMap(*o);
    if (const bj::object *o = cartDiscountFirstObject(outer, {"branchOverride", "override", "branchRule", "branchSetting"}))
        b.override = CartValueDiscountRule::fromMap(*o);
    const bj::value *flag = outer.if_contains("hasOverride");
    if (!flag || flag->is_null())
        flag = outer.if_contains("isOverride");
    // The comparison holds only for an explicit false. Testing with ! instead would also discard
    // the override when the flag is missing or unclear.
    if (cartDiscountTriState(flag) == false)
        b.override.reset();
    // This must follow the reset above, or a discarded override could still become the effective
    // rule. A rule sent as effective comes first, then the override, then the tenant default;
    // failing all three, the outer object itself is read as the rule.
    if (const bj::object *o = cartDiscountFirstObject(outer, {"effective", "effectiveRule", "effectiveConfig", "effectiveSetting"}))
        b.effective = CartValueDiscountRule::fromMap(*o);
    else if (b.override)
        b.effective = *b.override;
    else if (tenantDefault)
        b.effective = *tenantDefault;
    else
        b.effective = CartValueDiscountRule::fromMap(outer);
    const bj::object *branch = cartDiscountFirstObject(outer, {"branch"});
    b.branchId = cartDiscountFirstText(
        {cartDiscountField(outer, "branchId"), cartDiscountField(outer, "id"), branch ? cartDiscountField(*branch, "id") : nullptr});
    return b;
}

QList<BranchCartValueDiscount> BranchCartValueDiscount::listFromResponse(const bj::object &map)
{
    const bj::object outer = CartValueDiscountRule::unwrapData(map);
    QList<BranchCartValueDiscount> out;
    for (std::string_view key : {std::string_view("branches"), std::string_view("items"), std::string_view("results")}) {
        const bj::value *value = outer.if_contains(key);
        if (!value || value->is_null())
            continue;
        if (value->is_array()) {
            for (const bj::value &entry : value->get_array()) {
                if (entry.is_object())
                    out.append(fromMap(entry.get_object()));
            }
        }
        // The first key with a non-null value settles the search, whatever its type. An empty
        // "branches" list therefore gives an empty result even if "items" has entries.
        break;
    }
    return out;
}
