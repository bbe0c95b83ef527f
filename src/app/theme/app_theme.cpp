/*
 * Turns an appearance choice into the colours, palette and style sheet of the whole application,
 * and installs them. buildAppTheme derives the scheme colours from accent and primary, fills a
 * palette, and then generates the style sheet, which reads both. applyAppTheme puts palette, base
 * font and style sheet on the QApplication in that order, and has widgets measured again when the
 * font changed. The AppColors functions without arguments ask currentAppearance() at each call, so
 * they follow the current choice and not an AppTheme built from other settings.
 */
#include "theme/app_theme.h"

#include "theme/app_fonts.h"
#include "theme/appearance_source.h"
#include "theme/app_typography.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {
// Writes an opaque colour as #rrggbb and any other as rgba() with alpha as a fraction: the dark
// text colour at 0.12 becomes rgba(17,24,39,0.120).
QString css(const QColor &c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

// The opacity replaces whatever alpha `rgb` carried; it does not multiply it.
QColor withAlpha(QRgb rgb, double opacity)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(opacity);
    return c;
}

// The style sheet holds colours, borders, radii and paddings only: no font sizes, so every
// text keeps deriving from the one scaled base font.
QString buildStyleSheet(const AppTheme &t)
{
    const QString accent = css(t.schemePrimary);
    const QString primary = css(t.raisedButtonBackground);
    // The hover shade is 6 % of the way to black, so a channel of 255 drops to 240.
    const QString primaryHover = css(AppColors::lerp(t.raisedButtonBackground, Qt::black, 0.06));
    const QString dark = css(QColor::fromRgba(AppColors::textDark));
    const QString border = css(QColor::fromRgba(AppColors::borderLight));
    const QString disabledBg = css(withAlpha(AppColors::textDark, 0.12));
    const QString disabledFg = css(withAlpha(AppColors::textDark, 0.38));
    const QString hover = css(t.hoverColor);
    const QString focus = css(t.focusColor);

    QString s;
    // Type selectors match the widget's meta-object class name, so renaming one of these button
    // classes without changing its rules here loses the styling.
    s += QStringLiteral(
             "AppElevatedButton { background-color: %1; color: #000000; border: none;"
             " border-radius: 16px; padding: 8px 18px; }\n"
             "AppElevatedButton:hover { background-color: %2; }\n"
             "AppElevatedButton:disabled { background-color: %3; color: %4; }\n")
             .arg(primary, primaryHover, disabledBg, disabledFg);
    s += QStringLiteral(
             "AppOutlinedButton { background-color: transparent; color: %1; border: 1px solid %2;"
             " border-radius: 14px; padding: 8px 16px; }\n"
             "AppOutlinedButton:hover { background-color: %3; }\n"
             "AppOutlinedButton:disabled { color: %4; border-color: %5; }\n")
             .arg(css(t.outlinedButtonForeground), border, hover, disabledFg, css(withAlpha(AppColors::textDark, 0.12)));
    s += QStringLiteral(
             "AppTextButton { background-color: transparent; color: %1; border: none;"
             " border-radius: 12px; padding: 8px 12px; }\n"
             "AppTextButton:hover { background-color: %2; }\n"
             "AppTextButton:disabled { color: %3; }\n")
             .arg(dark, hover, disabledFg);
    s += QStringLiteral(
             "AppIconButton { background-color: transparent; border: none; border-radius: 20px;"
             " padding: 8px; }\n"
             "AppIconButton:hover { background-color: %1; }\n")
             .arg(hover);
    // Selected text takes the palette's pair, which keeps it readable; the splash tint under
    // white letters would hide them.
    s += QStringLiteral(
             "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {"
             " background-color: #FFFFFF; color: %1; border: 1px solid %2; border-radius: 12px;"
             " padding: 6px 10px; selection-background-color: %3; selection-color: %6; }\n"
             "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus,"
             " QDoubleSpinBox:focus, QComboBox:focus { border: 1px solid %4; background-color: %5; }\n")
             .arg(dark, border, css(t.palette.color(QPalette::Highlight)), accent,
                  css(AppColors::over(t.schemePrimary, 0.02)), css(t.palette.color(QPalette::HighlightedText)));
    s += QStringLiteral(
             "QMenu { background-color: #FFFFFF; border: 1px solid %1; border-radius: 16px;"
             " padding: 8px 0px; }\n"
             "QMenu::item { color: %2; padding: 8px 18px; background-color: transparent; }\n"
             "QMenu::item:selected { background-color: %3; }\n")
             .arg(border, dark, focus);
    s += QStringLiteral(
             "QToolTip { background-color: %1; color: #FFFFFF; border: none; border-radius: 6px;"
             " padding: 4px 8px; }\n")
             .arg(dark);
    // Desktop scrollbars: an 8-pixel thumb in its own gutter, no arrows.
    s += QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 8px; margin: 0px; }\n"
             "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0px; }\n"
             "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 32px; }\n"
             "QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: 32px; }\n"
             "QScrollBar::handle:hover { background: %2; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
             .arg(css(withAlpha(AppColors::textDark, 0.28)), css(withAlpha(AppColors::textDark, 0.45)));
    return s;
}
} // namespace

