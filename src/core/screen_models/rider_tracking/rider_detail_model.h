#pragma once

#include "app_export.h"
#include "models/geo_point.h"
#include "screen_models/rider_tracking/rider_order_routes.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QRgb>

#include <initializer_list>
#include <optional>

// The rider screen's own readers of loosely typed answers. The deliveries
// screen has readers of the same names with other rules; the two are never
// mixed.
namespace rider_detail {

// The first key whose value, as trimmed text, is neither empty nor "null"; else
// the fallback.
APP_EXPORT QString text(const bj::object &map,
                        std::initializer_list<const char *> keys,
                        const QString &fallback = {});
// A number truncated, else integer text, else 0.
APP_EXPORT qint64 integer(const bj::value *value);
// A number, else numeric text, else 0.
APP_EXPORT double number(const bj::value *value);
// A number, else numeric text, else nothing.
APP_EXPORT std::optional<double> real(const bj::value *value);
// The elements of a list value that are maps; anything else gives none.
APP_EXPORT QList<bj::object> maps(const bj::value *value);
// "ON_DELIVERY" → "On Delivery".
APP_EXPORT QString pretty(const QString &value);
// "PKR " and the major units with grouping and at most two decimals: 12345 →
// "PKR 123.45".
APP_EXPORT QString money(qint64 minor);
// "45m" below an hour, else "1h 30m".
APP_EXPORT QString duration(qint64 seconds);
// "d MMM, h:mm a" in local time, else the fallback.
APP_EXPORT QString date(const bj::value *value,
                        const QString &fallback = QStringLiteral("--"));
// "--" for 0 or less, else one decimal and "/5".
APP_EXPORT QString rating(const bj::object &stats);
// "workedHours" with one decimal and " h" when above 0, else the duration of
// "totalWorkedSeconds".
APP_EXPORT QString worked(const bj::object &stats);
// The first time key of a trail row that reads as an ISO 8601 time, in local
// time.
APP_EXPORT std::optional<QDateTime> routeTime(const bj::object &row);
// The row's coordinates when both are present, finite and in range.
APP_EXPORT std::optional<GeoPoint> pointFromRow(const bj::object &row);

// The rider's state, read as every delivery view reads a rider (availability first): from
// the rider's own record, which tells what the rider is doing now, else from the day's
// figures, else "OFFLINE". Upper-cased.
APP_EXPORT QString riderState(const bj::object &rider, const bj::object &stats);

struct Tone {
    QRgb foreground;
    QRgb background;
    QRgb border;
};
APP_EXPORT Tone statusTone(const QString &status);

// "TODAY", "YESTERDAY" or "CUSTOM" (upper-cased), anything else "TODAY".
APP_EXPORT QString allowedRange(const QString &range);

// The business zone of the branch among the rows ("id" else "branchId";
// "timeZone" else "timezone"), else "Asia/Karachi".
APP_EXPORT QString timeZoneFor(const QList<bj::object> &branches,
                               const QString &branchId);

// Trail rows to draw: evidence-only rows and rows without a point dropped, rows
// with a time in time order (ties by position), rows without one after them in
// their own order.
struct OrderedRoute {
    QList<bj::object> rows;
    QList<GeoPoint> points;
};
APP_EXPORT OrderedRoute orderRoute(const QList<bj::object> &rows);

} // namespace rider_detail

// One rider's day: who, the performance figures, the recorded trail and the
// order routes of today, yesterday or a chosen day in the business's time zone.
// Every load raises a generation and answers of older loads are dropped.
class APP_EXPORT RiderDetailModel : public QObject
{
    Q_OBJECT
public:
    enum class Section { performance = 0,
                         route = 1 };

    RiderDetailModel(QString riderId, std::optional<QString> branchId,
                     const QString &initialRange, bool openRoute,
                     QObject *parent = nullptr);
    ~RiderDetailModel() override;

    // The full reload (also refresh and retry).
    void load();
    // A range button: `customDay` is the picked day for "CUSTOM" (the caller's
    // picker).
    void selectRange(const QString &range,
                     std::optional<QDate> customDay = std::nullopt);
    void setSection(Section section);
    void close();

    const QString &riderId() const { return m_riderId; }
    const std::optional<QString> &branchId() const { return m_branchId; }
    const QString &range() const { return m_range; }
    Section section() const { return m_section; }
    std::optional<QDate> customDay() const { return m_customDay; }
    bool isLoading() const { return m_loading; }
    bool hasFailed() const { return m_failed; }
    bool isLoaded() const { return m_loaded; }
    int loadGeneration() const { return m_generation; }
    const bj::object &rider() const { return m_rider; }
    const bj::object &stats() const { return m_stats; }
    const QList<bj::object> &routeRows() const { return m_routeRows; }
    const RiderOrderRoutePlan &plan() const { return m_plan; }
    bool ordersLoading() const { return m_ordersLoading; }
    bool ordersFailed() const { return m_ordersFailed; }
    const QList<bj::object> &branches() const { return m_branches; }

    QString timeZone() const;
    // [start, end) of the day shown, in UTC; UnknownTimeZoneError for a zone the
    // database lacks.
    std::pair<QDateTime, QDateTime> dateBounds() const;
    rider_detail::OrderedRoute orderedRoute() const
    {
        return rider_detail::orderRoute(m_routeRows);
    }
    // Dispatchers and riders see neither the order routes nor the activity
    // timeline.
    static bool roleSeesActivity();

Q_SIGNALS:
    void changed();
    // A failed load's text ("[status] message" for an API error), shown as an
    // error toast.
    void failure(const QString &text);

private:
    QCoro::Task<void> runLoad(int generation);
    QCoro::Task<void> loadOrderRoutes(QDateTime start, QDateTime end,
                                      int generation);
    bool isCurrent(int generation) const
    {
        return m_open && generation == m_generation;
    }

    QString m_riderId;
    std::optional<QString> m_branchId;
    QString m_range;
    Section m_section;
    std::optional<QDate> m_customDay;
    bool m_open = true;
    bool m_loading = true;
    bool m_failed = false;
    bool m_loaded = false;
    int m_generation = 0;
    bj::object m_rider;
    bj::object m_stats;
    QList<bj::object> m_routeRows;
    RiderOrderRoutePlan m_plan;
    bool m_ordersLoading = false;
    bool m_ordersFailed = false;
    QList<bj::object> m_branches;
    bool m_branchesLoaded = false;
};
