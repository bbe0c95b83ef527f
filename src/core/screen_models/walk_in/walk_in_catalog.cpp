#include "screen_models/walk_in/walk_in_catalog.h"

#include "utils/fuzzy_search.h"
#include "utils/helper/number_helper.h"

#include <QRegularExpression>

#include <algorithm>

namespace walkin {

namespace {

constexpr qint64 kWalkInUnordered = qint64(1) << 30;

} // namespace

WalkInCatalog::WalkInCatalog(QList<WalkInMenuItem> items, QList<bj::object> categoryMaps)
    : m_items(std::move(items)), m_categoryMaps(std::move(categoryMaps))
{
}

void WalkInCatalog::replaceItem(const QString &id, const WalkInMenuItem &item)
{
    for (WalkInMenuItem &existing : m_items) {
        if (existing.id == id)
            existing = item;
    }
}

QList<WalkInCategory> WalkInCatalog::categories() const
{
    return mergeCategoriesFromApi(m_items, m_categoryMaps);
}

QHash<QString, QString> WalkInCatalog::categoryNames() const
{
    return categoryNameByKeyWithFallback(categories(), m_categoryMaps, m_items);
}

bool WalkInCatalog::hasCategory(const QString &selectedKey) const
{
    if (selectedKey == allKey)
        return true;
    const QString key = categoryKey(selectedKey);
    const QList<WalkInCategory> merged = categories();
    return std::any_of(merged.cbegin(), merged.cend(), [&key](const WalkInCategory &c) { return c.key == key; });
}

std::optional<WalkInMenuItem> WalkInCatalog::currentMenuItem(const QString &id) const
{
    for (const WalkInMenuItem &item : m_items) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

QList<WalkInMenuItem> WalkInCatalog::visibleItems(const QString &selectedKey, const QString &query) const
{
    const QString filter = categoryKey(selectedKey);
    QHash<QString, qint64> order;
    for (const WalkInCategory &category : categories())
        order.insert(category.key, category.hasDisplayOrder ? category.displayOrder : kWalkInUnordered);
    struct Entry {
        const WalkInMenuItem *item;
        QString key;
        qint64 order;
        QString name;
    };
    QList<Entry> entries;
    for (const WalkInMenuItem &item : m_items) {
        if (!item.isOrderable)
            continue;
        const QString key = item.categoryKey();
        if (filter != allKey && key != filter)
            continue;
        entries.append({&item, key, order.value(key, kWalkInUnordered), item.name.toLower()});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.order != b.order)
            return a.order < b.order;
        if (a.key != b.key)
            return QString::compare(a.key, b.key) < 0;
        if (a.item->displayOrder != b.item->displayOrder)
            return a.item->displayOrder < b.item->displayOrder;
        return QString::compare(a.name, b.name) < 0;
    });
    QList<WalkInMenuItem> sorted;
    sorted.reserve(entries.size());
    for (const Entry &entry : std::as_const(entries))
        sorted.append(*entry.item);
    FuzzySearch search(query.trimmed());
    return search.rank<WalkInMenuItem>(
        sorted, [this](const WalkInMenuItem &item) { return searchFields(item); }, {}, true);
}

QHash<QString, int> WalkInCatalog::categoryCounts(const QString &query) const
{
    QHash<QString, int> counts;
    FuzzySearch search(query.trimmed());
    const bool everything = search.query().isEmpty();
    int total = 0;
    for (const WalkInMenuItem &item : m_items) {
        if (!item.isOrderable)
            continue;
        if (!everything) {
            FuzzySearch::ScoreOptions options;
            options.prioritizeFields = true;
            if (!search.score(searchFields(item), options))
                continue;
        }
        ++counts[item.categoryKey()];
        ++total;
    }
    counts.insert(allKey, total);
    return counts;
}

int WalkInCatalog::menuItemCountForCategory(const QString &key, const QString &query) const
{
    const QString normalised = key == allKey ? allKey : categoryKey(key);
    return categoryCounts(query).value(normalised);
}

QList<MenuSubcategory> WalkInCatalog::subcategories(const QString &key) const
{
    for (const bj::object &map : m_categoryMaps) {
        if (categoryKey(menuCategoryLookupKey(map)) == key)
            return menuSubcategories(&map);
    }
    return {};
}

QList<MenuSubcategoryGroup<WalkInMenuItem>> WalkInCatalog::subcategoryGroups(const QList<WalkInMenuItem> &items,
                                                                             const QString &query) const
{
    if (items.isEmpty())
        return {};
    return groupMenuSubcategories(
        items, subcategories(items.first().categoryKey()),
        [](const WalkInMenuItem &item) { return item.subcategoryId; }, !query.trimmed().isEmpty());
}

QStringList WalkInCatalog::searchFields(const WalkInMenuItem &item) const
{
    return {item.name, item.categoryName,
            menuSubcategorySearchLabel(item.subcategoryId, subcategories(item.categoryKey())), item.description};
}

QString cleanWalkInErrorText(const QString &text)
{
    static const QRegularExpression bracketStatus(QStringLiteral("^\\[[0-9]+\\]\\s*"));
    static const QRegularExpression statusWord(QStringLiteral("^[0-9]{3}\\s+[A-Z_]+\\s*"));
    QString cleaned = text.trimmed();
    cleaned.remove(bracketStatus);
    cleaned.remove(statusWord);
    cleaned.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    cleaned = cleaned.trimmed();
    if (cleaned.size() > 3
        && ((cleaned.startsWith(u'"') && cleaned.endsWith(u'"'))
            || (cleaned.startsWith(u'\'') && cleaned.endsWith(u'\''))))
        cleaned = cleaned.mid(1, cleaned.size() - 2).trimmed();
    return cleaned.isEmpty() ? QStringLiteral("Request failed. Please try again.") : cleaned;
}

QString walkInMoney(qint64 amount)
{
    return QStringLiteral("PKR ") + NumberHelper::grouped(amount);
}

} // namespace walkin
