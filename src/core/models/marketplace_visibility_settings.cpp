/*
 * Converts the branch visibility settings between JSON and a small record. Reading is all or
 * nothing: both values are checked before the record is filled, and writing puts the same two keys
 * back.
 */
#include "models/marketplace_visibility_settings.h"

MarketplaceVisibilityFormatError::MarketplaceVisibilityFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

MarketplaceVisibilitySettings MarketplaceVisibilitySettings::fromMap(const bj::object &map)
{
    const bj::value *mode = map.if_contains("radiusDisplayMode");
    const bj::value *flag = map.if_contains("showTooFarBranches");
    // The kind is tested before get_string, which must not be called on another kind. The
    // comparison is case-sensitive, so "all_branches" is refused.
    const bool modeKnown = mode && mode->is_string()
        && (mode->get_string() == "ALL_BRANCHES" || mode->get_string() == "DEFAULT_BRAND_ONLY");
    if (!modeKnown || !flag || !flag->is_bool())
        throw MarketplaceVisibilityFormatError(QStringLiteral("Invalid marketplace visibility settings."));
    MarketplaceVisibilitySettings settings;
    settings.radiusDisplayMode = qstr(mode->get_string());
    settings.showTooFarBranches = flag->get_bool();
    return settings;
}

bj::object MarketplaceVisibilitySettings::toMap() const
{
    bj::object map;
    map["radiusDisplayMode"] = jstr(radiusDisplayMode);
    map["showTooFarBranches"] = showTooFarBranches;
    return map;
}
