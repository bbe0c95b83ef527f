#pragma once

#include "app_export.h"

#include <QString>

class ImageCache;

// Where the menu image cache keeps its files: "admin_menu_images_v1" in the per-user
// application data folder, created (with its parents) whenever it is asked for.
class APP_EXPORT MenuImageFileSystem
{
public:
    static QString directory();
    // The path of `fileName` in that folder.
    static QString createFile(const QString &fileName);
};

// The process-wide on-disk cache of menu images ("admin_menu_images_v1": files kept 90 days,
// at most 6000), created on first use. SignedCachedImage and the menu image warm-up share it
// under keys from menuImageCacheKey.
APP_EXPORT ImageCache &menuImageCache();

// The key of a picture: its link's stable identity (without query and fragment, so a re-signed
// link finds its entry), "||", then the trimmed version token (a new image gets a new entry).
APP_EXPORT QString menuImageCacheKey(const QString &url, const QString &imageVersionToken);

// Tests put their own cache in its place; nullptr restores the process-wide one.
APP_EXPORT void setMenuImageCacheForTesting(ImageCache *cache);
