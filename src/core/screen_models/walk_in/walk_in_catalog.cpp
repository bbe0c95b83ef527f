/*
 * Prepares a loaded menu for the counter's catalog pane and answers its filters, searches and
 * counts. The constructor and replaceItem both run index(), which derives the category keys,
 * merged categories, subcategories and sorted positions from the two lists; the views read those
 * results instead of sorting again. Positions into m_items tie the derived lists together, so
 * m_itemKeys, m_order and the scores hold just until the items change. A typed query goes through
 * scoresFor, whose caches serve both the visible items and the counts. Two free functions format
 * error text and money.
 */
#include "screen_models/walk_in/walk_in_catalog.h"

#include "utils/fuzzy_search.h"
#include "utils/helper/number_helper.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace walkin {

namespace {

// Stands in for a missing category order, so that such a category sorts behind ordinary orders: 7
// comes before 1073741824. mergeCategoriesFromApi uses the same number, and the two must agree for
// items to follow the order of the category list.
constexpr qint64 kWalkInUnordered = qint64(1) << 30;

} // namespace

WalkInCatalog::WalkInCatalog(QList<WalkInMenuItem> items, QList<bj::object> categoryMaps)
    : m_items(std::move(items)), m_categoryMaps(std::move(categoryMaps))
{
    index();
}

// Rebuilds the derived state in an order that matters: the item keys come first because the
// categories with items and sortOrder read them, and the merge comes before sortOrder, which takes
// its category orders from it.
void WalkInCatalog::index()
{
    m_itemKeys.clear();
    m_itemKeys.reserve(m_items.size());
    for (const WalkInMenuItem &item : std::as_const(m_items))
        m_itemKeys.append(item.categoryKey());
    m_categories = mergeCategoriesFromApi(m_items, m_categoryMaps);
    const QSet<QString> present(m_itemKeys.cbegin(), m_itemKeys.cend());
    m_categoriesWithItems.clear();
    for (const WalkInCategory &category : std::as_const(m_categories)) {
        if (present.contains(category.key))
            m_categoriesWithItems.append(category);
    }
    m_categoryNames = categoryNameByKeyWithFallback(m_categories, m_categoryMaps, m_items);
    sortOrder();
    m_subcategoriesByKey.clear();
    // Scores and search texts belong to the old positions and subcategory labels, so both caches
    // go here; scoresFor builds them again when a query needs them.
    m_scoredQuery.reset();
    m_searchIndex.reset();
    for (const bj::object &map : std::as_const(m_categoryMaps)) {
        const QString key = categoryKey(menuCategoryLookupKey(map));
        if (!m_subcategoriesByKey.contains(key))
            m_subcategoriesByKey.insert(key, menuSubcategories(&map));
    }
}

void WalkInCatalog::replaceItem(const QString &id, const WalkInMenuItem &item)
{
    // A fuller copy usually carries the same texts; then the prepared search texts stay, so
    // the next keystroke after a detail fetch does not prepare the whole catalog again.
    QList<std::pair<qsizetype, QStringList>> before;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == id) {
            // The old texts must be read before the assignment, while the item, its key and its
            // subcategories still belong together.
            before.append({i, itemSearchFields(i)});
            m_items[i] = item;
        }
    }
    if (before.isEmpty())
        return;
    // index() drops the search index, so it is moved out first and goes back when the texts turn
    // out equal. The scores are not kept: the new copy may differ in isOrderable, which scoresFor
    // applies after scoring.
    std::optional<FuzzySearchIndex> searchIndex = std::move(m_searchIndex);
    index();
    const bool sameTexts = std::all_of(before.cbegin(), before.cend(),
                                       [this](const auto &entry) { return itemSearchFields(entry.first) == entry.second; });
    if (sameTexts)
        m_searchIndex = std::move(searchIndex);
}

// The reference points at m_scores, which the next different query overwrites, so finish with it
// before asking for another. Callers pass the query trimmed, so a trailing space causes no new
// scoring.
const QList<std::optional<int>> &WalkInCatalog::scoresFor(const QString &query) const
{
    if (m_scoredQuery == query)
        return m_scores;
    if (!m_searchIndex) {
        m_searchIndex.emplace(m_items.size(), [this](qsizetype i, QStringList &fields) { appendSearchFields(i, fields); });
    }
    m_scores = m_searchIndex->scoreByFieldPriority(query);
    // The search index covers unorderable items too, so that a score's position equals its item's
    // position; their scores are cleared here instead.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!m_items.at(i).isOrderable)
            m_scores[i].reset();
    }
    m_scoredQuery = query;
    return m_scores;
}

QList<WalkInCategory> WalkInCatalog::categories() const
{
    return m_categories;
}

bool WalkInCatalog::hasCategory(const QString &selectedKey) const
{
    // "all" is a filter rather than a merged category, so it is answered before the lookup.
    if (selectedKey == allKey)
        return true;
    const QString key = categoryKey(selectedKey);
    return std::any_of(m_categories.cbegin(), m_categories.cend(),
                       [&key](const WalkInCategory &c) { return c.key == key; });
}

