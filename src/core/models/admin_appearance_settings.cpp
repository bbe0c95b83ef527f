/*
 * Supplies the names, families and texts for each font choice, and keeps a device's appearance
 * values within their limits. Stored names turn back into choices by comparing against the same
 * function that wrote them, so the two directions cannot drift apart. Changes to the settings go
 * through copyWith, which passes colours through opaque and the scale through clampTextScale
 * before a new value is returned.
 */
#include "models/admin_appearance_settings.h"

#include <QtGlobal>

#include <algorithm>

#include <cmath>

// These names are stored, so renaming one leaves saved preferences that adminFontChoiceFromName no
// longer recognises.
QString adminFontChoiceName(AdminFontChoice choice)
{
    switch (choice) {
    case AdminFontChoice::system:
        return QStringLiteral("system");
    case AdminFontChoice::modernSans:
        return QStringLiteral("modernSans");
    case AdminFontChoice::classicSerif:
        return QStringLiteral("classicSerif");
    case AdminFontChoice::monospace:
        return QStringLiteral("monospace");
    }
    // Reached only by a number cast to the enum that matches no member; it gives the name of the
    // default choice.
    return QStringLiteral("classicSerif");
}

QString adminFontChoiceText(AdminFontChoice choice)
{
    return QStringLiteral("AdminFontChoice.") + adminFontChoiceName(choice);
}

// Kept by hand: a member left out here can never be found by adminFontChoiceFromName.
QList<AdminFontChoice> allAdminFontChoices()
{
    return {AdminFontChoice::system, AdminFontChoice::modernSans, AdminFontChoice::classicSerif,
            AdminFontChoice::monospace};
}

std::optional<AdminFontChoice> adminFontChoiceFromName(const QString &name)
{
    for (AdminFontChoice choice : allAdminFontChoices()) {
        if (adminFontChoiceName(choice) == name)
            return choice;
    }
    return std::nullopt;
}

// The returned names must equal those the bundled fonts are registered under, or Qt substitutes
// another font.
QString adminFontFamily(AdminFontChoice choice)
{
    switch (choice) {
    case AdminFontChoice::system:
        return {};
    case AdminFontChoice::modernSans:
        return QStringLiteral("KorvelinInter");
    case AdminFontChoice::classicSerif:
        return QStringLiteral("KorvelinLora");
    case AdminFontChoice::monospace:
        return QStringLiteral("KorvelinRobotoMono");
    }
    return {};
}

QString adminFontLabel(AdminFontChoice choice)
{
    switch (choice) {
    case AdminFontChoice::system:
        return QStringLiteral("System default");
    case AdminFontChoice::modernSans:
        return QStringLiteral("Modern sans");
    case AdminFontChoice::classicSerif:
        return QStringLiteral("Classic serif");
    case AdminFontChoice::monospace:
        return QStringLiteral("Monospace");
    }
    return {};
}

QString adminFontDescription(AdminFontChoice choice)
{
    switch (choice) {
    case AdminFontChoice::system:
        return QStringLiteral("Uses the native font of this device.");
    case AdminFontChoice::modernSans:
        return QStringLiteral("Clean and compact for daily operations.");
    case AdminFontChoice::classicSerif:
        return QStringLiteral("Traditional letter shapes with more contrast.");
    case AdminFontChoice::monospace:
        return QStringLiteral("Equal-width characters for numbers and reports.");
    }
    return {};
}

QString adminFontMenuSubtitle(AdminFontChoice choice)
{
    switch (choice) {
    case AdminFontChoice::system:
        return QStringLiteral("Native device typography");
    case AdminFontChoice::modernSans:
        return QStringLiteral("Clean interface typography");
    case AdminFontChoice::classicSerif:
        return QStringLiteral("Elegant editorial typography");
    case AdminFontChoice::monospace:
        return QStringLiteral("Precise equal-width typography");
    }
    return {};
}

// A single shared object, so isDefault compares against it without building a new value each time.
const AdminAppearanceSettings &AdminAppearanceSettings::defaults()
{
    static const AdminAppearanceSettings value;
    return value;
}

// Keeps the low 24 bits and sets alpha to full: 0x00F6D64A becomes 0xFFF6D64A. Wider or negative
// input is cut down the same way, so -1 gives 0xFFFFFFFF.
quint32 AdminAppearanceSettings::opaque(qint64 value)
{
    return (quint32(quint64(value) & 0x00FFFFFFu)) | 0xFF000000u;
}

double AdminAppearanceSettings::clampTextScale(double scale)
{
    // A scale that is not a number cannot be placed in the range; the default is the
    // only sensible reading of it.
    if (std::isnan(scale))
        return defaultTextScale;
    // Must follow the check above, since every comparison with NaN is false and clamp would hand
    // it back. A scale of 1.5 becomes 1.15 and 0.5 becomes 0.90; infinities land on the nearest
    // limit.
    return std::clamp(scale, minTextScale, maxTextScale);
}

AdminAppearanceSettings AdminAppearanceSettings::copyWith(const Changes &changes) const
{
    AdminAppearanceSettings next = *this;
    if (changes.fontChoice)
        next.m_fontChoice = *changes.fontChoice;
    // Colours and scale are normalised even when no change is given, which does nothing to values
    // already in range. The font choice is taken as passed.
    next.m_primaryColorValue = opaque(changes.primaryColorValue.value_or(m_primaryColorValue));
    next.m_accentColorValue = opaque(changes.accentColorValue.value_or(m_accentColorValue));
    next.m_textScale = clampTextScale(changes.textScale.value_or(m_textScale));
    return next;
}

// fromRgba reads the alpha byte, which the stored value always has at full.
QColor AdminAppearanceSettings::primaryColor() const
{
    return QColor::fromRgba(m_primaryColorValue);
}

QColor AdminAppearanceSettings::accentColor() const
{
    return QColor::fromRgba(m_accentColorValue);
}

// Built once and shared. The first pair repeats the default colour constants, so a change to those
// must be made here too. Colours are written with full alpha because nothing here passes them
// through opaque.
const QList<AdminAppearancePalette> &adminAppearancePalettes()
{
    static const QList<AdminAppearancePalette> palettes = {
        {QStringLiteral("Korvelin"), 0xFFF6D64A, 0xFFFF5722},
        {QStringLiteral("Sky"), 0xFF7DD3FC, 0xFF2563EB},
        {QStringLiteral("Mint"), 0xFF6EE7B7, 0xFF0F766E},
        {QStringLiteral("Lavender"), 0xFFC4B5FD, 0xFF7C3AED},
        {QStringLiteral("Rose"), 0xFFFDA4AF, 0xFFE11D48},
        {QStringLiteral("Peach"), 0xFFFDBA74, 0xFFEA580C},
    };
    return palettes;
}
