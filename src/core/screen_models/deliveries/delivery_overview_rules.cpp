/*
 * Turns rider rows and the branch into what the deliveries overview shows: ordered rows, counts,
 * tile and panel sizes, map markers and pins. The functions hold no state and read row fields
 * through delivery::rows, so a rider's status or position means the same in the figures as on the
 * map. The map functions are meant for rows already passed through `located`. Given the same
 * located list, marker number n and the n-th pin belong to the same rider, because both keep its
 * order.
 */
#include "screen_models/deliveries/delivery_overview_rules.h"

#include "screen_models/deliveries/delivery_rows.h"
#include "services/delivery_overview_snapshot.h"
#include "utils/helper/pkr_money.h"

#include <algorithm>
#include <cmath>

namespace delivery::overview {

QList<bj::object> riderRows(const DeliveryOverviewSnapshot &snapshot, const QList<bj::object> &liveRows)
{
    QList<bj::object> list = snapshot.withLiveLocations(liveRows);
    // Counts read once per row, not once per comparison.
    QList<std::pair<qint64, int>> order;
    order.reserve(list.size());
    for (int i = 0; i < list.size(); ++i)
        order.append({rows::activeDeliveries(list.at(i)), i});
    // Sorting pairs of count and index leaves the rows in place until the order is known. Counts
    // 1, 3, 1 give indices 1, 0, 2: the stable sort keeps the two equal riders as they came.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<bj::object> sorted;
    sorted.reserve(list.size());
    // Each index occurs once, so no row is read after it was moved out of `list`.
    for (const auto &[count, index] : std::as_const(order))
        sorted.append(std::move(list[index]));
    return sorted;
}

QList<bj::object> located(const QList<bj::object> &list)
{
    QList<bj::object> out;
    for (const bj::object &row : list) {
        if (rows::latLng(row))
            out.append(row);
    }
    return out;
}

Figures figures(const QList<bj::object> &list, qint64 pendingCodMinor)
{
    Figures result;
    result.totalRiders = int(list.size());
    for (const bj::object &row : list) {
        // A position alone makes a rider live, whatever the status, so one rider can count here
        // and in a status figure below.
        if (rows::latLng(row))
            ++result.liveRiders;
        // The status arrives in upper case, which the exact comparisons need. Any other status
        // counts only in the total.
        const QString status = rows::riderStatus(row);
        if (status == u"AVAILABLE")
            ++result.availableRiders;
        else if (status == u"ON_DELIVERY")
            ++result.ridersOnDelivery;
    }
    result.pendingCod = PkrMoney::formatMinor(pendingCodMinor);
    return result;
}

int metricColumns(double width, double textScale)
{
    // A zero, negative or non-finite scale counts as 1, so the breakpoints below stay usable.
    const double s = textScale > 0 && std::isfinite(textScale) ? textScale : 1.0;
    // The fixed part of each breakpoint is the 8-wide gaps between its tiles: 32 for five, 16 for
    // three, 8 for two. At scale 1 five tiles need 762, which leaves (762 - 32) / 5 = 146 each.
    // Keep these in step with the gap in metricTileWidth.
    if (width >= 730 * s + 32)
        return 5;
    if (width >= 408 * s + 16)
        return 3;
    if (width >= 252 * s + 8)
        return 2;
    return 1;
}

double metricTileWidth(double width, int columns)
{
    // `columns` must be at least 1, which metricColumns guarantees.
    return (width - (columns - 1) * 8.0) / columns;
}

bool metricTileShowsIcon(double tileWidth, double textScale)
{
    return tileWidth >= 164 * textScale;
}

double mapPanelMinimum(bool compact, double textScale)
{
    return compact ? 220 + 110 * textScale : 340 + 120 * textScale;
}

double mapPanelHeight(bool compact, double textScale, double viewportExtent, double scrolledBefore,
                      double bottomPadding)
{
    // At scale 1, not compact, the minimum is 460. A viewport of 900 with 300 before and 16 below
    // gives 584; a viewport of 600 would leave 284, so the panel takes 460 and the page scrolls.
    return std::max(mapPanelMinimum(compact, textScale), viewportExtent - scrolledBefore - bottomPadding);
}

std::optional<GeoPoint> branchLatLng(const std::optional<BranchPin> &branch)
{
    if (!branch)
        return std::nullopt;
    const double lat = branch->latitude;
    const double lng = branch->longitude;
    // Must come first: comparisons with NaN are false, so NaN would pass both checks below.
    if (!std::isfinite(lat) || !std::isfinite(lng))
        return std::nullopt;
    // Both coordinates must be near zero to count as unset; a branch on the equator at longitude
    // 73 keeps its position.
    if (std::abs(lat) < 0.000001 && std::abs(lng) < 0.000001)
        return std::nullopt;
    if (std::abs(lat) > 90 || std::abs(lng) > 180)
        return std::nullopt;
    return GeoPoint(lat, lng);
}

QString distanceKm(const bj::object &row)
{
    const std::optional<double> km = rows::decimal(row, {"totalDistanceKm", "distanceKm", "routeKm"});
    if (!km || !std::isfinite(*km))
        return QStringLiteral("0.0");
    if (*km == std::floor(*km))
        return QString::number(*km, 'f', 0);
    // One decimal stays even when rounding makes it zero: 12.04 reads "12.0", while exactly 12
    // reads "12".
    return QString::number(*km, 'f', 1);
}

qint64 completedDeliveries(const bj::object &row)
{
    return rows::integer(
        row, {"deliveredOrdersCount", "deliveriesCompleted", "completedDeliveries", "deliveredOrders", "completedOrders"});
}

GeoPoint mapCentre(const QList<bj::object> &locatedRows, const std::optional<GeoPoint> &branch)
{
    for (const bj::object &row : locatedRows) {
        if (const std::optional<GeoPoint> position = rows::latLng(row))
            return *position;
    }
    if (branch)
        return *branch;
    return GeoPoint(33.598957, 73.017912);
}

QList<DesktopMapMarker> mapMarkers(const QList<bj::object> &locatedRows, const std::optional<BranchPin> &branch,
                                   bool compact, const std::function<void(const bj::object &row)> &select)
{
    QList<DesktopMapMarker> markers;
    // A position implies a branch, so `branch` can be dereferenced inside.
    if (const std::optional<GeoPoint> position = branchLatLng(branch)) {
        DesktopMapMarker marker;
        marker.id = branch->id;
        marker.type = QStringLiteral("BRANCH");
        marker.position = *position;
        marker.color = 0xFFFFC107;
        marker.label = branch->name;
        marker.icon = QStringLiteral("storefront");
        marker.size = compact ? 32 : 36;
        markers.append(marker);
    }
    int number = 0;
    for (const bj::object &row : locatedRows) {
        // Only riders are counted, so with the branch the list can reach 17 markers.
        if (number == maxRiderMarkers)
            break;
        const std::optional<GeoPoint> position = rows::latLng(row);
        if (!position)
            continue;
        // Raised only after the position check, so a skipped row leaves no gap in the numbers.
        ++number;
        DesktopMapMarker marker;
        marker.id = rows::riderKey(row);
        marker.type = QStringLiteral("RIDER");
        marker.position = *position;
        marker.color = rows::statusColor(rows::riderStatus(row));
        marker.label = QString::number(number);
        marker.size = compact ? 29 : 32;
        // The callback and the row are copied into the marker, so a tap works after the caller's
        // list is gone.
        if (select)
            marker.onTap = [select, row] { select(row); };
        markers.append(marker);
    }
    return markers;
}

QList<bj::object> pinStrip(const QList<bj::object> &locatedRows)
{
    return locatedRows.mid(0, maxStripPins);
}

} // namespace delivery::overview
