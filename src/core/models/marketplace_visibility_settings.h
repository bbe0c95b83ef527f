#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QString>

#include <stdexcept>

class APP_EXPORT MarketplaceVisibilityFormatError : public std::runtime_error
{
public:
    explicit MarketplaceVisibilityFormatError(const QString &message);
};

// The tenant's marketplace branch visibility.
struct APP_EXPORT MarketplaceVisibilitySettings {
    QString radiusDisplayMode; // "ALL_BRANCHES" or "DEFAULT_BRAND_ONLY"
    bool showTooFarBranches = false;

    // Throws MarketplaceVisibilityFormatError "Invalid marketplace visibility settings." for an
    // unknown mode or a flag that is not a JSON boolean. "updatedAt" is not kept.
    static MarketplaceVisibilitySettings fromMap(const bj::object &map);
    // {"radiusDisplayMode", "showTooFarBranches"} in this order.
    bj::object toMap() const;
};
