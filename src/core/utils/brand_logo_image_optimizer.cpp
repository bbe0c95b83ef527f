/*
 * Hands the picked bytes to the shared PNG optimizer with its square check on.
 */
#include "utils/brand_logo_image_optimizer.h"

QCoro::Task<QByteArray> BrandLogoImageOptimizer::prepare(QByteArray bytes)
{
    LosslessPngOptions options;
    options.requireSquare = true;
    return LosslessPngOptimizer::prepare(std::move(bytes), side, side, options);
}
