#pragma once

// The appearance changes tests make to see that open pages follow them.

#include "models/admin_appearance_settings.h"

#include <QString>

#include <optional>

// The two colours of the palette called `name`; none when no palette has that name.
inline std::optional<AdminAppearanceSettings::Changes> paletteChanges(const QString &name)
{
    for (const AdminAppearancePalette &palette : adminAppearancePalettes()) {
        if (palette.name == name)
            return AdminAppearanceSettings::Changes{.primaryColorValue = palette.primaryColorValue,
                                                    .accentColorValue = palette.accentColorValue};
    }
    return std::nullopt;
}

// Another font family (monospace) when `family`, else the largest text size.
inline AdminAppearanceSettings::Changes fontOrSizeChanges(bool family)
{
    AdminAppearanceSettings::Changes changes;
    if (family)
        changes.fontChoice = AdminFontChoice::monospace;
    else
        changes.textScale = AdminAppearanceSettings::maxTextScale;
    return changes;
}
