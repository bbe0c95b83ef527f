#pragma once

// The state of the page on which the user picks the menu item of a new recipe: the items it was
// given (fixed), the brand's categories once loaded, the chosen category and the query, and what
// follows from them (strip, visible items, the flattened list the page paints).

#include "app_export.h"
#include "models/menu_subcategory.h"
#include "utils/fuzzy_search.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

struct APP_EXPORT RecipePickerCategory {
    QString id;
    QString name;
    qint64 displayOrder = 0;
    QList<MenuSubcategory> subcategories;
};

class APP_EXPORT RecipeItemPickerModel : public QObject
{
    Q_OBJECT
public:
    static inline const QString allCategories = QStringLiteral("all");
    static inline const QString uncategorizedId = QStringLiteral("__uncategorized__");
    static inline const QString uncategorizedName = QStringLiteral("Uncategorized");
    static constexpr qint64 unorderedPosition = 1073741824;

    // One row of the page's list.
    struct Row {
        enum class Kind { section,
                          subheading,
                          item };
        Kind kind = Kind::item;
        QString title; // section: the category label; subheading: the group name
        int count = 0; // section and subheading: their item count
        bool pending = false;
        int item = -1; // item and section: index into items()
    };

    explicit RecipeItemPickerModel(QList<bj::object> items, QObject *parent = nullptr);

    // ---- Readings of one item map ----
    static QString categoryIdOf(const bj::object &item);
    static QString inlineCategoryNameOf(const bj::object &item);
    static QString descriptionOf(const bj::object &item);
    // "DEAL_BOX" → "Deal Box".
    static QString readable(const QString &text);
    // The brand's category maps as the picker keys them (a later id replaces an earlier one).
    static QHash<QString, RecipePickerCategory> readCategories(const QList<bj::object> &maps);

    // Fetches the brand's categories once; any failure leaves them empty. Loading ends either way.
    QCoro::Task<void> loadCategories();
    void setLoadedCategories(QHash<QString, RecipePickerCategory> categories);
    void setCategoriesLoading(bool loading);
    // The page is gone: a late answer changes nothing.
    void close() { m_closed = true; }

    const QList<bj::object> &items() const { return m_items; }
    bool categoriesLoading() const { return m_categoriesLoading; }
    const QHash<QString, RecipePickerCategory> &loadedCategories() const { return m_loaded; }

    void setQuery(const QString &query);
    const QString &query() const { return m_query; }
    void selectCategory(const QString &categoryId);
    // The chosen category, or "all" once no strip category has it.
    QString selectedCategory() const;

    QString categoryLabel(int item) const;
    qint64 categoryOrder(int item) const;
    bool categoryPending(int item) const;
    bool anyPending() const;

    const QList<RecipePickerCategory> &stripCategories() const;
    // Indices into items(), in the order the page lists them.
    const QList<int> &visibleItems() const;
    const QList<Row> &rows() const;

    // "2 ITEMS", "1 ITEM".
    QString countBadge() const;
    // The empty view's title and text.
    std::pair<QString, QString> emptyTexts() const;
    // The chosen item's map with "_resolvedCategoryName" as the card shows it.
    bj::object result(int item) const;

Q_SIGNALS:
    void changed();

private:
    struct Reading {
        QString categoryId;
        QString inlineName;
        QString name;
        QString lowerName;
        QString description;
        std::optional<QString> subcategoryId;
        // Index into m_categoryIds.
        int category = 0;
    };

    void invalidate();
    const RecipePickerCategory *stripCategory(const QString &id) const;
    // Every item in listing order (category order, then name); per category its items in that
    // order and the categories by first appearance. Changes only with the category data.
    void arrange() const;
    // A category's subheadings and cards without a query; kept until the category data changes.
    const QList<Row> &categoryRows(int category) const;
    // A category's items under their subcategory headings, as rows.
    void appendGroupedRows(QList<Row> &rows, int category, const QList<int> &items, bool byItem) const;

    QList<bj::object> m_items;
    QList<Reading> m_readings;
    QList<QString> m_categoryIds;
    QHash<QString, int> m_categoryIndex;
    QHash<QString, RecipePickerCategory> m_loaded;
    bool m_categoriesLoading = true;
    bool m_closed = false;
    QString m_selected = allCategories;
    QString m_query;

    mutable bool m_stripValid = false;
    mutable QList<RecipePickerCategory> m_strip;
    mutable QHash<QString, int> m_stripIndex;
    mutable bool m_arranged = false;
    mutable QList<int> m_order;
    mutable QList<int> m_categorySequence;
    mutable QList<QList<int>> m_categoryItems;
    mutable QList<std::optional<QList<Row>>> m_categoryRows;
    mutable bool m_visibleValid = false;
    mutable QList<int> m_visible;
    mutable bool m_rowsValid = false;
    mutable QList<Row> m_rows;
    mutable std::optional<FuzzySearchIndex> m_search;
    mutable QString m_scoredQuery;
    mutable QList<std::optional<int>> m_scores;
};
