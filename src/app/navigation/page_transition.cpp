/*
 * Picks the start offset, scale and easing for a form factor and computes the incoming page's look
 * at a given moment.
 */
#include "navigation/page_transition.h"

#include <algorithm>

PageTransitionPlan PageTransitionPlan::forFormFactor(FormFactor formFactor)
{
    PageTransitionPlan transition;
    if (formFactor == FormFactor::phone) {
        transition.curve = QEasingCurve(QEasingCurve::OutCubic);
        transition.offsetFraction = QPointF(0.04, 0.0);
        transition.scaleFrom = 1.0;
    } else {
        transition.curve = QEasingCurve(QEasingCurve::OutQuart);
        transition.offsetFraction = QPointF(0.0, 0.018);
        transition.scaleFrom = 0.992;
    }
    return transition;
}

PageTransitionPlan::Frame PageTransitionPlan::frameAt(double t, QSizeF pageSize) const
{
    // On a phone page 400 px wide, t = 0.5 gives v = 0.875, so the page is still 400 * 0.04 *
    // 0.125 = 2 px from its place.
    const double v = curve.valueForProgress(std::clamp(t, 0.0, 1.0));
    const double remaining = 1.0 - v;
    return Frame{v,
                 QPointF(offsetFraction.x() * pageSize.width() * remaining,
                         offsetFraction.y() * pageSize.height() * remaining),
                 scaleFrom + (1.0 - scaleFrom) * v};
}
