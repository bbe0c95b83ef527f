/*
 * Supplies the choices for a promotion's action: it turns catalog JSON into option lists, checks
 * typed web addresses, and searches and lays out the options. Items, categories and brands all
 * become BannerActionOption values, but only items carry a group key and label. A search ranks
 * options and then brings the members of each group together again, which sheetRows() relies on
 * because it starts a heading wherever the group changes. BannerOptionFilter runs such a search
 * repeatedly over one fixed list and builds an index once when item matches have priority.
 */
#include "screen_models/promotions/promotion_action_options.h"

#include "models/menu_subcategory.h"
#include "models/menu_subcategory_groups.h"
#include "models/promo_admin.h"
#include "utils/fuzzy_search.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {

// An absent key gives empty text, so callers test for emptiness and not for presence.
QString bannerOptionText(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    return it == map.end() ? QString() : jsonread::text(&it->value());
}

// The first of two flags that is present and not null; missing reads as true.
bool bannerOptionFlag(const bj::object &map, std::string_view first, std::string_view second)
{
    // The lookup takes a value, so the object is copied into one. The flag found may point into
    // that copy and must be read before this function returns.
    const bj::value value(map);
    const bj::value *flag = jsonread::firstPresent(&value, {first, second});
    if (!flag)
        return true;
    // A flag that cannot be read as a boolean counts as true as well, so only a readable false
    // excludes an entry.
    return jsonread::flexibleBool(flag).value_or(true);
}

// A scheme name followed by a colon at the start: "host:8080" counts as one too.
bool bannerUrlHasScheme(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(text).hasMatch();
}

} // namespace

namespace promotions {

// Case and outer spaces are ignored. Empty or unknown text becomes the external URL type, so
// callers always get one of the four types.
QString normalizeActionType(const QString &stored)
{
    const QString type = stored.trimmed().toUpper();
    if (type == actionItem || type == actionCategory || type == actionBrand || type == actionExternalUrl)
        return type;
    return QString::fromUtf16(actionExternalUrl);
}

QString actionTypeLabel(const QString &type)
{
    if (type == actionItem)
        return QStringLiteral("Item");
    if (type == actionCategory)
        return QStringLiteral("Category");
    if (type == actionBrand)
        return QStringLiteral("Open brand menu");
    return QStringLiteral("External URL");
}

ActionTargetTexts actionTargetTexts(const QString &type)
{
    if (type == actionItem)
        return {QStringLiteral("Menu Item"), QStringLiteral("Select menu item"), QStringLiteral("No active menu items found."),
                QStringLiteral("No menu items available."), QStringLiteral("Menu item unavailable")};
    if (type == actionCategory)
        return {QStringLiteral("Category"), QStringLiteral("Select category"), QStringLiteral("No active categories found."),
                QStringLiteral("No categories available."), QStringLiteral("Category unavailable")};
    if (type == actionBrand)
        return {QStringLiteral("Brand"), QStringLiteral("Select brand"), QStringLiteral("No active brands found."),
                QStringLiteral("No active brands available."), QStringLiteral("Destination unavailable")};
    // An external URL is typed and not picked from a list, so it has no picker texts and gets
    // empty ones, as does any unknown type.
    return {};
}

QString normalizeExternalUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && !bannerUrlHasScheme(trimmed))
        return QStringLiteral("https://") + trimmed;
    return trimmed;
}

