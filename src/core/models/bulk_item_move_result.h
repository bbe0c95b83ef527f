#pragma once

// The server's confirmation of a bulk item move. It is read strictly: a confirmation that
// does not have the agreed shape says nothing reliable about where the items are now.

#include "app_export.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A member of the confirmation is missing or holds a value of another type.
class APP_EXPORT ItemMoveTypeError : public std::runtime_error
{
public:
    explicit ItemMoveTypeError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The confirmation has the right types but cannot be accepted (an unreadable time, or items
// that do not match the request).
class APP_EXPORT ItemMoveFormatError : public std::runtime_error
{
public:
    explicit ItemMoveFormatError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Where one item ended up.
struct APP_EXPORT ItemMoveResult {
    QString itemId;
    std::optional<QString> brandId;
    QString previousCategoryId;
    std::optional<QString> previousSubcategoryId;
    QString categoryId;
    std::optional<QString> subcategoryId;
    bool changed = false;
    QDateTime updatedAt;

    // Throws ItemMoveTypeError for a missing key or a value of another type, and
    // ItemMoveFormatError when "updatedAt" is not a readable ISO 8601 time.
    static ItemMoveResult fromJson(const bj::object &json);
};

struct APP_EXPORT BulkItemMoveResult {
    QString tenantId;
    qint64 requestedItemCount = 0;
    qint64 movedItemCount = 0;
    qint64 unchangedItemCount = 0;
    QStringList affectedCategoryIds;
    QList<ItemMoveResult> items;

    // Counts are numbers truncated to integers. Throws as ItemMoveResult::fromJson does.
    static BulkItemMoveResult fromJson(const bj::object &json);
};
