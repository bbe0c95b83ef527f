#pragma once

#include "app_export.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The interface fonts a device can choose, in the order the appearance card offers them.
enum class AdminFontChoice { system,
                             modernSans,
                             classicSerif,
                             monospace };

// Member name as stored in the preferences ("system", "modernSans", ...).
APP_EXPORT QString adminFontChoiceName(AdminFontChoice choice);
// "AdminFontChoice." followed by the member name.
APP_EXPORT QString adminFontChoiceText(AdminFontChoice choice);
// The first member whose name equals `name` exactly; nullopt for anything else.
APP_EXPORT std::optional<AdminFontChoice> adminFontChoiceFromName(const QString &name);
APP_EXPORT QList<AdminFontChoice> allAdminFontChoices();
// Logical family registered for the bundled typeface; empty for `system`.
APP_EXPORT QString adminFontFamily(AdminFontChoice choice);
APP_EXPORT QString adminFontLabel(AdminFontChoice choice);
APP_EXPORT QString adminFontDescription(AdminFontChoice choice);
APP_EXPORT QString adminFontMenuSubtitle(AdminFontChoice choice);

// One device's look. Immutable: every value made through copyWith (and the defaults) has
// opaque colours and a text scale inside [minTextScale, maxTextScale].
class APP_EXPORT AdminAppearanceSettings
{
public:
    static constexpr quint32 defaultPrimaryColorValue = 0xFFF6D64A;
    static constexpr quint32 defaultAccentColorValue = 0xFFFF5722;
    static constexpr double defaultTextScale = 1.0;
    static constexpr double minTextScale = 0.90;
    static constexpr double maxTextScale = 1.15;
    static constexpr AdminFontChoice defaultFontChoice = AdminFontChoice::classicSerif;

    // The defaults.
    AdminAppearanceSettings() = default;

    static const AdminAppearanceSettings &defaults();

    struct Changes {
        std::optional<AdminFontChoice> fontChoice;
        std::optional<qint64> primaryColorValue;
        std::optional<qint64> accentColorValue;
        std::optional<double> textScale;
    };
    // Absent fields are taken from this value; colours are forced opaque, the scale clamped.
    AdminAppearanceSettings copyWith(const Changes &changes = {}) const;

    AdminFontChoice fontChoice() const { return m_fontChoice; }
    quint32 primaryColorValue() const { return m_primaryColorValue; }
    quint32 accentColorValue() const { return m_accentColorValue; }
    double textScale() const { return m_textScale; }

    QColor primaryColor() const;
    QColor accentColor() const;
    // Empty for the platform's own font.
    QString fontFamily() const { return adminFontFamily(m_fontChoice); }

    bool isDefault() const { return *this == defaults(); }

    // All four fields; the text scale is compared exactly.
    friend bool operator==(const AdminAppearanceSettings &a, const AdminAppearanceSettings &b)
    {
        return a.m_fontChoice == b.m_fontChoice && a.m_primaryColorValue == b.m_primaryColorValue
            && a.m_accentColorValue == b.m_accentColorValue && a.m_textScale == b.m_textScale;
    }
    friend bool operator!=(const AdminAppearanceSettings &a, const AdminAppearanceSettings &b)
    {
        return !(a == b);
    }

    static quint32 opaque(qint64 value);
    static double clampTextScale(double scale);

private:
    AdminFontChoice m_fontChoice = defaultFontChoice;
    quint32 m_primaryColorValue = defaultPrimaryColorValue;
    quint32 m_accentColorValue = defaultAccentColorValue;
    double m_textScale = defaultTextScale;
};

// A named colour pair offered by the appearance card.
struct AdminAppearancePalette {
    QString name;
    quint32 primaryColorValue;
    quint32 accentColorValue;
};

// The six presets, the default pair first.
APP_EXPORT const QList<AdminAppearancePalette> &adminAppearancePalettes();
