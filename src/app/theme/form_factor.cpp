/*
 * Sorts windows into size classes by logical diagonal; a process-wide forced value overrides the
 * answer of at, but not of forSize.
 */
#include "theme/form_factor.h"

#include <QWidget>

#include <cmath>

namespace {
std::optional<FormFactor> g_forced;
}

double FormFactorRules::diagonalInches(QSizeF size)
{
    return std::sqrt(size.width() * size.width() + size.height() * size.height()) / logicalPixelsPerInch;
}

FormFactor FormFactorRules::forSize(QSizeF size)
{
    const double inches = diagonalInches(size);
    // Comparisons with NaN are false, so without this test it would fall through to desktop.
    if (std::isnan(inches))
        return FormFactor::tablet;
    if (inches < tabletFromInches)
        return FormFactor::phone;
    if (inches < desktopFromInches)
        return FormFactor::tablet;
    return FormFactor::desktop;
}

QSizeF FormFactorRules::windowSize(const QWidget *context)
{
    // The default QSizeF is -1 × -1, a diagonal near zero, so a null context counts as a phone.
    if (!context)
        return {};
    return QSizeF(context->window()->size());
}

FormFactor FormFactorRules::at(const QWidget *context)
{
    if (g_forced)
        return *g_forced;
    return forSize(windowSize(context));
}

void FormFactorRules::setForced(std::optional<FormFactor> formFactor)
{
    g_forced = formFactor;
}

std::optional<FormFactor> FormFactorRules::forced()
{
    return g_forced;
}
