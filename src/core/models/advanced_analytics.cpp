/*
 * Reads analytics answers and formats their figures for display. AnalyticsResponse::parse checks
 * the envelope, lets AnalyticsMeta::parse check the metadata strictly, and wraps the data in
 * AnalyticsRecord objects. Those records are lenient: a missing or mistyped field gives a
 * fallback, not an exception. Money, plain numbers and labels are turned into text from there;
 * money and numbers both pass through whole hundredths, so they share grouping and trailing-zero
 * rules. AnalyticsMeta must come from parse before its labels are used, since parse is what proves
 * the time zone name can be resolved.
 */
#include "models/advanced_analytics.h"

#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"
#include "utils/rider_timeline_calendar.h"

#include <QHash>

#include <cmath>

namespace {

const QString kAnalyticsMetaError = QStringLiteral("Invalid analytics response metadata.");

// A function-local static, built on first use and alive until the program ends, so default records
// can point at it.
const bj::object &analyticsEmptyObject()
{
    static const bj::object empty;
    return empty;
}

QString analyticsMetaText(const bj::object &meta, std::string_view key)
{
    const bj::value *value = meta.if_contains(key);
    if (!value || !value->is_string())
        throw AnalyticsFormatError(kAnalyticsMetaError);
    return qstr(value->get_string());
}

// Gives the instant in UTC, with microseconds cut to milliseconds. An offset is subtracted: 12:00
// with 18000 seconds becomes 07:00. A text without an offset is taken as UTC already.
QDateTime analyticsMetaInstant(const bj::object &meta, std::string_view key)
{
    const QString text = analyticsMetaText(meta, key);
    const std::optional<LocalTime::IsoDateTime> parsed = LocalTime::parseIso8601(text);
    if (!parsed)
        throw AnalyticsFormatError(kAnalyticsMetaError);
    const QTime time(parsed->hour, parsed->minute, parsed->second, parsed->microsecond / 1000);
    QDateTime value(parsed->date, time, Qt::UTC);
    if (parsed->offsetSeconds)
        value = value.addSecs(-*parsed->offsetSeconds);
    if (!value.isValid())
        throw AnalyticsFormatError(kAnalyticsMetaError);
    return value;
}

// Hundredths of the major unit as "#,##0.##".
QString analyticsHundredthsText(qint64 hundredths)
{
    const bool negative = hundredths < 0;
    // Negated as unsigned because the smallest qint64 has no positive counterpart; negating it as
    // signed would overflow.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(hundredths) : static_cast<quint64>(hundredths);
    QString text = NumberHelper::grouped(static_cast<qint64>(magnitude / 100));
    const int fraction = static_cast<int>(magnitude % 100);
    if (fraction != 0) {
        // Padded to two digits first, then one trailing zero is dropped: 5 gives "05", 50 gives
        // "5". So 1234550 reads "12,345.5" and 1200 reads "12".
        QString digits = QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
        if (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return negative && magnitude != 0 ? QLatin1Char('-') + text : text;
}

// Exact integer power. Callers pass 0 to 4, which follows from the range of moneyScale; an
// exponent of 0 gives 1.
qint64 analyticsPowerOfTen(int exponent)
{
    qint64 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

} // namespace

QString analyticsEndpointPath(AnalyticsEndpoint endpoint)
{
    switch (endpoint) {
    case AnalyticsEndpoint::summary:
        return QStringLiteral("summary");
    case AnalyticsEndpoint::revenueTrend:
        return QStringLiteral("revenue-trend");
    case AnalyticsEndpoint::breakdown:
        return QStringLiteral("breakdown");
    case AnalyticsEndpoint::heatmap:
        return QStringLiteral("heatmap");
    case AnalyticsEndpoint::items:
        return QStringLiteral("items");
    case AnalyticsEndpoint::categories:
        return QStringLiteral("categories");
    case AnalyticsEndpoint::catalogTrend:
        return QStringLiteral("catalog-trend");
    case AnalyticsEndpoint::customers:
        return QStringLiteral("customers");
    case AnalyticsEndpoint::operations:
        return QStringLiteral("operations");
    }
    return {};
}

// Decides whether AnalyticsResponse::parse demands an array or an object as data. An endpoint not
// listed here falls to the default and must send an object.
bool analyticsEndpointHasRows(AnalyticsEndpoint endpoint)
{
    switch (endpoint) {
    case AnalyticsEndpoint::revenueTrend:
    case AnalyticsEndpoint::breakdown:
    case AnalyticsEndpoint::heatmap:
    case AnalyticsEndpoint::categories:
    case AnalyticsEndpoint::catalogTrend:
        return true;
    default:
        return false;
    }
}

const QList<AnalyticsEndpoint> &allAnalyticsEndpoints()
{
    // Nothing ties this list to the enum at compile time: a new endpoint has to be added by hand.
    static const QList<AnalyticsEndpoint> all{
        AnalyticsEndpoint::summary,
        AnalyticsEndpoint::revenueTrend,
        AnalyticsEndpoint::breakdown,
        AnalyticsEndpoint::heatmap,
        AnalyticsEndpoint::items,
        AnalyticsEndpoint::categories,
        AnalyticsEndpoint::catalogTrend,
        AnalyticsEndpoint::customers,
        AnalyticsEndpoint::operations,
    };
    return all;
}

AnalyticsFormatError::AnalyticsFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

// The aliasing constructor with an empty owner points at the shared empty object without
// allocating or counting references. m_fields is therefore not null in a default record, and the
// accessors can dereference it unchecked.
AnalyticsRecord::AnalyticsRecord()
    : m_fields(std::shared_ptr<const bj::object>(std::shared_ptr<const bj::object>{}, &analyticsEmptyObject()))
{
}

// Copies the object, so a record stays valid after the parsed JSON is gone; copies of the record
// then share that one object.
AnalyticsRecord::AnalyticsRecord(const bj::object &fields)
    : m_fields(std::make_shared<const bj::object>(fields))
{
}

AnalyticsRecord AnalyticsRecord::from(const bj::value *value)
{
    if (value && value->is_object())
        return AnalyticsRecord(value->get_object());
    return {};
}

QString AnalyticsRecord::text(std::string_view key, const QString &fallback) const
{
    const bj::value *value = m_fields->if_contains(key);
    // Only a JSON string counts. A present empty string is returned as it is, not replaced by the
    // fallback.
    return value && value->is_string() ? qstr(value->get_string()) : fallback;
}

std::optional<QString> AnalyticsRecord::id(std::string_view key) const
{
    const QString value = text(key).trimmed();
    // An id of only blanks is treated as no id.
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<double> AnalyticsRecord::number(std::string_view key) const
{
    const bj::value *value = m_fields->if_contains(key);
    if (!value)
        return std::nullopt;
    double result = 0;
    // The JSON library keeps integers and fractions as different kinds, so each is converted
    // separately. A number sent as text is not read. Integers beyond 2^53 may be rounded by the
    // double.
    if (value->is_int64())
        result = static_cast<double>(value->get_int64());
    else if (value->is_uint64())
        result = static_cast<double>(value->get_uint64());
    else if (value->is_double())
        result = value->get_double();
    else
        return std::nullopt;
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

qint64 AnalyticsRecord::count(std::string_view key) const
{
    const std::optional<double> value = number(key);
    // The limit lies just under the top of qint64, about 9.22e18, because casting a larger double
    // would be undefined. Missing and oversized values both give 0; otherwise the fraction is cut,
    // so 3.9 gives 3.
    if (!value || std::abs(*value) >= 9.2e18)
        return 0;
    return static_cast<qint64>(std::trunc(*value));
}

QList<AnalyticsRecord> AnalyticsRecord::rows(std::string_view key) const
{
    return analyticsRows(m_fields->if_contains(key));
}

AnalyticsRecord AnalyticsRecord::record(std::string_view key) const
{
    return from(m_fields->if_contains(key));
}

QList<AnalyticsRecord> analyticsRows(const bj::value *value)
{
    QList<AnalyticsRecord> rows;
    if (!value || !value->is_array())
        return rows;
    for (const bj::value &element : value->get_array()) {
        // Elements that aren't objects are skipped, so the list can be shorter than the array and
        // its indexes need not match.
        if (element.is_object())
            rows.append(AnalyticsRecord(element.get_object()));
    }
    return rows;
}

AnalyticsMeta AnalyticsMeta::parse(const bj::object &meta)
{
    AnalyticsMeta result;
    result.tenantId = analyticsMetaText(meta, "tenantId");
    result.fromDate = analyticsMetaText(meta, "fromDate");
    result.toDate = analyticsMetaText(meta, "toDate");
    result.timezone = analyticsMetaText(meta, "timezone");
    result.currency = analyticsMetaText(meta, "currency");
    const bj::value *scale = meta.if_contains("moneyScale");
    // Any JSON number kind will do for the scale, but a text or a missing value fails.
    if (!scale || !(scale->is_int64() || scale->is_uint64() || scale->is_double()))
        throw AnalyticsFormatError(kAnalyticsMetaError);
    const double scaleValue = scale->is_int64() ? static_cast<double>(scale->get_int64())
        : scale->is_uint64()                    ? static_cast<double>(scale->get_uint64())
                                                : scale->get_double();
    // The range is tested on the truncated value, so 6.9 passes as 6 while 7 fails. The bound
    // keeps the powers of ten in money small enough for its integer arithmetic.
    if (!std::isfinite(scaleValue) || std::trunc(scaleValue) < 0 || std::trunc(scaleValue) > 6)
        throw AnalyticsFormatError(kAnalyticsMetaError);
    result.moneyScale = static_cast<int>(std::trunc(scaleValue));
    const bj::value *partial = meta.if_contains("partialPeriod");
    // The one lenient member: anything but the JSON value true means false.
    result.partialPeriod = partial && partial->is_bool() && partial->get_bool();
    result.generatedAt = analyticsMetaInstant(meta, "generatedAt");
    result.previousFromInclusive = analyticsMetaInstant(meta, "previousFromInclusive");
    result.previousToExclusive = analyticsMetaInstant(meta, "previousToExclusive");
    try {
        // Looked up only to see whether it throws. An unknown zone fails here, as bad metadata,
        // and not later while a label is being drawn.
        RiderTimelineCalendar::zone(result.timezone);
    } catch (const UnknownTimeZoneError &) {
        throw AnalyticsFormatError(kAnalyticsMetaError);
    }
    return result;
}

// The amount is in units of 10^-moneyScale of the currency and is brought to hundredths. With
// scale 2, 1250 reads "12.5" after the currency; with scale 0, 12 becomes 1200 hundredths and
// reads "12". A missing or non-finite amount gives a dash.
QString AnalyticsMeta::money(std::optional<double> amount) const
{
    if (!amount || !std::isfinite(*amount))
        return QStringLiteral("—");
    const double value = *amount;
    qint64 hundredths = 0;
    // Whole amounts stay in integers so no binary fraction creeps into the rounding.
    if (value == std::trunc(value) && std::abs(value) < 9.0e15) {
        const qint64 whole = static_cast<qint64>(value);
        if (moneyScale >= 2) {
            // With scale 3 the divisor is 10: 12345 leaves quotient 1234 and remainder 5, which
            // rounds up to 1235, or "12.35".
            const qint64 divisor = analyticsPowerOfTen(moneyScale - 2);
            qint64 quotient = whole / divisor;
            const qint64 remainder = whole % divisor;
            // Halves go away from zero on both sides, as std::round does in the other branch, so
            // -12345 gives -1235. The division has already cut toward zero, hence the step by
            // sign.
            if (remainder != 0 && std::abs(remainder) * 2 >= divisor)
                quotient += whole < 0 ? -1 : 1;
            hundredths = quotient;
        } else {
            // Scales 0 and 1 multiply by 100 or 10. With amounts below 9.0e15 the product stays
            // under 9.0e17 and fits.
            hundredths = whole * analyticsPowerOfTen(2 - moneyScale);
        }
    } else {
        // Fractional and very large amounts come here: 1234.5 at scale 3 is 123.45 hundredths,
        // rounded to 123 and shown as "1.23".
        const double scaled = value / std::pow(10.0, moneyScale - 2);
        // Checked before the cast, which is undefined for a double outside the qint64 range.
        if (!std::isfinite(scaled) || std::abs(scaled) >= 9.0e18)
            return QStringLiteral("—");
        hundredths = static_cast<qint64>(std::round(scaled));
    }
    return currency + QLatin1Char(' ') + analyticsHundredthsText(hundredths);
}

QString AnalyticsMeta::comparisonLabel() const
{
    // Both ends are shown in the response's own time zone, not the device's, and the zone is named
    // at the end. The second is the exclusive bound, shown as it stands.
    const QString from = LocalTime::formatPattern(RiderTimelineCalendar::local(previousFromInclusive, timezone),
                                                  u"d MMM yyyy, HH:mm");
    const QString to = LocalTime::formatPattern(RiderTimelineCalendar::local(previousToExclusive, timezone),
                                                u"d MMM yyyy, HH:mm");
    return from + QStringLiteral(" – ") + to + QStringLiteral(" (") + timezone + QLatin1Char(')');
}

QString AnalyticsMeta::updatedLabel() const
{
    return LocalTime::formatPattern(RiderTimelineCalendar::local(generatedAt, timezone), u"d MMM, HH:mm");
}

AnalyticsResponse AnalyticsResponse::parse(AnalyticsEndpoint endpoint, const bj::value &json)
{
    const bj::object *root = json.if_object();
    const bj::value *meta = root ? root->if_contains("meta") : nullptr;
    const bj::value *data = root ? root->if_contains("data") : nullptr;
    if (!root || !meta || !meta->is_object() || !data)
        throw AnalyticsFormatError(QStringLiteral("Invalid analytics response."));
    // The shape of the data is checked before the metadata is parsed, so when both are wrong the
    // data error is the one reported.
    if (analyticsEndpointHasRows(endpoint) ? !data->is_array() : !data->is_object())
        throw AnalyticsFormatError(QStringLiteral("Invalid analytics data."));
    AnalyticsResponse response;
    response.meta = AnalyticsMeta::parse(meta->get_object());
    // Both are filled from the same value, but only one can hold anything: an array leaves the
    // record empty, an object leaves the rows empty.
    response.data = AnalyticsRecord::from(data);
    response.rows = analyticsRows(data);
    return response;
}

QString analyticsNumber(std::optional<double> value, int decimals)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("—");
    // With decimals 0 the value is rounded to a whole number and then scaled, so 1234.5 reads
    // "1,235". Any other setting keeps up to two decimals, giving "1,234.5".
    const double scaled = decimals == 0 ? std::round(*value) * 100 : std::round(*value * 100);
    if (std::abs(scaled) >= 9.0e18)
        return QStringLiteral("—");
    return analyticsHundredthsText(static_cast<qint64>(scaled));
}

// The value is already a percentage, not a ratio: 12.34 becomes 123 tenths and reads "12.3%", or
// "+12.3%" with the sign wanted. A whole value drops its decimal, so 5 reads "5%".
QString analyticsPercent(std::optional<double> value, bool withSign)
{
    // Signed figures are comparisons, so a missing one says so in words where a plain figure gets
    // a dash.
    if (!value || !std::isfinite(*value))
        return withSign ? QStringLiteral("No comparison") : QStringLiteral("—");
    const double tenths = std::round(*value * 10);
    if (std::abs(tenths) >= 9.0e18)
        return QStringLiteral("—");
    const qint64 whole = static_cast<qint64>(tenths);
    const quint64 magnitude = whole < 0 ? 0 - static_cast<quint64>(whole) : static_cast<quint64>(whole);
    QString text = QString::number(magnitude / 10);
    if (magnitude % 10 != 0)
        text += QLatin1Char('.') + QString::number(magnitude % 10);
    if (whole < 0)
        text.prepend(QLatin1Char('-'));
    else if (withSign && *value > 0)
        text.prepend(QLatin1Char('+'));
    return text + QLatin1Char('%');
}

QString analyticsLabel(const QString &code)
{
    // Codes whose wording the general rule below would not produce, such as "ONE", which would
    // otherwise read "One". The match is exact, including case.
    static const QHash<QString, QString> known{
        {QStringLiteral("STAFF_DINE_IN"), QStringLiteral("Staff-created")},
        {QStringLiteral("CUSTOMER_APP"), QStringLiteral("Customer app")},
        {QStringLiteral("DINE_IN"), QStringLiteral("Dine-in")},
        {QStringLiteral("ORDER_TYPE"), QStringLiteral("Order type")},
        {QStringLiteral("ORDER_SOURCE"), QStringLiteral("Order source")},
        {QStringLiteral("PAYMENT_METHOD"), QStringLiteral("Payment method")},
        {QStringLiteral("ONE"), QStringLiteral("1 checkout")},
        {QStringLiteral("TWO"), QStringLiteral("2 checkouts")},
        {QStringLiteral("THREE_TO_FIVE"), QStringLiteral("3–5 checkouts")},
        {QStringLiteral("SIX_PLUS"), QStringLiteral("6+ checkouts")},
        {QStringLiteral("ALL_SOURCES"), QStringLiteral("All sources")},
    };
    if (code.isEmpty())
        return QStringLiteral("Unknown");
    const auto it = known.constFind(code);
    if (it != known.constEnd())
        return *it;
    // Codes not in the table keep a capital first letter and lose their underscores: "PAY_LATER"
    // reads "Pay later".
    QString rest = code.mid(1).toLower();
    rest.replace(QLatin1Char('_'), QLatin1Char(' '));
    return code.left(1).toUpper() + rest;
}

QString analyticsDate(const QDate &date)
{
    // An invalid date gives an empty text.
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}
