#pragma once

#include "app_export.h"
#include "models/advanced_analytics.h"
#include "models/analytics_filter.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The draft behind the analytics filter editor: a working copy of the question that the
// choices change, the currency text (read only when applying) and the last refusal. Apply
// checks the draft with the rules every request passes, so it never hands back a filter the
// controller would refuse.
class APP_EXPORT AnalyticsFilterEditorModel
{
public:
    using Options = QList<std::pair<QString, QString>>; // key, label, in order

    // What the date range picker is opened with.
    struct RangeRequest {
        QDate first;
        QDate last;
        QDate initialStart;
        QDate initialEnd;
        QString helpText;
    };

    AnalyticsFilterEditorModel(AnalyticsFilter filter, AnalyticsScopeOptions scopes, bool branchRequired,
                               std::optional<AnalyticsMeta> meta);

    const AnalyticsFilter &draft() const { return m_draft; }
    const QString &currencyText() const { return m_currency; }
    void setCurrencyText(const QString &text) { m_currency = text; }
    const std::optional<QString> &message() const { return m_message; }
    bool branchRequired() const { return m_branchRequired; }

    Options brandOptions() const;
    QString selectedBrand() const { return m_draft.brandId().value_or(QString()); }
    // Only the chosen brand's branches while a brand is chosen.
    Options branchOptions() const;
    QString selectedBranch() const { return m_draft.branchId().value_or(QString()); }

    // A brand change always drops the branch.
    void chooseBrand(const QString &key);
    // A branch brings its own brand along; the empty key keeps the brand.
    void chooseBranch(const QString &key);
    void chooseOrderView(const QString &key);
    void chooseOrderSource(const QString &key);

    // The period button needs the business time zone.
    bool periodEnabled() const { return m_meta.has_value(); }
    QString periodLabel() const;
    // None without the time zone.
    std::optional<RangeRequest> rangeRequest() const;
    void applyRange(const QDate &start, const QDate &end);

    // The filter to use, or none with the refusal kept in message().
    std::optional<AnalyticsFilter> apply();

private:
    std::optional<QDate> businessToday() const;

    AnalyticsFilter m_draft;
    AnalyticsScopeOptions m_scopes;
    bool m_branchRequired;
    std::optional<AnalyticsMeta> m_meta;
    QString m_currency;
    std::optional<QString> m_message;
};
