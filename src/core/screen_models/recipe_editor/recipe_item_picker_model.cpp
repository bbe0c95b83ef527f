/*
 * Turns a fixed list of menu items into the rows of a picker: sections by category, subheadings by
 * subcategory, and the items, narrowed by a selected category and a search text. The constructor
 * reads each item once, and from then on an item is known by its index, which is the same in the
 * item list, the readings and the search scores. Loaded categories take precedence over the
 * category data inside the items. The const getters build their results on first use and keep
 * them; setters drop just the caches their change affects, then emit the change signal.
 */
#include "screen_models/recipe_editor/recipe_item_picker_model.h"

#include "api/category_api_handler.h"
#include "models/menu_subcategory_groups.h"
#include "services/admin_session.h"
#include "services/restaurant_brand_service.h"
#include "utils/helper/uuid_helper.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

QString recipePickerText(const bj::object &map, std::string_view key)
{
    return jsonread::text(map.if_contains(key)).trimmed();
}

// The first key with non-blank text wins, so a blank "name" beside a "title" of "Tea" gives "Tea".
// Empty when no key has text.
QString recipePickerFirstText(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        QString text = recipePickerText(map, key);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// A number gives its whole part; anything else is read as whole-number text with blanks around
// it allowed and nothing else (no sign other than '-', no fraction).
std::optional<qint64> recipePickerOrder(const bj::value *value)
{
    if (value && (value->is_int64() || value->is_uint64() || value->is_double())) {
        const double number = value->is_double() ? value->as_double()
                                                 : (value->is_int64() ? double(value->as_int64()) : double(value->as_uint64()));
        // Converting a double outside the qint64 range is undefined, so NaN, infinities and
        // magnitudes above 9.0e18 are refused before the cast.
        if (!std::isfinite(number) || std::fabs(number) > 9.0e18)
            return std::nullopt;
        return qint64(std::trunc(number));
    }
    // At most 18 digits always fit a qint64, so the conversion below cannot overflow. "12" is read
    // as 12; "12.5" and "+3" are refused.
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,18}$"));
    const QString text = jsonread::text(value).trimmed();
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

} // namespace

RecipeItemPickerModel::RecipeItemPickerModel(QList<bj::object> items, QObject *parent)
    : QObject(parent), m_items(std::move(items))
{
    m_readings.reserve(m_items.size());
    for (const bj::object &item : std::as_const(m_items)) {
        Reading reading;
        reading.categoryId = categoryIdOf(item);
        reading.inlineName = inlineCategoryNameOf(item);
        reading.name = recipePickerFirstText(item, {"name", "title"});
        // The fallback name is a real reading: the item is also sorted and searched by it.
        if (reading.name.isEmpty())
            reading.name = QStringLiteral("Menu item");
        reading.lowerName = reading.name.toLower();
        reading.description = descriptionOf(item);
        reading.subcategoryId = menuItemSubcategoryId(item);
        // Each distinct category id gets a small number in order of first appearance. Items with
        // ids A, B, A get 0, 1, 0. These numbers index the per-category lists, so they must stay
        // fixed for the life of the model.
        auto slot = m_categoryIndex.constFind(reading.categoryId);
        if (slot == m_categoryIndex.cend()) {
            slot = m_categoryIndex.insert(reading.categoryId, int(m_categoryIds.size()));
            m_categoryIds.append(reading.categoryId);
        }
        reading.category = *slot;
        m_readings.append(std::move(reading));
    }
}

// When "category" is an object, its own id decides and the item's "categoryId" is not consulted.
// Otherwise "categoryId" comes first, then "category" read as plain text. The result is never
// empty, so every item belongs to some category.
QString RecipeItemPickerModel::categoryIdOf(const bj::object &item)
{
    QString id;
    const bj::value *category = item.if_contains("category");
    if (category && category->is_object())
        id = recipePickerFirstText(category->get_object(), {"id", "categoryId"});
    else {
        id = recipePickerText(item, "categoryId");
        if (id.isEmpty())
            id = jsonread::text(category).trimmed();
    }
    return id.isEmpty() ? uncategorizedId : id;
}

