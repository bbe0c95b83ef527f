/*
 * Checks the JavaScript text that buildDesktopMapStateJavascript produces from a DesktopMapState,
 * without running it in a map. Small builders make markers, lines and paths, and mapScriptPayload
 * cuts one assigned JSON literal back out of the script, so the tests compare parsed values and
 * not script text. Further tests compare scripts built through a DesktopMapScriptCache with fresh
 * ones and time the build for a long route.
 */
#include "riders_fixture.h"

#include "support/test_registry.h"

#include "screen_models/maps/desktop_map_state_script.h"
#include "utils/json/json.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The JSON literal a push assigns to `name`.
bj::value mapScriptPayload(const QString &script, const QString &name)
{
    // Relies on the script's layout: the assignment starts its own line, indented by two spaces,
    // and the literal sits on that one line, because "." does not match a line break. The name
    // goes into the pattern unescaped, so it must be a plain identifier.
    const QRegularExpression line(QStringLiteral("\\n  var ") + name + QStringLiteral(" = (.*);\\n"));
    const QRegularExpressionMatch match = line.match(script);
    // qFatal ends the whole test program, so a renamed variable stops the run here instead of
    // passing an empty text to the JSON parser.
    if (!match.hasMatch())
        qFatal("no %s in the script", qPrintable(name));
    return json(match.captured(1).toUtf8());
}

QString mapText(const bj::value &value)
{
    return qstr(value.as_string());
}

DesktopMapMarker mapMarker(const QString &id, const GeoPoint &position, const QString &type, const QString &label,
                           double size, QRgb color)
{
    DesktopMapMarker marker;
    marker.id = id;
    marker.position = position;
    marker.type = type;
    marker.label = label;
    marker.size = size;
    marker.color = color;
    return marker;
}

MapPolylineData mapLine(const QString &id, const QList<GeoPoint> &points)
{
    MapPolylineData line;
    line.id = id;
    line.points = points;
    line.color = 0xFF111827;
    line.width = 3;
    return line;
}

// The points depend only on their index, so a path of 3 begins with the same points as a path of
// 2. The cache test uses this to get a line that has grown. Zero gives an empty path.
QList<GeoPoint> mapScriptPath(int n)
{
    QList<GeoPoint> path;
    for (int i = 0; i < n; ++i)
        path.append(GeoPoint(31.5 + i * 0.0001, 74.3 + i * 0.0001));
    return path;
}

} // namespace

class DesktopMapScriptTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routeSegments_data();
    void routeSegments();
    void payloads();
    void nonFiniteNumbersAreRefused();
    void cachedTextsMatchFreshOnes();
    void largeRouteIsQuick();
};

void DesktopMapScriptTest::routeSegments_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<QList<int>>("breaks");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<int>>("sizes");
    // clang-format off
    QTest::newRow("one line")            << 3 << QList<int>{}     << QStringList{"admin-route"} << QList<int>{3};
    // A break is the index of the point that opens a new segment. At 0 there is nothing before it,
    // so the line stays whole and keeps the plain id.
    QTest::newRow("break at 0 is start") << 3 << QList<int>{0}    << QStringList{"admin-route"} << QList<int>{3};
    // Five points with breaks at 2 and 3 split into points 0-1, point 2 and points 3-4. A single
    // point cannot form a line and is dropped, but it still uses up its number, so the last
    // segment is "admin-route-2".
    QTest::newRow("lone point skipped")  << 5 << QList<int>{2, 3} << QStringList{"admin-route", "admin-route-2"} << QList<int>{2, 2};
    // The first segment holds only point 0 and is dropped. The remaining one keeps its own number,
    // 1, and does not take over the plain id.
    QTest::newRow("first segment short") << 3 << QList<int>{1}    << QStringList{"admin-route-1"} << QList<int>{2};
    QTest::newRow("one point")           << 1 << QList<int>{}     << QStringList{} << QList<int>{};
    QTest::newRow("no path")             << 0 << QList<int>{}     << QStringList{} << QList<int>{};
    // clang-format on
}

