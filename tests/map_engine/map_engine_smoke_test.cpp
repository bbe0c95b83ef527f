/*
 * Drives the desktop map widget against a real web engine once, from session request to pixels. A
 * fake backend answers the session call with the URL of a second route, which serves the page
 * above, so the map loads it over HTTP as it would a hosted map. Data then flows both ways:
 * markers and the path are pushed into the page and read back by script, and a marker click
 * returns through the callback URL to the handlers in the inputs. The order matters: environment
 * and base URL come first, then the inputs, then showing the widget. An engine that can't load, or
 * that reports an error, skips the test.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "api/maps_api_handler.h"
#include "screen_models/maps/map_web_host.h"
#include "widgets/desktop_interactive_map.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <unistd.h>

namespace {

// A page offering the map interface: markers as elements whose labels are text, lines as
// elements, a click on a marker reported through the callback URL, readiness announced.
const QByteArray kSmokeMapPage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>body{margin:0;background:#3366CC}.m{width:20px;height:20px;background:#FF0000}</style></head>
<body><div id="markers"></div><div id="lines"></div><script>
window.korvelinMap = {
  setMarkers: function (markers) {
    var box = document.getElementById('markers'); box.textContent = '';
    markers.forEach(function (m) {
      var el = document.createElement('div'); el.className = 'm'; el.setAttribute('data-id', m.id);
      el.textContent = m.label || '';
      el.addEventListener('click', function () {
        location.href = 'korvelin-admin://map/marker?type=' + encodeURIComponent(m.type) + '&id=' + encodeURIComponent(m.id);
      });
      box.appendChild(el);
    });
  },
  setPolyline: function (line) {
    var el = document.getElementById('line-' + line.id) || document.createElement('div');
    el.id = 'line-' + line.id; el.className = 'line'; el.textContent = String(line.points.length);
    document.getElementById('lines').appendChild(el);
  },
  clearPolyline: function (id) { var el = document.getElementById('line-' + id); if (el) el.remove(); }
};
location.href = 'korvelin-admin://map/ready';
</script></body></html>)HTML";

} // namespace

// The real web engine, offscreen, once: the page loads, a push reaches its DOM, labels stay
// text, a click on a marker comes back, and the view shows pixels.
class MapEngineSmokeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostedPage()
    {
        // Has to be set before the first host is created, because the engine reads its flags when
        // it starts. Without a GPU it renders in software, and without a proxy the request for the
        // page goes straight to the fake backend.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-proxy-server");
        // As root the console itself must start the engine without its sandbox (the engine ends
        // the process otherwise): the test environment's own switch is taken away.
        if (::geteuid() == 0)
            qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        FakeBackend backend;
        QVERIFY(backend.start());
        ApiHandler::setBaseUrlForTesting(backend.baseUrl());
        const QDateTime expires = QDateTime::currentDateTimeUtc().addSecs(900);
        // Both placeholders are filled by a single arg call, so a percent sequence inside the URL
        // can't be mistaken for the second one. The session lasts 900 seconds, far beyond the
        // waits below, so it doesn't expire during the test.
        backend.on("POST", "/api/v1/admin/maps/interactive-session",
                   FakeBackend::json(200, QStringLiteral(R"({"sessionId":"smoke","mapUrl":"%1","expiresAt":"%2"})").arg(backend.url("/map/smoke").toString(), expires.toString(Qt::ISODate)).toUtf8()));
        FakeBackend::Reply page;
        page.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
        page.body = kSmokeMapPage;
        backend.on("GET", "/map/smoke", page);

        // Created just to learn whether a host can be had: null means skip, and otherwise it is
        // deleted, since the map gets a host of its own.
        MapWebHost *probe = DesktopInteractiveMap::createDefaultHost(nullptr);
        if (!probe)
            QSKIP("The web engine host library could not be loaded.");
        delete probe;

        // The counters and the flag are declared before the map, so they outlive it; the lambdas
        // below hold references to them.
        int riderTaps = 0;
        int backgroundTaps = 0;
        bool toldReady = false;
        DesktopInteractiveMap map;
        // The token and tenant are fixed values, and the request still passes through the real API
        // handler to the fake route.
        map.model()->setSessionRequester([](GeoPoint center, int zoom) {
            return MapsApiHandler::instance().createInteractiveSession(QStringLiteral("tok"), QStringLiteral("t-1"),
                                                                       center.latitude(), center.longitude(), zoom);
        });
        DesktopInteractiveMapInputs inputs;
        inputs.center = GeoPoint(31.52, 74.35);
        DesktopMapMarker rider;
        rider.id = QStringLiteral("r-1");
        rider.type = QStringLiteral("RIDER");
        // The markup in the label is the point: it must show up as literal characters, which the
        // textContent and "b" element checks below confirm.
        rider.label = QStringLiteral("<b>Bold</b> rider");
        rider.position = GeoPoint(31.52, 74.35);
        rider.onTap = [&riderTaps] { ++riderTaps; };
        DesktopMapMarker branch;
        branch.id = QStringLiteral("b-1");
        branch.type = QStringLiteral("BRANCH");
        branch.position = GeoPoint(31.5, 74.3);
        inputs.markers = {rider, branch};
        // Three points make one polyline, so the page should end up with a single ".line" element.
        inputs.path = {GeoPoint(31.5, 74.3), GeoPoint(31.51, 74.32), GeoPoint(31.52, 74.35)};
        inputs.onBackgroundTap = [&backgroundTaps] { ++backgroundTaps; };
        inputs.onReadyChanged = [&toldReady](bool ready) { toldReady = ready; };
        map.setInputs(inputs);
        map.resize(480, 320);

        QElapsedTimer started;
        started.start();
        map.show();
        // Either result ends the wait, so an engine that fails early doesn't use up the 30
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(map.model()->isReady() || map.model()->hasError(), 30000);
        if (map.model()->hasError())
            QSKIP(qPrintable(QStringLiteral("The web engine did not bring the page up: ") + map.model()->errorText()));
        qInfo("first page ready after %lld ms", static_cast<long long>(started.elapsed()));
        QTRY_VERIFY(toldReady);

        MapWebHost *host = map.host();
        // Read after readiness, so the scripts below all name the same page load.
        const int pageNumber = map.model()->loadGeneration();
        const auto js = [&](const QString &script) { return runTask(host->evaluate(pageNumber, script)); };
        // Polled, because the push may reach the DOM after readiness is reported; the checks after
        // it read once.
        QTRY_COMPARE(js(QStringLiteral("document.querySelectorAll('.m').length")).toInt(), 2);
        QCOMPARE(js(QStringLiteral("document.querySelectorAll('.line').length")).toInt(), 1);
        QCOMPARE(js(QStringLiteral("document.querySelector('[data-id=\"r-1\"]').textContent")).toString(),
                 QStringLiteral("<b>Bold</b> rider"));
        QCOMPARE(js(QStringLiteral("document.querySelectorAll('b').length")).toInt(), 0);

        // A real click (the page's callback navigation needs a user's gesture).
        QWidget *input = nullptr;
        // The view is found by class name, so no web engine header is needed. Its focus proxy is
        // the widget that takes the mouse events; a click sent to the view itself wouldn't reach
        // the page.
        for (QWidget *child : map.findChildren<QWidget *>()) {
            if (QByteArrayView(child->metaObject()->className()) == "QWebEngineView")
                input = child->focusProxy();
        }
        QVERIFY(input);
        // A marker is 20 by 20 pixels, so 5 pixels in from its corner is inside it. With the rider
        // first in a page without margin, that gives about (5, 5).
        const QVariantList box = js(QStringLiteral("(function () { var r = document.querySelector('[data-id=\"r-1\"]').getBoundingClientRect();"
                                                   " return [r.left + 5, r.top + 5]; })()"))
                                     .toList();
        QCOMPARE(box.size(), 2);
        // The view may take a moment before it takes input on a busy machine: click until it does.
        for (int attempt = 0; attempt < 40 && riderTaps == 0; ++attempt) {
            QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(box.at(0).toInt(), box.at(1).toInt()));
            // Forty rounds of 250 ms allow about 10 seconds. Several clicks may get through before
            // the count is seen, hence "at least one" below.
            QTest::qWait(250);
        }
        QVERIFY(riderTaps >= 1);
        // The page's script reports marker clicks alone, so this count has to rise outside it,
        // from the same clicks.
        QTRY_VERIFY_WITH_TIMEOUT(backgroundTaps >= 1, 5000);
        // The callback is a navigation to a custom scheme; still being ready shows that it didn't
        // replace the page.
        QVERIFY(map.model()->isReady());

        QImage shot;
        // The comma expression grabs a new image on each try, as the first frames may be blank.
        // The pixel near the bottom right corner, (475, 315) at scale 1, is clear of the markers
        // and must have the body colour #3366CC.
        QTRY_VERIFY_WITH_TIMEOUT((shot = map.grab().toImage(), shot.pixelColor(shot.width() - 5, shot.height() - 5) == QColor(0x33, 0x66, 0xCC)),
                                 5000);
        ApiHandler::setBaseUrlForTesting(std::nullopt);
    }
};

KORVELIN_TEST(MapEngineSmokeTest)

#include "map_engine_smoke_test.moc"
