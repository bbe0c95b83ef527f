/*
 * Reads three paged lists side by side and folds them into one consistent set of riders,
 * assignment counts and a cash total. allPages collects one list and refuses it if the pages do
 * not fit together; load runs it three times, waits for all three, and then builds the snapshot in
 * a fixed order: active riders, assigned rows, cash rows. One bad row fails the whole load, so no
 * partial totals come out. withLiveLocations later lays position rows over a copy of the riders
 * and leaves the snapshot unchanged, so it can be called again with newer positions.
 */
#include "services/delivery_overview_snapshot.h"

#include "services/delivery_queue_snapshot.h"

#include <QSet>

#include <memory>
#include <optional>

namespace {

const QString kOverviewChanged = QStringLiteral("Delivery data changed while loading. Refresh the overview.");

QString overviewText(const bj::object &row, std::string_view key)
{
    // A missing key reads as empty text, and so does one holding only spaces, which lets callers
    // test for "no usable id" with a single isEmpty().
    const bj::value *value = row.if_contains(key);
    return value ? jsonread::text(value).trimmed() : QString();
}

// "key", else `fallback` when "key" is missing or null.
QString overviewTextOr(const bj::object &row, std::string_view key, const QString &fallback)
{
    // Only a missing or null value brings in the fallback; a blank string is kept as it is, and
    // nothing is trimmed.
    const bj::value *value = row.if_contains(key);
    return value && !value->is_null() ? jsonread::text(value) : fallback;
}

bool overviewIsNull(const bj::object &row, std::string_view key)
{
    const bj::value *value = row.if_contains(key);
    return !value || value->is_null();
}

// The first failure in time among reads running side by side.
struct OverviewFirstFailure {
    // Null until a read fails. The three guarded reads share one instance without a lock, so they
    // must resume on the same thread.
    std::exception_ptr error;
};

QCoro::Task<std::optional<QList<bj::object>>> overviewGuarded(QCoro::Task<QList<bj::object>> reading,
                                                              std::shared_ptr<OverviewFirstFailure> failure)
{
    // The exception is caught here and not passed on, so that load can go on awaiting the other
    // reads instead of leaving at the first one. Only the earliest error is stored; a failed read
    // gives nullopt.
    try {
        QList<bj::object> rows = co_await std::move(reading);
        co_return rows;
    } catch (...) {
        if (!failure->error)
            failure->error = std::current_exception();
    }
    co_return std::nullopt;
}

} // namespace

QString DeliveryOverviewSnapshot::riderKey(const bj::object &row)
{
    const bj::value *id = row.if_contains("riderId");
    if (!id || id->is_null())
        id = row.if_contains("id");
    return id ? jsonread::text(id).trimmed() : QString();
}

QCoro::Task<QList<bj::object>> DeliveryOverviewSnapshot::allPages(PageReader readPage, QStringList idKeys,
                                                                  bool branchScoped)
{
    QList<bj::object> rows;
    QSet<QString> keys;
    std::optional<qint64> expectedTotal;
    // With 250 rows at 100 a page, pages 0, 1 and 2 are read, and 2 + 1 >= 3 ends the loop. An
    // empty list ends after page 0, because 0 + 1 >= 0.
    for (int pageIndex = 0;; ++pageIndex) {
        QCoro::Task<AdminDataPage> reading = readPage(pageIndex);
        const AdminDataPage page = co_await std::move(reading);
        if (!expectedTotal)
            expectedTotal = page.totalElements;
        // The total of page 0 is the yardstick. A different total later on means that rows came or
        // went between requests, so rows could be missing or repeated.
        if (page.number != pageIndex || page.totalElements != *expectedTotal)
            throw DeliverySnapshotFormatError(kOverviewChanged);
        // An empty page is accepted only as the last one; in the middle it would be a gap.
        if (page.items.isEmpty() && page.number + 1 < page.totalPages)
            throw DeliverySnapshotFormatError(kOverviewChanged);
        for (const bj::object &item : page.items) {
            QString id;
            for (const QString &idKey : std::as_const(idKeys)) {
                id = overviewText(item, idKey.toStdString());
                if (!id.isEmpty())
                    break;
            }
            // One rider may owe cash in several branches. Scoped keys "b1:r1" and "b2:r1" are both
            // accepted, where the bare id "r1" would be refused as a duplicate. The blank test
            // below looks at the id alone, since a scoped key always contains the colon.
            const QString key = branchScoped ? jsonread::text(item.if_contains("branchId")) + u':' + id : id;
            if (id.isEmpty() || keys.contains(key))
                throw DeliverySnapshotFormatError(
                    QStringLiteral("Delivery data contains missing or duplicate identifiers."));
            keys.insert(key);
            rows.append(item);
        }
        if (page.number + 1 >= page.totalPages)
            break;
    }
    // Catches pages that came back short although their numbers and totals agreed.
    if (*expectedTotal != rows.size())
        throw DeliverySnapshotFormatError(
            QStringLiteral("Delivery totals do not match the returned records. Refresh the overview."));
    co_return rows;
}

