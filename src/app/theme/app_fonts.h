#pragma once

#include "app_export.h"

#include <QString>
#include <QStringList>

// Registers the typefaces the console carries (Inter, Lora, Roboto Mono) and maps the
// logical families the appearance settings name ("KorvelinInter", "KorvelinLora",
// "KorvelinRobotoMono") to them. Safe to call more than once; needs a QGuiApplication.
// Returns the logical families whose typeface could not be registered.
APP_EXPORT QStringList registerBundledFonts();

// Registers one logical family's typeface the first time it is asked for; anything else is left
// alone. Reading a typeface costs milliseconds, and the start-up shows one family only.
// Returns false when `logical` is bundled but its typeface could not be registered.
APP_EXPORT bool ensureBundledFamily(const QString &logical);
