/*
 * Reads loosely typed answers into text, numbers, times and map points, and loads the data of one
 * rider's day. A load reads the branches first, because their zone fixes the day's bounds, then
 * the rider, the figures and the trail together, while the order routes run as a task of their own
 * with their own loading and failure flags. The tasks share the model's generation counter: after
 * each wait they check that the model still exists, is open and has started no newer load before
 * they touch a member.
 */
#include "screen_models/rider_tracking/rider_detail_model.h"

#include "api/admin_api_core.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "screen_models/failure_text.h"
#include "screen_models/rider_tracking/rider_route_activity_loader.h"
#include "services/admin_session.h"
#include "services/delivery_management_service.h"
#include "utils/async/detached.h"
#include "utils/async/first_failure.h"
#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"
#include "utils/rider_timeline_calendar.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace rider_detail {

QString text(const bj::object &map, std::initializer_list<const char *> keys,
             const QString &fallback)
{
    for (const char *key : keys) {
        const QString value = jsonread::text(map.if_contains(key)).trimmed();
        // The text "null" counts as missing, so the next key gets its turn. The comparison is
        // case-sensitive.
        if (!value.isEmpty() && value != u"null")
            return value;
    }
    return fallback;
}

qint64 integer(const bj::value *value)
{
    if (!value)
        return 0;
    if (value->is_int64() || value->is_uint64() || value->is_double())
        return NumberHelper::toInt(value, 0);
    // Text that does not parse as an integer gives 0, as do booleans, lists, maps and a missing
    // value.
    if (value->is_string())
        return NumberHelper::parseInteger(qstr(value->get_string()).trimmed())
            .value_or(0);
    return 0;
}

std::optional<double> real(const bj::value *value)
{
    // Booleans, null, lists and maps stop here and give nothing, which lets pointFromRow() tell a
    // missing coordinate from a real 0.
    if (!value || !(value->is_number() || value->is_string()))
        return std::nullopt;
    return jsonread::number(value);
}

double number(const bj::value *value)
{
    return real(value).value_or(0);
}

QList<bj::object> maps(const bj::value *value)
{
    return jsonread::objects(value);
}

// Lower-cases everything first, then raises the first letter of each part; doubled or trailing
// underscores leave no empty words.
QString pretty(const QString &value)
{
    QStringList words;
    for (const QString &part : value.toLower().split(u'_', Qt::SkipEmptyParts))
        words.append(part.left(1).toUpper() + part.mid(1));
    return words.join(u' ');
}

QString money(qint64 minor)
{
    const bool negative = minor < 0;
    // Negated as unsigned, because the smallest qint64 has no positive counterpart and a signed
    // negation would overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(minor) : quint64(minor);
    QString out = NumberHelper::grouped(qint64(magnitude / 100));
    const int cents = int(magnitude % 100);
    if (cents != 0) {
        // Two digits with a leading zero, then one trailing zero dropped: 12350 gives "PKR 123.5",
        // 1205 gives "PKR 12.05" and 12300 has no fraction at all. The minus sign follows the
        // currency: -12345 gives "PKR -123.45".
        QString fraction = QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
        if (fraction.endsWith(u'0'))
            fraction.chop(1);
        out += u'.' + fraction;
    }
    return QStringLiteral("PKR ") + (negative ? QStringLiteral("-") : QString()) + out;
}

// Leftover seconds are dropped, not rounded: 5399 gives "1h 29m" and 59 gives "0m".
QString duration(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    if (hours < 1)
        return QString::number(minutes) + u'm';
    return QString::number(hours) + QStringLiteral("h ") + QString::number(minutes) + u'm';
}

QString date(const bj::value *value, const QString &fallback)
{
    return LocalTime::format(value, u"d MMM, h:mm a", fallback);
}

QString rating(const bj::object &stats)
{
    const double value = number(stats.if_contains("averageRiderRating"));
    if (value <= 0)
        return QStringLiteral("--");
    return QString::number(value, 'f', 1) + QStringLiteral("/5");
}

QString worked(const bj::object &stats)
{
    const double hours = number(stats.if_contains("workedHours"));
    if (hours > 0)
        return QString::number(hours, 'f', 1) + QStringLiteral(" h");
    return duration(integer(stats.if_contains("totalWorkedSeconds")));
}