void DesktopMapScriptTest::routeSegments()
{
    QFETCH(int, points);
    QFETCH(QList<int>, breaks);
    QFETCH(QStringList, ids);
    QFETCH(QList<int>, sizes);
    DesktopMapState state;
    state.path = mapScriptPath(points);
    state.pathBreaks = QSet<int>(breaks.cbegin(), breaks.cend());
    const bj::value lines = mapScriptPayload(buildDesktopMapStateJavascript(state), QStringLiteral("routeLines"));
    QStringList shownIds;
    QList<int> shownSizes;
    for (const bj::value &line : lines.as_array()) {
        shownIds << QString::fromStdString(std::string(line.as_object().at("id").as_string()));
        shownSizes << int(line.as_object().at("points").as_array().size());
        // as_int64 throws for a number parsed as floating point, so this also requires the width
        // to be written as a plain integer.
        QCOMPARE(line.as_object().at("width").as_int64(), std::int64_t(5));
    }
    QCOMPARE(shownIds, ids);
    QCOMPARE(shownSizes, sizes);
}

void DesktopMapScriptTest::payloads()
{
    DesktopMapState state;
    state.center = GeoPoint(31.5, 74.3);
    // Above the largest zoom on purpose: the script must show 22. The later build with 0 must show
    // 1, the lower limit.
    state.zoom = 30;
    state.routeColor = 0x80FF0000;
    // The blank id, the padded lower-case type and the empty label each exercise one clean-up step
    // of the first marker.
    state.markers = {mapMarker(QStringLiteral("  "), GeoPoint(31.5, 74.3), QStringLiteral(" rider "), QString(), 14, 0xFF16A34A),
                     mapMarker(QStringLiteral("c-1"), GeoPoint(31.6, 74.4), QStringLiteral("client"),
                               QStringLiteral(" <b>Ali</b> "), 12, 0x802563EB)};
    state.polylines = {mapLine(QStringLiteral("a"), mapScriptPath(2)),
                       mapLine(QStringLiteral("short"), mapScriptPath(1))};
    state.path = mapScriptPath(2);
    const QString script = buildDesktopMapStateJavascript(state);

    // The array is copied into a local because the parsed payload is a temporary that ends with
    // this statement.
    const bj::array markers = mapScriptPayload(script, QStringLiteral("markers")).as_array();
    QStringList keys;
    for (const auto &entry : markers.at(0).as_object())
        keys << QString::fromStdString(std::string(entry.key()));
    // An empty label leaves out the "title" key altogether instead of writing an empty one.
    QCOMPARE(keys, (QStringList{"id", "type", "latitude", "longitude", "position", "size", "color"}));
    // A blank id is replaced by one made from the marker's index in the list.
    QCOMPARE(mapText(markers.at(0).as_object().at("id")), QStringLiteral("marker-0"));
    QCOMPARE(mapText(markers.at(0).as_object().at("type")), QStringLiteral("RIDER"));
    QCOMPARE(mapText(markers.at(0).as_object().at("color")), QStringLiteral("#16A34A"));
    // Markup in a label stays text inside a JSON string.
    QCOMPARE(mapText(markers.at(1).as_object().at("title")), QStringLiteral("<b>Ali</b>"));
    QCOMPARE(mapText(markers.at(1).as_object().at("color")), QStringLiteral("#2563EB"));
    const bj::value center = mapScriptPayload(script, QStringLiteral("center"));
    QCOMPARE(center.as_object().at("zoom").as_int64(), std::int64_t(22));
    state.zoom = 0;
    QCOMPARE(mapScriptPayload(buildDesktopMapStateJavascript(state), QStringLiteral("center")).as_object().at("zoom").as_int64(), std::int64_t(1));
    const bj::array routes = mapScriptPayload(script, QStringLiteral("routeLines")).as_array();
    // The alpha byte is dropped: 0x80FF0000 becomes #FF0000.
    QCOMPARE(mapText(routes.at(0).as_object().at("color")), QStringLiteral("#FF0000"));
    const bj::array extra = mapScriptPayload(script, QStringLiteral("extraLines")).as_array();
    QCOMPARE(extra.size(), std::size_t(1));
    QCOMPARE(mapText(extra.at(0).as_object().at("id")), QStringLiteral("admin-custom-a"));
    // Leading zeros are kept, so the result has six digits even for a small value.
    QCOMPARE(desktopMapHexColor(0x00000A0B), QStringLiteral("#000A0B"));
}

