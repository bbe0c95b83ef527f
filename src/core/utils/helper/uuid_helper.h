#pragma once

#include "app_export.h"

#include <QString>
#include <QStringView>

#include <optional>

// Decides which scope ids are real ids: a value that is not a UUID (a scope name such as
// "ALL", an empty selection) means "the whole tenant" to the callers.
class APP_EXPORT UuidHelper
{
public:
    // Trimmed text of 8-4-4-4-12 hex digits (either case), version 1-5, variant 8, 9, a or b.
    static bool isUuid(QStringView value);
    static bool isUuid(const std::optional<QString> &value);
    // The trimmed text when it is a UUID, else nothing.
    static std::optional<QString> uuidOrNull(QStringView value);
    static std::optional<QString> uuidOrNull(const std::optional<QString> &value);
};
