/*
 * Checks the interactive map in three layers: the session request, the model that drives a web
 * page, and the widget around it. A session answer gives the page's URL and expiry; the page is
 * opened in a fake host, becomes ready through a callback URL or a probe, and then receives the
 * map's data as script pushes. Tests act as the browser by calling the host's navigate, finishLoad
 * and failLoad, and move probes, time limit and renewal with the fake clock. Requests are still
 * answered through the event loop, so a page has to be waited for before it can be driven.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "api/maps_api_handler.h"
#include "screen_models/maps/desktop_interactive_map_model.h"
#include "screen_models/maps/desktop_map_callback.h"
#include "screen_models/maps/map_web_host.h"
#include "services/admin_session.h"
#include "utils/async/with_timeout.h"
#include "widgets/desktop_interactive_map.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <limits>

namespace {

const QByteArray kMapSessionPath = "/api/v1/admin/maps/interactive-session";

// Turns a session task into one line of text, so a data row can hold a success or a failure in the
// same column. A good session "s-1" reads "ok s-1", and a refused argument reads as its name, a
// colon and the message.
QString mapOutcome(QCoro::Task<AdminInteractiveMapSession> task)
{
    try {
        const AdminInteractiveMapSession session = runTask(std::move(task));
        return QStringLiteral("ok ") + session.sessionId;
    } catch (const InvalidArgumentError &e) {
        return e.argumentName() + QStringLiteral(": ") + e.message();
    } catch (const TimeoutError &) {
        // The broad handler comes last, so that it cannot take the argument and timeout cases
        // before their own handlers see them.
        return QStringLiteral("timeout");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// A session answer whose expiry lies `minutes` after the fake clock's start.
QByteArray mapSessionAnswer(const QString &id, int minutes, const QString &url = QStringLiteral("https://maps.example/page"))
{
    // With 15 minutes this gives 2024-01-01T00:15:00Z. A negative value gives a session that is
    // already over: -1 is 23:59 on the day before.
    const QDateTime expires = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(minutes * 60);
    return QStringLiteral(R"({"sessionId":"%1","mapUrl":"%2","expiresAt":"%3"})")
        .arg(id, url, expires.toString(Qt::ISODate))
        .toUtf8();
}

// The callback keeps the pointer and not a copy of the count, so the counter must outlive the
// marker and whatever holds it.
DesktopMapMarker tapMarker(const QString &id, const QString &type, int *taps)
{
    DesktopMapMarker marker;
    marker.id = id;
    marker.type = type;
    marker.position = GeoPoint(31.5, 74.3);
    marker.onTap = [taps] { ++*taps; };
    return marker;
}

} // namespace

// The session request: what is checked before sending, what is sent and how answers read.
class InteractiveMapSessionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Stubs a good session for a start. A test that needs another answer stubs the same route
    // again, which replaces this one.
    void init()
    {
        m_fixture = std::make_unique<RidersFixture>();
        m_fixture->backend.on("POST", kMapSessionPath, FakeBackend::json(200, mapSessionAnswer(QStringLiteral("s-1"), 15)));
    }
    void cleanup() { m_fixture.reset(); }

    // An empty body column means that the arguments are refused and nothing may be sent; request()
    // branches on it.
    void request_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QString>("mapType");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QByteArray>("body");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // clang-format off
        QTest::newRow("zoom 0 sends 1") << "tok" << "t-1" << 31.5 << 74.25 << 0 << "roadmap" << "ok s-1"
            << QByteArray(R"({"center":{"latitude":31.5,"longitude":74.25},"zoom":1,"mapType":"roadmap"})");
        // Zoom is pulled into range, 30 to 22 and 0 to 1 in the row above, while token, tenant and
        // type are trimmed and the type is put in lower case. 90 and -180 are still valid.
        QTest::newRow("zoom 30 sends 22, type normalised") << " tok " << " t-1 " << 90.0 << -180.0 << 30 << " Satellite " << "ok s-1"
            << QByteArray(R"({"center":{"latitude":90.0,"longitude":-180.0},"zoom":22,"mapType":"satellite"})");
        // The opposite ends of both ranges are valid as well, and a zoom of 14 passes unchanged.
        QTest::newRow("south pole, date line") << "tok" << "t-1" << -90.0 << 180.0 << 14 << "hybrid" << "ok s-1"
            << QByteArray(R"({"center":{"latitude":-90.0,"longitude":180.0},"zoom":14,"mapType":"hybrid"})");
        // Blank means empty after trimming. The argument's name at the front shows which check
        // refused the call.
        QTest::newRow("blank token") << "  " << "t-1" << 0.0 << 0.0 << 14 << "roadmap" << "accessToken: Must not be empty." << QByteArray();
        QTest::newRow("blank tenant") << "tok" << " " << 0.0 << 0.0 << 14 << "roadmap" << "tenantId: Must not be empty." << QByteArray();
        // A coordinate just outside is refused, not pulled into range as zoom is.
        QTest::newRow("latitude past the pole") << "tok" << "t-1" << 90.000001 << 0.0 << 14 << "roadmap" << "latitude: Must be between -90 and 90." << QByteArray();
        // Comparisons with NaN are false, so a check written as "below -90 or above 90" would let
        // it through. This row guards against that.
        QTest::newRow("latitude NaN") << "tok" << "t-1" << nan << 0.0 << 14 << "roadmap" << "latitude: Must be between -90 and 90." << QByteArray();
        QTest::newRow("longitude past 180") << "tok" << "t-1" << 0.0 << 180.5 << 14 << "roadmap" << "longitude: Must be between -180 and 180." << QByteArray();
        // An unknown type is an error and does not fall back to roadmap.
        QTest::newRow("unknown type") << "tok" << "t-1" << 0.0 << 0.0 << 14 << "street" << "mapType: Unsupported map type." << QByteArray();
        // clang-format on
    }
    void request()
    {
        QFETCH(QString, token);
        QFETCH(QString, tenant);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(int, zoom);
        QFETCH(QString, mapType);
        QFETCH(QString, outcome);
        QFETCH(QByteArray, body);
        QCOMPARE(mapOutcome(MapsApiHandler::instance().createInteractiveSession(token, tenant, latitude, longitude,
                                                                                zoom, mapType)),
                 outcome);
        const auto requests = m_fixture->backend.requests();
        // For a refused argument the empty request log shows that the check ran before anything
        // was sent.
        if (body.isEmpty()) {
            QCOMPARE(requests.size(), 0);
            return;
        }
        QCOMPARE(requests.size(), 1);
        // Both sides pass through the same normalisation, so the texts need not match byte for
        // byte.
        QCOMPARE(normalisedJson(requests.first().body), normalisedJson(body));
        // HTTP header names ignore case, and so does this lookup. A missing header gives an empty
        // value, which fails the comparisons below.
        const auto header = [&](const char *name) {
            for (const auto &entry : requests.first().headers) {
                if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
                    return entry.second;
            }
            return QByteArray();
        };
        // Also holds for the row that passes " tok ": the trimmed token is the one sent.
        QCOMPARE(header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(header("X-TenantID"), QByteArray("t-1"));
        QCOMPARE(header("Accept"), QByteArray("application/json"));
    }

    void answer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        // clang-format off
        QTest::newRow("session") << 201 << mapSessionAnswer(QStringLiteral(" s-2 "), 15) << "ok s-2";
        // Valid JSON that is not an object has its own message, apart from the one for an object
        // with bad fields.
        QTest::newRow("empty array") << 200 << QByteArray("[]") << "Invalid map service response.";
        // The id is trimmed before it is checked, so a single space counts as missing, while " s-2
        // " in the first row reads as "s-2".
        QTest::newRow("blank id") << 200 << mapSessionAnswer(QStringLiteral(" "), 15) << "Invalid interactive map session response.";
        // The page's URL has to be absolute; a bare path is not completed from the API's address.
        QTest::newRow("path only") << 200 << mapSessionAnswer(QStringLiteral("s"), 15, QStringLiteral("/map/s")) << "Invalid interactive map session response.";
        QTest::newRow("bad expiry") << 200 << QByteArray("{\"sessionId\":\"s\",\"mapUrl\":\"https://m.example/\",\"expiresAt\":\"soon\"}") << "Invalid interactive map session response.";
        // The fields must be at the top level: a "data" wrapper is not opened here.
        QTest::newRow("wrapped in data") << 200 << QByteArray("{\"data\":{\"sessionId\":\"s\",\"mapUrl\":\"https://m.example/\",\"expiresAt\":\"2024-01-01T00:15:00Z\"}}") << "Invalid interactive map session response.";
        // An error body that is not JSON must not hide the status, so a general text with the code
        // is shown.
        QTest::newRow("html 500") << 500 << QByteArray("<html><body>oops</body></html>") << "Interactive map session request failed (500).";
        // The server's message is trimmed and the status added. The row below shows that an
        // "error" key alone is not used as the text.
        QTest::newRow("message 404") << 404 << QByteArray(R"({"message":"  No map here  ","error":"x"})") << "No map here (404).";
        QTest::newRow("only error key") << 403 << QByteArray(R"({"error":"denied"})") << "Interactive map session request failed (403).";
        QTest::newRow("401 is not resent") << 401 << QByteArray(R"({"message":"Expired"})") << "Expired (401).";
        // clang-format on
    }
    void answer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        m_fixture->backend.on("POST", kMapSessionPath, FakeBackend::json(status, body));
        // The map type is left out, so these calls use its default.
        QCOMPARE(mapOutcome(MapsApiHandler::instance().createInteractiveSession(QStringLiteral("tok"), QStringLiteral("t"),
                                                                                1, 2, 14)),
                 outcome);
        // Checked for each answer, so that neither a 401 nor a 500 leads to a second request.
        QCOMPARE(m_fixture->backend.count("POST", kMapSessionPath), 1);
    }

    void notJsonIsAFormatError()
    {
        // Here the body cannot be parsed at all, which is reported differently from JSON of the
        // wrong shape.
        m_fixture->backend.on("POST", kMapSessionPath, FakeBackend::json(200, "not json"));
        QVERIFY(mapOutcome(MapsApiHandler::instance().createInteractiveSession(QStringLiteral("tok"), QStringLiteral("t"),
                                                                               1, 2, 14))
                    .contains(QStringLiteral("not JSON")));
    }

    // The backend takes the request and never answers, so the time limit is the one thing that can
    // end the task.
    void twentySecondLimit()
    {
        FakeBackend::Reply stalled;
        stalled.stall = true;
        m_fixture->backend.on("POST", kMapSessionPath, stalled);
        auto task = MapsApiHandler::instance().createInteractiveSession(QStringLiteral("tok"), QStringLiteral("t"), 1, 2, 14);
        // The request must be on its way before the clock is moved, so that the advance falls
        // within its time limit.
        QTRY_COMPARE(m_fixture->backend.count("POST", kMapSessionPath), 1);
        // The two steps add up to 20,000 ms, the limit after which the task ends in a timeout.
        m_fixture->clock.advance(std::chrono::milliseconds(19'999));
        m_fixture->clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(mapOutcome(std::move(task)), QStringLiteral("timeout"));
    }

    // The console's credentials: the session's tenant, else the token's claim, else nothing sent.
    void credentials()
    {
        m_fixture->signIn(QStringLiteral("TENANT_OWNER"));
        QCOMPARE(mapOutcome(DesktopInteractiveMapModel::requestSession(GeoPoint(31.5, 74.3), 14)), QStringLiteral("ok s-1"));

        // The session is reset before the stores are changed, so that the next request works from
        // the seeded values and not from the earlier sign-in.
        AdminSession::instance().resetForTesting();
        // A stored tenant would win over the token's claim, so it has to go for this case.
        runTaskVoid(m_fixture->prefs.remove(AdminSession::tenantIdKey));
        // The middle part of a JWT is base64url without padding. The parts around it are fillers,
        // as the claim is read from the middle one.
        const QByteArray claims = QByteArray(R"({"tenantId":"t-claim"})").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        m_fixture->secrets.seed(AdminSession::accessTokenKey, QStringLiteral("h.") + QString::fromLatin1(claims) + u".s");
        // The profile names no tenant either, which leaves the claim as the source of the header
        // checked below.
        m_fixture->prefs.seed(AdminSession::profileJsonKey, QStringLiteral(R"({"uid":"u","role":"TENANT_OWNER"})"));
        QCOMPARE(mapOutcome(DesktopInteractiveMapModel::requestSession(GeoPoint(31.5, 74.3), 14)), QStringLiteral("ok s-1"));
        QCOMPARE(m_fixture->backend.requests().last().headers.contains({"X-TenantID", "t-claim"}), true);

        AdminSession::instance().resetForTesting();
        // This token has no dots and so no claims, which leaves no tenant to send.
        m_fixture->secrets.seed(AdminSession::accessTokenKey, QStringLiteral("plain-token"));
        // Drops the two earlier requests, so the zero below speaks for this attempt alone.
        m_fixture->backend.clearRequests();
        QCOMPARE(mapOutcome(DesktopInteractiveMapModel::requestSession(GeoPoint(31.5, 74.3), 14)),
                 QStringLiteral("Your session expired. Please sign in again."));
        QCOMPARE(m_fixture->backend.requests().size(), 0);
    }

private:
    std::unique_ptr<RidersFixture> m_fixture;
};

// The map's state against a fake page: loads, callbacks, the readiness probe, pushes, renewal.
class InteractiveMapBridgeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<RidersFixture>();
        m_fixture->signIn(QStringLiteral("TENANT_OWNER"));
        m_fixture->backend.on("POST", kMapSessionPath, FakeBackend::json(200, mapSessionAnswer(QStringLiteral("s-1"), 15)));
        // The model takes a plain pointer to the host, so the host is made first and must live
        // longer than the model.
        m_host = std::make_unique<FakeMapWebHost>();
        m_model = std::make_unique<DesktopInteractiveMapModel>(m_host.get());
    }
    // Takes things down in reverse: the model before the host it points to, and the fixture last,
    // since its clock and backend serve them both.
    void cleanup()
    {
        m_model.reset();
        m_host.reset();
        m_fixture.reset();
    }

    void callbacks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("parsed");
        // clang-format off
        QTest::newRow("ready") << "korvelin-admin://map/ready" << "ready";
        // Scheme and host ignore case in a URL, whereas the path does not, as the next row shows.
        QTest::newRow("upper-case scheme and host") << "KORVELIN-ADMIN://MAP/ready" << "ready";
        QTest::newRow("path word is exact") << "korvelin-admin://map/Ready" << "none";
        // The id is percent-decoded and then trimmed, so "%20r-1%20" becomes "r-1".
        QTest::newRow("marker") << "korvelin-admin://map/marker?type=rider&id=%20r-1%20" << "marker rider r-1";
        QTest::newRow("marker without id") << "korvelin-admin://map/marker?type=RIDER" << "none";
        // A blank type is as bad as a missing one: a marker is named by type and id together.
        QTest::newRow("marker with blank type") << "korvelin-admin://map/marker?type=%20&id=r" << "none";
        QTest::newRow("other host") << "korvelin-admin://maps/ready" << "none";
        QTest::newRow("https") << "https://map/ready" << "none";
        // clang-format on
    }
    void callbacks()
    {
        QFETCH(QString, url);
        QFETCH(QString, parsed);
        // An empty result stands for any URL that is not a complete callback, and the text stays
        // "none".
        const std::optional<DesktopMapCallback> callback = parseDesktopMapCallback(QUrl(url));
        QString text = QStringLiteral("none");
        if (callback)
            text = callback->kind == DesktopMapCallbackKind::ready
                ? QStringLiteral("ready")
                : QStringLiteral("marker ") + callback->markerType + u' ' + callback->markerId;
        QCOMPARE(text, parsed);
    }

    void navigation_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        // clang-format off
        QTest::newRow("own page") << "https://maps.example/page" << true;
        // The host is compared without regard to case and the path is free, so the page can fetch
        // more from its own host.
        QTest::newRow("own host, other path") << "https://MAPS.example/tiles/1" << true;
        QTest::newRow("other https host") << "https://evil.example/" << false;
        // The same host is not enough: the scheme has to match the opened page as well.
        QTest::newRow("plain http, same host") << "http://maps.example/page" << false;
        QTest::newRow("blank page") << "about:blank" << false;
        // False keeps the browser from loading the callback URL. The model has acted on it by
        // then, which makeReady() relies on.
        QTest::newRow("callback is consumed") << "korvelin-admin://map/ready" << false;
        // An incomplete callback triggers nothing, yet it is still kept from loading.
        QTest::newRow("marker without id") << "korvelin-admin://map/marker?type=RIDER" << false;
        // clang-format on
    }
    void navigation()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // The allowed host is that of the opened page, so a session must have arrived before a URL
        // can be judged.
        startAndOpen();
        QCOMPARE(m_host->navigate(QUrl(url)), allowed);
    }

    void loadOpensThePageUnderThePlaceholder()
    {
        QVERIFY(!m_host->hasPage());
        m_model->start();
        // Loading is already reported before the session request is answered.
        QVERIFY(m_model->isLoading());
        QTRY_VERIFY(m_host->hasPage());
        QCOMPARE(m_host->opened.size(), 1);
        QCOMPARE(m_host->opened.first().url, QUrl(QStringLiteral("https://maps.example/page")));
        // Opening the page does not end the loading state; that takes the page's own sign that its
        // interface is up.
        QVERIFY(m_model->isLoading());
        QVERIFY(!m_model->isReady());
        const bj::object sent = object(m_fixture->backend.requests().first().body);
        // With no inputs set the model asks for its defaults: centre 0,0, zoom 14 and roadmap.
        QCOMPARE(normalisedJson(m_fixture->backend.requests().first().body),
                 normalisedJson(R"({"center":{"latitude":0.0,"longitude":0.0},"zoom":14,"mapType":"roadmap"})"));
    }

    void unsafeOrFailedSessionShowsTheError_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        // A session can be well formed and still be refused for its URL. Plain http is kept for
        // loopback hosts, which loopbackHttpIsAllowed() covers.
        QTest::newRow("http elsewhere") << mapSessionAnswer(QStringLiteral("s"), 15, QStringLiteral("http://maps.example/p")) << 200;
        // The scheme is right, but the host is empty.
        QTest::newRow("no host") << mapSessionAnswer(QStringLiteral("s"), 15, QStringLiteral("https:///p")) << 200;
        QTest::newRow("refused") << QByteArray(R"({"message":"no"})") << 503;
    }
    void unsafeOrFailedSessionShowsTheError()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        m_fixture->backend.on("POST", kMapSessionPath, FakeBackend::json(status, answer));
        m_model->start();
        QTRY_VERIFY(m_model->hasError());
        QVERIFY(!m_model->isLoading());
        QVERIFY(!m_host->hasPage());
        // The URL is checked before the host is asked to open it, so no page may exist even for a
        // moment.
        QVERIFY(m_host->opened.isEmpty());
    }

    void loopbackHttpIsAllowed()
    {
        QVERIFY(DesktopInteractiveMapModel::isSafeMapUrl(QUrl(QStringLiteral("http://127.0.0.1:8787/map/s"))));
        QVERIFY(DesktopInteractiveMapModel::isSafeMapUrl(QUrl(QStringLiteral("http://localhost/map/s"))));
        // An address in a private network is not loopback, so plain http is refused there.
        QVERIFY(!DesktopInteractiveMapModel::isSafeMapUrl(QUrl(QStringLiteral("http://10.0.0.1/map/s"))));
    }

    // 26 probes 180 ms apart, then the load fails; a probe that finds the interface makes it ready.
    void probeRhythm()
    {
        startAndOpen();
        // Probing starts when the page has loaded. The first probe comes 180 ms later and not at
        // once, so 25 steps give 25 probes, at 4,500 ms.
        m_host->finishLoad(QUrl(QStringLiteral("https://maps.example/page")));
        for (int i = 0; i < 25; ++i)
            m_fixture->clock.advance(std::chrono::milliseconds(180));
        QCOMPARE(m_host->probeCount(), 25);
        QVERIFY(!m_model->hasError());
        // One millisecond short of the 26th probe, which is due at 4,680 ms. The load fails on
        // that same tick when the probe finds nothing.
        m_fixture->clock.advance(std::chrono::milliseconds(179));
        QCOMPARE(m_host->probeCount(), 25);
        m_fixture->clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(m_host->probeCount(), 26);
        QVERIFY(m_model->hasError());
        QCOMPARE(m_model->errorText(), QStringLiteral("The interactive map could not be loaded."));
        // Long enough for many more probes, had the timer kept running.
        m_fixture->clock.advance(std::chrono::seconds(5));
        QCOMPARE(m_host->probeCount(), 26);

        // A late ready callback still brings the map up.
        m_host->navigate(QUrl(QStringLiteral("korvelin-admin://map/ready")));
        // The failed state is not final: the page's own callback clears the error and brings the
        // first push.
        QVERIFY(m_model->isReady());
        QVERIFY(!m_model->hasError());
        QTRY_COMPARE(m_host->pushes().size(), 1);
    }

    void probeFindsTheInterface()
    {
        bool told = false;
        DesktopInteractiveMapInputs inputs;
        // The lambda refers to a local, which stays alive for as long as the event loop runs in
        // this test.
        inputs.onReadyChanged = [&told](bool ready) { told = ready; };
        m_model->setInputs(inputs);
        startAndOpen();
        m_host->finishLoad(QUrl(QStringLiteral("https://maps.example/page")));
        // Two probes, at 180 and 360 ms, find nothing. The interface then appears and the third
        // probe, at 540 ms, sees it.
        m_fixture->clock.advance(std::chrono::milliseconds(360));
        m_host->interfaceReady = true;
        m_fixture->clock.advance(std::chrono::milliseconds(180));
        QCOMPARE(m_host->probeCount(), 3);
        QVERIFY(m_model->isReady());
        QCOMPARE(m_host->pushes().size(), 1);
        // The listener may be told on a later event loop turn, unlike the ready state and the
        // push, which are checked directly.
        QTRY_VERIFY(told);
        m_fixture->clock.advance(std::chrono::seconds(5));
        QCOMPARE(m_host->probeCount(), 3);
    }

    // A ready callback before the first probe: ready at once, probing stops, one push; a later
    // load of the same page is probed again but pushes nothing.
    void earlyReadyPushesOnce()
    {
        startAndOpen();
        m_host->navigate(QUrl(QStringLiteral("korvelin-admin://map/ready")));
        QVERIFY(m_model->isReady());
        QCOMPARE(m_host->pushes().size(), 1);
        // Lets the first probe after the load succeed, so five seconds bring one probe and not 26.
        m_host->interfaceReady = true;
        m_host->finishLoad(QUrl(QStringLiteral("https://maps.example/page")));
        m_fixture->clock.advance(std::chrono::seconds(5));
        QCOMPARE(m_host->probeCount(), 1);
        // The probe confirms a map that is ready and already has its data, so the data is not sent
        // again.
        QCOMPARE(m_host->pushes().size(), 1);
    }

    void inputComparison()
    {
        int taps = 0;
        DesktopInteractiveMapInputs inputs;
        inputs.center = GeoPoint(31.5, 74.3);
        inputs.markers = {tapMarker(QStringLiteral("r-1"), QStringLiteral("RIDER"), &taps)};
        inputs.keepCamera = true;
        m_model->setInputs(inputs);
        // Inputs set before the page exists are kept and go out as a single push when it becomes
        // ready.
        makeReady();
        QCOMPARE(m_host->pushes().size(), 1);
        // The first push places the camera in spite of keepCamera, since the page has no view yet
        // that could be kept.
        QVERIFY(m_host->pushes().last().contains(QStringLiteral("var updateCamera = true")));

        // Same values, a new tap callback: nothing to push.
        DesktopInteractiveMapInputs same = inputs;
        // The callback and showControls concern this side of the bridge; what the page is sent
        // stays the same.
        same.markers.first().onTap = [] {};
        same.showControls = true;
        m_model->setInputs(same);
        QCOMPARE(m_host->pushes().size(), 1);

        // Markers changed, camera kept.
        DesktopInteractiveMapInputs moved = same;
        // A small move of one marker is enough for a push, and keepCamera now leaves the user's
        // view alone.
        moved.markers.first().position = GeoPoint(31.6, 74.3);
        m_model->setInputs(moved);
        QCOMPARE(m_host->pushes().size(), 2);
        QVERIFY(m_host->pushes().last().contains(QStringLiteral("var updateCamera = false")));

        // New bounds move the camera even with keepCamera.
        DesktopInteractiveMapInputs bounded = moved;
        bounded.boundsPath = {GeoPoint(31.6, 74.3), GeoPoint(31.7, 74.4)};
        bounded.fit = true;
        m_model->setInputs(bounded);
        QCOMPARE(m_host->pushes().size(), 3);
        QVERIFY(m_host->pushes().last().contains(QStringLiteral("var updateCamera = true")));
        QVERIFY(m_host->pushes().last().contains(QStringLiteral("var fit = true")));

        // Breaks compare as sets.
        DesktopInteractiveMapInputs reordered = bounded;
        // Adding breaks is a change and is pushed once. The same two numbers in another order are
        // not, so the count stays at 4.
        reordered.breaks = {2, 5};
        m_model->setInputs(reordered);
        QCOMPARE(m_host->pushes().size(), 4);
        reordered.breaks = {5, 2};
        m_model->setInputs(reordered);
        QCOMPARE(m_host->pushes().size(), 4);
    }

    void zoomLimits()
    {
        DesktopInteractiveMapInputs inputs;
        inputs.zoom = 40;
        inputs.center = GeoPoint(1, 2);
        m_model->setInputs(inputs);
        // The limit applies as soon as the input is set, before there is a page: 40 becomes 22.
        QCOMPARE(m_model->zoom(), 22);
        makeReady();
        m_model->zoomIn();
        // At the upper limit zooming in changes nothing, so there is no push beyond the first one.
        QCOMPARE(m_host->pushes().size(), 1);
        m_model->zoomOut();
        QCOMPARE(m_host->pushes().size(), 2);
        // The step from 22 to 21 keeps the centre and sends fit as false, as fitting would replace
        // the zoom just chosen.
        QVERIFY(m_host->pushes().last().contains(QStringLiteral(R"(var center = {"latitude":1.0,"longitude":2.0,"zoom":21})")));
        QVERIFY(m_host->pushes().last().contains(QStringLiteral("var fit = false")));
        // The same zoom input keeps the user's zoom; a new one replaces it.
        m_model->setInputs(inputs);
        // The new input is compared with the last input, 40 against 40, and not with the zoom
        // shown now. Otherwise each refresh of the inputs would undo the user's zoom.
        QCOMPARE(m_model->zoom(), 21);
        inputs.zoom = 5;
        m_model->setInputs(inputs);
        QCOMPARE(m_model->zoom(), 5);
        // Six steps from 5 go 4, 3, 2, 1 and then stay at the lower limit.
        for (int i = 0; i < 6; ++i)
            m_model->zoomOut();
        QCOMPARE(m_model->zoom(), 1);
    }

    void markerAndBackgroundTaps()
    {
        int riderTaps = 0;
        int branchTaps = 0;
        int backgroundTaps = 0;
        DesktopInteractiveMapInputs inputs;
        // Both markers have the id r-1, so a tap finds the right one by type and id together. "
        // rider " matches RIDER because spaces and case do not count.
        inputs.markers = {tapMarker(QStringLiteral("r-1"), QStringLiteral(" rider "), &riderTaps),
                          tapMarker(QStringLiteral("r-1"), QStringLiteral("BRANCH"), &branchTaps)};
        inputs.onBackgroundTap = [&backgroundTaps] { ++backgroundTaps; };
        m_model->setInputs(inputs);
        makeReady();
        // The page was opened with pointer reporting on, which the background tap below depends
        // on.
        QVERIFY(m_host->opened.last().reportPointerDown);
        m_host->pressPointer();
        QVERIFY(!m_host->navigate(QUrl(QStringLiteral("korvelin-admin://map/marker?type=RIDER&id=r-1"))));
        // No marker has this id, so no counter moves, but the URL is still kept from loading.
        QVERIFY(!m_host->navigate(QUrl(QStringLiteral("korvelin-admin://map/marker?type=RIDER&id=r-2"))));
        // A callback may also arrive as a history change instead of a navigation, and it has to
        // reach the marker in the same way.
        m_host->changeHistory(QUrl(QStringLiteral("korvelin-admin://map/marker?type=branch&id=r-1")));
        QCOMPARE(riderTaps, 1);
        QCOMPARE(branchTaps, 1);
        // Counts the one pointer press; the marker callbacks must not count as background taps
        // too.
        QCOMPARE(backgroundTaps, 1);
    }

    void loadErrors()
    {
        makeReady();
        // A callback URL is refused on purpose, so a load error reported for it is no failure of
        // the map. The tile's error, flagged false, leaves the map up as well.
        m_host->failLoad(QUrl(QStringLiteral("korvelin-admin://map/ready")), true);
        m_host->failLoad(QUrl(QStringLiteral("https://maps.example/tile.png")), false);
        QVERIFY(m_model->isReady());
        // The page's own URL with the flag set is a real failure and takes the ready state away.
        m_host->failLoad(QUrl(QStringLiteral("https://maps.example/page")), true);
        QVERIFY(!m_model->isReady());
        QCOMPARE(m_model->errorText(), QStringLiteral("The interactive map could not be loaded."));

        // Retry is a new load: a new session and page; the old page's events are ignored.
        const int oldPage = m_host->page();
        m_model->retry();
        // The new page opens after another session request has been answered, hence the wait.
        QTRY_COMPARE(m_host->opened.size(), 2);
        QVERIFY(m_host->page() != oldPage);
        QVERIFY(m_model->isLoading());
        QVERIFY(!m_model->hasError());
    }

    void renewalAtExpiry()
    {
        startAndOpen();
        m_host->navigate(QUrl(QStringLiteral("korvelin-admin://map/ready")));
        // Stubbed before the clock reaches the expiry, so the renewal gets s-2, which runs until
        // minute 30.
        m_fixture->backend.on("POST", kMapSessionPath, FakeBackend::json(200, mapSessionAnswer(QStringLiteral("s-2"), 30)));
        // The first session ends 15 minutes after the clock's start. One millisecond before that,
        // the first request must still be the only one.
        m_fixture->clock.advance(std::chrono::minutes(15) - std::chrono::milliseconds(1));
        QCOMPARE(m_fixture->backend.count("POST", kMapSessionPath), 1);
        m_fixture->clock.advance(std::chrono::milliseconds(1));
        // The ready state goes on the very tick of the expiry, while the new page takes until its
        // session has arrived.
        QVERIFY(!m_model->isReady());
        QTRY_COMPARE(m_host->opened.size(), 2);
        QCOMPARE(m_model->session()->sessionId, QStringLiteral("s-2"));
        QCOMPARE(m_fixture->backend.count("POST", kMapSessionPath), 2);
    }

    // A session already over renews at once; a second one that is over too stops the map.
    void expiredTwiceStops()
    {
        m_fixture->backend.on("POST", kMapSessionPath, FakeBackend::json(200, mapSessionAnswer(QStringLiteral("old"), -1)));
        m_model->start();
        QTRY_VERIFY(m_model->hasError());
        // One request for the first session and one for its renewal. As both are over on arrival,
        // a third try would loop without end.
        QCOMPARE(m_fixture->backend.count("POST", kMapSessionPath), 2);
        // Real time for a third request to show up if one were on its way.
        QTest::qWait(50);
        QCOMPARE(m_fixture->backend.count("POST", kMapSessionPath), 2);
    }

    void closeStopsEverything()
    {
        startAndOpen();
        // Starts the probe timer, so that close() has both probing and a renewal to stop.
        m_host->finishLoad(QUrl(QStringLiteral("https://maps.example/page")));
        m_model->close();
        // Well past the first probe at 180 ms and the expiry at 15 minutes, so either timer would
        // have left a trace.
        m_fixture->clock.advance(std::chrono::minutes(20));
        QCOMPARE(m_host->probeCount(), 0);
        QCOMPARE(m_fixture->backend.count("POST", kMapSessionPath), 1);
        // Even the page's own address is refused once the map is closed.
        QVERIFY(!m_host->navigate(QUrl(QStringLiteral("https://maps.example/page"))));
    }

    // The widget: placeholder, controls once ready, the error panel's retry, a controller that
    // outlives its map.
    void widgetLayers()
    {
        FakeMapWebHost *fake = nullptr;
        // The factory lets the test hold the host that the widget creates. It refers to the local
        // pointer, so it is taken out again at the end of the test.
        DesktopInteractiveMap::setHostFactory([&fake](QObject *parent) {
            fake = new FakeMapWebHost(parent);
            return fake;
        });
        // Declared outside the block below so that it outlives the map it is attached to.
        DesktopInteractiveMapController controller;
        {
            DesktopInteractiveMap map;
            DesktopInteractiveMapInputs inputs;
            inputs.showControls = true;
            map.setInputs(inputs);
            map.setController(&controller);
            QVERIFY(controller.isAttached());
            map.resize(400, 300);
            // Setting inputs, controller and size creates no host; showing the widget does.
            QVERIFY(!fake);
            map.show();
            QVERIFY(fake);
            auto *loading = map.findChild<QWidget *>(QStringLiteral("desktop-map-loading"));
            auto *controls = map.findChild<QWidget *>(QStringLiteral("desktop-map-controls"));
            auto *error = map.findChild<QWidget *>(QStringLiteral("desktop-map-error"));
            QVERIFY(loading->isVisible());
            QTRY_VERIFY(fake->hasPage());
            fake->navigate(QUrl(QStringLiteral("korvelin-admin://map/ready")));
            // Checked right after the callback: the placeholder gives way to the controls without
            // another event loop turn.
            QVERIFY(!loading->isVisible());
            QVERIFY(controls->isVisible());
            controller.zoomOut();
            // The controller reaches the map's model: the default zoom of 14 goes down to 13.
            QCOMPARE(map.model()->zoom(), 13);
            fake->failLoad(QUrl(QStringLiteral("https://maps.example/page")), true);
            QVERIFY(error->isVisible());
            // The controls go with the ready state, so they do not stay usable on top of the error
            // panel.
            QVERIFY(!controls->isVisible());
            QTest::mouseClick(map.findChild<QPushButton *>(QStringLiteral("desktop-map-retry")), Qt::LeftButton);
            // Retry opens a second page, and the widget is back at its placeholder until that page
            // is ready.
            QTRY_COMPARE(fake->opened.size(), 2);
            QVERIFY(loading->isVisible());
            QVERIFY(!error->isVisible());
        }
        // Destroying the map detaches the controller. The calls below must then do nothing, as
        // there is no map left to reach.
        QVERIFY(!controller.isAttached());
        controller.zoomIn();
        controller.fit();
        DesktopInteractiveMap::setHostFactory({});
    }

    // Wheel events the map leaves unused stop at the boundary while it is enabled.
    void scrollBoundary()
    {
        auto *inner = new QWidget;
        DesktopMapScrollBoundary boundary(inner);
        QCOMPARE(boundary.child(), inner);
        // Sends one wheel notch downwards straight to the boundary and tells whether it was
        // accepted. An accepted event does not travel on to a scrolling parent.
        const auto wheel = [&] {
            QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&boundary, &event);
            return event.isAccepted();
        };
        QVERIFY(wheel());
        boundary.setBoundaryEnabled(false);
        // Once disabled, the boundary leaves the event unaccepted, so a surrounding scroll area
        // can use it.
        QVERIFY(!wheel());
    }

private:
    // Returns with the session answered and the page open, but neither loaded nor ready. The
    // caller chooses how it goes on.
    void startAndOpen()
    {
        m_model->start();
        QTRY_VERIFY(m_host->hasPage());
    }
    // Uses the ready callback and not a probe, so no fake time passes and a test's clock
    // arithmetic starts from zero.
    void makeReady()
    {
        startAndOpen();
        m_host->navigate(QUrl(QStringLiteral("korvelin-admin://map/ready")));
        QVERIFY(m_model->isReady());
    }

    // Members are destroyed in reverse order, so the model also goes before the host, and the host
    // before the fixture, when cleanup() has not run.
    std::unique_ptr<RidersFixture> m_fixture;
    std::unique_ptr<FakeMapWebHost> m_host;
    std::unique_ptr<DesktopInteractiveMapModel> m_model;
};

// Both classes are registered separately, and the one moc include below serves the two of them.
KORVELIN_TEST(InteractiveMapSessionTest)
KORVELIN_TEST(InteractiveMapBridgeTest)

#include "interactive_map_test.moc"
