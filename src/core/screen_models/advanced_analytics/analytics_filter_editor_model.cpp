/*
 * Holds an editable copy of an analytics filter and turns picker choices into changed copies of
 * it. Each choice replaces the draft through copyWith, so a reader of draft() sees the latest
 * choice at once, while the currency text stays apart until apply() merges it. The option lists
 * use an empty key for "no choice", and the choose methods translate that key into clear flags.
 * Today's date comes from the meta's time zone and feeds both the range picker and the validation.
 */
#include "screen_models/advanced_analytics/analytics_filter_editor_model.h"

AnalyticsFilterEditorModel::AnalyticsFilterEditorModel(AnalyticsFilter filter, AnalyticsScopeOptions scopes,
                                                       bool branchRequired, std::optional<AnalyticsMeta> meta)
    : m_draft(std::move(filter)), m_scopes(std::move(scopes)), m_branchRequired(branchRequired), m_meta(std::move(meta))
{
    // Reads the members because the parameters have already been moved from. The filter's own
    // currency wins, then the meta's, then an empty text.
    m_currency = m_draft.currency().value_or(m_meta ? m_meta->currency : QString());
}

AnalyticsFilterEditorModel::Options AnalyticsFilterEditorModel::brandOptions() const
{
    Options options{{QString(), QStringLiteral("All brands")}};
    for (const AnalyticsRecord &brand : m_scopes.brands) {
        // A record without an id is left out, since its row would have no key to choose it by.
        if (const std::optional<QString> id = brand.id("id"))
            options.append({*id, brand.text("name")});
    }
    return options;
}

AnalyticsFilterEditorModel::Options AnalyticsFilterEditorModel::branchOptions() const
{
    Options options{{QString(), m_branchRequired ? QStringLiteral("Select an assigned branch") : QStringLiteral("All branches")}};
    for (const AnalyticsRecord &branch : m_scopes.branches) {
        const std::optional<QString> id = branch.id("id");
        if (!id)
            continue;
        // With no brand in the draft this test is skipped and branches of every brand are offered.
        if (m_draft.brandId() && branch.text("brandId").trimmed() != *m_draft.brandId())
            continue;
        options.append({*id, branch.text("name")});
    }
    return options;
}

void AnalyticsFilterEditorModel::chooseBrand(const QString &key)
{
    m_draft = m_draft.copyWith({.brandId = key, .clearBranch = true, .clearBrand = key.isEmpty()});
}

void AnalyticsFilterEditorModel::chooseBranch(const QString &key)
{
    std::optional<AnalyticsRecord> record;
    for (const AnalyticsRecord &branch : m_scopes.branches) {
        if (branch.id("id") == key) {
            record = branch;
            break;
        }
    }
    AnalyticsFilter::Changes changes{.branchId = key, .clearBranch = key.isEmpty()};
    // A known branch sets the brand too, or clears it when its record names none. For a key that
    // matches no record the brand fields stay untouched.
    if (record) {
        changes.brandId = record->id("brandId");
        changes.clearBrand = !changes.brandId.has_value();
    }
    m_draft = m_draft.copyWith(changes);
}

void AnalyticsFilterEditorModel::chooseOrderView(const QString &key)
{
    m_draft = m_draft.copyWith({.orderView = key});
}

void AnalyticsFilterEditorModel::chooseOrderSource(const QString &key)
{
    m_draft = m_draft.copyWith({.orderSource = key});
}

QString AnalyticsFilterEditorModel::periodLabel() const
{
    if (!m_draft.fromDate())
        return QStringLiteral("Last 30 days · business calendar");
    return *m_draft.fromDate() + QStringLiteral(" – ") + m_draft.toDate().value_or(QString());
}

std::optional<QDate> AnalyticsFilterEditorModel::businessToday() const
{
    if (!m_meta)
        return std::nullopt;
    // A time zone that makes analyticsToday throw is treated like missing meta, so callers handle
    // a single "no date" case.
    try {
        return analyticsToday(m_meta->timezone);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<AnalyticsFilterEditorModel::RangeRequest> AnalyticsFilterEditorModel::rangeRequest() const
{
    const std::optional<QDate> today = businessToday();
    if (!today)
        return std::nullopt;
    const std::optional<QDate> from = m_draft.fromDate() ? analyticsParseDate(*m_draft.fromDate()) : std::nullopt;
    const std::optional<QDate> to = m_draft.toDate() ? analyticsParseDate(*m_draft.toDate()) : std::nullopt;
    return RangeRequest{.first = QDate(2000, 1, 1),
                        .last = *today,
                        .initialStart = from.value_or(today->addDays(-29)),
                        .initialEnd = to.value_or(*today),
                        .helpText = QStringLiteral("Choose up to 366 days · ") + m_meta->timezone};
}

void AnalyticsFilterEditorModel::applyRange(const QDate &start, const QDate &end)
{
    m_draft = m_draft.copyWith({.fromDate = analyticsDate(start), .toDate = analyticsDate(end)});
}

std::optional<AnalyticsFilter> AnalyticsFilterEditorModel::apply()
{
    // Blank text clears the currency instead of storing spaces. The merge goes into a separate
    // result, so a refused apply leaves the draft as it was.
    const QString currency = m_currency.trimmed();
    const AnalyticsFilter result = currency.isEmpty() ? m_draft.copyWith({.clearCurrency = true})
                                                      : m_draft.copyWith({.currency = currency});
    // Assigned on success as well, which removes the message of an earlier refusal.
    m_message = result.validate(m_branchRequired, businessToday());
    if (m_message)
        return std::nullopt;
    return result;
}
