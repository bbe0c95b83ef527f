#pragma once

#include "app_export.h"
#include "models/admin_appearance_settings.h"

#include <functional>

// Where the theme learns the chosen appearance. The theme reads no service: the shell binds
// the appearance service here (app/appearance_binding.cpp); unbound, the defaults apply.
using AppearanceSource = std::function<AdminAppearanceSettings()>;

APP_EXPORT void setAppearanceSource(AppearanceSource source);
APP_EXPORT AdminAppearanceSettings currentAppearance();