std::optional<QDateTime> routeTime(const bj::object &row)
{
    for (const char *key : {"capturedAt", "recordedAt", "locationAt", "createdAt",
                            "timestamp", "sentAt"}) {
        const bj::value *value = row.if_contains(key);
        if (!value || value->is_null())
            continue;
        // A key whose text does not parse does not end the search; the next key is tried.
        // pointFromRow() is stricter about its keys.
        if (const std::optional<QDateTime> parsed = LocalTime::parse(jsonread::text(value).trimmed()))
            return parsed;
    }
    return std::nullopt;
}

std::optional<GeoPoint> pointFromRow(const bj::object &row)
{
    // The first key that is present and not null decides. If its value is unreadable the result is
    // nothing, even when a later key holds a good number: "lat" as "abc" beside a valid "latitude"
    // gives no point.
    const auto first =
        [&row](
            std::initializer_list<const char *> keys) -> std::optional<double> {
        for (const char *key : keys) {
            const bj::value *value = row.if_contains(key);
            if (value && !value->is_null())
                return real(value);
        }
        return std::nullopt;
    };
    const std::optional<double> lat = first({"lat", "latitude", "lastKnownLat", "currentLat", "locationLat"});
    const std::optional<double> lng = first(
        {"lng", "longitude", "lon", "lastKnownLng", "currentLng", "locationLng"});
    if (!lat || !lng || !std::isfinite(*lat) || !std::isfinite(*lng) || std::abs(*lat) > 90 || std::abs(*lng) > 180)
        return std::nullopt;
    return GeoPoint(*lat, *lng);
}

QString riderState(const bj::object &rider, const bj::object &stats)
{
    for (const bj::object *row : {&rider, &stats}) {
        const QString status = delivery::rows::namedRiderStatus(*row);
        if (!status.isEmpty())
            return status;
    }
    return QStringLiteral("OFFLINE");
}

Tone statusTone(const QString &status)
{
    // Trimmed and upper-cased before comparing; a status without a tone of its own gets the grey
    // one.
    const QString key = status.trimmed().toUpper();
    if (key == u"AVAILABLE")
        return {0xFF15803D, 0xFFEAFBF0, 0xFFBBF7D0};
    if (key == u"ON_DELIVERY")
        return {0xFF2563EB, 0xFFEFF6FF, 0xFFBFDBFE};
    if (key == u"ON_BREAK")
        return {0xFFB45309, 0xFFFFF7E6, 0xFFFDE68A};
    return {0xFF4B5563, 0xFFF3F4F6, 0xFFE5E7EB};
}

QString allowedRange(const QString &range)
{
    const QString upper = range.toUpper();
    if (upper == u"TODAY" || upper == u"YESTERDAY" || upper == u"CUSTOM")
        return upper;
    return QStringLiteral("TODAY");
}

QString timeZoneFor(const QList<bj::object> &branches,
                    const QString &branchId)
{
    for (const bj::object &row : branches) {
        const bj::value *id = row.if_contains("id");
        if (!id || id->is_null())
            id = row.if_contains("branchId");
        if (jsonread::text(id) != branchId)
            continue;
        for (const char *key : {"timeZone", "timezone"}) {
            const bj::value *zone = row.if_contains(key);
            if (zone && !zone->is_null())
                return jsonread::text(zone);
        }
        // The first row with the branch's id settles it: without a zone there, the fallback
        // applies and later rows are not searched.
        break;
    }
    return QStringLiteral("Asia/Karachi");
}

OrderedRoute orderRoute(const QList<bj::object> &rows)
{
    struct Entry {
        int index;
        GeoPoint point;
        std::optional<QDateTime> time;
    };
    QList<Entry> entries;
    for (int i = 0; i < rows.size(); ++i) {
        // Only a boolean true drops the row; the text "true" or a number does not.
        const bj::value *evidence = rows.at(i).if_contains("evidenceOnly");
        if (evidence && evidence->is_bool() && evidence->get_bool())
            continue;
        const std::optional<GeoPoint> point = pointFromRow(rows.at(i));
        if (!point)
            continue;
        entries.append({i, *point, routeTime(rows.at(i))});
    }
    // Rows with a time sort before rows without one, and the original index breaks ties, so the
    // comparison stays a consistent order even when timed and untimed rows mix. Rows timed 10:05,
    // none and 10:00 come out as indexes 2, 0, 1.
    std::stable_sort(
        entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            if (a.time && b.time)
                return *a.time != *b.time ? *a.time < *b.time : a.index < b.index;
            if (a.time.has_value() != b.time.has_value())
                return a.time.has_value();
            return a.index < b.index;
        });
    OrderedRoute out;
    // Both lists grow together, so points[i] belongs to rows[i]; the route lines rely on that
    // pairing.
    for (const Entry &entry : entries) {
        out.rows.append(rows.at(entry.index));
        out.points.append(entry.point);
    }
    return out;
}

} // namespace rider_detail