// Each channel is weighted by `opacity`: 0 at 0.22 over white comes to 198.9 and rounds to 199.
// The alpha of both inputs is ignored and the result is opaque.
QColor AppColors::over(const QColor &color, double opacity, const QColor &base)
{
    const auto mix = [&](int c, int b) { return int(std::lround(c * opacity + b * (1.0 - opacity))); };
    return QColor(mix(color.red(), base.red()), mix(color.green(), base.green()),
                  mix(color.blue(), base.blue()));
}

// Unlike over(), this mixes alpha as well. `t` is not clamped, so callers keep it between 0 and 1;
// at those ends the result is `a` or `b` itself.
QColor AppColors::lerp(const QColor &a, const QColor &b, double t)
{
    const auto mix = [&](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

// Here the alpha goes first, as in #0a000000 for 0x0A000000, unlike the rgba() text the generated
// style sheet uses.
QString AppColors::css(QRgb rgb)
{
    const QColor color = QColor::fromRgba(rgb);
    return color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
}

// Returns the primary colour of the current appearance, whatever its hue.
QColor AppColors::brandYellow()
{
    return currentAppearance().primaryColor();
}

QColor AppColors::accent()
{
    return currentAppearance().accentColor();
}

QColor AppColors::selectedBg()
{
    return over(brandYellow(), 0.22);
}

QColor AppColors::feedbackIconBg()
{
    return over(accent(), 0.10);
}

// The two colours are the gradient's ends, in that order.
QList<QColor> AppColors::drawerHeaderGradient()
{
    const QColor primary = brandYellow();
    return {primary, lerp(primary, accent(), 0.42)};
}

// Compares the relative luminance of both colours. The order of the arguments does not matter,
// because the lighter one is always put on top; alpha plays no part.
double AppColors::contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        // Undoes the sRGB curve, since luminance has to be summed from linear light. The three
        // weights add up to 1, so white has luminance 1 and black 0.
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // White against black gives 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Darkens `color` in steps of 2 % and returns the first shade that reaches readableContrast on
// every surface. A colour that already does, or an empty list, comes back unchanged at step 0.
QColor AppColors::inkOn(const QColor &color, std::initializer_list<QColor> surfaces)
{
    for (int step = 0; step <= 50; ++step) {
        const QColor ink = lerp(color, Qt::black, step / 50.0);
        bool readable = true;
        for (const QColor &surface : surfaces)
            readable = readable && contrast(ink, surface) >= readableContrast;
        if (readable)
            return ink;
    }
    // Step 50 has already tried pure black, so this is reached when even black falls short on some
    // surface, and it is still the darkest choice.
    return Qt::black;
}

QColor AppColors::accentInk()
{
    const QColor a = accent();
    // Tints weaker than 14 % are lighter still, so an ink that reads on this one reads on them
    // too.
    return inkOn(a, {Qt::white, QColor::fromRgba(pageBackground), over(a, 0.14)});
}

QString AppTheme::resolvedFamily() const
{
    if (!fontFamily.isEmpty()) {
        // Loads the typeface on first use. The name returned stays the logical one, and the
        // substitution registered by this call leads Qt to the real family; the result is ignored
        // because the name is returned either way.
        ensureBundledFamily(fontFamily);
        return fontFamily;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

AppTheme buildAppTheme()
{
    return buildAppTheme(currentAppearance());
}

AppTheme buildAppTheme(const AdminAppearanceSettings &settings)
{
    AppTheme t;
    t.settings = settings;
    t.fontFamily = settings.fontFamily();
    const QColor accent = settings.accentColor();
    const QColor primary = settings.primaryColor();
    t.schemePrimary = accent;
    t.schemeSecondary = primary;
    t.surface = Qt::white;
    t.pageBackground = QColor::fromRgba(AppColors::pageBackground);
    // Focus is blended into an opaque colour over white, while hover, highlight and splash keep
    // their alpha and tint whatever lies beneath them.
    t.focusColor = AppColors::over(accent, 0.09);
    t.hoverColor = accent;
    t.hoverColor.setAlphaF(0.06);
    t.highlightColor = accent;
    t.highlightColor.setAlphaF(0.04);
    t.splashColor = accent;
    t.splashColor.setAlphaF(0.08);
    t.dividerColor = QColor::fromRgba(AppColors::divider);
    t.raisedButtonBackground = primary;
    t.raisedButtonForeground = Qt::black;
    // Uses the same surfaces as accentInk(), but starts from the accent in `settings`, which need
    // not be the current appearance.
    t.outlinedButtonForeground = AppColors::inkOn(accent, {Qt::white, t.pageBackground, AppColors::over(accent, 0.14)});

    QPalette p;
    const QColor dark = QColor::fromRgba(AppColors::textDark);
    p.setColor(QPalette::Window, t.pageBackground);
    p.setColor(QPalette::WindowText, dark);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor::fromRgba(AppColors::placeholderFill));
    p.setColor(QPalette::Text, dark);
    p.setColor(QPalette::Button, Qt::white);
    p.setColor(QPalette::ButtonText, dark);
    p.setColor(QPalette::BrightText, Qt::white);
    // This ink was chosen to reach 4.5:1 against white, and contrast works both ways, so the white
    // HighlightedText reads on it.
    p.setColor(QPalette::Highlight, t.outlinedButtonForeground);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, t.outlinedButtonForeground);
    p.setColor(QPalette::PlaceholderText, QColor(0x9C, 0xA3, 0xAF));
    p.setColor(QPalette::ToolTipBase, dark);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Mid, QColor::fromRgba(AppColors::borderLight));
    // The calls above set each role for all colour groups, so the disabled shades must come after
    // them or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, withAlpha(AppColors::textDark, 0.38));
    }
    t.palette = p;
    // Has to come last: the style sheet takes its selection colours from t.palette and the rest
    // from fields filled in above.
    t.styleSheet = buildStyleSheet(t);
    return t;
}

// Does nothing without a QApplication, for example under a plain QCoreApplication.
void applyAppTheme(const AppTheme &theme)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    QApplication::setPalette(theme.palette);
    // Kept for the comparison further down, which decides whether widgets need a fresh layout.
    const QFont fontBefore = QApplication::font();
    QApplication::setFont(AppTypography::font(AppTypography::bodySize, AppTypography::bodyWeight));
    // Setting a style sheet makes Qt style every widget again, so an identical text is skipped.
    if (app->styleSheet() != theme.styleSheet)
        app->setStyleSheet(theme.styleSheet);
    AppTypography::refreshAll();
    if (QApplication::font() == fontBefore)
        return;
    // Parts that read the fonts only when they measure and paint are told of no change: a new
    // font or text size alone changes no style sheet. Every widget is measured and painted again
    // instead; a window's own repaint would leave out all that its opaque children (the page
    // host) cover.
    const auto widgets = QApplication::allWidgets();
    // updateGeometry tells the parent layout that the size hint may have changed, and update
    // schedules the repaint; either alone would leave old sizes or old pixels.
    for (QWidget *widget : widgets) {
        widget->updateGeometry();
        widget->update();
    }
}