std::optional<WalkInMenuItem> WalkInCatalog::currentMenuItem(const QString &id) const
{
    for (const WalkInMenuItem &item : m_items) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

void WalkInCatalog::sortOrder()
{
    QHash<QString, qint64> order;
    for (const WalkInCategory &category : std::as_const(m_categories))
        order.insert(category.key, category.hasDisplayOrder ? category.displayOrder : kWalkInUnordered);
    struct Entry {
        qsizetype index;
        qint64 order;
        QString name;
    };
    QList<Entry> entries;
    entries.reserve(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const WalkInMenuItem &item = m_items.at(i);
        // Unorderable items stay out of m_order, and so out of both branches of visibleIndexes.
        // The name is lower-cased once here rather than in each comparison.
        if (item.isOrderable)
            entries.append({i, order.value(m_itemKeys.at(i), kWalkInUnordered), item.name.toLower()});
    }
    std::stable_sort(entries.begin(), entries.end(), [this](const Entry &a, const Entry &b) {
        if (a.order != b.order)
            return a.order < b.order;
        // Two categories can share an order, for example when neither has one; comparing the keys
        // next keeps their items from mixing.
        const QString &keyA = m_itemKeys.at(a.index);
        const QString &keyB = m_itemKeys.at(b.index);
        if (keyA != keyB)
            return QString::compare(keyA, keyB) < 0;
        const qint64 displayA = m_items.at(a.index).displayOrder;
        const qint64 displayB = m_items.at(b.index).displayOrder;
        if (displayA != displayB)
            return displayA < displayB;
        return QString::compare(a.name, b.name) < 0;
    });
    m_order.clear();
    m_order.reserve(entries.size());
    for (const Entry &entry : std::as_const(entries))
        m_order.append(entry.index);
}

QList<qsizetype> WalkInCatalog::visibleIndexes(const QString &selectedKey, const QString &query) const
{
    const QString filter = categoryKey(selectedKey);
    const QString trimmedQuery = query.trimmed();
    QList<qsizetype> visible;
    if (trimmedQuery.isEmpty()) {
        if (filter == allKey)
            return m_order;
        for (qsizetype index : m_order) {
            if (m_itemKeys.at(index) == filter)
                visible.append(index);
        }
        return visible;
    }
    const QList<std::optional<int>> &scores = scoresFor(trimmedQuery);
    QList<std::pair<int, qsizetype>> scored;
    // Walking m_order before the stable sort makes catalog order the tie-break: scores 2, 0, 2 for
    // positions 5, 3, 8 give 3, 5, 8.
    for (qsizetype index : m_order) {
        if (filter != allKey && m_itemKeys.at(index) != filter)
            continue;
        if (const std::optional<int> score = scores.at(index))
            scored.append({*score, index});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    visible.reserve(scored.size());
    for (const auto &entry : std::as_const(scored))
        visible.append(entry.second);
    return visible;
}

QList<WalkInMenuItem> WalkInCatalog::visibleItems(const QString &selectedKey, const QString &query) const
{
    QList<WalkInMenuItem> visible;
    for (qsizetype index : visibleIndexes(selectedKey, query))
        visible.append(m_items.at(index));
    return visible;
}

QHash<QString, int> WalkInCatalog::categoryCounts(const QString &query) const
{
    QHash<QString, int> counts;
    const QString trimmedQuery = query.trimmed();
    // A null pointer means no query was typed, and then being orderable is enough to be counted.
    const QList<std::optional<int>> *scores = trimmedQuery.isEmpty() ? nullptr : &scoresFor(trimmedQuery);
    int total = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!m_items.at(i).isOrderable || (scores && !scores->at(i)))
            continue;
        ++counts[m_itemKeys.at(i)];
        ++total;
    }
    // A category without a matching item has no entry, which menuItemCountForCategory reads as 0.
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
    // The key is looked up as given, so it must already be in the form categoryKey() returns; an
    // unknown key gives an empty list.
    return m_subcategoriesByKey.value(key);
}

QList<MenuSubcategoryGroup<WalkInMenuItem>> WalkInCatalog::subcategoryGroups(const QList<WalkInMenuItem> &items,
                                                                             const QString &query) const
{
    // The first item decides the category, so the caller must pass items of one category; the
    // guard keeps first() off an empty list.
    if (items.isEmpty())
        return {};
    return groupMenuSubcategories(
        items, subcategories(items.first().categoryKey()),
        [](const WalkInMenuItem &item) { return item.subcategoryId; }, !query.trimmed().isEmpty());
}

QStringList WalkInCatalog::itemSearchFields(qsizetype index) const
{
    QStringList fields;
    appendSearchFields(index, fields);
    return fields;
}

// Reads the key and subcategories that index() prepared, so those must be current. All four fields
// are appended even when blank, which keeps their positions fixed; searchFields has to list the
// same ones in the same order.
void WalkInCatalog::appendSearchFields(qsizetype index, QStringList &fields) const
{
    const WalkInMenuItem &item = m_items.at(index);
    const auto subcategories = m_subcategoriesByKey.constFind(m_itemKeys.at(index));
    fields.append(item.name);
    fields.append(item.categoryName);
    fields.append(menuSubcategorySearchLabel(item.subcategoryId, subcategories == m_subcategoriesByKey.constEnd() ? QList<MenuSubcategory>() : *subcategories));
    fields.append(item.description);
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
    // The order of the steps matters: both patterns are anchored at the start, so the bracket has
    // to go before the status word can match, and quotes are unescaped before a wrapping pair is
    // looked for. [409] 409 CONFLICT \"Table taken\" ends as Table taken.
    QString cleaned = text.trimmed();
    cleaned.remove(bracketStatus);
    cleaned.remove(statusWord);
    cleaned.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    cleaned = cleaned.trimmed();
    // The size is counted with the quotes: "ab" has four characters and loses them, "a" has three
    // and keeps them.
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
