/*
 * Picks the entry motion of a page by form factor and computes its opacity-like progress, offset
 * and scale for any moment.
 */
#include "utils/page_transition.h"

#include <algorithm>

PageTransitionSpec PageTransitionSpec::forFormFactor(FormFactor formFactor)
{
    PageTransitionSpec spec;
    if (formFactor == FormFactor::phone) {
        spec.curve = QEasingCurve(QEasingCurve::OutCubic);
        spec.offsetFraction = QPointF(0.04, 0.0);
        spec.scaleFrom = 1.0;
    } else {
        spec.curve = QEasingCurve(QEasingCurve::OutQuart);
        spec.offsetFraction = QPointF(0.0, 0.018);
        spec.scaleFrom = 0.992;
    }
    return spec;
}

PageTransitionSpec::Frame PageTransitionSpec::frameAt(double t, QSizeF pageSize) const
{
    // Progress outside 0 to 1 is held at the ends. On a phone page 400 wide the offset starts at
    // 16; halfway, OutCubic gives 0.875 and 2 remain.
    const double v = curve.valueForProgress(std::clamp(t, 0.0, 1.0));
    const double remaining = 1.0 - v;
    return Frame{v,
                 QPointF(offsetFraction.x() * pageSize.width() * remaining,
                         offsetFraction.y() * pageSize.height() * remaining),
                 scaleFrom + (1.0 - scaleFrom) * v};
}
