#pragma once

#include "app_export.h"

#include <QRgb>
#include <QString>

class QLabel;

namespace walkin {

// The walk-in screens size their text as a point delta on the body size, bold or not; one
// factory so the order screen, the cart and the item configurator stay in step.
APP_EXPORT QLabel *walkInLabel(const QString &text, qreal pointDelta, bool bold, QRgb colour);

} // namespace walkin
