/*
 * Turns one map state into the JavaScript text that redraws the hosted page. Markers and lines
 * become JSON texts, either written anew or taken from the cache, and are then joined with fixed
 * script parts that set the camera, install the marker adapter, draw, clear stale lines and fit.
 * The cache keeps two generations, the last push and the one being built, and finishPush swaps
 * them once the texts of a push are gathered. Line ids tie pushes together: the page remembers
 * which ones it drew, so the next script can clear those that are gone.
 */
#include "screen_models/maps/desktop_map_state_script.h"

#include "utils/json/json.h"

#include <algorithm>
#include <utility>

namespace {

bj::object desktopMapPoint(const GeoPoint &point)
{
    bj::object out;
    out["latitude"] = point.latitude();
    out["longitude"] = point.longitude();
    return out;
}

bj::array desktopMapPoints(const QList<GeoPoint> &points)
{
    bj::array out;
    out.reserve(std::size_t(points.size()));
    for (const GeoPoint &point : points)
        out.push_back(desktopMapPoint(point));
    return out;
}

// The JSON text is pasted into the script as a JavaScript literal, so quoting and escaping of
// labels and ids rest wholly on the writer.
QString desktopMapLiteral(const bj::value &value)
{
    return QString::fromUtf8(writeJson(value));
}

// Installed once per page that draws with google.maps.Marker: rider arrows become bicycle
// badges, client and return markers pins, other route markers scaled circles.
const char16_t kDesktopMapMarkerAdapter[] = uR"JS(
  (function installAdapter() {
    if (window.__korvelinBikeMarkerAdapterInstalled === 2) return;
    var g = window.google && window.google.maps;
    if (!g || typeof g.Marker !== 'function') return;
    var Base = g.Marker;
    function svgUrl(svg) { return 'data:image/svg+xml;charset=UTF-8,' + encodeURIComponent(svg); }
    function bike(fill) {
      var colour = (typeof fill === 'string' && /^#[0-9a-fA-F]{6}$/.test(fill)) ? fill.toUpperCase() : '#22C55E';
      var svg = '<svg xmlns="http://www.w3.org/2000/svg" width="44" height="48" viewBox="0 0 44 48">'
        + '<circle cx="22" cy="22" r="20" fill="' + colour + '" stroke="#FFFFFF" stroke-width="2.5"/>'
        + '<g fill="none" stroke="#FFFFFF" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round">'
        + '<circle cx="13" cy="29" r="5"/><circle cx="31" cy="29" r="5"/>'
        + '<path d="M13 29h5l4-8h5l4 8M18 29h7l-5-8M19 18h7M17 21l-2-4h-4"/></g>'
        + '<path d="M18 43l4 4 4-4" fill="' + colour + '" stroke="#FFFFFF" stroke-width="2"/></svg>';
      return { url: svgUrl(svg), scaledSize: new g.Size(44, 48), anchor: new g.Point(22, 47),
               labelOrigin: new g.Point(22, 12) };
    }
    function pin(style) {
      var glyph = style.type === 'CLIENT'
        ? '<circle cx="22" cy="15" r="5" fill="#FFFFFF"/><path d="M12 31v-3a10 9 0 0 1 20 0v3z" fill="#FFFFFF"/>'
        : '<path d="M11 19h22l-3-8H14zM14 21v11h16V21M20 32v-8h5v8" fill="none" stroke="#FFFFFF" stroke-width="2.5" stroke-linejoin="round"/>';
      var svg = '<svg xmlns="http://www.w3.org/2000/svg" width="44" height="48" viewBox="0 0 44 48">'
        + '<path d="M22 47L7 31a20 20 0 1 1 30 0z" fill="' + style.color + '" stroke="#FFFFFF" stroke-width="2"/>'
        + glyph + '</svg>';
      return { url: svgUrl(svg), scaledSize: new g.Size(44, 48), anchor: new g.Point(22, 47) };
    }
    function styleOf(title) {
      var styles = window.__korvelinRouteMarkerStyles || {};
      return (typeof title === 'string' && Object.prototype.hasOwnProperty.call(styles, title)) ? styles[title] : null;
    }
    function adapt(icon, title) {
      if (!icon || typeof icon !== 'object') return icon;
      if (g.SymbolPath && icon.path === g.SymbolPath.FORWARD_CLOSED_ARROW) return bike(icon.fillColor);
      var style = styleOf(title);
      if (!style) return icon;
      if (style.type === 'CLIENT' || style.type === 'RESTAURANT_RETURN') return pin(style);
      if (g.SymbolPath && icon.path === g.SymbolPath.CIRCLE) {
        var copy = Object.assign({}, icon);
        copy.scale = style.scale;
        copy.strokeWeight = 1.5;
        return copy;
      }
      return icon;
    }
    var setIcon = Base.prototype.setIcon;
    if (typeof setIcon === 'function') {
      Base.prototype.setIcon = function (icon) {
        var title = typeof this.getTitle === 'function' ? this.getTitle() : undefined;
        return setIcon.call(this, adapt(icon, title));
      };
    }
    function Adapted(options) {
      var opts = Object.assign({}, options || {});
      opts.icon = adapt(opts.icon, opts.title);
      var style = styleOf(opts.title);
      if (style) opts.zIndex = style.zIndex;
      return Reflect.construct(Base, [opts], new.target || Adapted);
    }
    Adapted.prototype = Base.prototype;
    Object.setPrototypeOf(Adapted, Base);
    g.Marker = Adapted;
    window.__korvelinBikeMarkerAdapterInstalled = 2;
  })();
)JS";

QString desktopMapMarkerLiteral(int index, const DesktopMapMarker &marker)
{
    bj::object out;
    const QString id = marker.id.trimmed();
    // A blank id falls back to the position in the list, so the third marker without an id becomes
    // "marker-2". markerLiteral builds its key by the same rule, and the two must stay alike.
    out["id"] = jstr(id.isEmpty() ? QStringLiteral("marker-") + QString::number(index) : id);
    // The script looks types up by exact upper-case names such as CLIENT, so " client " has to
    // arrive as "CLIENT" to get its style.
    out["type"] = jstr(marker.type.trimmed().toUpper());
    out["latitude"] = marker.position.latitude();
    out["longitude"] = marker.position.longitude();
    out["position"] = desktopMapPoint(marker.position);
    const QString label = marker.label.trimmed();
    // Without a label the title is left out altogether; the script styles only markers whose title
    // is a string, so an unlabelled one gets no style entry.
    if (!label.isEmpty()) {
        out["label"] = jstr(label);
        out["title"] = jstr(label);
    }
    out["size"] = marker.size;
    out["color"] = jstr(desktopMapHexColor(marker.color));
    return desktopMapLiteral(out);
}

QString desktopMapLineLiteral(const MapPolylineData &line)
{
    bj::object out;
    // The prefix keeps these ids apart from the "admin-route" ids of the path: a line "7" is drawn
    // as "admin-custom-7" and cannot replace a route segment.
    out["id"] = jstr(QStringLiteral("admin-custom-") + line.id);
    out["color"] = jstr(desktopMapHexColor(line.color));
    out["width"] = line.width;
    out["points"] = desktopMapPoints(line.points);
    return desktopMapLiteral(out);
}

} // namespace

