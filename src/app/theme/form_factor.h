#pragma once

#include "app_export.h"

#include <QSizeF>

#include <optional>

class QWidget;

// The window's size class. A logical diagonal (in 160-pixel inches) below 8 is a phone,
// from 8 to below 12 a tablet, from 12 on a desktop. The runner's smallest window
// (1100 × 700, 8.15") is always a tablet.
enum class FormFactor { phone,
                        tablet,
                        desktop };

class APP_EXPORT FormFactorRules
{
public:
    static constexpr double logicalPixelsPerInch = 160.0;
    static constexpr double tabletFromInches = 8.0;
    static constexpr double desktopFromInches = 12.0;

    static double diagonalInches(QSizeF logicalWindowSize);
    // A diagonal that is not a number counts as not a phone (a tablet).
    static FormFactor forSize(QSizeF logicalWindowSize);
    // The size of the top-level window holding `context` (its own size when it has none).
    static QSizeF windowSize(const QWidget *context);
    // The form factor at `context`, or the forced one while one is set.
    static FormFactor at(const QWidget *context);

    // Forces one form factor everywhere (tests, screenshots); nullopt follows the window.
    static void setForced(std::optional<FormFactor> formFactor);
    static std::optional<FormFactor> forced();
};
