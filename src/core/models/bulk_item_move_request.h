#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>

// Moving many menu items to another category or subcategory at once.
struct APP_EXPORT BulkItemMoveRequest {
    static constexpr int maxItems = 1000;

    QStringList itemIds;
    std::optional<QString> categoryId;
    std::optional<QString> subcategoryId;
    bool clearSubcategory = false;

    // {"itemIds": [...], "categoryId" and "subcategoryId" only when set, "clearSubcategory": true
    // only when the flag is set}.
    bj::object toJson() const;
    // The message of the first rule the request breaks; nullopt when it may be sent.
    std::optional<QString> validationError() const;
};
