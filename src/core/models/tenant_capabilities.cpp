/*
 * Reads a tenant's plan from a JSON answer and compares its limits with used counts. Unlike a
 * strict reader it rejects nothing itself: switches that are not true read as false, and limits
 * that are not whole numbers get a default. One table ties each quota kind to its answer member
 * and drives both the list of kinds and the reading of limits.
 */
#include "models/tenant_capabilities.h"

#include <string_view>

namespace {

// Only the JSON value true counts; the text "true" does not.
bool isTrue(const bj::value *v)
{
    return v && v->is_bool() && v->get_bool();
}

struct QuotaMember {
    const char16_t *kind;
    std::string_view member;
};

// A kind added here appears in quotaKinds and gets a limit in fromMap without further changes
// there.
constexpr QuotaMember kQuotaMembers[] = {
    {u"brands", "maxBrands"},
    {u"branches", "maxBranches"},
    {u"managers", "maxManagers"},
    {u"dispatchers", "maxDispatchers"},
    {u"riders", "maxRiders"},
};

} // namespace

// The sign is set aside only for the digit check; the conversion reads the full text, so "-3"
// gives -3 and the lowest 64-bit value still fits. A number too large for 64 bits gives nothing.
std::optional<qint64> parseQuotaInteger(const QString &text)
{
    QStringView digits(text);
    const bool negative = digits.startsWith(u'-');
    if (negative)
        digits = digits.mid(1);
    if (!jsonread::isStrictIntegerText(digits))
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

const QStringList &TenantCapabilities::quotaKinds()
{
    static const QStringList kinds = [] {
        QStringList list;
        for (const QuotaMember &m : kQuotaMembers)
            list.append(QString::fromUtf16(m.kind));
        return list;
    }();
    return kinds;
}

TenantCapabilities TenantCapabilities::fromMap(const bj::object &answer)
{
    // The lookups take a pointer to a value, so the object is copied into one. Pointers found
    // through it are valid only within this function.
    const bj::value root(answer);
    const bj::value *uiTypeValue = jsonread::field(&root, "uiType");
    // Stands in for a missing or malformed uiType, so the lookups in it need no checks of their
    // own.
    static const bj::value emptyObject(bj::object{});
    const bj::value *uiType = (uiTypeValue && uiTypeValue->is_object()) ? uiTypeValue : &emptyObject;

    TenantCapabilities caps;
    caps.tenantId = jsonread::text(jsonread::field(&root, "tenantId"));
    caps.marketplaceEnabled = isTrue(jsonread::field(uiType, "marketplaceEnabled"));
    caps.brandOnboardingEnabled = isTrue(jsonread::field(&root, "brandOnboardingEnabled"));

    const bj::value *brandRequired = jsonread::field(&root, "brandRequired");
    // An explicit boolean wins, even false for a multi-brand tenant. Without one, the answer is
    // derived from the uiType code or the marketplace switch.
    if (brandRequired && brandRequired->is_bool()) {
        caps.brandRequired = brandRequired->get_bool();
    } else {
        const bj::value *code = jsonread::field(uiType, "code");
        const bool multiBrand = code && code->is_string() && code->get_string() == "MULTI_BRAND";
        caps.brandRequired = multiBrand || caps.marketplaceEnabled;
    }

    const bj::value *defaultBrand = jsonread::field(&root, "defaultBrandId");
    if (defaultBrand && !defaultBrand->is_null())
        caps.defaultBrandId = jsonread::text(defaultBrand);

    caps.tenantDataConversionRequired = isTrue(jsonread::field(&root, "tenantDataConversionRequired"));
    caps.brandSetupRequired = isTrue(jsonread::field(&root, "brandSetupRequired"));

    const bj::value *scope = jsonread::field(&root, "quotaScope");
    // Null or missing keeps the default scope set in the struct.
    if (scope && !scope->is_null())
        caps.quotaScope = jsonread::text(scope);

    const bj::value *radiusMode = jsonread::field(&root, "marketplaceRadiusDisplayMode");
    const bj::value *showTooFar = jsonread::field(&root, "marketplaceShowTooFarBranches");
    caps.marketplaceVisibilitySupported = radiusMode && radiusMode->is_string() && showTooFar && showTooFar->is_bool();

    for (const QuotaMember &m : kQuotaMembers) {
        // Every kind in the table ends up with a limit. Zero and negative numbers are kept as sent
        // and do not fall back to the default.
        const std::optional<qint64> limit = parseQuotaInteger(jsonread::text(jsonread::field(&root, m.member)));
        caps.quotaLimits.insert(QString::fromUtf16(m.kind), limit.value_or(defaultQuotaLimit));
    }
    return caps;
}

bool TenantCapabilities::quotaReached(const QString &kind,
                                      const QHash<QString, qint64> &usedCounts) const
{
    const auto limit = quotaLimits.constFind(kind);
    if (limit == quotaLimits.constEnd())
        return false;
    // Reached means equal or above: with a limit of 5, a count of 4 is false and 5 is true. A
    // limit of 0 is reached even with nothing used.
    return usedCounts.value(kind, 0) >= *limit;
}
