#pragma once

#include "app_export.h"
#include "theme/app_glyph.h"
#include "theme/app_theme.h"
#include "theme/form_factor.h"

#include <QColor>
#include <QFont>
#include <QMargins>

class QWidget;

// Metrics of every dialog by form factor. Tablets and desktops share one column, phones
// have their own; only the width limit and the horizontal inset tell desktops apart.
struct APP_EXPORT AdaptiveDialogMetrics {
    double radius;
    QMargins panelPadding;
    double titleFontSize;
    double titleSpacing;
    double messageSpacing;
    double headerIconSize;
    double headerIconGlyphSize;
    double smallHeaderIconSize;
    double smallHeaderIconGlyphSize;
    double actionButtonHeight;
    double actionSpacing;
    QMargins alertTitlePadding;
    QMargins alertContentPadding;
    QMargins alertActionsPadding;

    static AdaptiveDialogMetrics forFormFactor(FormFactor formFactor);
};

// Horizontal distance kept from the window edges, by form factor.
struct AdaptiveDialogInsetOptions {
    double phoneHorizontal = 16;
    double tabletHorizontal = 18;
    double desktopHorizontal = 24;
};

// The widths a caller asks for; desktops and tablets are capped below them.
struct AdaptiveDialogWidthOptions {
    double phoneMaxWidth = 500;
    double tabletMaxWidth = 540;
    double desktopMaxWidth = 620;
};

class APP_EXPORT AdaptiveDialog
{
public:
    static constexpr QRgb titleColor = AppColors::textDark;
    static constexpr int titleWeight = 900;

    // Desktop: diagonal ≥ 12". Tablet here means tablet but not desktop.
    static bool isDesktop(const QWidget *context);
    static bool isTablet(const QWidget *context);

    static AdaptiveDialogMetrics metrics(const QWidget *context);
    static double radius(const QWidget *context);
    static QMargins panelPadding(const QWidget *context);
    static double titleFontSize(const QWidget *context);
    // Weight 900 at titleFontSize (colour: titleColor).
    static QFont titleStyle(const QWidget *context);
    static QFont alertTitleStyle(const QWidget *context);
    static double titleSpacing(const QWidget *context);
    static double messageSpacing(const QWidget *context);
    static double headerIconSize(const QWidget *context);
    static double headerIconGlyphSize(const QWidget *context);
    static double smallHeaderIconSize(const QWidget *context);
    static double smallHeaderIconGlyphSize(const QWidget *context);
    static double actionButtonHeight(const QWidget *context);
    static double actionSpacing(const QWidget *context);
    static QMargins alertTitlePadding(const QWidget *context);
    static QMargins alertContentPadding(const QWidget *context);
    static QMargins alertActionsPadding(const QWidget *context);

    using InsetOptions = AdaptiveDialogInsetOptions;
    // Distance kept between a dialog and the window edges.
    static QMargins insetPadding(const QWidget *context, InsetOptions options);
    static QMargins insetPadding(const QWidget *context) { return insetPadding(context, InsetOptions{}); }
    static QMargins insetPaddingFor(FormFactor formFactor, InsetOptions options = {});

    using WidthOptions = AdaptiveDialogWidthOptions;
    static constexpr double desktopWidthCap = 460;
    static constexpr double tabletWidthCap = 420;
    // The dialog's maximum width: never above 460 on desktops or 420 on tablets.
    static double constraints(const QWidget *context, WidthOptions options);
    static double constraints(const QWidget *context) { return constraints(context, WidthOptions{}); }
    static double maxWidthFor(FormFactor formFactor, WidthOptions options = {});

    // A round badge for the top of a dialog: a circle of headerIconSize (smallHeaderIconSize
    // when `small`) in `background` with a 1-pixel `border`, the glyph centred in `iconColor`.
    static QWidget *headerIcon(const QWidget *context, const QColor &background, const QColor &border,
                               AppGlyph glyph, const QColor &iconColor, bool small = false,
                               QWidget *parent = nullptr);
};