void DesktopMapScriptTest::nonFiniteNumbersAreRefused()
{
    DesktopMapState state;
    state.markers = {mapMarker(QStringLiteral("m"), GeoPoint(), QStringLiteral("RIDER"), QString(),
                               std::numeric_limits<double>::infinity(), 0xFF000000)};
    // JSON has no way to write infinity, so the build has to throw instead of handing the map a
    // broken script.
    QVERIFY_THROWS_EXCEPTION(JsonWriteError, buildDesktopMapStateJavascript(state));
}

// A map keeps the texts of its last push; every later push must read exactly as one built
// afresh: a moved marker, a blank id whose index moves, a grown or recoloured line, a marker
// that comes back after a push without it.
void DesktopMapScriptTest::cachedTextsMatchFreshOnes()
{
    const DesktopMapMarker a = mapMarker(QStringLiteral("a"), GeoPoint(31.5, 74.3), QStringLiteral("ROUTE"), QStringLiteral("A"), 20, 0xFF16A34A);
    const DesktopMapMarker blank = mapMarker(QString(), GeoPoint(31.6, 74.3), QStringLiteral("rider"), QStringLiteral("B"), 12, 0xFF000000);
    DesktopMapMarker movedA = a;
    movedA.position = GeoPoint(31.55, 74.3);
    MapPolylineData recoloured = mapLine(QStringLiteral("o1"), mapScriptPath(3));
    recoloured.color = 0xFFDC2626;
    // From the second push to the third, the blank marker moves from index 1 to 0, so an id text
    // cached for it would be out of date. The last push brings a back at its first position after
    // a push without it, and o1 returns in its earlier colour, so neither may show what was stored
    // for the third push.
    const QList<QPair<QList<DesktopMapMarker>, QList<MapPolylineData>>> pushes{
        {{a, blank}, {mapLine(QStringLiteral("o1"), mapScriptPath(2))}},
        {{a, blank}, {mapLine(QStringLiteral("o1"), mapScriptPath(3))}},
        {{blank, movedA}, {recoloured}},
        {{blank}, {}},
        {{a, blank}, {mapLine(QStringLiteral("o1"), mapScriptPath(3)), mapLine(QStringLiteral("o2"), mapScriptPath(4))}},
    };
    // One cache has to live across the whole loop; created inside it, the cache would be empty at
    // each push and stale texts could not show.
    DesktopMapScriptCache cache;
    for (const auto &[markers, lines] : pushes) {
        DesktopMapState state;
        state.markers = markers;
        state.polylines = lines;
        QCOMPARE(buildDesktopMapStateJavascript(state, &cache), buildDesktopMapStateJavascript(state));
    }
}

void DesktopMapScriptTest::largeRouteIsQuick()
{
    DesktopMapState state;
    state.path = mapScriptPath(2000);
    for (int i = 0; i < 16; ++i)
        state.markers.append(mapMarker(QStringLiteral("r-%1").arg(i), GeoPoint(31.5, 74.3 + i * 0.01), QStringLiteral("RIDER"),
                                       QStringLiteral("Rider %1").arg(i), 14, 0xFF16A34A));
    // Runs once untimed so that first-use costs stay out of the measurement.
    buildDesktopMapStateJavascript(state); // warm-up
    QElapsedTimer timer;
    timer.start();
    const QString script = buildDesktopMapStateJavascript(state);
    const qint64 micros = timer.nsecsElapsed() / 1000;
    // The time goes to the log for a reader to judge; the check below looks only at the script.
    qInfo("2,000-point route with 16 riders: script of %lld characters built in %lld us", qint64(script.size()), micros);
    QVERIFY(!script.isEmpty());
}

KORVELIN_TEST(DesktopMapScriptTest)
#include "desktop_map_script_test.moc"
