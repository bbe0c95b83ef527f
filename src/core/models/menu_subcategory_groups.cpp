/*
 * Supplies the sort value and the lookup key that the grouping templates use to order categories
 * and match them to items.
 */
#include "models/menu_subcategory_groups.h"

#include <QRegularExpression>

MenuGroupOrderError::MenuGroupOrderError()
    : std::runtime_error("The menu changed. Refresh before reordering items.")
{
}

qint64 menuCategoryOrderValue(const bj::object *category)
{
    // Static, so the pattern is compiled once. The anchors demand that the whole text be a number:
    // " +12 " gives 12.
    static const QRegularExpression wholeNumber(QStringLiteral("\\A\\s*[+-]?[0-9]+\\s*\\z"));
    if (!category)
        return menuUnorderedPosition;
    const bj::value *order = category->if_contains("displayOrder");
    if (!order || order->is_null())
        return menuUnorderedPosition;
    const QString text = jsonread::text(order);
    if (!wholeNumber.match(text).hasMatch())
        return menuUnorderedPosition;
    bool ok = false;
    // Digits alone do not guarantee a fit; a number beyond 64 bits clears ok and sorts as
    // unordered.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : menuUnorderedPosition;
}

QString menuCategoryLookupKey(const bj::object &category)
{
    const bj::value *id = category.if_contains("id");
    if (!id || id->is_null())
        id = category.if_contains("key");
    return id && !id->is_null() ? jsonread::text(id) : QString();
}