namespace {

// Milliseconds since the epoch times 1000, as the API's instant is built from microseconds.
AdminApiCore::Instant riderDetailInstant(const QDateTime &value)
{
    return AdminApiCore::Instant(
        std::chrono::microseconds(value.toMSecsSinceEpoch() * 1000));
}

} // namespace

// Starts no request: the owner calls load(). Until then isLoading() is true and isLoaded() false.
// A "CUSTOM" initial range has no day yet, as only selectRange() sets one.
RiderDetailModel::RiderDetailModel(QString riderId,
                                   std::optional<QString> branchId,
                                   const QString &initialRange, bool openRoute,
                                   QObject *parent)
    : QObject(parent), m_riderId(std::move(riderId)),
      m_branchId(std::move(branchId)),
      m_range(rider_detail::allowedRange(initialRange)),
      m_section(openRoute ? Section::route : Section::performance) { }

RiderDetailModel::~RiderDetailModel() = default;

bool RiderDetailModel::roleSeesActivity()
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    // With no profile at hand the activity counts as visible; only a known dispatcher or rider is
    // refused.
    return !profile || (profile->role() != AdminRole::dispatcher && profile->role() != AdminRole::rider);
}

QString RiderDetailModel::timeZone() const
{
    return rider_detail::timeZoneFor(m_branches, m_branchId.value_or(QString()));
}

std::pair<QDateTime, QDateTime> RiderDetailModel::dateBounds() const
{
    std::optional<QDateTime> day;
    // The picked day is passed as local noon, well away from midnight, which some zones skip when
    // daylight saving begins.
    if (m_range == u"CUSTOM" && m_customDay)
        day = QDateTime(*m_customDay, QTime(12, 0));
    return RiderTimelineCalendar::bounds(day, m_range, timeZone());
}

// Does nothing once the model is closed. The generation rises before anything else, so answers
// still on their way to an older load no longer count. The rider, figures and trail of the
// previous load stay readable until new ones arrive, whereas the route plan is emptied at once.
void RiderDetailModel::load()
{
    if (!m_open)
        return;
    const int generation = ++m_generation;
    m_loading = true;
    m_failed = false;
    m_plan = RiderOrderRoutePlan();
    // Reset here because an overtaken loadOrderRoutes() returns without clearing its own flags.
    m_ordersLoading = false;
    m_ordersFailed = false;
    Q_EMIT changed();
    runDetached(runLoad(generation), "rider detail load");
}

void RiderDetailModel::selectRange(const QString &range,
                                   std::optional<QDate> customDay)
{
    if (!m_open)
        return;
    if (range == u"CUSTOM") {
        if (!customDay)
            return;
        m_customDay = customDay;
    }
    // Stored as given, without allowedRange(), so callers must pass the upper-case names. A custom
    // day stays remembered under other ranges, but dateBounds() reads it only for "CUSTOM".
    m_range = range;
    load();
}

void RiderDetailModel::setSection(Section section)
{
    if (section == m_section)
        return;
    m_section = section;
    Q_EMIT changed();
}

// Cancels no request; it makes isCurrent() false for every generation, so running tasks end
// without changing the model. There is no way to reopen it.
void RiderDetailModel::close()
{
    m_open = false;
}

