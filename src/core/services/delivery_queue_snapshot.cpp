/*
 * Loads a whole order queue page by page, sorts it newest first and then serves filtered pages
 * from memory. load stops as soon as the caller's test says the request is outdated, and refuses
 * pages that do not belong to one unchanged list. It stores the orders and their placed times in
 * two lists of equal order, and page() relies on that pairing to filter by date without parsing
 * the rows again. Dates are cut at the midnights of the zone given to page(), so one snapshot can
 * serve several ranges and zones.
 */
#include "services/delivery_queue_snapshot.h"

#include "services/business_clock.h"
#include "utils/helper/local_time.h"

#include <QSet>

#include <algorithm>
#include <numeric>

// toStdString gives UTF-8, so read what() back as UTF-8 when showing the message.
DeliverySnapshotFormatError::DeliverySnapshotFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

// A logic_error, unlike the format error, which is a runtime_error. A handler for
// std::runtime_error therefore does not catch an outdated load, and callers need a separate one.
DeliveryQueueStaleError::DeliveryQueueStaleError()
    : std::logic_error("Queue request is no longer current.")
{
}

namespace {

const QString kQueueChanged = QStringLiteral("Queue changed while loading. Please retry.");

// What the newest-first order compares, read once per row.
struct QueueSortKey {
    std::optional<qint64> placedMs;
    qint64 orderNumber = 0;
    QString id;
};

// A missing or non-numeric order number counts as 0 and so sorts after the positive ones among
// rows with equal times.
qint64 queueOrderNumber(const bj::object &row)
{
    const bj::value *value = row.if_contains("orderNumber");
    bool ok = false;
    const qint64 number = value ? jsonread::text(value).toLongLong(&ok) : 0;
    return ok ? number : 0;
}

// Newest placed first; rows with a time before rows without; then the higher order number,
// then the greater id. Ids are unique, so no two rows compare equal.
bool queueNewestFirst(const QueueSortKey &a, const QueueSortKey &b)
{
    if (a.placedMs && b.placedMs && *a.placedMs != *b.placedMs)
        return *a.placedMs > *b.placedMs;
    if (a.placedMs.has_value() != b.placedMs.has_value())
        return a.placedMs.has_value();
    if (a.orderNumber != b.orderNumber)
        return a.orderNumber > b.orderNumber;
    // This compares text, not numbers: "9" comes before "10" in this descending order.
    return a.id > b.id;
}

// When the order was placed, as milliseconds since the epoch: an instant read straight from its
// text, a wall-clock time through the local zone as placedAt() reads it.
std::optional<qint64> queuePlacedMs(const bj::value *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const std::optional<LocalTime::IsoDateTime> iso = LocalTime::parseIso8601(qstr(value->get_string()).trimmed());
    if (!iso)
        return std::nullopt;
    // Floor drops the microseconds towards the past, also for times before 1970, where a plain
    // cast would round up towards zero.
    if (const std::optional<LocalTime::Microseconds> instant = iso->instant())
        return std::chrono::floor<std::chrono::milliseconds>(*instant).time_since_epoch().count();
    return iso->toDisplayDateTime().toMSecsSinceEpoch();
}

} // namespace

std::optional<qint64> DeliveryQueueSnapshot::placedMsOf(const bj::object &row)
{
    // "createdAt" is used not only when "placedAt" is missing but also when its text cannot be
    // read as a date.
    if (const std::optional<qint64> placed = queuePlacedMs(row.if_contains("placedAt")))
        return placed;
    return queuePlacedMs(row.if_contains("createdAt"));
}

QString DeliveryQueueSnapshot::orderId(const bj::object &row)
{
    // Only a missing or null "orderId" falls back to "id". A blank one stays blank, and load then
    // refuses the row.
    const bj::value *id = row.if_contains("orderId");
    if (!id || id->is_null())
        id = row.if_contains("id");
    return id ? jsonread::text(id).trimmed() : QString();
}

std::optional<QDateTime> DeliveryQueueSnapshot::placedAt(const bj::object &row)
{
    if (std::optional<QDateTime> placed = LocalTime::parse(row.if_contains("placedAt")))
        return placed;
    return LocalTime::parse(row.if_contains("createdAt"));
}