QCoro::Task<DeliveryOverviewSnapshot> DeliveryOverviewSnapshot::load(PageReader assignedQueue,
                                                                     PageReader pendingCash,
                                                                     PageReader activeRiders)
{
    const auto failure = std::make_shared<OverviewFirstFailure>();
    // QCoro tasks start running when they are created, so these three calls already put the reads
    // under way. Awaiting each call before making the next would turn them into one read after
    // another.
    QCoro::Task<QList<bj::object>> ridersRead = allPages(std::move(activeRiders), {QStringLiteral("riderId"), QStringLiteral("id")});
    QCoro::Task<QList<bj::object>> assignedRead = allPages(std::move(assignedQueue), {QStringLiteral("orderId"), QStringLiteral("id")});
    QCoro::Task<QList<bj::object>> cashRead
        = allPages(std::move(pendingCash), {QStringLiteral("riderId"), QStringLiteral("id")}, true);
    QCoro::Task<std::optional<QList<bj::object>>> ridersGuarded = overviewGuarded(std::move(ridersRead), failure);
    QCoro::Task<std::optional<QList<bj::object>>> assignedGuarded = overviewGuarded(std::move(assignedRead), failure);
    QCoro::Task<std::optional<QList<bj::object>>> cashGuarded = overviewGuarded(std::move(cashRead), failure);
    const std::optional<QList<bj::object>> activeRows = co_await std::move(ridersGuarded);
    const std::optional<QList<bj::object>> assignedRows = co_await std::move(assignedGuarded);
    const std::optional<QList<bj::object>> cashRows = co_await std::move(cashGuarded);
    // Checked only after all three awaits. Past this point no read has failed, so the three
    // optionals hold lists and can be dereferenced below.
    if (failure->error)
        std::rethrow_exception(failure->error);

    DeliveryOverviewSnapshot snapshot;
    // Maps a rider key to its position in m_riders. Each insert takes the list's size just before
    // the append, so with four riders stored the next one gets index 4.
    QHash<QString, qsizetype> riderIndex;
    for (const bj::object &rider : *activeRows) {
        const QString key = riderKey(rider);
        if (const auto found = riderIndex.constFind(key); found != riderIndex.cend()) {
            snapshot.m_riders[*found] = rider;
        } else {
            riderIndex.insert(key, snapshot.m_riders.size());
            snapshot.m_riders.append(rider);
        }
    }

    static const QSet<QString> finished{QStringLiteral("DELIVERED"), QStringLiteral("COMPLETED"),
                                        QStringLiteral("CANCELLED"), QStringLiteral("REJECTED"),
                                        QStringLiteral("FAILED")};
    for (const bj::object &row : *assignedRows) {
        const QString riderId = overviewText(row, "riderId");
        const QString status = jsonread::text(row.if_contains("status")).toUpper();
        // An assigned row must name a rider, have no finished status and carry neither end time.
        // The status is upper-cased first, so "delivered" is caught as well.
        if (riderId.isEmpty() || finished.contains(status) || !overviewIsNull(row, "completedAt")
            || !overviewIsNull(row, "cancelledAt"))
            throw DeliverySnapshotFormatError(QStringLiteral("The assigned queue contains an inactive assignment."));
        // operator[] creates a missing entry as 0, so a rider with three assigned rows ends at 3.
        ++snapshot.m_activeAssignmentsByRider[riderId];
        // Gives a rider known only from the queue a minimal row, once. Further rows for that rider
        // find the index entry and only raise the count.
        if (!riderIndex.contains(riderId)) {
            bj::object added;
            added["riderId"] = jval(riderId);
            added["riderName"] = jval(overviewTextOr(row, "riderName", QStringLiteral("Rider")));
            added["riderStatus"] = jval(overviewTextOr(row, "riderStatus", QStringLiteral("OFFLINE")));
            riderIndex.insert(riderId, snapshot.m_riders.size());
            snapshot.m_riders.append(std::move(added));
        }
    }

    const DeliverySnapshotFormatError invalidCash(QStringLiteral("Pending cash total is missing or invalid."));
    for (const bj::object &row : *cashRows) {
        const bj::value *value = row.if_contains("pendingCodMinor");
        // The integer or its text form: a decimal (1500.0 reads "1500.0") is refused.
        bool ok = false;
        // A missing or null amount leaves `ok` false and is refused rather than counted as 0.
        const qint64 amount = value && !value->is_null() ? jsonread::text(value).toLongLong(&ok) : 0;
        if (!ok || amount < 0)
            throw invalidCash;
        // This GCC and Clang builtin returns true when the sum does not fit into 64 bits.
        // Otherwise the total grows in place: 1500 plus 250 gives 1750.
        if (__builtin_add_overflow(snapshot.m_pendingCodMinor, amount, &snapshot.m_pendingCodMinor))
            throw invalidCash;
    }
    co_return snapshot;
}

