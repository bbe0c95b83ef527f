#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class FuzzySearchIndex;

// One row of the banner editor's pickers: an action type or a target (menu item, category,
// brand). A menu-item row carries its category/subcategory group for the headings.
struct APP_EXPORT BannerActionOption {
    QString id;
    QString label;
    QString description; // shown only while the row is disabled
    bool enabled = true;
    std::optional<QString> groupKey;
    std::optional<QString> groupLabel;

    bool operator==(const BannerActionOption &) const = default;
};

// What the searchable sheet is asked to show.
struct APP_EXPORT BannerOptionSheetRequest {
    QList<BannerActionOption> options;
    QString searchHint;
    std::optional<QString> selectedId;
    QString title;
    bool enableSearch = true;
    bool prioritizeItemMatches = false;
};

// One line of the sheet's list: a group heading or an option.
struct APP_EXPORT BannerSheetRow {
    bool heading = false;
    QString text;          // the heading's group label
    int count = 0;         // shown rows of the heading's group
    qsizetype option = -1; // index into the shown options
};

namespace promotions {

inline constexpr char16_t actionItem[] = u"ITEM";
inline constexpr char16_t actionCategory[] = u"CATEGORY";
inline constexpr char16_t actionBrand[] = u"BRAND";
inline constexpr char16_t actionExternalUrl[] = u"EXTERNAL_URL";

// The four values stay (any case, trimmed); anything else is "EXTERNAL_URL".
APP_EXPORT QString normalizeActionType(const QString &stored);
// "Item", "Category", "Open brand menu", "External URL".
APP_EXPORT QString actionTypeLabel(const QString &type);

// The texts that follow the target kind of an action type.
struct APP_EXPORT ActionTargetTexts {
    QString fieldLabel;  // "Menu Item"
    QString placeholder; // "Select menu item"
    QString noOptions;   // under the picker
    QString emptyPicker; // when the picker has nothing to offer
    QString missing;     // the selected id is not among the options
};
APP_EXPORT ActionTargetTexts actionTargetTexts(const QString &type);

// Trimmed; a text without a scheme gets "https://" in front; anything else as it is.
APP_EXPORT QString normalizeExternalUrl(const QString &text);
APP_EXPORT std::optional<QString> emptyToNull(const QString &text);
// The URL field's problem, or none.
APP_EXPORT std::optional<QString> externalUrlError(const QString &text);

// The next display order of a new banner in the list `banners`: the largest order above 0, plus 1.
APP_EXPORT qint64 nextDisplayOrder(const QList<bj::object> &banners);

// Menu items with an id, sorted by lower-cased name and grouped by category and subcategory.
APP_EXPORT QList<BannerActionOption> itemOptions(const QList<bj::object> &items, const QList<bj::object> &categories);
// Active categories with an id, sorted by lower-cased label.
APP_EXPORT QList<BannerActionOption> categoryOptions(const QList<bj::object> &categories);
// Active brands with an id, in the server's order.
APP_EXPORT QList<BannerActionOption> brandOptions(const QList<bj::object> &brands);

// The options matching `query`, best first; with groups, regrouped by each group's best member.
APP_EXPORT QList<BannerActionOption> filterOptions(const QList<BannerActionOption> &options, const QString &query,
                                                   bool prioritizeItemMatches);
// The sheet's lines: a heading above each run of a group that has a label.
APP_EXPORT QList<BannerSheetRow> sheetRows(const QList<BannerActionOption> &shown);

} // namespace promotions

// The same filter for one open sheet: the options' search fields are prepared once, so that a
// keystroke over thousands of menu items compares each distinct text once.
class APP_EXPORT BannerOptionFilter
{
public:
    BannerOptionFilter(QList<BannerActionOption> options, bool prioritizeItemMatches);
    ~BannerOptionFilter();
    QList<BannerActionOption> filter(const QString &query) const;

private:
    QList<BannerActionOption> m_options;
    bool m_prioritize;
    bool m_grouped;
    std::unique_ptr<FuzzySearchIndex> m_index;
};
