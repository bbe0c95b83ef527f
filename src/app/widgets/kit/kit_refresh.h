#pragma once

#include "app_export.h"

#include <functional>

class QWidget;

// F5 and Ctrl+R run `refresh` while the focus is anywhere inside `page` (a page below the top
// one never hears them).
APP_EXPORT void kitAddRefreshShortcuts(QWidget *page, std::function<void()> refresh);