QList<bj::object> DeliveryOverviewSnapshot::withLiveLocations(const QList<bj::object> &liveRows) const
{
    QList<bj::object> merged;
    // keys and merged are appended to together, so keys[i] belongs to merged[i]; the count at the
    // end depends on that.
    QStringList keys;
    QHash<QString, qsizetype> index;
    merged.reserve(m_riders.size() + liveRows.size());
    index.reserve(m_riders.size() + liveRows.size());
    for (const bj::object &rider : m_riders) {
        const QString key = riderKey(rider);
        if (const auto found = index.constFind(key); found != index.cend()) {
            merged[*found] = rider;
        } else {
            index.insert(key, merged.size());
            keys.append(key);
            merged.append(rider);
        }
    }
    for (const bj::object &live : liveRows) {
        const QString key = riderKey(live);
        if (key.isEmpty())
            continue;
        // The first non-null status of the live row wins, in the order listed. It is picked before
        // the merge and written after it: a live row with a null "availabilityStatus" and a
        // "riderStatus" of "ONLINE" would otherwise leave the null in place.
        const bj::value *status = nullptr;
        for (std::string_view statusKey : {"availabilityStatus", "riderStatus", "status"}) {
            const bj::value *candidate = live.if_contains(statusKey);
            if (candidate && !candidate->is_null()) {
                status = candidate;
                break;
            }
        }
        qsizetype at = index.value(key, -1);
        if (at < 0) {
            at = merged.size();
            index.insert(key, at);
            keys.append(key);
            merged.append(bj::object());
        }
        // The stored row's entries, then the live ones on top; the live values win.
        bj::object &row = merged[at];
        for (const auto &member : live)
            row[member.key()] = member.value();
        if (status)
            row["availabilityStatus"] = *status;
    }
    // Set last, so a count sent in a live row cannot replace the snapshot's own. Riders without
    // assignments get 0.
    for (qsizetype i = 0; i < merged.size(); ++i)
        merged[i]["activeAssignmentCount"] = m_activeAssignmentsByRider.value(keys.at(i), 0);
    return merged;
}
