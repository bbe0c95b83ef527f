#pragma once

#include "app_export.h"
#include "models/geo_point.h"

#include <QHash>
#include <QList>
#include <QRgb>
#include <QSet>
#include <QString>

#include <functional>

// One marker of the hosted map page.
struct APP_EXPORT DesktopMapMarker {
    QString id;
    GeoPoint position;
    QString type;
    QString label;
    double size = 12;
    QRgb color = 0xFF22C55E;
    // Compared, never sent to the page.
    QString icon;
    // Run when the page reports a click on this marker; not part of equality.
    std::function<void()> onTap;

    bool operator==(const DesktopMapMarker &other) const
    {
        return id == other.id && type == other.type && position == other.position && color == other.color
            && label == other.label && icon == other.icon && size == other.size;
    }
};

// An extra line of the map besides the route path.
struct APP_EXPORT MapPolylineData {
    QString id;
    QList<GeoPoint> points;
    QRgb color = 0xFF2563EB;
    double width = 4;

    bool operator==(const MapPolylineData &other) const = default;
};

// Everything one push puts into the page.
struct APP_EXPORT DesktopMapState {
    GeoPoint center;
    QList<GeoPoint> boundsPath;
    bool fit = false;
    QList<DesktopMapMarker> markers;
    QList<GeoPoint> path;
    QRgb routeColor = 0xFFFF5722;
    // Indices of the path where a new line starts.
    QSet<int> pathBreaks;
    QList<MapPolylineData> polylines;
    bool updateCamera = false;
    int zoom = 14;
};

// "#RRGGBB", upper case, alpha dropped.
APP_EXPORT QString desktopMapHexColor(QRgb color);

// One route line as the page draws it: "admin-route" for the first segment, "admin-route-<i>"
// for segment i; segments of fewer than two points are left out (their indices stay used).
struct APP_EXPORT DesktopMapRouteLine {
    QString id;
    QList<GeoPoint> points;
};
APP_EXPORT QList<DesktopMapRouteLine> desktopMapRouteLines(const QList<GeoPoint> &path, const QSet<int> &breaks);

// The JSON texts of one map's last push, kept by the map: a push that follows a small change
// (a revealed route point) writes only the markers and lines that changed and copies the
// others' texts. The script itself stays complete.
class APP_EXPORT DesktopMapScriptCache
{
public:
    QString markerLiteral(int index, const DesktopMapMarker &marker);
    QString lineLiteral(const MapPolylineData &line);
    // Forgets the texts the push just built did not use.
    void finishPush();

private:
    struct MarkerText {
        DesktopMapMarker marker;
        QString text;
    };
    struct LineText {
        MapPolylineData line;
        QString text;
    };
    QHash<QString, MarkerText> m_markers;
    QHash<QString, MarkerText> m_nextMarkers;
    QHash<QString, LineText> m_lines;
    QHash<QString, LineText> m_nextLines;
};

// The page script of one push: a self-contained function expression that returns false
// without touching a page lacking `window.korvelinMap`. Data enters it only as JSON literals
// from the ordered writer (non-finite numbers refused with JsonWriteError). The cache, when
// given, only saves work: the text is the same with or without it.
APP_EXPORT QString buildDesktopMapStateJavascript(const DesktopMapState &state, DesktopMapScriptCache *cache = nullptr);
