/*
 * Hands the picked bytes to the shared PNG optimizer with a 1:1 crop.
 */
#include "utils/category_image_optimizer.h"

QCoro::Task<QByteArray> CategoryImageOptimizer::prepare(QByteArray bytes)
{
    LosslessPngOptions options;
    options.cropAspectRatio = 1.0;
    return LosslessPngOptimizer::prepare(std::move(bytes), side, side, options);
}
