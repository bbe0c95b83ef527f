#pragma once

#include "app_export.h"
#include "utils/lossless_png_optimizer.h"

#include <optional>

// What the promotion editor knows about its mobile banner when it checks it before saving.
struct PromotionMobileImageState {
    bool hasExistingImage = false; // the saved promotion has a mobile picture
    bool hasNewImage = false;      // a new mobile PNG is held in the editor
    bool isNew = false;            // not saved yet
    bool thinLayout = false;       // the banner type is "THIN"
    bool layoutChanged = false;    // saved promotion: thin now and not before, or the reverse
};

// Promotion banners: PNG only, exactly the layout's size, never cut or scaled.
class APP_EXPORT PromotionImageOptimizer
{
public:
    // The mobile banner: 1300 × 450 for the thin layout, else 1536 × 1024.
    static QCoro::Task<QByteArray> prepare(QByteArray bytes, bool thinLayout);
    // The tablet and desktop banner: 1400 × 500.
    static QCoro::Task<QByteArray> prepareWeb(QByteArray bytes);
    static std::optional<QString> mobileImageError(const PromotionMobileImageState &state);
};