QCoro::Task<void> RiderDetailModel::runLoad(int generation)
{
    // The model may be destroyed during a wait, so `self` is tested before any member is used
    // after one.
    QPointer<RiderDetailModel> self(this);
    DeliveryManagementService &service = DeliveryManagementService::instance();
    // A successful read is kept for the model's lifetime; later loads skip it.
    if (!m_branchesLoaded) {
        try {
            auto reading = service.timelineBranches();
            QList<bj::object> rows = co_await std::move(reading);
            if (self && isCurrent(generation)) {
                m_branches = std::move(rows);
                m_branchesLoaded = true;
            }
        } catch (...) {
            // The zone falls back; the next load asks again.
        }
        if (!self || !isCurrent(generation)) {
            co_return;
        }
    }
    std::exception_ptr loadFailure;
    try {
        // Inside the try, so a zone the database lacks ends as a failed load with its message.
        const std::pair<QDateTime, QDateTime> window = dateBounds();
        const QDateTime start = window.first;
        const QDateTime end = window.second;
        // Detached, so slow or failed order routes neither delay nor fail the main figures.
        if (roleSeesActivity())
            runDetached(loadOrderRoutes(start, end, generation),
                        "rider order routes");
        // The three reads start together and are awaited in turn.
        const QString branch = m_branchId.value_or(QString());
        auto riderRead = service.getRider(m_riderId);
        // A custom day is sent as "ALL"; the start and end passed with it set the period.
        auto statsRead = service.riderStats(
            branch, riderDetailInstant(start),
            m_range == u"CUSTOM" ? QStringLiteral("ALL") : m_range, m_riderId,
            riderDetailInstant(end));
        auto trailRead = service.routeTrail(riderDetailInstant(start), m_riderId,
                                            riderDetailInstant(end));
        // Results land in locals, and the members are replaced only after all three reads have
        // succeeded, so a failed load leaves the earlier data whole.
        FirstFailure first;
        bj::object rider;
        bj::object stats;
        QList<bj::object> trail;
        co_await first.into(std::move(riderRead), rider);
        co_await first.into(std::move(statsRead), stats);
        co_await first.into(std::move(trailRead), trail);
        if (!self || !isCurrent(generation))
            co_return;
        first.rethrowIfAny();
        QList<bj::object> rows;
        for (const bj::object &row : std::as_const(trail)) {
            const std::optional<QDateTime> at = rider_detail::routeTime(row);
            // Keeps rows from the start up to but not including the end. Rows without a readable
            // time are kept too, and orderRoute() puts them last.
            if (!at || (!(*at < start) && *at < end))
                rows.append(row);
        }
        m_loaded = true;
        m_rider = rider;
        m_stats = stats;
        m_routeRows = rows;
    } catch (...) {
        loadFailure = std::current_exception();
    }
    // Needed again after the catch, since a failure can also arrive when the model is gone or a
    // newer load runs.
    if (!self || !isCurrent(generation))
        co_return;
    if (loadFailure) {
        m_failed = true;
        // Sent while isLoading() is still true; changed() follows once the flag is cleared.
        Q_EMIT failure(requestFailureText(loadFailure));
    }
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> RiderDetailModel::loadOrderRoutes(QDateTime start,
                                                    QDateTime end,
                                                    int generation)
{
    QPointer<RiderDetailModel> self(this);
    m_ordersLoading = true;
    Q_EMIT changed();
    const QString riderId = m_riderId;
    // Reaches one day (86400 seconds) before the window, so an order dispatched at 23:50 and
    // delivered at 00:10 still has its dispatch event. RiderOrderRoutePlan::build() drops the
    // trips that ended before the window.
    const AdminApiCore::Instant from = riderDetailInstant(start.addSecs(-86400));
    const AdminApiCore::Instant to = riderDetailInstant(end);
    // Captures copies rather than the model, so fetching a page never touches a destroyed one. The
    // ascending order matters: build() expects the oldest event first.
    RiderRoutePageFetcher fetch = [riderId, from,
                                   to](std::optional<QString> cursor) {
        return DeliveryManagementService::instance().timeline(
            std::move(cursor), from, riderId, QStringLiteral("asc"), to,
            {QStringLiteral("ORDER_DISPATCHED"), QStringLiteral("ORDER_DELIVERED"),
             QStringLiteral("RETURNED_TO_RESTAURANT"),
             QStringLiteral("SHIFT_STARTED"), QStringLiteral("SHIFT_ENDED")});
    };
    // Turns false when a newer load starts, the model is closed or it is destroyed.
    std::function<bool()> stillWanted = [self, generation] {
        return self && self->isCurrent(generation);
    };
    bool failed = false;
    QList<RiderTimelineEntry> entries;
    try {
        auto loading = loadRiderRouteActivity(fetch, stillWanted);
        entries = co_await std::move(loading);
    } catch (...) {
        failed = true;
    }
    if (!self || !isCurrent(generation))
        co_return;
    // On failure the plan stays the empty one that load() set, and only the flag tells the screen
    // why.
    if (failed)
        m_ordersFailed = true;
    else
        m_plan = RiderOrderRoutePlan::build(entries, start, end);
    m_ordersLoading = false;
    Q_EMIT changed();
}