std::optional<QString> emptyToNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The normalized text is what gets checked, so "example.com" passes. It is not handed back, so a
// caller that stores the address must normalize it too. No value means the text is acceptable.
std::optional<QString> externalUrlError(const QString &text)
{
    const QString normalized = normalizeExternalUrl(text);
    if (normalized.isEmpty())
        return QStringLiteral("Please enter an external URL.");
    const QUrl url(normalized, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return QStringLiteral("Please enter a valid http/https URL.");
    return std::nullopt;
}

qint64 nextDisplayOrder(const QList<bj::object> &banners)
{
    // Starting from 0 gives 1 for an empty list and ignores negative orders. Orders 3, 7 and a
    // missing one give 8.
    qint64 highest = 0;
    for (const bj::object &banner : banners) {
        const auto it = banner.find("displayOrder");
        const qint64 order = it == banner.end() ? 0 : PromoAdmin::readDisplayOrder(&it->value());
        highest = std::max(highest, order);
    }
    // The largest order leaves no later place: the new banner shares it.
    return highest == std::numeric_limits<qint64>::max() ? highest : highest + 1;
}

QList<BannerActionOption> itemOptions(const QList<bj::object> &items, const QList<bj::object> &categories)
{
    // The pointer refers into the caller's list, which has to stay unchanged while this function
    // runs. The lowercase key is made once per item and not at each comparison.
    struct Named {
        QString sortKey;
        const bj::object *item;
    };
    QList<Named> kept;
    for (const bj::object &item : items) {
        if (bannerOptionText(item, "id").trimmed().isEmpty())
            continue;
        const auto name = item.find("name");
        // A missing name sorts as the text "null", as the lists elsewhere do.
        const QString sortKey = name == item.end() || name->value().is_null()
            ? QStringLiteral("null")
            : jsonread::text(&name->value()).toLower();
        kept.append({sortKey, &item});
    }
    // Sorting comes before grouping, so groupMenuCatalog() receives the items in name order. The
    // comparison goes by character code, not by locale, and equal names keep their incoming order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Named &a, const Named &b) { return QString::compare(a.sortKey, b.sortKey) < 0; });
    QList<const bj::object *> sorted;
    sorted.reserve(kept.size());
    for (const Named &entry : std::as_const(kept))
        sorted.append(entry.item);

    const auto sections = groupMenuCatalog(
        sorted, categories, [](const bj::object *item) { return menuItemCategoryId(*item); },
        [](const bj::object *item) { return menuItemSubcategoryId(*item); },
        [](const bj::object *item) {
            // The item's own categoryName is handed to the grouping, with "Uncategorized" when it
            // is absent or null.
            const auto name = item->find("categoryName");
            return name == item->end() || name->value().is_null() ? QStringLiteral("Uncategorized")
                                                                  : jsonread::text(&name->value());
        });
    QList<BannerActionOption> options;
    options.reserve(sorted.size());
    for (const auto &section : sections) {
        for (const auto &group : section.groups) {
            // The section key is part of the group key so that equal group keys in two sections
            // stay apart. Items without a subcategory in sections c1 and c2 get "c1/others" and
            // "c2/others", which a search would otherwise merge.
            const QString groupKey = section.key + u'/' + group.key.value_or(QStringLiteral("others"));
            const QString groupLabel = group.name ? section.name + QStringLiteral(" · ") + *group.name : section.name;
            for (const bj::object *item : group.items) {
                BannerActionOption option;
                option.id = bannerOptionText(*item, "id");
                option.label = bannerOptionText(*item, "name");
                if (option.label.isEmpty())
                    option.label = QStringLiteral("Unnamed Item");
                option.description = bannerOptionText(*item, "description");
                option.groupKey = groupKey;
                option.groupLabel = groupLabel;
                options.append(std::move(option));
            }
        }
    }
    return options;
}

QList<BannerActionOption> categoryOptions(const QList<bj::object> &categories)
{
    QList<BannerActionOption> options;
    for (const bj::object &category : categories) {
        // Categories look at "active" first and fall back to "isActive", while brands use the
        // opposite order. With "active" null and "isActive" false the category is left out.
        if (!bannerOptionFlag(category, "active", "isActive"))
            continue;
        BannerActionOption option;
        // Trimming before the test means an id made only of spaces is skipped too.
        option.id = bannerOptionText(category, "id").trimmed();
        if (option.id.isEmpty())
            continue;
        option.label = bannerOptionText(category, "name").trimmed();
        if (option.label.isEmpty())
            option.label = QStringLiteral("Unnamed Category");
        options.append(std::move(option));
    }
    // Indices are sorted rather than the options: GCC 12 misreads swaps of optional members.
    QList<std::pair<QString, qsizetype>> keys;
    keys.reserve(options.size());
    // Labels "Drinks" and "burgers" give the pairs (drinks, 0) and (burgers, 1). Sorting puts
    // index 1 first, and the options are then copied in that order. Equal labels keep their
    // incoming order.
    for (qsizetype i = 0; i < options.size(); ++i)
        keys.append({options.at(i).label.toLower(), i});
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return QString::compare(a.first, b.first) < 0; });
    QList<BannerActionOption> sorted;
    sorted.reserve(options.size());
    for (const auto &key : std::as_const(keys))
        sorted.append(options.at(key.second));
    return sorted;
}

// Brands keep the order they arrive in. An entry with a blank id is skipped, and a missing name
// leaves the label empty.
QList<BannerActionOption> brandOptions(const QList<bj::object> &brands)
{
    QList<BannerActionOption> options;
    for (const bj::object &brand : brands) {
        if (!bannerOptionFlag(brand, "isActive", "active") || bannerOptionText(brand, "id").trimmed().isEmpty())
            continue;
        BannerActionOption option;
        option.id = bannerOptionText(brand, "id");
        option.label = bannerOptionText(brand, "name");
        options.append(std::move(option));
    }
    return options;
}

