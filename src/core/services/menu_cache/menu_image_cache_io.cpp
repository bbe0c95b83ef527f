/*
 * Gives menu pictures their folder, their cache keys and one shared cache that is built on first
 * use. A test cache, while set, takes precedence and is not owned here.
 */
#include "services/menu_cache/menu_image_cache.h"

#include "services/image_cache.h"
#include "utils/image_url_utils.h"

#include <QDir>
#include <QStandardPaths>

namespace {

ImageCache *g_testMenuImageCache = nullptr;

} // namespace

QString MenuImageFileSystem::directory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/admin_menu_images_v1");
    QDir().mkpath(path);
    return path;
}

QString MenuImageFileSystem::createFile(const QString &fileName)
{
    return directory() + QLatin1Char('/') + fileName;
}

ImageCache &menuImageCache()
{
    if (g_testMenuImageCache)
        return *g_testMenuImageCache;
    static ImageCache *cache = [] {
        ImageCacheConfig config;
        config.key = QStringLiteral("admin_menu_images_v1");
        config.stalePeriod = std::chrono::days{90};
        config.maxObjects = 6000;
        // Asked for once, while the cache is being built, which also creates the folder.
        config.directory = MenuImageFileSystem::directory();
        return new ImageCache(config); // lives as long as the process
    }();
    return *cache;
}

QString menuImageCacheKey(const QString &url, const QString &imageVersionToken)
{
    // A token " v2 " gives a key ending in "||v2"; a blank token leaves the key ending in "||".
    return imageStableIdentity(url) + QStringLiteral("||") + imageVersionToken.trimmed();
}

void setMenuImageCacheForTesting(ImageCache *cache)
{
    g_testMenuImageCache = cache;
}