QString RecipeItemPickerModel::inlineCategoryNameOf(const bj::object &item)
{
    QString name = recipePickerFirstText(item, {"categoryName", "categoryTitle"});
    if (name.isEmpty()) {
        const bj::value *category = item.if_contains("category");
        if (category && category->is_object())
            name = recipePickerFirstText(category->get_object(), {"name", "title"});
        else if (category && category->is_string())
            name = qstr(category->get_string()).trimmed();
    }
    // A plain "category" string may hold an id instead of a name. A UUID is therefore treated like
    // a missing name and never shown to the user.
    if (name.isEmpty() || UuidHelper::isUuid(QStringView(name)))
        return uncategorizedName;
    return name;
}

QString RecipeItemPickerModel::descriptionOf(const bj::object &item)
{
    return recipePickerFirstText(item, {"description", "shortDescription"});
}

// Lowercases the text, splits it at underscores and blanks and capitalises each word: "OUT_OF
// stock" becomes "Out Of Stock". Empty parts are skipped, which is what makes reading the first
// character of each part valid.
QString RecipeItemPickerModel::readable(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[_\\s]+"));
    QStringList parts = text.toLower().trimmed().split(separators, Qt::SkipEmptyParts);
    for (QString &part : parts)
        part[0] = part.at(0).toUpper();
    return parts.join(u' ');
}

// Entries without an id are dropped, and of two entries with the same id the later one stays.
QHash<QString, RecipePickerCategory> RecipeItemPickerModel::readCategories(const QList<bj::object> &maps)
{
    QHash<QString, RecipePickerCategory> categories;
    for (qsizetype i = 0; i < maps.size(); ++i) {
        const bj::object &map = maps.at(i);
        RecipePickerCategory category;
        category.id = recipePickerFirstText(map, {"id", "categoryId"});
        if (category.id.isEmpty())
            continue;
        category.name = recipePickerFirstText(map, {"name", "title"});
        if (category.name.isEmpty())
            category.name = uncategorizedName;
        const bj::value *order = map.if_contains("displayOrder");
        if (!order || order->is_null())
            order = map.if_contains("sortOrder");
        // An absent or null "displayOrder" gives way to "sortOrder". If the chosen value is not a
        // whole number, the entry's position in the list is used, counting dropped entries too.
        category.displayOrder = recipePickerOrder(order).value_or(i);
        category.subcategories = menuSubcategories(&map);
        categories.insert(category.id, std::move(category));
    }
    return categories;
}

QCoro::Task<void> RecipeItemPickerModel::loadCategories()
{
    // The model can be destroyed while a request is awaited. The guard lives in the coroutine, so
    // it can be tested before any member is read; the test of the pointer must come before the
    // test of the closed flag.
    const QPointer<RecipeItemPickerModel> self(this);
    QHash<QString, RecipePickerCategory> loaded;
    try {
        QCoro::Task<std::optional<QString>> tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (token && !token->trimmed().isEmpty() && self && !m_closed) {
            const std::optional<QString> brandId = RestaurantBrandService::instance().selectedBrandIdForApi();
            QCoro::Task<QList<bj::object>> fetching = CategoryApiHandler::instance().fetchMenuCategories(*token, brandId, false);
            const QList<bj::object> maps = co_await std::move(fetching);
            loaded = readCategories(maps);
        }
    } catch (...) {
        // The page works from the items' own category data instead.
        loaded.clear();
    }
    if (!self || m_closed)
        co_return;
    // Categories go in before the loading flag is cleared. The other way round, items waiting for
    // a name would be redrawn for a moment as uncategorized. An empty or failed load leaves the
    // stored categories alone but still ends the loading state.
    if (!loaded.isEmpty())
        setLoadedCategories(std::move(loaded));
    setCategoriesLoading(false);
}

void RecipeItemPickerModel::setLoadedCategories(QHash<QString, RecipePickerCategory> categories)
{
    m_loaded = std::move(categories);
    // The search index contains category and subcategory names, so it has to be rebuilt from the
    // new categories. A change of the loading flag alone does not alter those names and keeps the
    // index.
    m_search.reset();
    invalidate();
}

void RecipeItemPickerModel::setCategoriesLoading(bool loading)
{
    if (loading == m_categoriesLoading)
        return;
    m_categoriesLoading = loading;
    invalidate();
}

