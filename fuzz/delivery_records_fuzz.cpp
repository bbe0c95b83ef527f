// The delivery and rider answers as their screens read them: a rider's pending cash orders and
// the settlement dialog's balance and typed amounts, the Riders tab's join of directory,
// statistics and live rows with its cards, the overview's snapshot, rider rows, figures, map
// markers and pin strip, the rider screen's readers and trail order, and the activity timeline's
// page with its day-grouped rows. An input that is a list feeds every list reader at once.
#include "fuzz_support.h"
#include "models/branch.h"
#include "models/rider_timeline_page.h"
#include "screen_models/deliveries/cash_settlement.h"
#include "screen_models/deliveries/delivery_overview_rules.h"
#include "screen_models/deliveries/rider_fleet.h"
#include "screen_models/rider_tracking/rider_activity_rows.h"
#include "screen_models/rider_tracking/rider_detail_model.h"
#include "services/delivery_overview_snapshot.h"

#include <QSet>

#include <cmath>

namespace {

// Feeds one parsed JSON value to the delivery and rider readers, in five independent passes: cash
// settlement, the fleet join, the overview, the rider detail and the activity timeline. Each pass
// picks its lists and texts out of the value by key, and a value that is itself a list answers for
// every key, so joins then see the same rows on all sides. Coroutine loaders are given readers
// that finish at once, which lets the passes check the results without an event loop. Format
// errors that a pass expects end or skip that piece of work; other broken promises trap.
QList<bj::object> deliveryList(const bj::value &value, std::string_view key)
{
    const bj::array *list = nullptr;
    if (value.is_array()) {
        list = &value.get_array();
    } else if (const bj::value *member = value.get_object().if_contains(key); member && member->is_array()) {
        list = &member->get_array();
    }
    QList<bj::object> out;
    if (list) {
        for (const bj::value &entry : *list) {
            if (entry.is_object())
                out.append(entry.get_object());
        }
    }
    return out;
}

// A list input has no named members, so every text read through here, such as a filter, zone or
// branch id, is then empty.
QString deliveryText(const bj::value &value, std::string_view key)
{
    return value.is_object() ? jsonread::text(value.get_object().if_contains(key)) : QString();
}

// The row is taken by value so the coroutine frame owns its copy. If the reader throws in here,
// the exception is kept in the task instead of leaving the call.
QCoro::Task<QList<CashSettlementOrder>> deliveryPendingOrders(bj::object row)
{
    co_return CashSettlementOrder::fromRow(row);
}

// Takes the request and finishes at once, so a submit that gets this far has nothing to wait for.
QCoro::Task<void> deliveryNoSubmit(CashSettlementRequest)
{
    co_return;
}

void deliveryCash(const bj::value &value)
{
    for (const bj::object &row : deliveryList(value, "balances")) {
        QList<CashSettlementOrder> orders;
        // A row refused with the format error is skipped and the next one is tried. Any other
        // exception escapes and ends the run as a finding.
        try {
            orders = CashSettlementOrder::fromRow(row);
        } catch (const CashSettlementFormatError &) {
            continue;
        }
        QSet<QString> ids;
        for (const CashSettlementOrder &order : orders) {
            // An order that is accepted must still owe something and must carry an id that is not
            // blank.
            FUZZ_CHECK(order.codAmountMinor() > 0 && !order.orderId().trimmed().isEmpty());
            ids.insert(order.orderId());
        }
        // The set drops repeats, so equal sizes mean the ids are unique within the row. Ids A, A,
        // B would give 2 against 3 and trap.
        FUZZ_CHECK(ids.size() == orders.size());

        // The dialog over the same row: every order ticked, the balance filled in.
        CashSettlementModel model([row] { return deliveryPendingOrders(row); }, deliveryNoSubmit);
        // A QCoro task starts running when it is called, up to its first real wait. The reader
        // never waits, so the load must already be over on the next line, with the same number of
        // orders as the direct read.
        QCoro::Task<void> loading = model.load();
        FUZZ_CHECK(!model.isLoading() && model.orders().size() == orders.size());
        (void)model.balance();
        (void)CashSettlementRequest::parseMinor(model.amountText());
        // first() and last() need a non-empty list. With one order it is unticked and ticked
        // again; with two or more the first stays unticked.
        if (!orders.isEmpty()) {
            model.setSelected(orders.first().orderId(), false);
            model.setSelected(orders.last().orderId(), true);
        }
        // Any text can arrive as the typed amount, including an empty one.
        model.setAmountText(deliveryText(value, "amount"));
        QCoro::Task<bool> sending = model.submit();
        // Whether the model turns the amount down or sends it, the task must have finished by now.
        // The answer itself is not judged.
        FUZZ_CHECK(sending.isReady());
    }
    if (value.is_object()) {
        for (const auto &entry : value.get_object()) {
            // Every member's text is also tried as a typed amount. Text that does not parse is
            // fine, but a parsed amount may not be negative.
            const std::optional<qint64> minor = CashSettlementRequest::parseMinor(jsonread::text(&entry.value()));
            FUZZ_CHECK(!minor || *minor >= 0);
        }
    }
}

// A row that cannot be read as a branch is left out without losing the branches around it.
QList<Branch> deliveryBranches(const QList<bj::object> &rows)
{
    QList<Branch> out;
    for (const bj::object &row : rows) {
        try {
            out.append(Branch::fromApi(row));
        } catch (const std::exception &) {
        }
    }
    return out;
}

// Checks both joins of the three rider sources, then draws each card text from the directory-based
// join.
void deliveryFleet(const bj::value &value)
{
    const QList<bj::object> live = deliveryList(value, "live");
    const QList<bj::object> stats = deliveryList(value, "stats");
    const QList<bj::object> directory = deliveryList(value, "riders");
    const QList<Branch> branches = deliveryBranches(deliveryList(value, "branches"));
    const QList<bj::object> joined = delivery::fleet::mergeRows(live, stats, directory);
    // Joining may fold rows together but not invent any: 2 live, 3 statistics and 1 directory row
    // give at most 6.
    FUZZ_CHECK(joined.size() <= live.size() + stats.size() + directory.size());
    const QList<bj::object> merged = delivery::fleet::mergeDirectoryRows(live, stats, directory);
    // Here the directory sets the limit, so a rider found only in the live or statistics rows may
    // not add a row.
    FUZZ_CHECK(merged.size() <= directory.size());
    const QString filter = deliveryText(value, "filter");
    for (const bj::object &row : merged) {
        (void)delivery::fleet::riderId(row);
        (void)delivery::fleet::isActive(row);
        (void)delivery::fleet::branchNames(row, branches);
        (void)delivery::fleet::confirmationText(row);
        FUZZ_CHECK(!delivery::fleet::statusPill(row).label.isEmpty());
    }
    for (const bool compact : {false, true}) {
        for (const bool loading : {false, true})
            (void)delivery::fleet::shownRows(merged, loading, filter, compact);
        // The number of placeholders depends on the layout alone, not on the filter or the
        // branches.
        FUZZ_CHECK(delivery::fleet::placeholderRiders(compact, filter, branches).size() == (compact ? 3 : 4));
    }
    (void)delivery::fleet::subtitle(merged.size(), filter);
    (void)delivery::fleet::emptyText(filter);
}

// Presents the rows as a complete single page: the total equals the row count, there is one page
// in all, and the requested number is echoed back.
QCoro::Task<AdminDataPage> deliveryPage(QList<bj::object> rows, int page)
{
    AdminDataPage out;
    out.items = rows;
    out.totalElements = rows.size();
    out.totalPages = 1;
    out.number = page;
    out.size = rows.size();
    co_return out;
}

// The rows are captured by value, so the reader stays usable after the caller's temporary list is
// gone.
DeliveryOverviewSnapshot::PageReader deliveryReader(const QList<bj::object> &rows)
{
    return [rows](int page) { return deliveryPage(rows, page); };
}

// Writes its result through references to the caller's locals. The caller declares them before the
// task, so they are destroyed after it.
QCoro::Task<void> deliverySnapshot(const bj::value &value, std::optional<DeliveryOverviewSnapshot> &out, bool &done)
{
    try {
        QCoro::Task<DeliveryOverviewSnapshot> loading = DeliveryOverviewSnapshot::load(
            deliveryReader(deliveryList(value, "assigned")), deliveryReader(deliveryList(value, "cash")),
            deliveryReader(deliveryList(value, "riders")));
        out = co_await std::move(loading);
    } catch (const std::exception &) {
    }
    // Reached after success and after a caught failure alike, so the flag says the load ended, not
    // that it worked.
    done = true;
}

void deliveryOverview(const bj::value &value)
{
    std::optional<DeliveryOverviewSnapshot> snapshot;
    bool done = false;
    QCoro::Task<void> loading = deliverySnapshot(value, snapshot, done);
    // The page readers never wait, so a flag still unset means the load stopped halfway or threw
    // something other than a std::exception.
    FUZZ_CHECK(done);
    // After a failed load a default snapshot stands in, so the checks below still run with the
    // live rows.
    if (!snapshot)
        snapshot.emplace();
    const QList<bj::object> live = deliveryList(value, "live");
    const QList<bj::object> rows = delivery::overview::riderRows(*snapshot, live);
    FUZZ_CHECK(rows.size() <= snapshot->riders().size() + live.size());
    const QList<bj::object> located = delivery::overview::located(rows);
    const delivery::overview::Figures figures = delivery::overview::figures(rows, snapshot->pendingCodMinor());
    // The figures must agree with the lists they describe: every row counts as a rider, and
    // exactly the located rows count as live.
    FUZZ_CHECK(figures.totalRiders == rows.size() && figures.liveRiders == located.size());
    // No rider may be counted as both available and on delivery. With 5 riders, 3 available and 3
    // on delivery would trap.
    FUZZ_CHECK(figures.availableRiders + figures.ridersOnDelivery <= figures.totalRiders);
    for (const bj::object &row : rows) {
        (void)delivery::overview::distanceKm(row);
        (void)delivery::overview::completedDeliveries(row);
    }
    // Stays empty for a list input, so the marker and centre code is also run without a branch.
    std::optional<delivery::overview::BranchPin> branch;
    if (value.is_object()) {
        const bj::object &map = value.get_object();
        branch = delivery::overview::BranchPin{deliveryText(value, "branchId"), deliveryText(value, "branchName"),
                                               rider_detail::number(map.if_contains("latitude")),
                                               rider_detail::number(map.if_contains("longitude"))};
    }
    const std::optional<GeoPoint> pin = delivery::overview::branchLatLng(branch);
    const GeoPoint centre = delivery::overview::mapCentre(located, pin);
    // The centre must be finite even when there are no located riders and no branch position.
    FUZZ_CHECK(std::isfinite(centre.latitude()) && std::isfinite(centre.longitude()));
    for (const bool compact : {false, true}) {
        const QList<DesktopMapMarker> markers = delivery::overview::mapMarkers(located, branch, compact);
        // The one extra place is for the branch's own marker beside the capped rider markers.
        FUZZ_CHECK(markers.size() <= delivery::overview::maxRiderMarkers + 1);
    }
    FUZZ_CHECK(delivery::overview::pinStrip(located).size() <= delivery::overview::maxStripPins);
}

void deliveryRiderDetail(const bj::value &value)
{
    const QList<bj::object> trail = deliveryList(value, "route");
    const rider_detail::OrderedRoute route = rider_detail::orderRoute(trail);
    // Rows and points are parallel lists, so an index into one must fit the other. Trail rows may
    // be dropped while ordering but not added.
    FUZZ_CHECK(route.rows.size() == route.points.size() && route.rows.size() <= trail.size());
    for (const GeoPoint &point : route.points)
        FUZZ_CHECK(std::isfinite(point.latitude()) && std::isfinite(point.longitude()));
    (void)rider_detail::timeZoneFor(deliveryList(value, "branches"), deliveryText(value, "branchId"));
    if (!value.is_object())
        return;
    const bj::object &map = value.get_object();
    (void)rider_detail::text(map, {"fullName", "name", "phone"}, QStringLiteral("Rider"));
    (void)rider_detail::rating(map);
    (void)rider_detail::worked(map);
    (void)rider_detail::routeTime(map);
    (void)rider_detail::pointFromRow(map);
    (void)rider_detail::allowedRange(deliveryText(value, "range"));
    for (const auto &entry : map) {
        const bj::value *member = &entry.value();
        // The same whole number goes to the money and duration texts, so both meet zero, negative
        // and very large values.
        const qint64 whole = rider_detail::integer(member);
        (void)rider_detail::money(whole);
        (void)rider_detail::duration(whole);
        const std::optional<double> real = rider_detail::real(member);
        // A missing number passes and so does infinity; only NaN is refused.
        FUZZ_CHECK(!real || !std::isnan(*real));
        (void)rider_detail::number(member);
        (void)rider_detail::maps(member);
        (void)rider_detail::date(member);
        const QString text = jsonread::text(member);
        (void)rider_detail::pretty(text);
        (void)rider_detail::statusTone(text);
    }
}

void deliveryTimeline(const bj::value &value)
{
    if (!value.is_object())
        return;
    RiderTimelinePage page;
    // Either of the two timeline errors is a proper refusal of the page and ends this pass.
    // Another exception type would escape.
    try {
        page = RiderTimelinePage::fromJson(value.get_object());
    } catch (const RiderTimelineFormatError &) {
        return;
    } catch (const RiderTimelineTypeError &) {
        return;
    }
    // The zone name is passed on as it came, so unknown and empty names reach the label code too.
    const QString zone = deliveryText(value, "timeZone");
    for (const RiderTimelineEntry &entry : page.entries()) {
        (void)rider_activity::kindOf(entry);
        (void)rider_activity::dayLabel(entry.occurredAt, zone);
        (void)rider_activity::timeText(entry.occurredAt, zone);
        (void)rider_activity::timeTooltip(entry.occurredAt, zone);
        (void)rider_activity::detailLine(entry);
        (void)rider_activity::mapTooltip(entry, zone);
        (void)rider_activity::iconTooltip(entry);
        (void)rider_activity::status(entry.newStatus);
        (void)rider_activity::statusColor(entry.previousStatus);
        (void)rider_activity::source(entry.source);
    }
    // The list grows by the same page twice, as "Load more" appends, then shows it alone again.
    const QList<RiderTimelineEntry> first = page.entries();
    // Every entry id now occurs at least twice, so the list model has to cope with repeats while
    // it grows.
    QList<RiderTimelineEntry> both = first + first;
    RiderActivityListModel list;
    list.setEntries(first, zone);
    list.setEntries(both, zone);
    // The card always asks for placeholders from a valid period start.
    const QDateTime from = first.isEmpty() || !first.first().occurredAt.isValid()
        ? QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)
        : first.first().occurredAt;
    list.setPlaceholders(rider_activity::placeholders(from));
    // Only event rows are counted, as other row kinds share the same list.
    int events = 0;
    for (int row = 0; row < list.rowCount(); ++row) {
        const RiderActivityListModel::Row &shown = list.rowAt(row);
        if (shown.kind == RiderActivityListModel::RowKind::event) {
            ++events;
            // An event row's entry is an index into the entries last set, so it must fall inside
            // the doubled list.
            FUZZ_CHECK(shown.entry >= 0 && shown.entry < both.size());
        }
        (void)list.entryAt(row);
        (void)list.data(list.index(row), Qt::DisplayRole);
    }
    // Each entry must be shown exactly as often as it was given: a page of 3 entries, doubled,
    // needs 6 event rows whatever else is mixed in.
    FUZZ_CHECK(events == both.size());
    for (const RiderTimelineEntry &entry : first)
        FUZZ_CHECK(list.rowOfEntry(entry.id) >= -1);
    // Shrinks the list while the placeholders are still set and clears them afterwards, so removal
    // is run with both kinds present.
    list.setEntries(first, zone);
    list.setPlaceholders({});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<bj::value> value = parseJson(fuzz::bytes(data, size));
    // Other JSON kinds must stop here, because the list helper treats everything that is not an
    // array as an object without checking.
    if (!value || !(value->is_object() || value->is_array()))
        return 0;
    deliveryCash(*value);
    deliveryFleet(*value);
    deliveryOverview(*value);
    deliveryRiderDetail(*value);
    deliveryTimeline(*value);
    return 0;
}
