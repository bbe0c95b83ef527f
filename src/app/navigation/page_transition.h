#pragma once

#include "app_export.h"
#include "theme/form_factor.h"

#include <QEasingCurve>
#include <QPointF>
#include <QSizeF>

// The one page transition of the console, used by every route and every pushed page:
// 340 ms forward, 260 ms back (the same animation played backwards). Large screens fade,
// rise 1.8 % of the height and grow from 0.992 with a quartic ease-out; phones fade and
// slide 4 % of the width from the right with a cubic ease-out, unscaled.
struct APP_EXPORT PageTransitionPlan {
    int forwardMs = 340;
    int reverseMs = 260;
    QEasingCurve curve;
    // Start offset as a fraction of the page's width (x) and height (y).
    QPointF offsetFraction;
    double scaleFrom = 1.0;

    static PageTransitionPlan forFormFactor(FormFactor formFactor);

    // What the incoming page looks like at linear progress t (0 = start, 1 = in place).
    struct Frame {
        double opacity;
        QPointF offset; // logical pixels
        double scale;
    };
    Frame frameAt(double t, QSizeF pageSize) const;
};
