// The interactive map, offscreen: what a console that never shows a map pays for it, how long
// the first page takes to become ready (the demo back end's page, served on loopback), how long
// a push script takes to build, and how soon the page's render process is gone once the last
// map closes.

#include "bench_support.h"
#include "support/coro_test.h"
#include "support/fake_backend.h"

#include "api/api_handler.h"
#include "api/maps_api_handler.h"
#include "screen_models/maps/desktop_map_state_script.h"
#include "widgets/desktop_interactive_map.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace {

double mapBenchRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+)"));
    return rss.match(QString::fromLatin1(status.readAll())).captured(1).toDouble() / 1024.0;
}

bool mapBenchEngineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    maps.open(QIODevice::ReadOnly);
    return maps.readAll().contains("libQt6WebEngineCore");
}

qint64 mapBenchParent(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // "pid (name) state ppid ...": the name may hold spaces, so read after its closing bracket.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

// The web engine's helper processes under this one (zygotes and the render processes they fork).
int mapBenchRenderProcesses()
{
    const qint64 self = QCoreApplication::applicationPid();
    int count = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmd.open(QIODevice::ReadOnly) || !cmd.readAll().contains("QtWebEngineProcess"))
            continue;
        for (qint64 up = mapBenchParent(pid); up > 1; up = mapBenchParent(QString::number(up))) {
            if (up == self) {
                ++count;
                break;
            }
        }
    }
    return count;
}

DesktopMapState mapBenchState(int riders, int routePoints)
{
    DesktopMapState state;
    state.center = GeoPoint(31.52, 74.35);
    state.fit = true;
    state.updateCamera = true;
    for (int i = 0; i < riders; ++i) {
        DesktopMapMarker marker;
        marker.id = QStringLiteral("rider-%1").arg(i);
        marker.type = QStringLiteral("RIDER");
        marker.label = QStringLiteral("%1 · Rider %2").arg(i + 1).arg(i);
        marker.position = GeoPoint(31.5 + i * 0.001, 74.3 + i * 0.001);
        state.markers.append(marker);
    }
    for (int i = 0; i < routePoints; ++i)
        state.path.append(GeoPoint(31.5 + i * 0.00001, 74.3 + i * 0.00002));
    state.boundsPath = state.path;
    return state;
}

double mapBenchMedianMs(const DesktopMapState &state)
{
    QList<double> times;
    for (int i = 0; i < 41; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QString script = buildDesktopMapStateJavascript(state);
        times.append(timer.nsecsElapsed() / 1e6);
        Q_UNUSED(script);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-proxy-server");
    // The map's web engine, loaded only when a map is first shown, renders through a context
    // shared with the application's; the sharing has to be asked for before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    std::printf("script, 16 riders: %.2f ms median\n", mapBenchMedianMs(mapBenchState(16, 0)));
    std::printf("script, 2,000-point route: %.2f ms median\n", mapBenchMedianMs(mapBenchState(0, 2000)));
    const double bothScript = mapBenchMedianMs(mapBenchState(16, 2000));
    std::printf("script, both: %.2f ms median\n", bothScript);
    // Built on the UI thread at every push: a third of a frame.
    benchLine("push_script_16_riders_2000_points", bothScript, "ms", 5);

    // A plain window first, so the figure below is the map's own and not the first widget's.
    QWidget warm;
    warm.resize(800, 500);
    warm.show();
    QCoreApplication::processEvents();
    const double before = mapBenchRssMb();
    auto *hidden = new DesktopInteractiveMap;
    hidden->resize(800, 500);
    QCoreApplication::processEvents();
    std::printf("map made, never shown: %+.1f MB, web engine loaded: %s\n", mapBenchRssMb() - before,
                mapBenchEngineLoaded() ? "yes" : "no");
    // A console that never shows a map never loads the web engine.
    benchLine("engine_loaded_without_a_shown_map", mapBenchEngineLoaded() ? 1 : 0, "count", 0, BenchGoal::atMost);

    FakeBackend backend;
    backend.start();
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    backend.on("POST", "/api/v1/admin/maps/interactive-session",
               FakeBackend::json(200, QStringLiteral(R"({"sessionId":"b","mapUrl":"%1","expiresAt":"%2"})").arg(backend.url("/map/b").toString(), QDateTime::currentDateTimeUtc().addSecs(900).toString(Qt::ISODate)).toUtf8()));
    QFile pageFile(QStringLiteral(KORVELIN_DEMO_MAP_PAGE));
    pageFile.open(QIODevice::ReadOnly);
    FakeBackend::Reply page;
    page.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
    page.body = pageFile.readAll().replace("'__TILE_URL__'", "\"\"");
    backend.on("GET", "/map/b", page);

    hidden->model()->setSessionRequester([](GeoPoint center, int zoom) {
        return MapsApiHandler::instance().createInteractiveSession(QStringLiteral("tok"), QStringLiteral("t"),
                                                                   center.latitude(), center.longitude(), zoom);
    });
    DesktopInteractiveMapInputs inputs;
    const DesktopMapState state = mapBenchState(16, 2000);
    inputs.center = state.center;
    inputs.markers = state.markers;
    inputs.path = state.path;
    inputs.fit = true;
    hidden->setInputs(inputs);
    QElapsedTimer first;
    first.start();
    hidden->show();
    while (!hidden->model()->isReady() && !hidden->model()->hasError() && first.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!hidden->model()->isReady()) {
        std::printf("the page did not become ready: %s\n", qPrintable(hidden->model()->errorText()));
        return 1;
    }
    std::printf("first page ready: %lld ms (engine start included)\n", static_cast<long long>(first.elapsed()));
    std::printf("memory with a map shown: %+.1f MB\n", mapBenchRssMb() - before);

    const int renderers = mapBenchRenderProcesses();
    QElapsedTimer gone;
    delete hidden;
    gone.start();
    while (mapBenchRenderProcesses() >= renderers && renderers > 0 && gone.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("web engine helper processes: %d with the map, %d %lld ms after it closed\n", renderers,
                mapBenchRenderProcesses(), static_cast<long long>(gone.elapsed()));
    // The page's render process goes with the last map.
    benchLine("render_processes_left_after_close", std::max(0, mapBenchRenderProcesses() - (renderers - 1)), "count", 0,
              BenchGoal::atMost);
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    return 0;
}
