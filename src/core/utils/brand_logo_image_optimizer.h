#pragma once

#include "app_export.h"
#include "utils/lossless_png_optimizer.h"

// Turns a picked image into the brand logo the back end stores: a square picture (refused
// otherwise) as a 720 × 720 PNG.
class APP_EXPORT BrandLogoImageOptimizer
{
public:
    static constexpr int side = 720;

    // Throws ImageFormatError ("Image file is empty.", "Invalid image file.",
    // "Image must be square (1:1).").
    static QCoro::Task<QByteArray> prepare(QByteArray bytes);
};