QCoro::Task<DeliveryQueueSnapshot> DeliveryQueueSnapshot::load(CurrencyTest isCurrent, PageReader readPage)
{
    QList<bj::object> rows;
    QStringList ids;
    QSet<QString> seen;
    std::optional<qint64> expectedTotal;
    std::optional<qint64> expectedPages;
    int pageIndex = 0;
    for (;;) {
        // Asked before the request to save a needless one, and again after the await, because the
        // caller may have moved on in the meantime. The second test comes before the page checks,
        // so an outdated load ends as stale and not as a changed queue.
        if (!isCurrent())
            throw DeliveryQueueStaleError();
        QCoro::Task<AdminDataPage> reading = readPage(pageIndex);
        AdminDataPage page = co_await std::move(reading);
        if (!isCurrent())
            throw DeliveryQueueStaleError();
        if (!expectedTotal)
            expectedTotal = page.totalElements;
        if (!expectedPages)
            expectedPages = page.totalPages;
        // The page count is pinned along with the total. A queue of 45 rows at 20 a page must
        // report 45 and 3 on pages 0, 1 and 2.
        if (page.number != pageIndex || page.totalElements != *expectedTotal || page.totalPages != *expectedPages)
            throw DeliverySnapshotFormatError(kQueueChanged);
        if (page.items.isEmpty() && page.number + 1 < page.totalPages)
            throw DeliverySnapshotFormatError(kQueueChanged);
        for (bj::object &item : page.items) {
            const QString id = orderId(item);
            if (id.isEmpty() || seen.contains(id))
                throw DeliverySnapshotFormatError(
                    QStringLiteral("Queue contains missing or duplicate orders. Please retry."));
            seen.insert(id);
            ids.append(id);
            rows.append(std::move(item));
        }
        if (page.number + 1 < page.totalPages) {
            ++pageIndex;
            continue;
        }
        break;
    }
    // Page numbers and totals can agree while a page holds too few rows; only this count shows it.
    if (*expectedTotal != rows.size())
        throw DeliverySnapshotFormatError(QStringLiteral("Could not load the complete queue. Please retry."));

    // rows, ids and keys share one index up to here. Sorting a list of positions keeps them
    // aligned and parses each time once instead of in every comparison. Rows placed at 10:00, at
    // 12:00 and without a time give the order 1, 0, 2.
    QList<QueueSortKey> keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys.append({placedMsOf(rows.at(i)), queueOrderNumber(rows.at(i)), ids.at(i)});
    QList<qsizetype> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&keys](qsizetype a, qsizetype b) { return queueNewestFirst(keys.at(a), keys.at(b)); });

    DeliveryQueueSnapshot snapshot;
    snapshot.m_orders.reserve(rows.size());
    snapshot.m_placedMs.reserve(rows.size());
    for (qsizetype index : std::as_const(order)) {
        // Each position occurs once in `order`, so no row is read after it has been moved out.
        // Both appends must stay together to keep the two lists paired.
        snapshot.m_orders.append(std::move(rows[index]));
        snapshot.m_placedMs.append(keys.at(index).placedMs);
    }
    co_return snapshot;
}

AdminDataPage DeliveryQueueSnapshot::page(int pageIndex, const QString &range, const QString &zoneName) const
{
    // The date is read once, so both ends of a range come from the same day even if midnight
    // passes during the call.
    const QDate today = BusinessClock::nowIn(zoneName).date();
    // Midnights of the business's calendar dates: a day is not always 24 hours long.
    const auto midnight = [&zoneName](QDate date) { return BusinessClock::startOfDay(date, zoneName).toMSecsSinceEpoch(); };
    // An unset start means no date filter, which is the "ALL" case; `end` is not looked at then.
    std::optional<qint64> start;
    qint64 end = 0;
    if (range == u"TODAY") {
        start = midnight(today);
        end = midnight(today.addDays(1));
    } else if (range == u"YESTERDAY") {
        start = midnight(today.addDays(-1));
        end = midnight(today);
    } else if (range == u"THIS_WEEK") {
        // Qt counts Monday as 1 and Sunday as 7, so weeks start on Monday. On a Wednesday, 1 - 3
        // goes back two days.
        start = midnight(today.addDays(1 - today.dayOfWeek()));
        end = midnight(today.addDays(1));
    } else if (range == u"THIS_MONTH") {
        start = midnight(QDate(today.year(), today.month(), 1));
        end = midnight(today.addDays(1));
    } else if (range != u"ALL") {
        throw std::invalid_argument(QString(QStringLiteral("Invalid value for range: ") + range).toStdString());
    }

    QList<qsizetype> passing;
    passing.reserve(m_orders.size());
    for (qsizetype i = 0; i < m_orders.size(); ++i) {
        const std::optional<qint64> &placed = m_placedMs.at(i);
        // The start is included and the end is not, so an order placed exactly at midnight belongs
        // to the new day only. Orders without a readable time appear under "ALL" alone.
        if (!start || (placed && *placed >= *start && *placed < end))
            passing.append(i);
    }
    // Rounds up: if pageSize were 20, 45 passing rows would give (45 + 19) / 20 = 3 pages.
    const int pageCount = int((passing.size() + pageSize - 1) / pageSize);
    // An index out of range is moved to the nearest page, so 7 of 3 pages becomes 2. Zero pages
    // are handled first, because std::clamp must not be given an upper bound below the lower one.
    const int number = pageCount == 0 ? 0 : std::clamp(pageIndex, 0, pageCount - 1);

    AdminDataPage result;
    const qsizetype first = qsizetype(number) * pageSize;
    for (qsizetype i = first; i < std::min(first + pageSize, passing.size()); ++i)
        result.items.append(m_orders.at(passing.at(i)));
    // The totals describe the filtered rows, not the whole queue, so paging controls match the
    // chosen range.
    result.totalElements = passing.size();
    result.totalPages = pageCount;
    result.number = number;
    result.size = pageSize;
    return result;
}
