#pragma once

#include "app_export.h"
#include "models/geo_point.h"
#include "screen_models/maps/desktop_map_state_script.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class DeliveryOverviewSnapshot;

// The deliveries overview's rules: its rider rows and figures, the figures card's columns, the
// live map's height, centre, markers and pin strip. The views only lay these out.
namespace delivery::overview {

// The snapshot's riders with their live positions, most active deliveries first; riders with
// equal counts keep their order, so marker numbers stay put between identical reloads.
APP_EXPORT QList<bj::object> riderRows(const DeliveryOverviewSnapshot &snapshot, const QList<bj::object> &liveRows);

// The rows with a usable position, in their order.
APP_EXPORT QList<bj::object> located(const QList<bj::object> &rows);

// The five figures of the card, in its order.
struct APP_EXPORT Figures {
    int totalRiders = 0;
    int liveRiders = 0;
    int availableRiders = 0;
    int ridersOnDelivery = 0;
    QString pendingCod;

    bool operator==(const Figures &other) const = default;
};
APP_EXPORT Figures figures(const QList<bj::object> &rows, qint64 pendingCodMinor);

// Tiles per row of the figures card for the available width and the text scale: 5, 3, 2 or 1.
APP_EXPORT int metricColumns(double width, double textScale);
APP_EXPORT double metricTileWidth(double width, int columns);
// A tile shows its icon from 164 (scaled) wide.
APP_EXPORT bool metricTileShowsIcon(double tileWidth, double textScale);

// The map panel's height: the rest of the viewport below what scrolls before it, never below
// its minimum (220 + 110 t compact, else 340 + 120 t).
APP_EXPORT double mapPanelMinimum(bool compact, double textScale);
APP_EXPORT double mapPanelHeight(bool compact, double textScale, double viewportExtent, double scrolledBefore,
                                 double bottomPadding);

// A branch's position: none without one, at (0, 0) (unset) or out of range.
struct APP_EXPORT BranchPin {
    QString id;
    QString name;
    double latitude = 0;
    double longitude = 0;
};
APP_EXPORT std::optional<GeoPoint> branchLatLng(const std::optional<BranchPin> &branch);

// The first distance of a row as the card shows it: "0.0" without one, "12" for a whole
// number, "3.5" otherwise.
APP_EXPORT QString distanceKm(const bj::object &row);
APP_EXPORT qint64 completedDeliveries(const bj::object &row);

// The map's centre: the first located row, else the branch, else the fallback point.
APP_EXPORT GeoPoint mapCentre(const QList<bj::object> &locatedRows, const std::optional<GeoPoint> &branch);
inline int mapZoom(bool anyLocated)
{
    return anyLocated ? 14 : 13;
}

// The branch marker (when the branch has a position) and at most 16 rider markers numbered
// from 1 in row order; `select` is called with the row of a tapped rider marker.
APP_EXPORT QList<DesktopMapMarker> mapMarkers(const QList<bj::object> &locatedRows,
                                              const std::optional<BranchPin> &branch, bool compact,
                                              const std::function<void(const bj::object &row)> &select = {});
// The map fits its markers only when there is more than one.
inline bool mapFits(const QList<DesktopMapMarker> &markers)
{
    return markers.size() > 1;
}
// The rows of the pin strip: the first 8 located rows.
APP_EXPORT QList<bj::object> pinStrip(const QList<bj::object> &locatedRows);

inline constexpr int maxRiderMarkers = 16;
inline constexpr int maxStripPins = 8;

} // namespace delivery::overview
