#pragma once

#include "app_export.h"
#include "models/admin_appearance_settings.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QString>

#include <initializer_list>

class QWidget;

// Colours shared by every screen. The chosen pair is read from the appearance service at
// the moment of each call (never cached), so a change shows on the next paint.
class APP_EXPORT AppColors
{
public:
    static constexpr QRgb textDark = 0xFF111827;
    static constexpr QRgb textSecondary = 0xFF4B5563;
    static constexpr QRgb textMuted = 0xFF6B7280;
    static constexpr QRgb borderLight = 0xFFE5E7EB;
    static constexpr QRgb placeholderFill = 0xFFF3F4F6;
    static constexpr QRgb pageBackground = 0xFFF8F9FA;
    static constexpr QRgb divider = 0xFFE7E7E7;

    // Semantic roles every screen shares. A screen names the role, never the number, so one
    // change here reaches every place that means the same thing.
    static constexpr QRgb textBody = 0xFF374151;
    static constexpr QRgb textSubtle = 0xFF9CA3AF;
    static constexpr QRgb borderStrong = 0xFFD1D5DB;
    static constexpr QRgb surfaceSubtle = 0xFFF9FAFB;
    static constexpr QRgb danger = 0xFFDC2626;
    static constexpr QRgb dangerTint = 0xFFFEE2E2;
    static constexpr QRgb dangerTintSoft = 0xFFFEF2F2;
    static constexpr QRgb dangerBorder = 0xFFFECACA;
    static constexpr QRgb success = 0xFF16A34A;
    static constexpr QRgb successInk = 0xFF15803D;
    static constexpr QRgb successTint = 0xFFDCFCE7;
    static constexpr QRgb warningAmber = 0xFFFFC107;
    static constexpr QRgb warningInk = 0xFFB45309;
    static constexpr QRgb warningInkDeep = 0xFF92400E;
    static constexpr QRgb info = 0xFF2563EB;
    static constexpr QRgb infoTint = 0xFFEFF6FF;
    static constexpr QRgb infoBorder = 0xFFBFDBFE;
    static constexpr QRgb orange = 0xFFEA580C;

    // `rgb` as a colour, alpha kept (QColor(QRgb) would drop it).
    static QColor of(QRgb rgb) { return QColor::fromRgba(rgb); }
    // `rgb` as a style sheet colour: "#rrggbb", or "#aarrggbb" when not opaque.
    static QString css(QRgb rgb);

    static QColor brandYellow();
    static QColor accent();
    // The primary colour at 22 % over white (opaque).
    static QColor selectedBg();
    // The accent colour at 10 % over white (opaque).
    static QColor feedbackIconBg();
    // The primary colour and the colour 42 % of the way from it to the accent.
    static QList<QColor> drawerHeaderGradient();

    // The accent as text: the accent darkened just enough to keep body text readable (4.5:1)
    // on white, the page background and its own light tints up to 14 %. The raw accent is
    // too light for text in several presets.
    static QColor accentInk();
    // `color` moved toward black just enough that text in it reads on every one of
    // `surfaces` (hue kept); for a colour's text on its own tint.
    static QColor inkOn(const QColor &color, std::initializer_list<QColor> surfaces);
    // WCAG contrast ratio of two opaque colours (1 to 21).
    static double contrast(const QColor &a, const QColor &b);
    static constexpr double readableContrast = 4.5;

    // `color` at `opacity` composited over `base` (both opaque result).
    static QColor over(const QColor &color, double opacity, const QColor &base = Qt::white);
    // Channel-wise linear interpolation a → b at t.
    static QColor lerp(const QColor &a, const QColor &b, double t);
};

// The application's look for one appearance choice: the colour scheme, the palette, the
// base font and the generated style sheet. Built fresh on every change; applied app-wide
// by applyAppTheme.
struct APP_EXPORT AppTheme {
    AdminAppearanceSettings settings;
    // Logical family of the choice; empty = the platform's interface font.
    QString fontFamily;

    // Colour scheme: primary = the ACCENT colour, secondary = the PRIMARY colour.
    QColor schemePrimary;
    QColor schemeSecondary;
    QColor surface;
    QColor pageBackground;
    QColor focusColor;
    QColor hoverColor;
    QColor highlightColor;
    QColor splashColor;
    QColor dividerColor;
    // Raised buttons: background = the PRIMARY colour, foreground black.
    QColor raisedButtonBackground;
    QColor raisedButtonForeground;
    // Outlined buttons' label, links and the selection: the accent's ink (AppColors::accentInk).
    QColor outlinedButtonForeground;

    QPalette palette;
    QString styleSheet;

    // The family every text style resolves to (the platform font for `system`).
    QString resolvedFamily() const;
};

APP_EXPORT AppTheme buildAppTheme();
APP_EXPORT AppTheme buildAppTheme(const AdminAppearanceSettings &settings);
// Installs palette, base font and style sheet on the application and re-applies every
// remembered text style, so open pages and dialogs change at once.
APP_EXPORT void applyAppTheme(const AppTheme &theme);
