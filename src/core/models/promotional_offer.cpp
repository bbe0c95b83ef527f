/*
 * Builds offers, their branch lists and the editor's metadata from loosely typed JSON. Small
 * helpers each settle one question, such as what null, a wrong type or blank text turns into, and
 * the fromMap readers combine them with a default per key. Both the offer and the metadata may
 * arrive wrapped in a "data" object, though they treat an empty wrapper differently. The money
 * functions at the end pass on to PkrMoney, so amounts stay in minor units inside the models.
 */
#include "models/promotional_offer.h"

#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"
#include "utils/helper/pkr_money.h"

#include <cmath>

namespace {

const bj::value *offerMember(const bj::object &map, bj::string_view key)
{
    return map.if_contains(key);
}

QString offerText(const bj::value *value)
{
    return jsonread::text(value).trimmed();
}

// Text that is blank after trimming counts as absent, so an optional filled from here does not
// hold an empty string.
std::optional<QString> offerNullableText(const bj::value *value)
{
    const QString text = offerText(value);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A number's integer part; other values' text as a decimal integer; else the fallback (the
// text "12.5" gives the fallback, the number 12.5 gives 12).
qint64 offerInt(const bj::value *value, qint64 fallback = 0)
{
    if (!value || value->is_null())
        return fallback;
    if (value->is_int64() || value->is_uint64() || value->is_double())
        return NumberHelper::toInt(value, fallback);
    return NumberHelper::parseInteger(jsonread::text(value)).value_or(fallback);
}

// Absent means missing or null. A value that is present but unreadable, such as the text "abc",
// gives 0 instead, so callers can still tell that something was sent.
std::optional<qint64> offerOptionalInt(const bj::value *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    return offerInt(value, 0);
}

// Booleans as they are, numbers true unless 0, the texts "true"/"false" in any case; else the
// fallback ("1" and "yes" included).
bool offerBool(const bj::value *value, bool fallback = false)
{
    if (!value || value->is_null())
        return fallback;
    if (value->is_bool())
        return value->get_bool();
    // Any number other than 0 is true, fractions and negatives included: 0.5 and -1 both give
    // true.
    if (value->is_int64() || value->is_uint64() || value->is_double())
        return value->to_number<double>() != 0;
    const QString text = jsonread::text(value).toLower();
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return fallback;
}

std::optional<QDateTime> offerDate(const bj::value *value)
{
    const QString text = offerText(value);
    // Blank text is settled here as no date and does not reach the parser.
    if (text.isEmpty())
        return std::nullopt;
    return LocalTime::parse(text);
}

// The fallback covers a missing or null value. An empty string that was sent stays empty and does
// not become the fallback.
QString offerUpper(const bj::value *value, const QString &fallback)
{
    if (!value || value->is_null())
        return fallback;
    return jsonread::text(value).toUpper();
}

// Returns a copy, and an empty object for anything that is not an object, so callers can look up
// keys without a type check. Pointers found in the copy are valid only as long as the copy lives.
bj::object offerMap(const bj::value *value)
{
    return value && value->is_object() ? value->get_object() : bj::object();
}

// The order of the keys is their priority. A null under an earlier key does not hide a value under
// a later one, and the returned pointer belongs to the map passed in.
const bj::value *offerFirstNonNull(const bj::object &map, std::initializer_list<bj::string_view> keys)
{
    for (bj::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        if (value && !value->is_null())
            return value;
    }
    return nullptr;
}

// Accepts plain entries and objects mixed in one array: ["percent", {"value": " fixed_minor "}]
// gives PERCENT and FIXED_MINOR. Repeated entries are kept as they come.
QStringList offerStrings(const bj::value *value, const QStringList &fallback)
{
    if (!value || !value->is_array())
        return fallback;
    QStringList list;
    for (const bj::value &entry : value->get_array()) {
        const bj::value *item = &entry;
        // An object without a usable "value", "name" or "id" leaves the pointer null, and the
        // entry is skipped below.
        if (entry.is_object())
            item = offerFirstNonNull(entry.get_object(), {"value", "name", "id"});
        const QString text = item ? jsonread::text(item).trimmed().toUpper() : QString();
        if (!text.isEmpty())
            list.append(text);
    }
    // An array with no usable entry counts as no answer, so the result is empty only if the
    // fallback is.
    return list.isEmpty() ? fallback : list;
}

// Understands two layouts: for "name", both {"name": {"maxLength": 80}} and {"nameMaxLength": 80}
// give 80. The nested form wins when both are there.
qint64 offerLimit(const bj::object &limits, const QString &field, qint64 fallback)
{
    // This copy has to outlive the raw pointer, which may point into it until offerInt has read
    // the number.
    const bj::object entry = offerMap(limits.if_contains(bj::string_view(field.toStdString())));
    const bj::value *raw = offerFirstNonNull(entry, {"maxLength", "max"});
    // Also reached when the field is a plain number, as in {"name": 80}: offerMap turns that into
    // an empty object, so the flat key is tried next.
    if (!raw) {
        const QString name = field + QStringLiteral("MaxLength");
        const std::string key = name.toStdString();
        raw = limits.if_contains(key);
    }
    return offerInt(raw, fallback);
}

} // namespace

PromotionalOfferBranch PromotionalOfferBranch::fromMap(const bj::object &map)
{
    PromotionalOfferBranch branch;
    branch.branchId = offerText(offerFirstNonNull(map, {"branchId", "id"}));
    branch.branchName = offerText(offerFirstNonNull(map, {"branchName", "name"}));
    return branch;
}

PromotionalOffer PromotionalOffer::fromMap(const bj::object &outer)
{
    const bj::value *data = outer.if_contains("data");
    // Both sides of the choice are existing objects, so this binds a reference without copying. An
    // empty "data" object is still chosen and yields an offer made of defaults.
    const bj::object &map = data && data->is_object() ? data->get_object() : outer;
    PromotionalOffer offer;
    offer.id = offerText(offerMember(map, "id"));
    offer.name = offerText(offerMember(map, "name"));
    offer.campaignId = offerNullableText(offerMember(map, "campaignId"));
    offer.description = offerNullableText(offerMember(map, "description"));
    offer.promoCode = offerNullableText(offerMember(map, "promoCode"));
    // An offer that does not state the flag counts as active, while the other flags read here
    // default to false.
    offer.isActive = offerBool(offerMember(map, "isActive"), true);
    offer.isAutoApply = offerBool(offerMember(map, "isAutoApply"));
    offer.startsAt = offerDate(offerMember(map, "startsAt"));
    offer.endsAt = offerDate(offerMember(map, "endsAt"));
    offer.priority = offerInt(offerMember(map, "priority"));
    offer.triggerType = offerUpper(offerMember(map, "triggerType"), QStringLiteral("NONE"));
    offer.triggerValue = offerOptionalInt(offerMember(map, "triggerValue"));
    offer.minSubtotalMinor = offerInt(offerMember(map, "minSubtotalMinor"));
    offer.benefitType = offerUpper(offerMember(map, "benefitType"), QStringLiteral("PERCENT"));
    offer.benefitValue = offerInt(offerMember(map, "benefitValue"));
    offer.maxDiscountMinor = offerOptionalInt(offerMember(map, "maxDiscountMinor"));
    // A missing limit means one use per customer, and a 0 that was sent stays 0.
    offer.usageLimitPerCustomer = offerInt(offerMember(map, "usageLimitPerCustomer"), 1);
    offer.stackable = offerBool(offerMember(map, "stackable"));
    offer.applyToAllBranches = offerBool(offerMember(map, "applyToAllBranches"));
    offer.brandId = offerNullableText(offerMember(map, "brandId"));
    offer.scopeType = offerNullableText(offerMember(map, "scopeType"));
    if (const bj::value *branches = offerMember(map, "branches"); branches && branches->is_array()) {
        for (const bj::value &entry : branches->get_array()) {
            // Entries that are not objects are skipped without failing the rest of the list.
            if (entry.is_object())
                offer.branches.append(PromotionalOfferBranch::fromMap(entry.get_object()));
        }
    }
    offer.isEffectiveNow = offerBool(offerMember(map, "isEffectiveNow"));
    return offer;
}

QString PromotionalOffer::effectiveScope() const
{
    // The stored scope is returned as sent apart from trimming, without the upper-casing that
    // triggerType and benefitType get. fromMap makes blank text absent, so a blank scope falls
    // through to the brand check.
    if (scopeType)
        return *scopeType;
    return brandId ? QStringLiteral("BRAND") : QStringLiteral("BRANCHES");
}

PromotionalOfferMetadata PromotionalOfferMetadata::fromMap(const bj::object &map)
{
    // An empty or missing "data" falls back to the map itself, whereas PromotionalOffer::fromMap
    // accepts an empty one.
    bj::object root = offerMap(map.if_contains("data"));
    if (root.empty())
        root = map;
    // The first of the three keys that is not null is final. If "validation" holds something other
    // than an object, the limits are empty and "constraints" is not tried, so the default lengths
    // apply.
    const bj::object limits = offerMap(offerFirstNonNull(root, {"validation", "constraints", "limits"}));
    PromotionalOfferMetadata metadata;
    metadata.triggerTypes = offerStrings(offerFirstNonNull(root, {"triggerTypes", "supportedTriggerTypes"}),
                                         {QStringLiteral("NONE"), QStringLiteral("ORDER_SEQUENCE")});
    metadata.benefitTypes = offerStrings(offerFirstNonNull(root, {"benefitTypes", "supportedBenefitTypes"}),
                                         {QStringLiteral("PERCENT"), QStringLiteral("FIXED_MINOR"), QStringLiteral("FREE_DELIVERY")});
    metadata.nameMaxLength = offerLimit(limits, QStringLiteral("name"), 120);
    metadata.descriptionMaxLength = offerLimit(limits, QStringLiteral("description"), 500);
    metadata.promoCodeMaxLength = offerLimit(limits, QStringLiteral("promoCode"), 50);
    // Kept as raw JSON, and empty when the key is missing or not an object.
    metadata.defaults = offerMap(root.if_contains("defaults"));
    return metadata;
}

QString promotionalMoneyText(qint64 minor)
{
    return PkrMoney::minorToMajorText(minor, 2);
}

std::optional<qint64> promotionalMoneyMinor(const QString &text, bool allowEmpty)
{
    return PkrMoney::tryParseMinor(text, allowEmpty);
}
