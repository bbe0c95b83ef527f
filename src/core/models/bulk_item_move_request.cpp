/*
 * Builds the body of a bulk move request and checks the request against its rules. The two methods
 * are independent: serialising does not validate, so a caller has to ask for the validation error
 * first.
 */
#include "models/bulk_item_move_request.h"

#include "utils/helper/uuid_helper.h"

#include <QSet>

bj::object BulkItemMoveRequest::toJson() const
{
    bj::object json;
    bj::array ids;
    for (const QString &id : itemIds)
        ids.push_back(jval(id));
    json["itemIds"] = std::move(ids);
    if (categoryId)
        json["categoryId"] = jval(*categoryId);
    if (subcategoryId)
        json["subcategoryId"] = jval(*subcategoryId);
    if (clearSubcategory)
        json["clearSubcategory"] = true;
    return json;
}

std::optional<QString> BulkItemMoveRequest::validationError() const
{
    if (itemIds.isEmpty() || itemIds.size() > maxItems)
        return QStringLiteral("Select between 1 and 1,000 items.");
    QSet<QString> seen;
    for (const QString &id : itemIds) {
        // Repeats are found by exact text. An id enters the set only after passing both tests, so
        // a duplicate fails at its second occurrence.
        if (!UuidHelper::isUuid(QStringView(id)) || seen.contains(id))
            return QStringLiteral("Select distinct items with valid IDs.");
        seen.insert(id);
    }
    if (categoryId && !UuidHelper::isUuid(QStringView(*categoryId)))
        return QStringLiteral("Select a valid destination category.");
    if (subcategoryId && !UuidHelper::isUuid(QStringView(*subcategoryId)))
        return QStringLiteral("Select a valid subcategory.");
    if (clearSubcategory && subcategoryId)
        return QStringLiteral("Choose a subcategory or clear the assignment, not both.");
    // One destination is enough: a category alone, a subcategory alone or the clear flag alone
    // passes. A category may also accompany either of the other two.
    if (!categoryId && !subcategoryId && !clearSubcategory)
        return QStringLiteral("Choose a destination or No subcategory / Others.");
    return std::nullopt;
}
