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

namespace {

QString recipePickerText(const bj::object &map, std::string_view key)
{
    return jsonread::text(map.if_contains(key)).trimmed();
}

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
        if (!std::isfinite(number) || std::fabs(number) > 9.0e18)
            return std::nullopt;
        return qint64(std::trunc(number));
    }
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
        if (reading.name.isEmpty())
            reading.name = QStringLiteral("Menu item");
        reading.lowerName = reading.name.toLower();
        reading.description = descriptionOf(item);
        reading.subcategoryId = menuItemSubcategoryId(item);
        m_readings.append(std::move(reading));
    }
}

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
    if (name.isEmpty() || UuidHelper::isUuid(QStringView(name)))
        return uncategorizedName;
    return name;
}

QString RecipeItemPickerModel::descriptionOf(const bj::object &item)
{
    return recipePickerFirstText(item, {"description", "shortDescription"});
}

QString RecipeItemPickerModel::readable(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[_\\s]+"));
    QStringList parts = text.toLower().trimmed().split(separators, Qt::SkipEmptyParts);
    for (QString &part : parts)
        part[0] = part.at(0).toUpper();
    return parts.join(u' ');
}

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
        category.displayOrder = recipePickerOrder(order).value_or(i);
        category.subcategories = menuSubcategories(&map);
        categories.insert(category.id, std::move(category));
    }
    return categories;
}

QCoro::Task<void> RecipeItemPickerModel::loadCategories()
{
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
    if (!loaded.isEmpty())
        setLoadedCategories(std::move(loaded));
    setCategoriesLoading(false);
}

void RecipeItemPickerModel::setLoadedCategories(QHash<QString, RecipePickerCategory> categories)
{
    m_loaded = std::move(categories);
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

void RecipeItemPickerModel::invalidate()
{
    m_stripValid = false;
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
    m_query = query;
    m_visibleValid = false;
    m_rowsValid = false;
    Q_EMIT changed();
}

void RecipeItemPickerModel::selectCategory(const QString &categoryId)
{
    if (categoryId == m_selected)
        return;
    m_selected = categoryId;
    m_visibleValid = false;
    m_rowsValid = false;
    Q_EMIT changed();
}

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

qint64 RecipeItemPickerModel::categoryOrder(int item) const
{
    const auto loaded = m_loaded.constFind(m_readings.at(item).categoryId);
    return loaded != m_loaded.cend() ? loaded->displayOrder : unorderedPosition;
}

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

const RecipePickerCategory *RecipeItemPickerModel::stripCategory(const QString &id) const
{
    stripCategories();
    const auto found = m_stripIndex.constFind(id);
    return found == m_stripIndex.cend() ? nullptr : &m_strip.at(*found);
}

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
            added.displayOrder = unorderedPosition + i;
            const bj::value *category = m_items.at(i).if_contains("category");
            if (category && category->is_object())
                added.subcategories = menuSubcategories(&category->get_object());
            all.insert(added.id, std::move(added));
        } else if (found->name == uncategorizedName && reading.inlineName != uncategorizedName) {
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

const QList<int> &RecipeItemPickerModel::visibleItems() const
{
    if (m_visibleValid)
        return m_visible;
    const QString selected = selectedCategory();
    m_visible.clear();
    for (int i = 0; i < m_readings.size(); ++i) {
        if (selected == allCategories || m_readings.at(i).categoryId == selected)
            m_visible.append(i);
    }
    std::stable_sort(m_visible.begin(), m_visible.end(), [this](int a, int b) {
        const qint64 orderA = categoryOrder(a);
        const qint64 orderB = categoryOrder(b);
        if (orderA != orderB)
            return orderA < orderB;
        return m_readings.at(a).lowerName < m_readings.at(b).lowerName;
    });
    if (!m_query.trimmed().isEmpty()) {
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
    QList<QString> order;
    QHash<QString, QList<int>> buckets;
    for (int i : visible) {
        const QString &id = m_readings.at(i).categoryId;
        auto bucket = buckets.find(id);
        if (bucket == buckets.end()) {
            bucket = buckets.insert(id, {});
            order.append(id);
        }
        bucket->append(i);
    }
    const bool all = selectedCategory() == allCategories;
    const bool byItem = !m_query.trimmed().isEmpty();
    m_rows.clear();
    m_rows.reserve(visible.size() + 2 * order.size());
    for (const QString &id : std::as_const(order)) {
        const QList<int> &bucket = buckets.value(id);
        if (all) {
            Row section;
            section.kind = Row::Kind::section;
            section.item = bucket.first();
            section.title = categoryLabel(bucket.first());
            section.pending = categoryPending(bucket.first());
            section.count = int(bucket.size());
            m_rows.append(section);
        }
        const RecipePickerCategory *strip = stripCategory(id);
        const auto subcategoryOf = [this](int item) { return m_readings.at(item).subcategoryId; };
        const QList<MenuSubcategoryGroup<int>> groups = groupMenuSubcategories(
            bucket, strip ? strip->subcategories : QList<MenuSubcategory>(), subcategoryOf, byItem);
        for (const MenuSubcategoryGroup<int> &group : groups) {
            if (group.name) {
                Row heading;
                heading.kind = Row::Kind::subheading;
                heading.title = *group.name;
                heading.count = int(group.items.size());
                m_rows.append(heading);
            }
            for (int item : group.items) {
                Row row;
                row.item = item;
                row.pending = categoryPending(item);
                m_rows.append(row);
            }
        }
    }
    m_rowsValid = true;
    return m_rows;
}

QString RecipeItemPickerModel::countBadge() const
{
    const qsizetype count = m_items.size();
    return QString::number(count) + (count == 1 ? QStringLiteral(" ITEM") : QStringLiteral(" ITEMS"));
}

std::pair<QString, QString> RecipeItemPickerModel::emptyTexts() const
{
    if (!m_query.trimmed().isEmpty() || selectedCategory() != allCategories)
        return {QStringLiteral("No matching menu items"), QStringLiteral("Try another item name or category.")};
    return {QStringLiteral("No menu items available"), QStringLiteral("Every available menu item already has a recipe.")};
}

bj::object RecipeItemPickerModel::result(int item) const
{
    bj::object map = m_items.at(item);
    map["_resolvedCategoryName"] = jval(categoryLabel(item));
    return map;
}
