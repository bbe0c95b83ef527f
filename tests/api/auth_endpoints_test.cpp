/*
 * Runs the staff login, token refresh, logout, password reset and app version calls against a fake
 * HTTP server and checks both directions: the request that went out and what the caller got back.
 * Before every row a new server is started, the API's base URL is pointed at it and the shared
 * service is reset. Table rows carry the call itself as a function returning a coroutine; it is
 * run to its end and turned into one line of text, so successes and errors compare alike. The
 * login's second attempt and its network failures have tests of their own, since they need a
 * reacting server or no answer at all.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include "platform/fake_clock.h"
#include "api/admin_api_service.h"
#include "api/app_version_api_handler.h"
#include "api/authentication_api_handler.h"
#include "utils/json/json.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

QByteArray authBase64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Only the payload matters to these tests, so the header is fixed and the signature is a dummy
// text.
QString authJwtWith(const QByteArray &payloadJson)
{
    return QString::fromLatin1(authBase64Url(R"({"alg":"none"})") + '.' + authBase64Url(payloadJson) + ".sig");
}

// What a call produced, as one comparable line.
using Call = std::function<QCoro::Task<QString>()>;

// Puts the fields in one line so that a failed row shows all of them at once. An empty field stays
// visible as nothing after its "=", and a user without members as {}.
QString describe(const AdminAuthResponse &r)
{
    // A single arg() call fills the lowest numbered markers still left, so the calls must stay in
    // this order: tokens, expiry, then user and tenant.
    return QStringLiteral("access=%1 refresh=%2 expiresIn=%3 user=%4 tenant=%5")
        .arg(r.accessToken, r.refreshToken)
        .arg(r.expiresIn)
        .arg(QString::fromUtf8(writeJson(r.user)), r.tokenTenantId);
}

// Waits for the coroutine to finish, so the caller may pass a temporary function. An
// AdminApiException becomes text such as "error [500] Down", or without brackets when there is no
// status; other exception types are not caught here and go on to the test runner.
QString outcomeOf(const Call &call)
{
    try {
        return runTask(call());
    } catch (const AdminApiException &e) {
        return QStringLiteral("error ") + e.toString();
    }
}

} // namespace

// Must stand at global scope and before the first addColumn<Call>(), because QTest stores column
// values by their Qt metatype.
Q_DECLARE_METATYPE(Call)

class AuthEndpointsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;

private Q_SLOTS:
    // Qt Test runs this before every row. The order matters: the server has to be started before
    // its address is handed to ApiHandler. The default tenant is set to a recognisable value so
    // that a row notices when it is sent unexpectedly.
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        QVERIFY(m_server->start());
        ApiHandler::setBaseUrlForTesting(m_server->baseUrl());
        ApiHandler::setDefaultTenantIdForTesting(QStringLiteral("t-default"));
        // The service is a singleton, so state from an earlier row would otherwise still be there.
        AdminApiService::instance().resetForTesting();
    }
    void cleanup()
    {
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
        // A failing QVERIFY returns from the test at once, so the clock is put back here and not
        // at the end of the test that replaced it.
        Clock::setInstance(nullptr);
        m_server.reset();
    }

    // One row per endpoint and answer: what is sent, and what the caller gets.
    void endpoints_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("expectedBody");   // empty: no body
        QTest::addColumn<QByteArray>("expectedTenant"); // empty: no X-TenantID header
        QTest::addColumn<int>("replyStatus");
        QTest::addColumn<QByteArray>("replyBody");
        QTest::addColumn<QString>("expected");

        // The tenant is found in the token's claims alone, not in the login answer's own members,
        // so "tenant=t-7" in the result proves that the token was read.
        const QString token = authJwtWith(R"({"tenantId":"t-7","exp":1900000000})");
        // expiresIn is sent as text on purpose; the result must still show the number 3600.
        const QByteArray loginOk = "{\"accessToken\":\"" + token.toLatin1() + "\",\"refreshToken\":\"r1\",\"expiresIn\":\"3600\",\"user\":{\"id\":\"u1\"}}";
        // Holds the function, not the object, so the handler is fetched when a row runs and not
        // while the table is built.
        const auto auth = AuthenticationApiHandler::instance;
        // A coroutine lambda reads its captures from the closure object, not from its own frame.
        // The closure therefore has to live until the coroutine ends, which holds here because the
        // row's function stays alive while outcomeOf() waits.
        const Call login = [auth]() -> QCoro::Task<QString> {
            StaffLoginRequest request;
            // The identifier has outer blanks that must be trimmed. The password has them too and
            // must be sent untouched, as blanks can be part of it; loginBody shows both.
            request.identifier = QStringLiteral("  owner@example.com ");
            request.password = QStringLiteral(" pass word ");
            co_return describe(co_await auth().login(request));
        };
        const Call refresh = [auth]() -> QCoro::Task<QString> {
            // The blanks show a difference between sending and keeping: the request carries the
            // token exactly as given, while the result holds it trimmed.
            co_return describe(co_await auth().refresh(QStringLiteral(" r-old ")));
        };
        const Call logout = [auth]() -> QCoro::Task<QString> {
            co_await auth().logout(QStringLiteral("r-old"));
            co_return QStringLiteral("done");
        };
        const Call resetRequest = [auth]() -> QCoro::Task<QString> {
            const auto r = co_await auth().requestStaffPasswordResetOtp(QStringLiteral(" ali "));
            co_return QStringLiteral("%1|%2|%3").arg(r.message, r.maskedPhone.value_or(QStringLiteral("<none>"))).arg(r.expiresInSeconds);
        };
        const Call resetConfirm = [auth]() -> QCoro::Task<QString> {
            StaffPasswordResetConfirmRequest request;
            request.username = QStringLiteral(" ali ");
            // The leading blank is expected again in confirmBody: the code is sent as given, while
            // the username is trimmed.
            request.otp = QStringLiteral(" 123456");
            request.newPassword = QStringLiteral("N3w pass");
            co_return (co_await auth().confirmStaffPasswordReset(request)).message;
        };
        const Call version = []() -> QCoro::Task<QString> {
            // The answer is written back as JSON, so the rows also check that its members arrive
            // unchanged and in order.
            co_return QString::fromUtf8(writeJson(co_await AppVersionApiHandler::instance().fetchAdminAppVersionInfo(
                QStringLiteral(" t-hint "))));
        };
        const Call versionDefaultTenant = []() -> QCoro::Task<QString> {
            co_return QString::fromUtf8(
                writeJson(co_await AppVersionApiHandler::instance().fetchAdminAppVersionInfo(std::nullopt)));
        };

        const QByteArray loginBody = R"({"identifier":"owner@example.com","secret":" pass word "})";
        // The expected tenant is empty although init() set a default, so the first login request
        // must leave the header out.
        QTest::newRow("login") << login << QByteArray("POST") << QByteArray("/api/v1/auth/staff/login") << loginBody
                               << QByteArray() << 200 << loginOk
                               << QStringLiteral("access=%1 refresh=r1 expiresIn=3600 user={\"id\":\"u1\"} tenant=t-7").arg(token);
        // A 500 is passed on with the server's message, and the request count in endpoints() shows
        // that no second attempt follows.
        QTest::newRow("login, 500 not repeated, server text")
            << login << QByteArray("POST") << QByteArray("/api/v1/auth/staff/login") << loginBody << QByteArray() << 500
            << QByteArray(R"({"message":"Down"})") << "error [500] Down";
        // The reply itself was a 200, so the error names no status: the text has no bracketed
        // code, unlike the 500 row.
        QTest::newRow("login, empty access token")
            << login << QByteArray("POST") << QByteArray("/api/v1/auth/staff/login") << loginBody << QByteArray() << 200
            << QByteArray(R"({"accessToken":"","refreshToken":"r1"})") << "error Invalid login response from server.";
        // 59.9 is cut to 59, a user that is a list becomes an empty object, and "a" is not a JWT,
        // so no tenant can be read from it.
        QTest::newRow("login, fractional expiry truncated, user not an object")
            << login << QByteArray("POST") << QByteArray("/api/v1/auth/staff/login") << loginBody << QByteArray() << 200
            << QByteArray(R"({"accessToken":"a","refreshToken":"r","expiresIn":59.9,"user":[1]})")
            << "access=a refresh=r expiresIn=59 user={} tenant=";
        // A control character in what later travels as a header refuses the answer, so it is never kept.
        const QString injectingToken = jwtWith(R"({"tenantId":"t1\r\nX-Injected: yes"})");
        // The raw literal holds JSON escapes, so the control characters appear when the payload is
        // decoded. The token text is plain base64url, so the claim has to be checked as well as
        // the token.
        QTest::newRow("login, tenant claim with CR/LF")
            << login << QByteArray("POST") << QByteArray("/api/v1/auth/staff/login") << loginBody << QByteArray() << 200
            << "{\"accessToken\":\"" + injectingToken.toLatin1() + "\",\"refreshToken\":\"r1\"}"
            << "error [200] Unexpected server response format.";
        QTest::newRow("refresh, access token with LF")
            << refresh << QByteArray("POST") << QByteArray("/api/v1/auth/staff/refresh")
            << QByteArray(R"({"refreshToken":" r-old "})") << QByteArray() << 200
            << QByteArray(R"({"accessToken":"a2\nX-Injected: yes","refreshToken":"r2"})")
            << "error [200] Unexpected server response format.";
        // A blank refresh token counts as none, so the one just used stays in force; otherwise the
        // next refresh would have nothing to send.
        QTest::newRow("refresh keeps the sent token when none comes back")
            << refresh << QByteArray("POST") << QByteArray("/api/v1/auth/staff/refresh")
            << QByteArray(R"({"refreshToken":" r-old "})") << QByteArray() << 200
            << QByteArray(R"({"accessToken":"a2","refreshToken":"  "})")
            << "access=a2 refresh=r-old expiresIn=0 user={} tenant=";
        // The HTML body is no usable message, so the text specific to this call is shown with the
        // status.
        QTest::newRow("refresh refused")
            << refresh << QByteArray("POST") << QByteArray("/api/v1/auth/staff/refresh")
            << QByteArray(R"({"refreshToken":" r-old "})") << QByteArray() << 401 << QByteArray("<html>no</html>")
            << "error [401] Token refresh failed.";
        QTest::newRow("refresh without access token")
            << refresh << QByteArray("POST") << QByteArray("/api/v1/auth/staff/refresh")
            << QByteArray(R"({"refreshToken":" r-old "})") << QByteArray() << 200 << QByteArray(R"({"refreshToken":"x"})")
            << "error Invalid refresh response from server.";
        // 204 without a body and 200 with one both count as success, so the logout must not try to
        // decode an answer it did not get.
        QTest::newRow("logout 204") << logout << QByteArray("POST") << QByteArray("/api/v1/auth/staff/logout")
                                    << QByteArray(R"({"refreshToken":"r-old"})") << QByteArray() << 204 << QByteArray()
                                    << "done";
        QTest::newRow("logout 200") << logout << QByteArray("POST") << QByteArray("/api/v1/auth/staff/logout")
                                    << QByteArray(R"({"refreshToken":"r-old"})") << QByteArray() << 200 << QByteArray("{}")
                                    << "done";
        // A 401 on logout is still reported as an error, so a caller that wants to sign out
        // regardless has to catch it.
        QTest::newRow("logout 401") << logout << QByteArray("POST") << QByteArray("/api/v1/auth/staff/logout")
                                    << QByteArray(R"({"refreshToken":"r-old"})") << QByteArray() << 401 << QByteArray()
                                    << "error [401] Logout failed.";
        const QByteArray resetPath = "/api/v1/auth/staff/password-reset/request";
        // 202 is the success status of this endpoint. The message is trimmed, and the expiry is
        // accepted as numeric text.
        QTest::newRow("reset request 202") << resetRequest << QByteArray("POST") << resetPath
                                           << QByteArray(R"({"username":"ali"})") << QByteArray() << 202
                                           << QByteArray(R"({"message":" Sent ","maskedPhone":"***12","expiresInSeconds":"300"})")
                                           << "Sent|***12|300";
        QTest::newRow("reset request without phone") << resetRequest << QByteArray("POST") << resetPath
                                                     << QByteArray(R"({"username":"ali"})") << QByteArray() << 202
                                                     << QByteArray(R"({"message":"Sent","expiresInSeconds":120.5})")
                                                     << "Sent|<none>|120";
        // A missing phone is allowed, as the row above shows, but one that is present and blank
        // makes the whole answer invalid.
        QTest::newRow("reset request blank phone") << resetRequest << QByteArray("POST") << resetPath
                                                   << QByteArray(R"({"username":"ali"})") << QByteArray() << 202
                                                   << QByteArray(R"({"message":"Sent","maskedPhone":" ","expiresInSeconds":60})")
                                                   << "error [202] Unexpected server response format.";
        // An expiry of zero is refused although it is a valid number, so a caller never receives a
        // code lifetime of no seconds.
        QTest::newRow("reset request zero expiry") << resetRequest << QByteArray("POST") << resetPath
                                                   << QByteArray(R"({"username":"ali"})") << QByteArray() << 202
                                                   << QByteArray(R"({"message":"Sent","expiresInSeconds":0})")
                                                   << "error [202] Unexpected server response format.";
        // Even a 200 is an error here, since just 202 confirms that the request was accepted; the
        // server's own text is passed to the user.
        QTest::newRow("reset request answered 200") << resetRequest << QByteArray("POST") << resetPath
                                                    << QByteArray(R"({"username":"ali"})") << QByteArray() << 200
                                                    << QByteArray(R"({"message":"Use the app"})")
                                                    << "error [200] Use the app";
        QTest::newRow("reset request refused, no text") << resetRequest << QByteArray("POST") << resetPath
                                                        << QByteArray(R"({"username":"ali"})") << QByteArray() << 429
                                                        << QByteArray()
                                                        << "error [429] Unable to send the verification code.";
        const QByteArray confirmPath = "/api/v1/auth/staff/password-reset/confirm";
        const QByteArray confirmBody = R"({"username":"ali","otp":" 123456","newPassword":"N3w pass"})";
        QTest::newRow("reset confirm") << resetConfirm << QByteArray("POST") << confirmPath << confirmBody
                                       << QByteArray() << 200 << QByteArray(R"({"message":" Done "})") << "Done";
        // The message is required: an empty object with a 200 counts as a malformed answer and not
        // as a silent success.
        QTest::newRow("reset confirm without message") << resetConfirm << QByteArray("POST") << confirmPath
                                                       << confirmBody << QByteArray() << 200 << QByteArray("{}")
                                                       << "error [200] Unexpected server response format.";
        QTest::newRow("reset confirm refused") << resetConfirm << QByteArray("POST") << confirmPath << confirmBody
                                               << QByteArray() << 400 << QByteArray()
                                               << "error [400] Unable to reset the password.";
        const QByteArray versionPath = "/api/v1/app-versions/admin";
        // A null minimum is a valid answer and must stay null, while the later row without that
        // member is refused. The check therefore has to tell null from missing.
        QTest::newRow("version, null minimum") << version << QByteArray("GET") << versionPath << QByteArray()
                                               << QByteArray("t-hint") << 200
                                               << QByteArray(R"({"minimumVersion":null,"latestVersion":"2.0"})")
                                               << R"({"minimumVersion":null,"latestVersion":"2.0"})";
        QTest::newRow("version, default tenant") << versionDefaultTenant << QByteArray("GET") << versionPath
                                                 << QByteArray() << QByteArray("t-default") << 200
                                                 << QByteArray(R"({"minimumVersion":"1.0.0"})")
                                                 << R"({"minimumVersion":"1.0.0"})";
        QTest::newRow("version, minimum missing") << version << QByteArray("GET") << versionPath << QByteArray()
                                                  << QByteArray("t-hint") << 200 << QByteArray(R"({"latest":"2"})")
                                                  << "error Invalid app version response.";
        // A number is not turned into text here, unlike the lenient reading of the expiry values
        // above.
        QTest::newRow("version, minimum not text") << version << QByteArray("GET") << versionPath << QByteArray()
                                                   << QByteArray("t-hint") << 200 << QByteArray(R"({"minimumVersion":1})")
                                                   << "error Invalid app version response.";
        // The server's message "x" is ignored for a 502, and the fixed text is used instead.
        QTest::newRow("version, 502") << version << QByteArray("GET") << versionPath << QByteArray()
                                      << QByteArray("t-hint") << 502 << QByteArray(R"({"message":"x"})")
                                      << "error [502] Service unavailable. Please try again shortly.";
    }
    void endpoints()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, expectedBody);
        QFETCH(QByteArray, expectedTenant);
        QFETCH(int, replyStatus);
        QFETCH(QByteArray, replyBody);
        QFETCH(QString, expected);
        // The route has to exist before the call runs, since the next line both sends the request
        // and waits for its answer.
        m_server->on(method, path, FakeBackend::json(replyStatus, replyBody));
        QCOMPARE(outcomeOf(call), expected);
        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1); // nothing here is repeated (the login's refusals are below)
        const auto &req = requests.first();
        QCOMPARE(req.method, method);
        // Comparing the raw target also shows that no query was added to the path.
        QCOMPARE(req.rawTarget, path);
        // These calls work without a signed-in user, so no bearer token may be attached.
        QVERIFY(req.header("Authorization").isEmpty());
        QCOMPARE(req.header("X-TenantID"), expectedTenant);
        // Rows with an empty expected body are the GET requests; they state what they accept
        // instead of the type of what they send.
        if (expectedBody.isEmpty()) {
            QVERIFY(req.body.isEmpty());
            QCOMPARE(req.header("Accept"), QByteArray("application/json"));
        } else {
            QCOMPARE(req.body, expectedBody); // sent as built, in this key order
            QCOMPARE(req.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        }
    }

    // Login is tried without a tenant first. After a 400, 401 or 403 it is repeated once with the
    // hint, or with the default tenant when the hint is absent or blank. Without either, or after
    // a 500, the first error stands.
    void loginSecondAttemptCarriesTheTenant_data()
    {
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<QString>("hint"); // "<none>": no hint
        QTest::addColumn<QString>("defaultTenant");
        QTest::addColumn<QByteArray>("secondTenant"); // empty: no second attempt
        QTest::newRow("401 with hint") << 401 << " t-hint "
                                       << "t-default" << QByteArray("t-hint");
        QTest::newRow("403, blank hint, default") << 403 << "  "
                                                  << "t-default" << QByteArray("t-default");
        QTest::newRow("400, no hint, default") << 400 << "<none>"
                                               << "t-default" << QByteArray("t-default");
        QTest::newRow("401, nothing to offer") << 401 << "<none>"
                                               << "" << QByteArray();
        QTest::newRow("500 never repeated") << 500 << "t-hint"
                                            << "t-default" << QByteArray();
    }
    void loginSecondAttemptCarriesTheTenant()
    {
        QFETCH(int, firstStatus);
        QFETCH(QString, hint);
        QFETCH(QString, defaultTenant);
        QFETCH(QByteArray, secondTenant);
        ApiHandler::setDefaultTenantIdForTesting(defaultTenant);
        // The server decides by the header alone: it refuses a request without a tenant and
        // accepts one with it, so the outcome reveals whether a second attempt was made.
        // firstStatus is captured by value because the server keeps the handler.
        m_server->onRequest("POST", "/api/v1/auth/staff/login", [firstStatus](const FakeBackend::RecordedRequest &r) {
            if (r.header("X-TenantID").isEmpty())
                return FakeBackend::json(firstStatus, R"({"message":"Unknown tenant"})");
            return FakeBackend::json(200, R"({"accessToken":"a","refreshToken":"r"})");
        });
        // The marker separates a hint that was not given from one that is blank; both lead to the
        // default tenant, but they take different paths as input.
        StaffLoginRequest request{QStringLiteral("u"), QStringLiteral("p"),
                                  hint == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(hint)};
        const QString outcome = outcomeOf([request]() -> QCoro::Task<QString> {
            co_return describe(co_await AdminApiService::instance().login(request));
        });
        const auto requests = m_server->requests();
        // Holds even when a hint was given: the tenant is not offered before the server has
        // refused.
        QVERIFY(requests.first().header("X-TenantID").isEmpty());
        if (secondTenant.isEmpty()) {
            QCOMPARE(requests.size(), 1);
            // When nothing is repeated, the caller gets the message of the first answer, with its
            // status.
            QCOMPARE(outcome, QStringLiteral("error [%1] Unknown tenant").arg(firstStatus));
        } else {
            QCOMPARE(requests.size(), 2);
            QCOMPARE(requests[1].header("X-TenantID"), secondTenant);
            QVERIFY(outcome.startsWith(QLatin1String("access=a refresh=r")));
        }
    }

    // Each row makes the connection fail at a different stage and expects its own advice text, so
    // the failure kinds must stay distinguishable up to the login call.
    void loginNetworkFailureMessages_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("expected");
        QTest::newRow("closed port") << "refused"
                                     << "Network connection was blocked or interrupted. Check firewall, antivirus, "
                                        "VPN/proxy, and API access on this PC.";
        QTest::newRow("unknown host") << "lookup"
                                      << "Could not find the server. Check DNS, internet connection, VPN/proxy, or "
                                         "firewall on this PC.";
        QTest::newRow("stalled answer") << "stall"
                                        << "Login request timed out. Check internet, firewall, VPN/proxy, or API "
                                           "availability on this PC.";
        QTest::newRow("untrusted certificate") << "tls"
                                               << "Secure connection failed. Check this PC date/time, Windows updates, "
                                                  "proxy/VPN, antivirus HTTPS scanning, and certificate trust.";
    }
    void loginNetworkFailureMessages()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, expected);
        // The login's time limit runs on this clock, so the stall row needs no real waiting. Clock
        // and TLS server are declared before the task so that they are destroyed after it.
        FakeClock clock;
        Clock::setInstance(&clock);
        FakeBackend tlsServer;
        if (scenario == QLatin1String("refused")) {
            ApiHandler::setBaseUrlForTesting(FakeBackend::closedPortUrl());
        } else if (scenario == QLatin1String("lookup")) {
            // The top-level domain .invalid is reserved and never resolves, so the lookup fails on
            // any correctly configured network.
            ApiHandler::setBaseUrlForTesting(QUrl(QStringLiteral("https://korvelin-test.invalid")));
        } else if (scenario == QLatin1String("tls")) {
            QVERIFY(tlsServer.startTls());
            ApiHandler::setBaseUrlForTesting(tlsServer.baseUrl());
        } else {
            FakeBackend::Reply stall;
            // The server takes the request but does not answer, which leaves the login waiting
            // until its time limit.
            stall.stall = true;
            m_server->on("POST", "/api/v1/auth/staff/login", stall);
        }
        std::optional<AdminApiException> failure;
        bool done = false;
        const StaffLoginRequest request{QStringLiteral("u"), QStringLiteral("p"), std::nullopt};
        // Started without being awaited, because the stall row has to move the clock while the
        // login is still running. It captures by reference, so the locals above must outlive it.
        auto attempt = [&]() -> QCoro::Task<void> {
            try {
                co_await AdminApiService::instance().login(request);
            } catch (const AdminApiException &e) {
                // Copied out, since the exception object does not outlive the handler while the
                // checks come later.
                failure = e;
            }
            done = true;
        };
        auto task = attempt();
        if (scenario == QLatin1String("stall")) {
            // The clock may be moved only once the request has arrived. Moved earlier, the 30
            // seconds could pass before the time limit had started, and the login would then wait
            // on a clock that stands still.
            QVERIFY(m_server->waitForRequests(1));
            clock.advance(30s);
        }
        // Keeps the event loop running while it waits, which the coroutine needs to finish. The 20
        // seconds are real time and an upper bound, as name lookup and the TLS handshake do not
        // follow the fake clock.
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QVERIFY(failure);
        QCOMPARE(failure->message(), expected);
        // No HTTP answer arrived in any of these cases, so there must be no status code for a
        // caller to act on.
        QVERIFY(!failure->statusCode());
    }
};
KORVELIN_TEST(AuthEndpointsTest)

#include "auth_endpoints_test.moc"