namespace {

// Plain ranking, the index and the single rescoring all use this list, so field order means the
// same in each. A missing group label becomes empty text, which keeps the description in third
// place.
QStringList bannerOptionFields(const BannerActionOption &o)
{
    return {o.label, o.groupLabel.value_or(QString()), o.description};
}

// Groups in the order of their best member; members keep their ranked order.
QList<BannerActionOption> bannerRegroup(const QList<BannerActionOption> &ranked)
{
    QHash<QString, qsizetype> groupIndex;
    QList<QList<qsizetype>> groups;
    for (qsizetype i = 0; i < ranked.size(); ++i) {
        // The prefixes keep group keys and ids apart: an ungrouped option with id "7" must not
        // join a group whose key is "7".
        const QString key = ranked.at(i).groupKey ? u'g' + *ranked.at(i).groupKey : u'i' + ranked.at(i).id;
        auto found = groupIndex.constFind(key);
        if (found == groupIndex.constEnd()) {
            // The size is read before the append, so it is the index of the list added on the next
            // line. Ranked options A1, B1, A2 give the index lists (0, 2) and (1), and the result
            // is A1, A2, B1.
            found = groupIndex.insert(key, groups.size());
            groups.append(QList<qsizetype>());
        }
        groups[*found].append(i);
    }
    QList<BannerActionOption> regrouped;
    regrouped.reserve(ranked.size());
    for (const QList<qsizetype> &group : std::as_const(groups)) {
        for (const qsizetype i : group)
            regrouped.append(ranked.at(i));
    }
    return regrouped;
}

bool bannerAnyGrouped(const QList<BannerActionOption> &options)
{
    return std::any_of(options.cbegin(), options.cend(), [](const BannerActionOption &o) { return o.groupKey.has_value(); });
}

} // namespace

QList<BannerActionOption> filterOptions(const QList<BannerActionOption> &options, const QString &query,
                                        bool prioritizeItemMatches)
{
    FuzzySearch search(query);
    const QList<BannerActionOption> ranked = search.rank<BannerActionOption>(
        options, bannerOptionFields, [](const BannerActionOption &o) { return QStringList{o.id}; }, prioritizeItemMatches);
    // Ranking alone can scatter a group, and sheetRows() would then repeat its heading. Whether to
    // regroup is decided from all options, not just from the matches.
    return bannerAnyGrouped(options) ? bannerRegroup(ranked) : ranked;
}

QList<BannerSheetRow> sheetRows(const QList<BannerActionOption> &shown)
{
    // Members are counted in a first pass because a heading comes before its members and already
    // shows their number.
    QHash<QString, int> counts;
    for (const BannerActionOption &option : shown) {
        if (option.groupKey)
            ++counts[*option.groupKey];
    }
    QList<BannerSheetRow> rows;
    rows.reserve(shown.size() * 2);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const BannerActionOption &option = shown.at(i);
        // The test for 0 comes first because the first option has no predecessor to compare with.
        // A1, A2, B1 become heading A with 2, A1, A2, heading B with 1, B1.
        const bool newGroup = i == 0 || shown.at(i - 1).groupKey != option.groupKey;
        if (option.groupLabel && newGroup) {
            BannerSheetRow heading;
            heading.heading = true;
            heading.text = *option.groupLabel;
            heading.count = option.groupKey ? counts.value(*option.groupKey) : 1;
            rows.append(heading);
        }
        BannerSheetRow row;
        // A row stores a position in the list passed in, so the rows are only valid together with
        // that same list.
        row.option = i;
        rows.append(row);
    }
    return rows;
}

} // namespace promotions

// The grouping test reads the member because the parameter has been moved from by then. Members
// are initialized in the order of their declaration, so m_options has to be declared before
// m_grouped.
BannerOptionFilter::BannerOptionFilter(QList<BannerActionOption> options, bool prioritizeItemMatches)
    : m_options(std::move(options)), m_prioritize(prioritizeItemMatches), m_grouped(promotions::bannerAnyGrouped(m_options))
{
    // Without priority for item matches no index is built, and filter() takes the empty pointer as
    // its sign to use filterOptions().
    if (!m_prioritize)
        return;
    QList<QStringList> fields;
    fields.reserve(m_options.size());
    for (const BannerActionOption &option : std::as_const(m_options))
        fields.append(promotions::bannerOptionFields(option));
    m_index = std::make_unique<FuzzySearchIndex>(fields);
}

BannerOptionFilter::~BannerOptionFilter() = default;

QList<BannerActionOption> BannerOptionFilter::filter(const QString &query) const
{
    if (!m_index)
        return promotions::filterOptions(m_options, query, m_prioritize);
    FuzzySearch search(query);
    // A query that comes out empty returns the whole list in its original order, with no scoring
    // and no regrouping.
    if (search.query().isEmpty())
        return m_options;
    // The scores are read by option position, so the index must have been built from m_options in
    // the same order. No score means no match.
    const QList<std::optional<int>> scores = m_index->scoreByFieldPriority(query);
    QList<std::pair<int, qsizetype>> scored;
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        std::optional<int> score = scores.at(i);
        // An id typed in full counts as the matchers' exact field; only then is the item scored alone.
        if (FuzzySearch::normalize(m_options.at(i).id) == search.normalizedQuery()) {
            FuzzySearch::ScoreOptions options;
            options.exactFields = {m_options.at(i).id};
            options.prioritizeFields = true;
            score = search.score(promotions::bannerOptionFields(m_options.at(i)), options);
        }
        if (score)
            scored.append({*score, i});
    }
    // Lower scores rank higher. Scores 4, none and 1 yield the third option and then the first,
    // and equal scores keep the original order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<BannerActionOption> ranked;
    ranked.reserve(scored.size());
    for (const auto &entry : std::as_const(scored))
        ranked.append(m_options.at(entry.second));
    return m_grouped ? promotions::bannerRegroup(ranked) : ranked;
}
