#pragma once

#include "app_export.h"

class ImageCache;

// The process-wide on-disk cache of menu images ("admin_menu_images_v1": files kept 90 days,
// at most 6000), created on first use. SignedCachedImage and the menu image warm-up share it
// under keys from SignedCachedImage::cacheKeyFor.
APP_EXPORT ImageCache &menuImageCache();

// Tests put their own cache in its place; nullptr restores the process-wide one.
APP_EXPORT void setMenuImageCacheForTesting(ImageCache *cache);
