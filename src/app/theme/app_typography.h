#pragma once

#include "app_export.h"

#include <QFont>
#include <QString>

class QWidget;

// Every font of the console derives from one base: the chosen family at a logical size
// multiplied by the chosen text scale (and, inside a page frame's content on tablets and
// desktops, by the frame's compact scale). Widgets never carry fixed pixel sizes of their
// own: they name a logical size and weight here, and the sizes follow every change of the
// appearance or of the form factor.
class APP_EXPORT AppTypography
{
public:
    // The body text every widget inherits: 14 logical pixels, weight 600.
    static constexpr double bodySize = 14.0;
    static constexpr int bodyWeight = 600;
    static constexpr double bodyLineHeight = 1.35;
    // No text of the console is drawn smaller, whatever the scale: below it letters blur.
    static constexpr int minimumPixelSize = 9;

    // The scale that applies at `context`: the chosen text scale times the density scale of
    // the nearest page content above it (1 when there is none or context is null).
    static double scaleFor(const QWidget *context);
    // The user's chosen text scale alone (no page density): the scaled size of any text
    // divided by its size. Every layout threshold that grows with the text reads it here.
    static double textScaleFactor();
    // `size` under the user's text scale.
    static double scaledTextSize(double size) { return size * textScaleFactor(); }
    // The family of the current appearance (resolved for `system`).
    static QString family();
    // A font of `logicalSize` × scaleFor(context) and `weight` in the current family.
    static QFont font(double logicalSize, int weight = bodyWeight, const QWidget *context = nullptr);

    // `font` made smaller a pixel at a time until `text` fits `width`, never below
    // minimumPixelSize (nor larger than it came).
    static QFont shrunkToFit(QFont font, const QString &text, double width);

    // Gives `widget` that style and keeps it: re-applied when the appearance changes, when
    // the widget moves under another parent and when a page frame's density changes.
    static void apply(QWidget *widget, double logicalSize, int weight = bodyWeight);
    // Marks `container` as page content with its own density scale (1 = none) and sets the
    // container's inherited base font accordingly.
    static void setDensityScale(QWidget *container, double scale);
    static double densityScaleOf(const QWidget *container);

    // Re-applies the remembered styles under `root` (root included).
    static void refresh(QWidget *root);
    // Re-applies everywhere; called after the theme is installed.
    static void refreshAll();
};
