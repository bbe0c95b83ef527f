/*
 * Passes promotion banner bytes to the lossless PNG optimiser with one shared set of strict
 * options and a target size per banner kind, and words the message for a missing mobile banner.
 * The sizes in those messages repeat the ones given to the optimiser, so the two must change
 * together.
 */
#include "utils/promotion_image_optimizer.h"

namespace {

LosslessPngOptions promotionExactPng()
{
    LosslessPngOptions options;
    options.requirePng = true;
    options.requireExactDimensions = true;
    return options;
}

} // namespace

QCoro::Task<QByteArray> PromotionImageOptimizer::prepare(QByteArray bytes, bool thinLayout)
{
    return thinLayout ? LosslessPngOptimizer::prepare(std::move(bytes), 1300, 450, promotionExactPng())
                      : LosslessPngOptimizer::prepare(std::move(bytes), 1536, 1024, promotionExactPng());
}

QCoro::Task<QByteArray> PromotionImageOptimizer::prepareWeb(QByteArray bytes)
{
    return LosslessPngOptimizer::prepare(std::move(bytes), 1400, 500, promotionExactPng());
}

std::optional<QString> PromotionImageOptimizer::mobileImageError(const PromotionMobileImageState &state)
{
    // A new picture settles the matter whatever the other flags say, so a changed layout is an
    // error just while no new PNG is held.
    if (state.hasNewImage)
        return std::nullopt;
    const QString size = state.thinLayout ? QStringLiteral("1300×450") : QStringLiteral("1536×1024");
    // Tested before the missing-picture case: a saved promotion switched to thin gets the layout
    // message with 1300×450 even when it has no picture at all.
    if (state.layoutChanged)
        return QStringLiteral("The banner layout has changed. Select a new ") + size + QStringLiteral(" mobile PNG for this layout.");
    if (state.isNew || !state.hasExistingImage)
        return QStringLiteral("Select a ") + size + QStringLiteral(" mobile PNG.");
    return std::nullopt;
}
