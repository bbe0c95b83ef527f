#include "screens/walk_in/walk_in_text.h"

#include "theme/app_typography.h"
#include "widgets/kit/kit_text.h"

#include <QLabel>

namespace walkin {

QLabel *walkInLabel(const QString &text, qreal pointDelta, bool bold, QRgb colour)
{
    auto *label = new QLabel(text);
    // The console's fonts are sized in logical pixels (a point size there reads -1): the delta,
    // in points, goes onto the body size through the typography scale.
    AppTypography::apply(label, AppTypography::bodySize + pointDelta * 4.0 / 3.0, bold ? 800 : AppTypography::bodyWeight);
    kitSetTextColor(label, QColor::fromRgba(colour));
    return label;
}

} // namespace walkin