// Drops everything derived from the categories or the loading flag. Cached rows carry a pending
// mark, so they go stale when loading ends even if no category arrived.
void RecipeItemPickerModel::invalidate()
{
    m_stripValid = false;
    m_arranged = false;
    m_categoryRows.clear();
    m_visibleValid = false;
    m_rowsValid = false;
    m_scoredQuery.clear();
    m_scores.clear();
    Q_EMIT changed();
}

void RecipeItemPickerModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    // The arrangement and the per-category rows do not depend on the query and are kept. Old
    // scores need no clearing, because they are stored with the query they were computed for.
    m_query = query;
    m_visibleValid = false;
    m_rowsValid = false;
    Q_EMIT changed();
}

void RecipeItemPickerModel::selectCategory(const QString &categoryId)
{
    if (categoryId == m_selected)
        return;
    // Scores cover all items whatever is selected, so switching category during a search does not
    // score again.
    m_selected = categoryId;
    m_visibleValid = false;
    m_rowsValid = false;
    Q_EMIT changed();
}

// An id that no item's category matches counts as "all". The stored selection itself is not
// changed, so callers should use this result and not the raw member.
QString RecipeItemPickerModel::selectedCategory() const
{
    if (m_selected == allCategories || stripCategory(m_selected))
        return m_selected;
    return allCategories;
}

QString RecipeItemPickerModel::categoryLabel(int item) const
{
    const Reading &reading = m_readings.at(item);
    const auto loaded = m_loaded.constFind(reading.categoryId);
    return loaded != m_loaded.cend() ? loaded->name : reading.inlineName;
}

// Categories that were not loaded share one position, so their items tie here and are ordered by
// name.
qint64 RecipeItemPickerModel::categoryOrder(int item) const
{
    const auto loaded = m_loaded.constFind(m_readings.at(item).categoryId);
    return loaded != m_loaded.cend() ? loaded->displayOrder : unorderedPosition;
}

// Pending means a better name may still arrive: loading is running, the category is not loaded and
// the item itself names none. An item with an inline name is shown with it at once.
bool RecipeItemPickerModel::categoryPending(int item) const
{
    const Reading &reading = m_readings.at(item);
    return m_categoriesLoading && !m_loaded.contains(reading.categoryId) && reading.inlineName == uncategorizedName;
}

bool RecipeItemPickerModel::anyPending() const
{
    if (!m_categoriesLoading)
        return false;
    for (int i = 0; i < m_readings.size(); ++i) {
        if (categoryPending(i))
            return true;
    }
    return false;
}

// The list must be built first, since that also fills the index. The returned pointer points into
// the cached list and is valid until that list is rebuilt.
const RecipePickerCategory *RecipeItemPickerModel::stripCategory(const QString &id) const
{
    stripCategories();
    const auto found = m_stripIndex.constFind(id);
    return found == m_stripIndex.cend() ? nullptr : &m_strip.at(*found);
}

// Holds the categories that items use, so a loaded category without items does not appear. It
// works on a copy of the loaded map, which leaves the stored categories untouched.
const QList<RecipePickerCategory> &RecipeItemPickerModel::stripCategories() const
{
    if (m_stripValid)
        return m_strip;
    QHash<QString, RecipePickerCategory> all = m_loaded;
    QList<QString> used;
    QSet<QString> usedSet;
    for (int i = 0; i < m_readings.size(); ++i) {
        const Reading &reading = m_readings.at(i);
        auto found = all.find(reading.categoryId);
        if (found == all.end()) {
            RecipePickerCategory added;
            added.id = reading.categoryId;
            added.name = reading.inlineName;
            // Adding the item index keeps unloaded categories in order of first appearance: those
            // first seen at items 2 and 5 get offsets 2 and 5.
            added.displayOrder = unorderedPosition + i;
            const bj::value *category = m_items.at(i).if_contains("category");
            if (category && category->is_object())
                added.subcategories = menuSubcategories(&category->get_object());
            all.insert(added.id, std::move(added));
        } else if (found->name == uncategorizedName && reading.inlineName != uncategorizedName) {
            // A category still carrying the placeholder name, loaded or just added, takes the
            // first real name that one of its items gives.
            found->name = reading.inlineName;
        }
        if (!usedSet.contains(reading.categoryId)) {
            usedSet.insert(reading.categoryId);
            used.append(reading.categoryId);
        }
    }
    m_strip.clear();
    for (const QString &id : std::as_const(used))
        m_strip.append(all.value(id));
    std::stable_sort(m_strip.begin(), m_strip.end(), [](const RecipePickerCategory &a, const RecipePickerCategory &b) {
        if (a.displayOrder != b.displayOrder)
            return a.displayOrder < b.displayOrder;
        return a.name.toLower() < b.name.toLower();
    });
    m_stripIndex.clear();
    for (int i = 0; i < m_strip.size(); ++i)
        m_stripIndex.insert(m_strip.at(i).id, i);
    m_stripValid = true;
    return m_strip;
}

