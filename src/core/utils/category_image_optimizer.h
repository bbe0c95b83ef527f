#pragma once

#include "app_export.h"
#include "utils/lossless_png_optimizer.h"

// Category, menu item, item option and template option pictures: cut to a centred square and
// made a 720 × 720 PNG.
class APP_EXPORT CategoryImageOptimizer
{
public:
    static constexpr int side = 720;
    static QCoro::Task<QByteArray> prepare(QByteArray bytes);
};
