#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// The nine advanced analytics questions, each with the path word the back end knows it by.
enum class AnalyticsEndpoint {
    summary,
    revenueTrend,
    breakdown,
    heatmap,
    items,
    categories,
    catalogTrend,
    customers,
    operations,
};

APP_EXPORT QString analyticsEndpointPath(AnalyticsEndpoint endpoint);
// True for the endpoints whose "data" is a list.
APP_EXPORT bool analyticsEndpointHasRows(AnalyticsEndpoint endpoint);
APP_EXPORT const QList<AnalyticsEndpoint> &allAnalyticsEndpoints();

// An analytics answer that is not shaped as documented.
class APP_EXPORT AnalyticsFormatError : public std::runtime_error
{
public:
    explicit AnalyticsFormatError(const QString &message);
    QString message() const { return QString::fromStdString(what()); }
};

// One JSON object of an answer, read-only and copied at creation; copies share it.
class APP_EXPORT AnalyticsRecord
{
public:
    AnalyticsRecord();
    explicit AnalyticsRecord(const bj::object &fields);
    // A record of a JSON object; anything else gives an empty record.
    static AnalyticsRecord from(const bj::value *value);

    const bj::object &fields() const { return *m_fields; }
    bool isEmpty() const { return m_fields->empty(); }

    QString text(std::string_view key, const QString &fallback = {}) const;
    std::optional<QString> id(std::string_view key) const;
    // Finite numbers only: text, booleans and non-finite values give nullopt.
    std::optional<double> number(std::string_view key) const;
    qint64 count(std::string_view key) const;
    QList<AnalyticsRecord> rows(std::string_view key) const;
    AnalyticsRecord record(std::string_view key) const;

private:
    std::shared_ptr<const bj::object> m_fields;
};

// Records of the objects of a JSON list (other elements skipped); anything else gives none.
APP_EXPORT QList<AnalyticsRecord> analyticsRows(const bj::value *value);

class APP_EXPORT AnalyticsMeta
{
public:
    QString tenantId;
    QString fromDate;
    QString toDate;
    QString timezone;
    QString currency;
    int moneyScale = 2;
    bool partialPeriod = false;
    QDateTime generatedAt;
    QDateTime previousFromInclusive;
    QDateTime previousToExclusive;

    // Throws AnalyticsFormatError "Invalid analytics response metadata.".
    static AnalyticsMeta parse(const bj::object &meta);

    // "—" for no amount, else the currency, a blank and the amount in major units ("#,##0.##").
    QString money(std::optional<double> amount) const;
    // The comparison window on the business clock, with the zone's name.
    QString comparisonLabel() const;
    // When the answer was made, on the business clock.
    QString updatedLabel() const;
};

class APP_EXPORT AnalyticsResponse
{
public:
    AnalyticsMeta meta;
    AnalyticsRecord data;
    QList<AnalyticsRecord> rows;

    // Throws AnalyticsFormatError for an answer that is not shaped for its endpoint.
    static AnalyticsResponse parse(AnalyticsEndpoint endpoint, const bj::value &json);
};

struct APP_EXPORT AnalyticsScopeOptions {
    QList<AnalyticsRecord> branches;
    QList<AnalyticsRecord> brands;
};

// Display forms shared by the analytics views, in the console's one locale.
// "—" for none or a non-finite value; "#,##0" with no decimals, else "#,##0.##"; halves away from zero.
APP_EXPORT QString analyticsNumber(std::optional<double> value, int decimals = 0);
// "0.#" and "%"; withSign puts "+" before a value above 0 and reads a missing value "No comparison".
APP_EXPORT QString analyticsPercent(std::optional<double> value, bool withSign = false);
// A display label for an enumerated API value ("THREE_TO_FIVE" → "3–5 checkouts", "" → "Unknown").
APP_EXPORT QString analyticsLabel(const QString &code);
// The "yyyy-MM-dd" form every date the back end receives takes.
APP_EXPORT QString analyticsDate(const QDate &date);