// Sorts item indexes by category position, then by lowercase name; full ties keep the list order.
// With Tea (position 2), Soup (1) and Cola (2) as items 0 to 2, the order is 1, 2, 0.
void RecipeItemPickerModel::arrange() const
{
    if (m_arranged)
        return;
    m_order.resize(m_readings.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    QList<qint64> orders(m_readings.size());
    for (int i = 0; i < m_readings.size(); ++i)
        orders[i] = categoryOrder(i);
    std::stable_sort(m_order.begin(), m_order.end(), [this, &orders](int a, int b) {
        if (orders.at(a) != orders.at(b))
            return orders.at(a) < orders.at(b);
        return m_readings.at(a).lowerName < m_readings.at(b).lowerName;
    });
    m_categorySequence.clear();
    m_categoryItems = QList<QList<int>>(m_categoryIds.size());
    for (int i : std::as_const(m_order)) {
        QList<int> &items = m_categoryItems[m_readings.at(i).category];
        // A category enters the sequence with its first item in sorted order, so sections follow
        // the sorted items and none is listed without items.
        if (items.isEmpty())
            m_categorySequence.append(m_readings.at(i).category);
        items.append(i);
    }
    m_categoryRows = QList<std::optional<QList<Row>>>(m_categoryIds.size());
    m_arranged = true;
}

const QList<RecipeItemPickerModel::Row> &RecipeItemPickerModel::categoryRows(int category) const
{
    arrange();
    // The arrangement must run first because it sizes this cache. The reference stays valid while
    // the rows are built, as nothing called below resizes the cache.
    std::optional<QList<Row>> &cached = m_categoryRows[category];
    if (cached)
        return *cached;
    cached.emplace();
    appendGroupedRows(*cached, category, m_categoryItems.at(category), false);
    return *cached;
}

void RecipeItemPickerModel::appendGroupedRows(QList<Row> &rows, int category, const QList<int> &items,
                                              bool byItem) const
{
    const RecipePickerCategory *strip = stripCategory(m_categoryIds.at(category));
    const auto subcategoryOf = [this](int item) { return m_readings.at(item).subcategoryId; };
    const QList<MenuSubcategoryGroup<int>> groups = groupMenuSubcategories(
        items, strip ? strip->subcategories : QList<MenuSubcategory>(), subcategoryOf, byItem);
    for (const MenuSubcategoryGroup<int> &group : groups) {
        // Groups without a name add their items with no heading above them.
        if (group.name) {
            Row heading;
            heading.kind = Row::Kind::subheading;
            heading.title = *group.name;
            heading.count = int(group.items.size());
            rows.append(heading);
        }
        for (int item : group.items) {
            Row row;
            row.item = item;
            row.pending = categoryPending(item);
            rows.append(row);
        }
    }
}

const QList<int> &RecipeItemPickerModel::visibleItems() const
{
    if (m_visibleValid)
        return m_visible;
    arrange();
    const QString selected = selectedCategory();
    if (selected == allCategories)
        m_visible = m_order;
    else
        m_visible = m_categoryItems.value(m_categoryIndex.value(selected, -1));
    if (!m_query.trimmed().isEmpty()) {
        // Clearing the caches empties the scored query, which a non-blank query can never equal,
        // so scoring then runs again.
        if (m_scoredQuery != m_query || m_scores.size() != m_readings.size()) {
            if (!m_search) {
                QList<QStringList> fields;
                fields.reserve(m_readings.size());
                for (int i = 0; i < m_readings.size(); ++i) {
                    const Reading &reading = m_readings.at(i);
                    const RecipePickerCategory *strip = stripCategory(reading.categoryId);
                    fields.append({reading.name, categoryLabel(i),
                                   menuSubcategorySearchLabel(reading.subcategoryId, strip ? strip->subcategories : QList<MenuSubcategory>()),
                                   reading.description});
                }
                m_search.emplace(fields);
            }
            m_scores = m_search->scoreByFieldPriority(m_query);
            m_scoredQuery = m_query;
        }
        QList<int> matched;
        for (int i : std::as_const(m_visible)) {
            if (m_scores.at(i))
                matched.append(i);
        }
        // Lower scores come first. The stable sort leaves equally good matches in the arranged
        // order.
        std::stable_sort(matched.begin(), matched.end(), [this](int a, int b) { return *m_scores.at(a) < *m_scores.at(b); });
        m_visible = std::move(matched);
    }
    m_visibleValid = true;
    return m_visible;
}

const QList<RecipeItemPickerModel::Row> &RecipeItemPickerModel::rows() const
{
    if (m_rowsValid)
        return m_rows;
    const QList<int> &visible = visibleItems();
    const bool all = selectedCategory() == allCategories;
    const bool byItem = !m_query.trimmed().isEmpty();
    m_rows.clear();
    const auto addSection = [this](int first, qsizetype count) {
        Row section;
        section.kind = Row::Kind::section;
        section.item = first;
        section.title = categoryLabel(first);
        section.pending = categoryPending(first);
        section.count = int(count);
        m_rows.append(section);
    };
    if (!byItem) {
        // The same rows a search-free bucketing of `visible` gives, from the per-category cache.
        const QList<int> chosen = all ? m_categorySequence : QList<int>{m_categoryIndex.value(selectedCategory(), -1)};
        for (int category : chosen) {
            if (category < 0 || m_categoryItems.at(category).isEmpty())
                continue;
            if (all)
                addSection(m_categoryItems.at(category).first(), m_categoryItems.at(category).size());
            m_rows.append(categoryRows(category));
        }
        m_rowsValid = true;
        return m_rows;
    }
    QList<int> order;
    QList<QList<int>> buckets(m_categoryIds.size());
    // During a search, categories appear in the order of their best match, not by their position.
    // If the matches belong to categories B, A, B, section B comes first with two items.
    for (int i : visible) {
        QList<int> &bucket = buckets[m_readings.at(i).category];
        if (bucket.isEmpty())
            order.append(m_readings.at(i).category);
        bucket.append(i);
    }
    // Only a size estimate: one row per item plus a section and one subheading per category. More
    // subheadings simply make the list grow.
    m_rows.reserve(visible.size() + 2 * order.size());
    for (int category : std::as_const(order)) {
        const QList<int> &bucket = buckets.at(category);
        if (all)
            addSection(bucket.first(), bucket.size());
        appendGroupedRows(m_rows, category, bucket, byItem);
    }
    m_rowsValid = true;
    return m_rows;
}

QString RecipeItemPickerModel::countBadge() const
{
    // Counts all items given to the model, regardless of search or selection.
    const qsizetype count = m_items.size();
    return QString::number(count) + (count == 1 ? QStringLiteral(" ITEM") : QStringLiteral(" ITEMS"));
}

std::pair<QString, QString> RecipeItemPickerModel::emptyTexts() const
{
    if (!m_query.trimmed().isEmpty() || selectedCategory() != allCategories)
        return {QStringLiteral("No matching menu items"), QStringLiteral("Try another item name or category.")};
    return {QStringLiteral("No menu items available"), QStringLiteral("Every available menu item already has a recipe.")};
}

// Returns a copy of the item with the label shown for its category added, so the receiver need not
// resolve the category again. The index must be a valid item index.
bj::object RecipeItemPickerModel::result(int item) const
{
    bj::object map = m_items.at(item);
    map["_resolvedCategoryName"] = jval(categoryLabel(item));
    return map;
}
