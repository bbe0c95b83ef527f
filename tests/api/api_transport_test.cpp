/*
 * Drives the API client against a scripted HTTP server in the same process and checks both what
 * the caller gets back and what reached the wire. init() starts a new server, points the client at
 * it and installs a scripted token refresher. cleanup() undoes these overrides, which matters
 * because the service is one shared instance. Where a slot has a partner ending in _data, Qt Test
 * runs it once for each row defined there. Tests about time swap in a fake clock, so a limit of
 * many seconds passes at once.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include "platform/fake_clock.h"
#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json.h"
#include "api/network_error_classifier.h"

#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Parses and writes the JSON again, so a comparison ignores spacing. Input that doesn't parse
// comes back wrapped in a marker text, which can't equal the expected JSON and shows the raw bytes
// in the failure message.
QByteArray normalised(const QByteArray &json)
{
    std::optional<bj::value> v = parseJson(json);
    return v ? writeJson(*v) : QByteArray("<not JSON: ") + json + '>';
}

// Builds a token of three parts joined by dots, the first two in base64url without padding as JWT
// asks. The last part is a fixed filler, so the token only suits code that reads the claims
// without checking a signature.
QString transportJwtWith(const QByteArray &payloadJson)
{
    const auto part = [](const QByteArray &bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part(R"({"alg":"none"})") + '.' + part(payloadJson) + ".sig");
}

// A refresher that records the stale tokens it was given and answers from a script.
struct RecordingRefresher {
    // Holds one entry for each call, in order, so its size is also the number of refreshes.
    QStringList staleTokens;
    std::optional<QString> answer;
    bool fail = false;

    // The returned function keeps a pointer to this object, so the object must stay at its address
    // for as long as the service may call it. The token is taken by value, which gives the
    // coroutine its own copy.
    AdminApiService::UnauthorizedRefresher callback()
    {
        return [this](QString stale) -> QCoro::Task<std::optional<QString>> {
            // Recorded before the failure branch, so a refresh that throws is counted too; the
            // "refresher fails" row expects one call.
            staleTokens.append(stale);
            if (fail)
                throw std::runtime_error("refresh broke");
            co_return answer;
        };
    }
};

} // namespace

// Lets a Reply travel in a QVariant, which the "reply" column of oversizedAnswerIsAborted_data()
// needs. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(FakeBackend::Reply)

class ApiTransportTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // A member and not a local, because the service holds a callback into it from init() until
    // cleanup().
    RecordingRefresher m_refresher;

    AdminApiService &api() { return AdminApiService::instance(); }

private Q_SLOTS:
    // Runs before each test and each data row. The server must be started before its base URL is
    // read. A failed check here makes Qt Test skip the test itself.
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        QVERIFY(m_server->start());
        ApiHandler::setBaseUrlForTesting(m_server->baseUrl());
        ApiHandler::setDefaultTenantIdForTesting(QString());
        // Clears the script and the record in place; the object's address doesn't change, so a
        // callback that points at it stays valid.
        m_refresher = {};
        api().setUnauthorizedRefresher(m_refresher.callback());
    }
    // Runs after each test, also when a failed check has left it early, so one test's overrides
    // can't leak into the next. The server goes last, after the client has been reset and no
    // longer points at it.
    void cleanup()
    {
        api().resetForTesting();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
        ApiHandler::setTlsConfigurationForTesting(std::nullopt);
        // Tests that install a FakeClock keep it on their own stack, so the pointer must not be
        // left in place for the next test.
        Clock::setInstance(nullptr);
        m_server.reset();
    }

    void jsonRequestCarriesHeadersBodyAndCharset()
    {
        // The id "a/b" must stay one path segment, so its slash is sent as %2F. The route is
        // registered in encoded form and the raw target is compared below, since a decoded path
        // would hide the difference.
        m_server->on("PUT", "/api/v1/x/a%2Fb", FakeBackend::json(200, R"({"ok":true})"));
        HttpHeaders headers = api().authHeaders(QStringLiteral("tok"), QStringLiteral("t-1"));
        const QUrl url = api().uri(ApiPath("/api/v1/x").id(QStringLiteral("a/b")));
        const HttpResponse r = runTask(api().put(url, headers, *parseJson(R"({"z":"é","a":2.0,"n":null})")));
        QCOMPARE(r.statusCode, 200);
        const auto req = m_server->requests().constFirst();
        QCOMPARE(req.rawTarget, QByteArray("/api/v1/x/a%2Fb"));
        QCOMPARE(req.header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(req.header("X-TenantID"), QByteArray("t-1"));
        QCOMPARE(req.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        // The body goes out as written, key order and decimal literal included.
        QCOMPARE(req.body, QByteArray(R"({"z":"é","a":2.0,"n":null})"));
    }

    // The same headers are handed to a second server, which has another port and so another
    // origin. The request itself goes through, but both credential headers must be gone.
    // Content-Type stays, which shows that only the credentials are dropped; it has no charset
    // here because a GET has no body.
    void credentialsOnlyGoToTheApiOrigin()
    {
        FakeBackend other;
        QVERIFY(other.start());
        other.on("GET", "/img", FakeBackend::json(200, "{}"));
        const HttpHeaders headers = api().authHeaders(QStringLiteral("tok"), QStringLiteral("t-1"));
        runTask(api().handler().get(other.url("/img"), headers));
        const auto req = other.requests().constFirst();
        QVERIFY(req.header("Authorization").isEmpty());
        QVERIFY(req.header("X-TenantID").isEmpty());
        QCOMPARE(req.header("Content-Type"), QByteArray("application/json"));
    }

    // Plain http to a host that isn't local is refused before a connection is tried. The problem
    // can also be read up front from configurationError(). uri() is part of the checked
    // expression, so the test accepts the error from either uri() or get().
    void insecureBaseUrlSendsNothing()
    {
        ApiHandler::setBaseUrlForTesting(QUrl(QStringLiteral("http://api.example.com")));
        QVERIFY(!api().configurationError().isEmpty());
        QVERIFY_THROWS_EXCEPTION(InsecureBaseUrlError,
                                 runTask(api().get(api().uri(ApiPath("/api/v1/x")), HttpHeaders{})));
    }

    // The transport takes the method name literally and refuses "get". Trimming and upper-casing
    // belong to the layer above, as genericAuthenticatedCall() shows with " post ".
    void unsupportedMethodOfTheTransport()
    {
        try {
            runTask(api().handler().request(QStringLiteral("get"), m_server->url("/x"), HttpHeaders{}));
            QFAIL("lower-case method must be refused at this level");
        } catch (const UnsupportedOperationError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unsupported HTTP method: get"));
        }
        QCOMPARE(m_server->requests().size(), 0);
    }

    // A header value from a token or an answer that could split the header never reaches the wire.
    void controlCharacterInHeaderIsRefused_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("tenant");
        QTest::addColumn<QString>("send"); // GET, POST or multipart
        // The raw string leaves \r\n as JSON escapes, so real line breaks appear only once the
        // claim is decoded. The token itself is plain base64url, and these rows pass no tenant, so
        // the refusal can only come from the claim being used as the tenant header.
        const QString crlfClaim = transportJwtWith(R"({"tenantId":"t1\r\nX-Injected: yes"})");
        QTest::newRow("tenant claim with CR/LF, GET") << crlfClaim << ""
                                                      << "GET";
        QTest::newRow("tenant claim with CR/LF, POST") << crlfClaim << ""
                                                       << "POST";
        QTest::newRow("tenant claim with CR/LF, multipart") << crlfClaim << ""
                                                            << "multipart";
        QTest::newRow("explicit tenant with LF") << "tok"
                                                 << "t1\nX-Injected: yes"
                                                 << "GET";
        // Put together from pieces because a plain C string would end at the NUL and the row would
        // test just "t1".
        QTest::newRow("explicit tenant with NUL") << "tok" << QStringLiteral("t1") + QChar(0) + QStringLiteral("x") << "POST";
        QTest::newRow("explicit tenant with DEL") << "tok"
                                                  << "t1\x7f"
                                                  << "GET";
        QTest::newRow("token with CR") << "tok\rX-Injected: yes"
                                       << "t1"
                                       << "GET";
        // A tab can't split a header, yet it is refused as well, even at the end of the value
        // where trimming would have removed it.
        QTest::newRow("token with tab") << "tok\t"
                                        << "t1"
                                        << "multipart";
    }
    void controlCharacterInHeaderIsRefused()
    {
        QFETCH(QString, token);
        QFETCH(QString, tenant);
        QFETCH(QString, send);
        m_server->on("GET", "/api/v1/x", FakeBackend::json(200, "{}"));
        m_server->on("POST", "/api/v1/x", FakeBackend::json(200, "{}"));
        const QUrl url = api().uri(ApiPath("/api/v1/x"));
        const bool multipart = send == QLatin1String("multipart");
        // The last argument is false for multipart, whose Content-Type must carry a boundary and
        // so can't be the JSON one.
        const HttpHeaders headers = api().authHeaders(token, tenant, !multipart);
        try {
            if (multipart) {
                // Takes the URL by value, as sendMultipart() may call the builder again later with
                // other headers.
                const auto builder = [url](const HttpHeaders &h) {
                    return AdminApiService::multipartWithJsonData("POST", url, h, *parseJson("{}"));
                };
                runTask(api().sendMultipart(builder, headers));
            } else if (send == QLatin1String("GET")) {
                runTask(api().get(url, headers));
            } else {
                runTask(api().post(url, headers, *parseJson("{}")));
            }
            QFAIL("a header value with a control character was sent");
        } catch (const UnsafeHeaderValueError &e) {
            // The text names the header but never repeats the value (it may be a token).
            QVERIFY(!QString::fromUtf8(e.what()).contains(QLatin1String("Injected")));
        }
        // A connection is made from the event loop, so a request that slipped through would show
        // up a little later. Counting connections and not requests also catches one that was
        // opened but never used.
        QTest::qWait(50);
        QCOMPARE(m_server->connectionCount(), 0);
    }

    // 401 handling: one refresh, one resend with a copy of the headers under the same key.
    void unauthorizedResend_data()
    {
        QTest::addColumn<QString>("authKey");
        QTest::addColumn<QString>("authValue");
        QTest::addColumn<QString>("expectedStale");
        QTest::addColumn<int>("secondStatus");
        QTest::newRow("standard header") << "Authorization"
                                         << "Bearer old"
                                         << "old" << 200;
        // The stale token is found whatever the case of "bearer" and however many spaces surround
        // it: "bearer  old " gives "old".
        QTest::newRow("lower-case key and prefix") << "authorization"
                                                   << "bearer  old "
                                                   << "old" << 200;
        // No token can be taken from a Basic value, so the refresher is called with an empty
        // string, and its answer still replaces the whole header.
        QTest::newRow("not a bearer value still resends") << "AUTHORIZATION"
                                                          << "Basic abc"
                                                          << "" << 200;
        QTest::newRow("second 401 stands") << "Authorization"
                                           << "Bearer old"
                                           << "old" << 401;
    }
    void unauthorizedResend()
    {
        QFETCH(QString, authKey);
        QFETCH(QString, authValue);
        QFETCH(QString, expectedStale);
        QFETCH(int, secondStatus);
        // Three replies are queued though two requests are expected. If a second 401 led to
        // another resend, the caller would see the third reply's 200 and the status check would
        // fail.
        m_server->onSequence("POST", "/api/v1/r",
                             {FakeBackend::json(401, R"({"message":"expired"})"),
                              FakeBackend::json(secondStatus, R"({"n":2})"), FakeBackend::json(200, R"({"n":3})")});
        // The blanks must be trimmed before the token goes into the header, which is expected as
        // exactly "Bearer fresh".
        m_refresher.answer = QStringLiteral(" fresh ");
        HttpHeaders headers{{authKey, authValue}, {QStringLiteral("X-TenantID"), QStringLiteral("t")}};
        const HttpHeaders original = headers;
        const HttpResponse r = runTask(api().post(api().uri(ApiPath("/api/v1/r")), headers, *parseJson(R"({"a":1})")));
        QCOMPARE(r.statusCode, secondStatus);
        QCOMPARE(m_refresher.staleTokens, QStringList{expectedStale});
        QCOMPARE(headers, original); // the caller's map is never changed
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 2);
        // Only the outer blanks go: "bearer  old " arrives as "bearer  old", with both inner
        // spaces.
        QCOMPARE(requests[0].header(authKey.toLatin1()), authValue.trimmed().toUtf8());
        QCOMPARE(requests[1].header("Authorization"), QByteArray("Bearer fresh"));
        QCOMPARE(requests[1].header("X-TenantID"), QByteArray("t"));
        QCOMPARE(requests[1].body, QByteArray(R"({"a":1})"));
        // The resend kept the caller's spelling of the key.
        bool sameKey = false;
        // header() finds "authorization" when asked for "Authorization", so the spelling can only
        // be checked on the raw list. A resend that added a second key next to the caller's would
        // change the request in a way header() doesn't show.
        for (const auto &h : requests[1].headers)
            sameKey = sameKey || h.first == authKey.toLatin1();
        QVERIFY(sameKey);
    }

    // Each row breaks one condition for the resend. In all of them the first 401 must reach the
    // caller with its own body, and the server must see one request; refreshCalls tells whether
    // the refresher was asked at all.
    void unauthorizedWithoutResend_data()
    {
        QTest::addColumn<bool>("withAuth");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("answer"); // "<none>": nothing
        QTest::addColumn<int>("refreshCalls");
        QTest::newRow("no authorization header") << false << true << false << "new" << 0;
        QTest::newRow("no refresher installed") << true << false << false << "new" << 0;
        QTest::newRow("refresher fails") << true << true << true << "new" << 1;
        QTest::newRow("refresher yields nothing") << true << true << false << "<none>" << 1;
        QTest::newRow("refresher yields blank") << true << true << false << "   " << 1;
    }
    void unauthorizedWithoutResend()
    {
        QFETCH(bool, withAuth);
        QFETCH(bool, installed);
        QFETCH(bool, fails);
        QFETCH(QString, answer);
        QFETCH(int, refreshCalls);
        m_server->on("GET", "/api/v1/g", FakeBackend::json(401, R"({"message":"first"})"));
        m_refresher.fail = fails;
        m_refresher.answer = answer == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(answer);
        // init() has already installed the refresher, so this row has to take it out again.
        if (!installed)
            api().resetForTesting();
        HttpHeaders headers;
        if (withAuth)
            headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer old"));
        const HttpResponse r = runTask(api().get(api().uri(ApiPath("/api/v1/g")), headers));
        QCOMPARE(r.statusCode, 401);
        QCOMPARE(normalised(r.bodyBytes), QByteArray(R"({"message":"first"})"));
        QCOMPARE(m_refresher.staleTokens.size(), refreshCalls);
        QCOMPARE(m_server->requests().size(), 1);
    }

    // A multipart body isn't simply sent twice: sendMultipart() calls the builder once per attempt
    // with the headers for that attempt. The first build carries the old token and the second the
    // fresh one, and both must give the same parts.
    void multipartIsRebuiltForTheResend()
    {
        m_server->onSequence("POST", "/api/v1/up", {FakeBackend::json(401, "{}"), FakeBackend::json(201, R"({"id":"x"})")});
        m_refresher.answer = QStringLiteral("fresh");
        int builds = 0;
        const QUrl url = api().uri(ApiPath("/api/v1/up"));
        // Counts its calls through a reference, so builds must outlive the request. It makes a new
        // request each time and keeps nothing from the call before.
        const auto builder = [&builds, url](const HttpHeaders &h) {
            ++builds;
            MultipartRequest request = AdminApiService::multipartWithJsonData("POST", url, h, *parseJson(R"({"name":"Café"})"));
            AdminApiService::addMultipartFileParts(
                request, {{QStringLiteral("logo"), QByteArray("\x89PNG-bytes"), QStringLiteral("logo.png")}});
            return request;
        };
        const HttpResponse r = runTask(api().sendMultipart(builder, api().authHeaders(QStringLiteral("old"), QString(), false)));
        QCOMPARE(r.statusCode, 201);
        QCOMPARE(builds, 2);
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 2);
        for (const auto &req : requests) {
            QVERIFY(req.header("Content-Type").startsWith("multipart/form-data; boundary="));
            QCOMPARE(req.parts.size(), 2);
            QCOMPARE(req.parts[0].name, QByteArray("data"));
            QCOMPARE(req.parts[0].body, QByteArray(R"({"name":"Café"})"));
            QCOMPARE(req.parts[0].contentType, QByteArray("application/json; charset=utf-8"));
            QCOMPARE(req.parts[1].name, QByteArray("logo"));
            QCOMPARE(req.parts[1].fileName, QByteArray("logo.png"));
            // The builder names no content type for the file, so this one was worked out by the
            // service.
            QCOMPARE(req.parts[1].contentType, QByteArray("image/png"));
            QCOMPARE(req.parts[1].body, QByteArray("\x89PNG-bytes"));
        }
        QCOMPARE(requests[1].header("Authorization"), QByteArray("Bearer fresh"));
    }

    void genericAuthenticatedCall_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("replyStatus");
        QTest::addColumn<QByteArray>("replyBody");
        // One column covers three outcomes. The leading "!" keeps an error text from being taken
        // for a JSON answer.
        QTest::addColumn<QByteArray>("expected"); // JSON text, "<none>" for nothing, "!msg" for an API error
        QTest::newRow("padded lower-case post, list answer") << " post " << 200 << QByteArray(R"([1,{"a":2}])")
                                                             << QByteArray(R"([1,{"a":2}])");
        QTest::newRow("204 yields nothing") << "DELETE" << 204 << QByteArray() << QByteArray("<none>");
        QTest::newRow("empty 200 yields nothing") << "put" << 200 << QByteArray("  ") << QByteArray("<none>");
        QTest::newRow("201 accepted by the call") << "PATCH" << 201 << QByteArray("5") << QByteArray("5");
        // 202 is a success in HTTP but isn't in the set this call accepts, so it becomes an error.
        // The body is empty and offers no message, which leaves the caller's fallback text.
        QTest::newRow("outside the accepted set") << "GET" << 202 << QByteArray()
                                                  << QByteArray("!Could not save stock.");
        // The same fallback text is set for this row, but a message in the answer takes its place.
        QTest::newRow("server message wins") << "GET" << 409 << QByteArray(R"({"message":"Stale"})")
                                             << QByteArray("!Stale");
    }
    void genericAuthenticatedCall()
    {
        QFETCH(QString, method);
        QFETCH(int, replyStatus);
        QFETCH(QByteArray, replyBody);
        QFETCH(QByteArray, expected);
        // Repeats the clean-up expected of the service, so that " post " is registered and
        // compared as "POST".
        const QByteArray verb = method.trimmed().toUpper().toLatin1();
        m_server->on(verb, "/api/v1/stock/s%201", FakeBackend::json(replyStatus, replyBody));
        AuthenticatedJsonRequest request;
        request.accessToken = QStringLiteral("tok");
        request.method = method;
        request.path = ApiPath("/api/v1/stock").id(QStringLiteral("s 1"));
        // A blank is written in two ways in one URL: the path id "s 1" becomes s%201, while the
        // form-encoded query value "b 1" becomes b+1.
        request.query = FormQuery().add(u"branchId", u"b 1");
        // Set for each row, GET included; the last check expects a GET to go out without it.
        request.body = *parseJson(R"({"qty":1})");
        request.fallbackError = QStringLiteral("Could not save stock.");
        request.successStatuses = {200, 201, 204};
        request.tenantId = QStringLiteral("t-9");
        QByteArray got;
        try {
            const auto value = runTask(api().sendAuthenticatedJson(request));
            got = value ? writeJson(*value) : QByteArray("<none>");
        } catch (const AdminApiException &e) {
            got = '!' + e.message().toUtf8();
        }
        QCOMPARE(got, expected);
        const auto req = m_server->requests().constFirst();
        QCOMPARE(req.method, verb);
        QCOMPARE(req.rawTarget, QByteArray("/api/v1/stock/s%201?branchId=b+1"));
        QCOMPARE(req.header("X-TenantID"), QByteArray("t-9"));
        QCOMPARE(req.header("Content-Type").startsWith("application/json"), true);
        QCOMPARE(req.body, verb == "GET" ? QByteArray() : QByteArray(R"({"qty":1})"));
    }

    // HEAD is a valid HTTP method but not one this call offers. It is reported as a bad argument,
    // with the name and the value, before anything is sent.
    void genericCallRefusesOtherMethods()
    {
        AuthenticatedJsonRequest request;
        request.accessToken = QStringLiteral("tok");
        request.method = QStringLiteral("HEAD");
        request.path = ApiPath("/api/v1/x");
        try {
            runTask(api().sendAuthenticatedJson(request));
            QFAIL("HEAD must be refused");
        } catch (const InvalidArgumentError &e) {
            QCOMPARE(e.argumentName(), QStringLiteral("method"));
            QCOMPARE(e.message(), QStringLiteral("Unsupported HTTP method"));
            QCOMPARE(e.value(), QStringLiteral("HEAD"));
        }
        QCOMPARE(m_server->requests().size(), 0);
    }

    // Failures without an answer keep their own types, with texts the classifier knows.
    void connectionFailures_data()
    {
        QTest::addColumn<QString>("scenario");
        // The kind is stored as an int so the enum needs no metatype declaration of its own.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("closed port") << "refused" << int(ConnectionFailure::Kind::ConnectionRefused)
                                     << "connection refused";
        QTest::newRow("unknown host") << "lookup" << int(ConnectionFailure::Kind::HostLookup) << "failed host lookup";
        QTest::newRow("answer cut short") << "midway" << int(ConnectionFailure::Kind::ConnectionClosed)
                                          << "connection closed";
        // The phrases are written in lower case because the error text is lowered before the
        // search.
        QTest::newRow("untrusted certificate") << "tls" << int(ConnectionFailure::Kind::Handshake)
                                               << "handshakeexception";
    }
    void connectionFailures()
    {
        QFETCH(QString, scenario);
        QFETCH(int, kind);
        QFETCH(QString, phrase);
        // Declared for every scenario so that it lives until the request is over, but started just
        // for the TLS one.
        FakeBackend tlsServer;
        QUrl base = m_server->baseUrl();
        if (scenario == QLatin1String("refused")) {
            base = FakeBackend::closedPortUrl();
        } else if (scenario == QLatin1String("lookup")) {
            // The .invalid domain is reserved and never resolves. It has to be https, since plain
            // http to a foreign host would be refused before any lookup.
            base = QUrl(QStringLiteral("https://no-such-host.invalid"));
        } else if (scenario == QLatin1String("midway")) {
            // The reply is closed part of the way through its 4000 bytes, so the client has seen a
            // status and still must report a failure and not a short body.
            FakeBackend::Reply reply = FakeBackend::json(200, QByteArray(4000, 'x'));
            reply.closeMidway = true;
            m_server->on("GET", "/api/v1/f", reply);
        } else {
            // No test certificate authority is installed here, so the handshake fails;
            // httpsWithTrustedTestCa() is the same set-up with it.
            QVERIFY(tlsServer.startTls());
            base = tlsServer.baseUrl();
        }
        ApiHandler::setBaseUrlForTesting(base);
        try {
            runTask(api().get(api().uri(ApiPath("/api/v1/f")), HttpHeaders{}), 20000);
            QFAIL("expected a connection failure");
        } catch (const ConnectionFailure &e) {
            QCOMPARE(int(e.kind()), kind);
            QVERIFY2(e.text().toLower().contains(phrase), qPrintable(e.text()));
            QVERIFY(isRecoverableNetworkError(std::current_exception()));
        }
    }

    void httpsWithTrustedTestCa()
    {
        FakeBackend tlsServer;
        QVERIFY(tlsServer.startTls());
        tlsServer.on("GET", "/api/v1/s", FakeBackend::json(200, R"({"secure":true})"));
        ApiHandler::setBaseUrlForTesting(tlsServer.baseUrl());
        // Must be set before the request, as the trust decision falls during the handshake.
        ApiHandler::setTlsConfigurationForTesting(tlsServer.clientTlsConfiguration());
        const HttpResponse r = runTask(api().get(api().uri(ApiPath("/api/v1/s")), HttpHeaders{}), 20000);
        QCOMPARE(r.statusCode, 200);
    }

    void stalledGetTimesOutAfterThirtySeconds()
    {
        FakeClock clock;
        Clock::setInstance(&clock);
        FakeBackend::Reply stall;
        stall.stall = true;
        m_server->on("GET", "/api/v1/slow", stall);
        bool done = false;
        std::exception_ptr error;
        // The coroutine reaches the test's variables through this closure, so the closure has to
        // stay a named local until the task is done.
        auto watcher = [&]() -> QCoro::Task<void> {
            try {
                const HttpHeaders noHeaders;
                co_await api().get(api().uri(ApiPath("/api/v1/slow")), noHeaders);
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        };
        auto task = watcher();
        // The request must be under way before the clock moves. Time advanced earlier wouldn't
        // count towards its timeout, and the 29 and 1 seconds below would no longer add up to the
        // limit.
        QVERIFY(m_server->waitForRequests(1));
        clock.advance(29s);
        // Gives a timeout that came too early the chance to be delivered; without this, done could
        // be false merely because the event loop hadn't run.
        QCoreApplication::processEvents();
        QVERIFY(!done);
        clock.advance(1s);
        QTRY_VERIFY(done);
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const TimeoutError &e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(QLatin1String("timed out")));
        }
    }

    // An answer past the size cap is aborted as soon as its length says so or its bytes pass it,
    // whether it was declared, sent in chunks or never ends.
    void oversizedAnswerIsAborted_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<FakeBackend::Reply>("reply");
        const qint64 cap = ApiHandler::defaultAnswerByteLimit;
        FakeBackend::Reply declared;
        // Promises 100 GB but sends a few bytes, so the declared length alone has to trigger the
        // abort.
        declared.headers = {{"Content-Type", "application/json"}, {"Content-Length", "100000000000"}};
        declared.body = "[{\"id\":1},";
        QTest::newRow("declared beyond the cap, never ends") << QByteArray("GET") << declared;
        FakeBackend::Reply endless;
        endless.headers = {{"Content-Type", "application/json"}, {"Transfer-Encoding", "chunked"}};
        // A quarter of the cap plus one byte, so four chunks already pass the cap and the fifth
        // goes well beyond it. No length is declared, so the client has to count what arrives.
        const QByteArray chunk(cap / 4 + 1, ' ');
        for (int i = 0; i < 5; ++i) // no last chunk: the answer never ends
            endless.body += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        QTest::newRow("chunks past the cap, no end") << QByteArray("POST") << endless;
        FakeBackend::Reply whole = FakeBackend::json(200, "[" + QByteArray(cap, ' ') + "]");
        QTest::newRow("complete but one byte over") << QByteArray("GET") << whole;
    }
    void oversizedAnswerIsAborted()
    {
        QFETCH(QByteArray, method);
        QFETCH(FakeBackend::Reply, reply);
        m_server->on(method, "/api/v1/big", reply);
        const QUrl url = api().uri(ApiPath("/api/v1/big"));
        try {
            if (method == "GET")
                runTask(api().get(url, HttpHeaders{}));
            else
                runTask(api().post(url, HttpHeaders{}, *parseJson("{}")));
            QFAIL("an answer past the cap was read");
        } catch (const AnswerTooLargeError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("The server's answer is larger than 16 MB and was not read."));
        }
        // The server learns of the abort a moment later, hence the retry. Zero open connections
        // shows that the reply was really dropped and not just reported as too large.
        QTRY_COMPARE(m_server->openConnectionCount(), 0);
    }

    // Answers that never end, several at once as when every poller of the board meets the same
    // bad back end, from a server that sends on while the console's own thread is busy: each is
    // cut at the cap with the cap's message, and the console takes in little more than the cap
    // from each; the rest is never read from the wire.
    void endlessAnswersStopAtTheCap()
    {
        QThread serverThread;
        // Has no parent, because an object with a parent can't be moved to another thread. It is
        // deleted by the guard below.
        auto *server = new LoopbackHttpServer;
        server->setHandler([](const LoopbackHttpServer::RecordedRequest &) {
            LoopbackHttpServer::Reply endless = LoopbackHttpServer::json(200, {});
            endless.endless = true;
            return endless;
        });
        server->moveToThread(&serverThread);
        serverThread.start();
        // Runs the work on the server's thread and waits for it. It needs that thread's event loop
        // to be running and must not be called from that thread, or it would wait forever.
        const auto onServer = [server](auto work) {
            QMetaObject::invokeMethod(server, work, Qt::BlockingQueuedConnection);
        };
        // Runs on every way out, including a failed check. The order counts: the server is deleted
        // on its own thread while the event loop still turns, then the loop is stopped, and the
        // thread has ended before serverThread is destroyed.
        const auto finish = qScopeGuard([&] {
            onServer([server] { delete server; });
            serverThread.quit();
            serverThread.wait();
        });
        bool listening = false;
        onServer([&] { listening = server->listen(); });
        QVERIFY(listening);
        ApiHandler::setBaseUrlForTesting(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server->port())));

        // A window that spends most of its time drawing, as the sanitizer build's did.
        QTimer busy;
        // Sleeps 15 ms out of every 20, so the thread that reads the answers is blocked for about
        // three quarters of the time while the server keeps sending.
        connect(&busy, &QTimer::timeout, this, [] { QThread::msleep(15); });
        busy.start(20);

        constexpr int streams = 4;
        int tooLarge = 0;
        int finished = 0;
        auto fetch = [&]() -> QCoro::Task<void> {
            try {
                const HttpHeaders noHeaders;
                co_await api().get(api().uri(ApiPath("/api/v1/admin/orders")), noHeaders);
            } catch (const AnswerTooLargeError &e) {
                if (QString::fromUtf8(e.what()) == QStringLiteral("The server's answer is larger than 16 MB and was not read."))
                    ++tooLarge;
            } catch (...) {
            }
            // Counts any ending, so the wait below stops even when a stream fails in another way;
            // tooLarge then tells how many ended as they should.
            ++finished;
        };
        std::vector<QCoro::Task<void>> tasks;
        for (int i = 0; i < streams; ++i)
            tasks.push_back(fetch());
        QTRY_COMPARE_WITH_TIMEOUT(finished, streams, 60000);
        busy.stop();
        QCOMPARE(tooLarge, streams);
        // Starts at -1 so that a zero can only have come from the server.
        int open = -1;
        // The comma expression asks the server anew at each retry. The extra parentheses keep the
        // macro from reading the comma as an argument separator.
        QTRY_VERIFY((onServer([&] { open = server->openConnectionCount(); }), open == 0));
        // Beyond the cap and the reader's read-ahead, only what the loopback kernel buffers held
        // when the reply was aborted (a few MB); an unbounded reader let Qt's network thread pull
        // in tens of MB more from each, hundreds in all.
        qint64 streamed = 0;
        onServer([&] { streamed = server->streamedBytes(); });
        // Allows 12 MiB above the cap for each stream, 48 MiB over the four of them.
        QVERIFY2(streamed < streams * (ApiHandler::defaultAnswerByteLimit + 12 * 1024 * 1024),
                 QByteArray::number(streamed).constData());
    }

    // A write whose connection closes after it reached the server, before any answer byte, is not
    // sent a second time behind the caller's back (Qt 6.4 resends every method by itself then): it
    // arrives once and fails as a connection failure, whose outcome the caller treats as unknown.
    void writeReachesTheServerAtMostOnce_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("multipart");
        QTest::addColumn<bool>("withBody");
        QTest::newRow("POST") << QByteArray("POST") << false << true;
        QTest::newRow("PUT") << QByteArray("PUT") << false << true;
        QTest::newRow("PATCH") << QByteArray("PATCH") << false << true;
        QTest::newRow("DELETE without a body") << QByteArray("DELETE") << false << false;
        QTest::newRow("multipart POST") << QByteArray("POST") << true << true;
    }
    void writeReachesTheServerAtMostOnce()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, multipart);
        QFETCH(bool, withBody);
        FakeBackend::Reply dropped;
        dropped.closeWithoutAnswer = true;
        m_server->on(method, "/api/v1/admin/charges", dropped);
        // Uses the transport directly, so a second request could not come from the service's own
        // resend after a 401.
        const ApiHandler handler;
        const QUrl url = handler.uri("/api/v1/admin/charges");
        const QByteArray body = R"({"amountMinor":1500,"requestId":"r-1"})";
        // Both branches store their exception here, so a call that wrongly succeeds is caught by
        // one check below.
        std::exception_ptr error;
        try {
            if (multipart) {
                MultipartRequest request{method, url, handler.authHeaders(QStringLiteral("tok"), {}, false), {}};
                request.addJsonPart("data", body);
                // Its full 70000 bytes are checked further down, which proves that the write had
                // arrived whole before the connection closed.
                request.addFilePart("logo", QByteArray(70000, 'x'), QStringLiteral("logo.png"), "image/png");
                runTask(handler.sendMultipart(request));
            } else {
                runTask(handler.request(QString::fromLatin1(method), url, handler.authHeaders(QStringLiteral("tok")),
                                        withBody ? std::optional<QByteArray>(body) : std::nullopt));
            }
        } catch (...) {
            error = std::current_exception();
        }
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const ConnectionFailure &e) {
            QCOMPARE(e.kind(), ConnectionFailure::Kind::ConnectionClosed);
        }
        QVERIFY(isRecoverableNetworkError(error));
        // Qt's own resend came within milliseconds of the close; give it ample time to show.
        QTest::qWait(200);
        QCOMPARE(m_server->count(method, "/api/v1/admin/charges"), 1);
        const FakeBackend::RecordedRequest arrived = m_server->requests().constFirst();
        if (multipart) {
            QCOMPARE(arrived.parts.size(), 2);
            QCOMPARE(arrived.parts.at(0).body, body);
            QCOMPARE(arrived.parts.at(1).fileName, QByteArray("logo.png"));
            QCOMPARE(arrived.parts.at(1).body.size(), 70000);
        } else {
            QCOMPARE(arrived.body, withBody ? body : QByteArray());
        }
    }

    // The caller's limit on a POST aborts the reply it guards; it no longer waits for the
    // transport's inactivity backstop.
    void limitAbortsTheReplyItGuards()
    {
        FakeClock clock;
        Clock::setInstance(&clock);
        FakeBackend::Reply stall;
        stall.stall = true;
        m_server->on("POST", "/api/v1/auth/staff/refresh", stall);
        bool done = false;
        std::exception_ptr error;
        auto watcher = [&]() -> QCoro::Task<void> {
            try {
                co_await api().refresh(QStringLiteral("r1"));
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        };
        auto task = watcher();
        QVERIFY(m_server->waitForRequests(1));
        // Shows that the connection is open while the reply stalls; otherwise the zero at the end
        // would prove nothing.
        QCOMPARE(m_server->openConnectionCount(), 1);
        // Moves the fake time by exactly the limit, so the timeout has to fire at that point and
        // not at some later one.
        clock.advance(AdminApiService::defaultRequestLimit);
        QTRY_VERIFY(done);
        QVERIFY_THROWS_EXCEPTION(TimeoutError, std::rethrow_exception(error));
        QTRY_COMPARE(m_server->openConnectionCount(), 0);
    }

    // A large body reaches the decoders parsed (off the UI thread); a small one is left to them.
    void largeBodyArrivesParsed()
    {
        QByteArray rows = "[";
        // Adds rows until the threshold is reached, each with one "id" and a trailing comma. The
        // last comma is then overwritten with the closing bracket, and the wrapper makes the body
        // a little longer still.
        while (rows.size() < ApiHandler::offThreadParseBytes)
            rows += R"({"id":"o1","name":"Chicken Karahi","price":650},)";
        rows.back() = ']';
        m_server->on("GET", "/api/v1/large", FakeBackend::json(200, "{\"content\":" + rows + "}"));
        m_server->on("GET", "/api/v1/small", FakeBackend::json(200, R"({"content":[{"id":"o1"}]})"));
        const HttpResponse large = runTask(api().get(api().uri(ApiPath("/api/v1/large")), HttpHeaders{}));
        // Two levels are checked: the first says that a parse was done ahead of time, the second
        // that the body turned out to be JSON.
        QVERIFY(large.parsedBody && large.parsedBody->has_value());
        // Compares the tree parsed in advance with a new parse of the same bytes, so the shortcut
        // can't change the result.
        QCOMPARE(writeJson(AdminApiService::jsonAnyOrThrow(large)), writeJson(*parseJson(large.bodyBytes)));
        // The rows are taken out of the "content" wrapper. Each holds one "id", so counting that
        // key gives the expected length.
        QCOMPARE(AdminApiService::jsonListOrThrow(large).size(), rows.count("\"id\""));
        const HttpResponse small = runTask(api().get(api().uri(ApiPath("/api/v1/small")), HttpHeaders{}));
        QVERIFY(!small.parsedBody);
        QCOMPARE(AdminApiService::jsonListOrThrow(small).size(), 1);
    }

    // The 302 is handed to the caller as it is. Following it would show as a second request, and
    // that would carry the caller's token to an address picked by the answer.
    void redirectIsNotFollowed()
    {
        m_server->on("GET", "/api/v1/moved", FakeBackend::redirect(302, "/api/v1/elsewhere"));
        const HttpResponse r = runTask(api().get(api().uri(ApiPath("/api/v1/moved")),
                                                 api().authHeaders(QStringLiteral("tok"))));
        QCOMPARE(r.statusCode, 302);
        QCOMPARE(m_server->requests().size(), 1);
    }
};
// The moc include has to follow, because the class uses Q_OBJECT inside a .cpp file.
KORVELIN_TEST(ApiTransportTest)

#include "api_transport_test.moc"
