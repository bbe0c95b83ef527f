/*
 * Builds changed analytics filters as new values, checks them and writes them out as query
 * parameters. The two label lists serve twice: they hold the display texts and they decide which
 * order types and sources validation accepts. Dates stay text inside the filter and are parsed
 * just for the checks, so the query carries them as given. toQuery does no checking of its own, so
 * validate has to run before a filter is sent. analyticsToday derives a business date from the
 * same Clock time in whichever zone is named.
 */
#include "models/analytics_filter.h"

#include "platform/clock.h"
#include "utils/rider_timeline_calendar.h"

#include <QRegularExpression>

namespace {

// Compares with the wire value, not the label, and case counts: "DELIVERY" is found, "Delivery" is
// not.
bool analyticsFilterAllowed(const QList<std::pair<QString, QString>> &labels, const QString &value)
{
    for (const auto &entry : labels) {
        if (entry.first == value)
            return true;
    }
    return false;
}

} // namespace

// An unset entry in the changes means "keep the field", so it cannot ask for removal. The clear
// flags do that, and they must be applied last to win.
AnalyticsFilter AnalyticsFilter::copyWith(const Changes &changes) const
{
    AnalyticsFilter next = *this;
    if (changes.fromDate)
        next.m_fromDate = changes.fromDate;
    if (changes.toDate)
        next.m_toDate = changes.toDate;
    if (changes.branchId)
        next.m_branchId = changes.branchId;
    if (changes.brandId)
        next.m_brandId = changes.brandId;
    if (changes.currency)
        next.m_currency = changes.currency;
    if (changes.orderView)
        next.m_orderView = *changes.orderView;
    if (changes.orderSource)
        next.m_orderSource = *changes.orderSource;
    if (changes.clearBranch)
        next.m_branchId.reset();
    if (changes.clearBrand)
        next.m_brandId.reset();
    if (changes.clearCurrency)
        next.m_currency.reset();
    return next;
}

std::optional<QString> AnalyticsFilter::validate(bool branchRequired, std::optional<QDate> businessToday) const
{
    if (branchRequired && (!m_branchId || m_branchId->isEmpty()))
        return QStringLiteral("Select an assigned branch to view analytics.");
    if (!analyticsFilterAllowed(orderViewLabels(), m_orderView))
        return QStringLiteral("Choose a valid order type.");
    if (!analyticsFilterAllowed(orderSourceLabels(), m_orderSource))
        return QStringLiteral("Choose a valid order source.");
    // An unset currency passes, but a set one needs three letters after trimming: " pkr " passes,
    // blank text is refused.
    if (m_currency) {
        static const QRegularExpression code(QStringLiteral("^[A-Za-z]{3}$"));
        if (!code.match(m_currency->trimmed()).hasMatch())
            return QStringLiteral("Enter a three-letter currency code, such as PKR.");
    }
    std::optional<QDate> from;
    std::optional<QDate> to;
    if (m_fromDate) {
        from = analyticsParseDate(*m_fromDate);
        if (!from)
            return QStringLiteral("Choose valid start and end dates.");
    }
    if (m_toDate) {
        to = analyticsParseDate(*m_toDate);
        if (!to)
            return QStringLiteral("Choose valid start and end dates.");
    }
    if (from && to) {
        // Both end days count, so equal dates give 1 and 2024-01-01 to 2024-12-31 gives 365 + 1 =
        // 366, the longest period accepted.
        const qint64 days = from->daysTo(*to) + 1;
        if (days < 1)
            return QStringLiteral("The end date must be on or after the start date.");
        if (days > 366)
            return QStringLiteral("Choose a period of 366 days or fewer.");
    }
    // Each end is tested by itself, so a filter with just a start date is held to today as well.
    // Without a business date this rule is skipped.
    if (businessToday && ((to && *to > *businessToday) || (from && *from > *businessToday)))
        return QStringLiteral("Choose dates up to today in the business timezone.");
    return std::nullopt;
}

OrderedMap<QString, QString> AnalyticsFilter::toQuery() const
{
    OrderedMap<QString, QString> query;
    if (m_fromDate)
        query.insert(QStringLiteral("fromDate"), *m_fromDate);
    if (m_toDate)
        query.insert(QStringLiteral("toDate"), *m_toDate);
    if (m_branchId)
        query.insert(QStringLiteral("branchId"), *m_branchId);
    if (m_brandId)
        query.insert(QStringLiteral("brandId"), *m_brandId);
    // Order type and source are sent even when they are "ALL"; the fields above are left out when
    // unset.
    query.insert(QStringLiteral("orderView"), m_orderView);
    query.insert(QStringLiteral("orderSource"), m_orderSource);
    // The stored currency keeps its typed form and is normalised here: " pkr " goes out as "PKR".
    if (m_currency && !m_currency->trimmed().isEmpty())
        query.insert(QStringLiteral("currency"), m_currency->trimmed().toUpper());
    return query;
}

const QList<std::pair<QString, QString>> &AnalyticsFilter::orderViewLabels()
{
    static const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("ALL"), QStringLiteral("All orders")},
        {QStringLiteral("ONLINE"), QStringLiteral("Online fulfillment")},
        {QStringLiteral("DELIVERY"), QStringLiteral("Delivery")},
        {QStringLiteral("TAKEAWAY"), QStringLiteral("Takeaway / pickup")},
        {QStringLiteral("DINE_IN"), QStringLiteral("Dine-in")},
    };
    return labels;
}

const QList<std::pair<QString, QString>> &AnalyticsFilter::orderSourceLabels()
{
    static const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("ALL"), QStringLiteral("All sources")},
        {QStringLiteral("CUSTOMER_APP"), QStringLiteral("Customer app")},
        {QStringLiteral("STAFF_DINE_IN"), QStringLiteral("Staff-created")},
    };
    return labels;
}

std::optional<QDate> analyticsParseDate(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern checks just the digits' layout; QDate then refuses days the calendar lacks, such
    // as 2023-02-30.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QDate analyticsToday(const QString &zoneName)
{
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(Clock::instance().now());
    // The instant is held in UTC before conversion because the date depends on the zone: 20:00 UTC
    // is already 01:00 the next day at UTC+5.
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(now.time_since_epoch().count(), Qt::UTC);
    return RiderTimelineCalendar::local(instant, zoneName).date();
}
