/*
 * Hands out one image cache for menu pictures, built on first use, unless a test has set its own,
 * which is held as a plain pointer and never deleted here.
 */
#include "services/menu_cache/menu_image_cache.h"

#include "services/image_cache.h"

namespace {

ImageCache *g_testCache = nullptr;

} // namespace

ImageCache &menuImageCache()
{
    if (g_testCache)
        return *g_testCache;
    static ImageCache *cache = [] {
        ImageCacheConfig config;
        config.key = QStringLiteral("admin_menu_images_v1");
        config.stalePeriod = std::chrono::days{90};
        config.maxObjects = 6000;
        return new ImageCache(config); // lives as long as the process
    }();
    return *cache;
}

void setMenuImageCacheForTesting(ImageCache *cache)
{
    g_testCache = cache;
}
