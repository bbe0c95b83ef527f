/*
 * Builds the counter's category list and its readable names from two sources, the API's category
 * maps and the menu items. mergeCategoriesFromApi takes the maps first, lets items fill the gaps,
 * adds "other" when it is absent and sorts the result. categoryNameByKeyWithFallback layers names
 * from maps, items and a merged list into one lookup, the kind categoryNameFromKey reads. Source
 * names pass through displayCategoryLabel, while categoryLabel makes words out of bare keys.
 */
#include "screen_models/walk_in/walk_in_categories.h"

#include "utils/helper/uuid_helper.h"

#include <QRegularExpression>

#include <algorithm>

namespace walkin {

namespace {

// The category key of a category map: its id, else its key, sanitised; "other" when empty.
QString walkInMapKey(const bj::object &map, QString *rawId = nullptr)
{
    QString raw;
    // A non-null id ends the search whatever its text, so "key" counts just for a map whose id is
    // missing or null.
    for (std::string_view key : {"id", "key"}) {
        const bj::value *value = map.if_contains(key);
        if (value && !value->is_null()) {
            raw = jsonread::text(value);
            break;
        }
    }
    // The caller gets the text as it was before sanitising, because the merged category keeps the
    // raw id beside its key.
    if (rawId)
        *rawId = raw;
    const QString key = sanitizeCategoryKeyInput(raw);
    return key.isEmpty() ? QStringLiteral("other") : key;
}

// "name", else "title", trimmed: the first one present, or with `skipBlank` the first one
// that is not blank.
QString walkInMapName(const bj::object &map, bool skipBlank = false)
{
    for (std::string_view key : {"name", "title"}) {
        const bj::value *value = map.if_contains(key);
        if (!value || value->is_null())
            continue;
        const QString name = jsonread::text(value).trimmed();
        // With a blank name and the title "Drinks", the plain call returns the blank name, while
        // skipBlank goes on to "Drinks".
        if (!skipBlank || !name.isEmpty())
            return name;
    }
    return {};
}

} // namespace

WalkInCategory WalkInCategory::fallback()
{
    // The 0 is no real position: with hasDisplayOrder false, the merge sorts this entry as
    // unordered.
    return {QStringLiteral("other"), QStringLiteral("Other"), QStringLiteral("other"), 0, false};
}

QString categoryLabel(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[_ \\-]+"));
    const QString trimmed = text.trimmed();
    // The UUID test comes before the split, which would cut an id at its hyphens and show the
    // pieces as words.
    if (UuidHelper::isUuid(QStringView(trimmed)))
        return QStringLiteral("Uncategorized");
    if (trimmed.isEmpty())
        return QStringLiteral("Other");
    // A run of separators counts as one, so "cold_drinks" and "COLD - drinks" both become "Cold
    // Drinks".
    QStringList parts = trimmed.split(separators);
    for (QString &part : parts) {
        if (!part.isEmpty())
            part = part.left(1).toUpper() + part.mid(1).toLower();
    }
    return parts.join(u' ');
}

QString displayCategoryLabel(const QString &text)
{
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Other");
    // A capital with no underscore or hyphen marks a name already written for display, so "BBQ
    // Platters" keeps its case, while "BBQ_platters" becomes "Bbq Platters". A hyphenated UUID
    // still reaches categoryLabel.
    if (trimmed.contains(upper) && !trimmed.contains(u'_') && !trimmed.contains(u'-'))
        return trimmed;
    return categoryLabel(trimmed);
}

QList<WalkInCategory> mergeCategoriesFromApi(const QList<WalkInMenuItem> &items, const QList<bj::object> &categoryMaps)
{
    QList<WalkInCategory> entries;
    QHash<QString, qsizetype> index;
    QHash<QString, QString> labels;
    // Keeps one entry per key: a later map of the same key replaces the entry in its old place, so
    // the positions in index stay right until the sort.
    const auto put = [&](const WalkInCategory &category) {
        const auto it = index.constFind(category.key);
        if (it == index.constEnd()) {
            index.insert(category.key, entries.size());
            entries.append(category);
        } else {
            entries[*it] = category;
        }
    };
    for (const bj::object &map : categoryMaps) {
        QString rawId;
        const QString key = walkInMapKey(map, &rawId);
        const QString name = walkInMapName(map);
        // The name is noted before the active check, so a category skipped there still has its
        // label if an item brings it back below.
        if (!name.isEmpty())
            labels.insert(key, displayCategoryLabel(name));
        const bj::value *active = map.if_contains("active");
        if (!active || active->is_null())
            active = map.if_contains("isActive");
        // Missing or null in both fields counts as active; a value other than the boolean true
        // skips the map, even the text "true".
        if (active && !active->is_null() && !(active->is_bool() && active->get_bool()))
            continue;
        std::optional<qint64> order;
        // The first field that yields a number wins, and 0 is a valid order, which is why
        // has_value() is stored beside it.
        for (std::string_view orderKey : {"displayOrder", "categoryOrder", "order"}) {
            if ((order = asNullableInt(map.if_contains(orderKey))))
                break;
        }
        put({rawId.isEmpty() ? key : rawId, name.isEmpty() ? categoryLabel(key) : displayCategoryLabel(name), key,
             order.value_or(0), order.has_value()});
    }
    for (const WalkInMenuItem &item : items) {
        const QString key = item.categoryKey();
        if (!item.categoryName.trimmed().isEmpty())
            labels.insert(key, displayCategoryLabel(item.categoryName));
        const auto it = index.constFind(key);
        if (it == index.constEnd()) {
            put({key, labels.value(key, categoryLabel(key)), key, item.categoryOrder.value_or(0),
                 item.categoryOrder.has_value()});
        } else if (!entries.at(*it).hasDisplayOrder && item.categoryOrder) {
            // The first item with an order supplies it for an entry that has none. After that
            // hasDisplayOrder is true, so later items change nothing, and an order from a map is
            // never overridden.
            WalkInCategory ordered = entries.at(*it);
            ordered.displayOrder = *item.categoryOrder;
            ordered.hasDisplayOrder = true;
            entries[*it] = ordered;
        }
    }
    // index is not updated for this entry, since no position is looked up after this point.
    if (!index.contains(QStringLiteral("other")))
        entries.append(WalkInCategory::fallback());
    const bool anyOrder = std::any_of(entries.cbegin(), entries.cend(),
                                      [](const WalkInCategory &c) { return c.hasDisplayOrder; });
    constexpr qint64 unordered = qint64(1) << 30;
    std::stable_sort(entries.begin(), entries.end(), [anyOrder](const WalkInCategory &a, const WalkInCategory &b) {
        if (anyOrder) {
            // Orders 2, none and 1 sort as 1, 2, none; equal orders fall through to the label,
            // compared without case.
            const qint64 left = a.hasDisplayOrder ? a.displayOrder : unordered;
            const qint64 right = b.hasDisplayOrder ? b.displayOrder : unordered;
            if (left != right)
                return left < right;
        }
        return QString::compare(a.label.toLower(), b.label.toLower()) < 0;
    });
    return entries;
}

QHash<QString, QString> categoryNameByKeyWithFallback(const QList<WalkInCategory> &merged,
                                                      const QList<bj::object> &categoryMaps,
                                                      const QList<WalkInMenuItem> &items)
{
    // Later layers overwrite earlier ones, so a merged label beats an item's, which beats a map's.
    // The maps are read without an active check, so a category the merge skipped still has a name
    // here.
    QHash<QString, QString> labels;
    for (const bj::object &map : categoryMaps) {
        const QString name = walkInMapName(map, true);
        if (!name.isEmpty())
            labels.insert(walkInMapKey(map), displayCategoryLabel(name));
    }
    for (const WalkInMenuItem &item : items) {
        if (item.categoryName.trimmed().isEmpty())
            continue;
        // An id that yields just "other" does not tell categories apart, so the category name
        // supplies the key instead.
        QString key = categoryKey(item.categoryId);
        if (key == u"other")
            key = categoryKey(item.categoryName);
        labels.insert(key, displayCategoryLabel(item.categoryName));
    }
    for (const WalkInCategory &category : merged)
        labels.insert(category.key, category.label);
    return labels;
}

QString categoryNameFromKey(const QString &key, const QHash<QString, QString> &labels)
{
    const QString normalised = categoryKey(key);
    const QString entry = labels.value(normalised);
    // A key with no entry, or a blank one, is turned into words itself, so the caller still gets a
    // label.
    return entry.trimmed().isEmpty() ? categoryLabel(normalised) : displayCategoryLabel(entry);
}

} // namespace walkin
