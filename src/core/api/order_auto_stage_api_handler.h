#pragma once

// The client of the automatic order progression settings.

#include "app_export.h"

#include <QString>

#include <optional>

// The message for a stage wait typed as text, or none when it is a whole number of minutes
// in the allowed range.
APP_EXPORT std::optional<QString> validateStageTimeout(const QString &text);
