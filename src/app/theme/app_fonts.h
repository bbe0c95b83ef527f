#pragma once

#include "app_export.h"

#include <QString>
#include <QStringList>

// Registers the typefaces the console carries (Inter, Lora, Roboto Mono) and maps the
// logical families the appearance settings name ("KorvelinInter", "KorvelinLora",
// "KorvelinRobotoMono") to them. Safe to call more than once; needs a QGuiApplication.
// Returns the logical families whose typeface could not be registered.
APP_EXPORT QStringList registerBundledFonts();