// Gives the marker's JSON text, reusing the last push's text when an equal marker stood under the
// same key. The index matters only for blank ids, where it is part of the key, so a text holding
// "marker-2" is not reused at another position.
QString DesktopMapScriptCache::markerLiteral(int index, const DesktopMapMarker &marker)
{
    const QString id = marker.id.trimmed();
    const QString key = id.isEmpty() ? QStringLiteral("marker-") + QString::number(index) : id;
    auto found = m_markers.constFind(key);
    // The key alone is not enough: the stored marker must also be equal, so a moved or recoloured
    // marker with the same id is written again.
    QString text = found != m_markers.cend() && found->marker == marker ? found->text : desktopMapMarkerLiteral(index, marker);
    // Stored on a hit as well, since finishPush keeps only this generation. With duplicate ids the
    // last marker's entry remains, yet each call still returns the right text.
    m_nextMarkers.insert(key, {marker, text});
    return text;
}

// Works as markerLiteral does, but keyed by the line's id as given. The comparison covers all the
// points, which is still less work than writing them as JSON.
QString DesktopMapScriptCache::lineLiteral(const MapPolylineData &line)
{
    auto found = m_lines.constFind(line.id);
    QString text = found != m_lines.cend() && found->line == line ? found->text : desktopMapLineLiteral(line);
    m_nextLines.insert(line.id, {line, text});
    return text;
}

void DesktopMapScriptCache::finishPush()
{
    // The exchange also leaves the next generation empty for the following push. Calling this
    // before all the texts are gathered would make the remaining lookups miss.
    m_markers = std::exchange(m_nextMarkers, {});
    m_lines = std::exchange(m_nextLines, {});
}

QString desktopMapHexColor(QRgb color)
{
    // The mask drops alpha and the zero padding keeps six digits: 0xFF0000FF gives "#0000FF",
    // where an unpadded number would give "#FF".
    return QStringLiteral("#%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// Splits the path at the break indices, each break point opening a new segment without being
// joined to the point before it. Five points with breaks {2, 3} give segments 0-1, 2 and 3-4; the
// single point is dropped, leaving "admin-route" and "admin-route-2".
QList<DesktopMapRouteLine> desktopMapRouteLines(const QList<GeoPoint> &path, const QSet<int> &breaks)
{
    QList<QList<GeoPoint>> segments;
    for (int i = 0; i < path.size(); ++i) {
        // Index 0 opens a segment whether or not it is a break, so last() below has a list to
        // append to. Breaks outside the path have no effect.
        if (i == 0 || breaks.contains(i))
            segments.append(QList<GeoPoint>());
        segments.last().append(path.at(i));
    }
    QList<DesktopMapRouteLine> lines;
    for (int s = 0; s < segments.size(); ++s) {
        if (segments.at(s).size() < 2)
            continue;
        DesktopMapRouteLine line;
        // The number is the segment's place before short ones are dropped, so a segment keeps its
        // id when an earlier one grows from one point to two.
        line.id = s == 0 ? QStringLiteral("admin-route") : QStringLiteral("admin-route-") + QString::number(s);
        line.points = segments.at(s);
        lines.append(line);
    }
    return lines;
}

QString buildDesktopMapStateJavascript(const DesktopMapState &state, DesktopMapScriptCache *cache)
{
    // The texts are gathered first and joined into one buffer of the final size: a long route's
    // script is over a megabyte, and growing it step by step cost more than writing it.
    QStringList markerTexts;
    markerTexts.reserve(state.markers.size());
    for (int i = 0; i < state.markers.size(); ++i)
        markerTexts.append(cache ? cache->markerLiteral(i, state.markers.at(i)) : desktopMapMarkerLiteral(i, state.markers.at(i)));
    bj::object center = desktopMapPoint(state.center);
    // The page gets a zoom from 1 to 22 whatever the state holds; 30 is sent as 22.
    center["zoom"] = std::clamp(state.zoom, 1, 22);

    // Route lines are written anew on each push; only markers and extra lines go through the
    // cache.
    bj::array routeLines;
    for (const DesktopMapRouteLine &line : desktopMapRouteLines(state.path, state.pathBreaks)) {
        bj::object out;
        out["id"] = jstr(line.id);
        out["points"] = desktopMapPoints(line.points);
        out["color"] = jstr(desktopMapHexColor(state.routeColor));
        out["width"] = 5;
        routeLines.push_back(std::move(out));
    }
    QStringList lineTexts;
    for (const MapPolylineData &line : state.polylines) {
        // A line of fewer than two points is not sent. Its id is then missing from the drawn list,
        // so the page clears the line if an earlier push had drawn it.
        if (line.points.size() >= 2)
            lineTexts.append(cache ? cache->lineLiteral(line) : desktopMapLineLiteral(line));
    }
    // Must follow both loops above, as they read the old generation while filling the new one.
    if (cache)
        cache->finishPush();

    QString script;
    qsizetype literalSize = 0;
    // The extra character for each text covers the comma that appendArray puts between them.
    for (const QString &text : std::as_const(markerTexts))
        literalSize += text.size() + 1;
    for (const QString &text : std::as_const(lineTexts))
        literalSize += text.size() + 1;
    // An estimate: a fixed share for the script's constant parts, the exact literal sizes, and 64
    // characters for each route or bounds point. Exceeding it costs a reallocation, not
    // correctness.
    script.reserve(12288 + literalSize + 64 * (state.path.size() + state.boundsPath.size()));
    script += QStringLiteral("(function () {\n  var map = window.korvelinMap;\n  if (!map) return false;\n");
    // The texts are already JSON, so they are joined as they stand; an empty list gives "[]".
    const auto appendArray = [&script](const QStringList &texts) {
        script += u'[';
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (i > 0)
                script += u',';
            script += texts.at(i);
        }
        script += u']';
    };
    script += QStringLiteral("  var markers = ");
    appendArray(markerTexts);
    script += QStringLiteral(";\n");
    script += QStringLiteral("  var center = ") + desktopMapLiteral(center) + QStringLiteral(";\n");
    script += QStringLiteral("  var routeLines = ") + desktopMapLiteral(routeLines) + QStringLiteral(";\n");
    script += QStringLiteral("  var extraLines = ");
    appendArray(lineTexts);
    script += QStringLiteral(";\n");
    script += QStringLiteral("  var bounds = ") + desktopMapLiteral(desktopMapPoints(state.boundsPath))
        + QStringLiteral(";\n");
    // Placeholders are filled only in this short piece. The data literals are appended directly,
    // so a label containing "%1" is left alone.
    script += QStringLiteral("  var pathCount = %1;\n  var fit = %2;\n  var updateCamera = %3;\n")
                  .arg(state.path.size())
                  .arg(state.fit ? QStringLiteral("true") : QStringLiteral("false"),
                       state.updateCamera ? QStringLiteral("true") : QStringLiteral("false"));
    // Styles are keyed by title because that is what the adapter can read from a marker; of two
    // markers sharing a title, the later one's style wins. The scale is half the size held within
    // 2 and 20: 12 gives 6, 60 gives 20. setCenter is called with three arguments or with one
    // object, depending on how many parameters the page's function declares.
    script += QStringLiteral(R"JS(  var styles = {};
  var zIndexes = { ROUTE_POINT: 1, ROUTE: 2, CLIENT: 10, RESTAURANT_RETURN: 10 };
  markers.forEach(function (m) {
    if (typeof m.title === 'string' && Object.prototype.hasOwnProperty.call(zIndexes, m.type))
      styles[m.title] = { type: m.type, color: m.color, scale: Math.min(20, Math.max(2, m.size / 2)), zIndex: zIndexes[m.type] };
  });
  window.__korvelinRouteMarkerStyles = styles;
  if (updateCamera && typeof map.setCenter === 'function') {
    if (map.setCenter.length >= 3) map.setCenter(center.latitude, center.longitude, center.zoom);
    else map.setCenter(center, center.zoom);
  }
)JS");
    // Comes before setMarkers so that markers created there already use the replaced constructor.
    // It is part of each push: it returns at once when installed, and tries again on a later push
    // if google.maps was not loaded yet.
    script += QString::fromUtf16(kDesktopMapMarkerAdapter);
    // New lines are drawn first, then ids from the previous push that were not drawn again are
    // cleared: after "admin-route" and "admin-route-2", a push with only the first removes the
    // second. A page with no remembered list is taken to have "admin-route". The transparent
    // bounds line exists only while fitBounds runs, and the finally block removes it even if that
    // call throws.
    script += QStringLiteral(R"JS(
  if (typeof map.setMarkers === 'function') map.setMarkers(markers);
  if (typeof map.upsertMarker === 'function') markers.forEach(function (m) { map.upsertMarker(m); });
  var drawn = [];
  if (typeof map.setPolyline === 'function') {
    routeLines.forEach(function (line) { map.setPolyline(line); drawn.push(line.id); });
    extraLines.forEach(function (line) { map.setPolyline(line); drawn.push(line.id); });
  }
  if (typeof map.clearPolyline === 'function') {
    var previous = Array.isArray(window.__korvelinRouteIds) ? window.__korvelinRouteIds : ['admin-route'];
    previous.forEach(function (id) { if (drawn.indexOf(id) < 0) map.clearPolyline(id); });
  }
  window.__korvelinRouteIds = drawn;
  if (fit && (markers.length > 0 || pathCount > 0 || bounds.length > 0) && typeof map.fitBounds === 'function') {
    var temporary = bounds.length > 0 && typeof map.setPolyline === 'function' && typeof map.clearPolyline === 'function';
    if (temporary) map.setPolyline({ id: 'admin-route-bounds', points: bounds, color: 'transparent', width: 1 });
    try { map.fitBounds(); } finally { if (temporary) map.clearPolyline('admin-route-bounds'); }
  }
  return true;
})();
)JS");
    return script;
}
