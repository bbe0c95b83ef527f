/*
 * Checks how the admin session hands out its access token: when it refreshes, what different
 * refresh answers do to the stored session, and what follows from a changed tenant or a 401. A
 * test scripts the fake back end, seeds a saved session, asks for a token or sends a request, then
 * counts calls and reads back the stores. QtTest runs a slot once per row of its _data partner,
 * with init and cleanup around every run. Replies have to be scripted before the token is asked
 * for, since that call is what triggers the refresh.
 */
#include "session_fixture.h"

#include "support/test_registry.h"

#include "api/admin_api_service.h"

#include <QTest>

using namespace session_test;
using namespace std::chrono_literals;

class SessionTokensTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;

private Q_SLOTS:
    void init()
    {
        // The tests compare absolute call counts, so a fixture carried over from an earlier row
        // would spoil them.
        f = std::make_unique<SessionFixture>();
        QVERIFY(f->setUp());
    }
    void cleanup()
    {
        f->tearDown();
        f.reset();
    }

    void tokenIsRefreshedOnlyNearExpiry_data()
    {
        QTest::addColumn<int>("expiresIn"); // seconds from now; -1: no expiry saved
        QTest::addColumn<QString>("refreshToken");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("refreshes");
        // This row and the next bracket the point where refreshing starts: with 25 s left a1 is
        // still handed out, with 15 s left it is replaced by a2.
        QTest::newRow("25 s left: as is") << 25 << "r1"
                                          << "a1" << 0;
        QTest::newRow("15 s left: refreshed") << 15 << "r1"
                                              << "a2" << 1;
        // Without a refresh token there is nothing to send, so even a token that ran out a minute
        // ago comes back unchanged.
        QTest::newRow("expired, no refresh token: as is") << -60 << ""
                                                          << "a1" << 0;
        QTest::newRow("no expiry known: as is") << -1 << "r1"
                                                << "a1" << 0;
    }
    void tokenIsRefreshedOnlyNearExpiry()
    {
        QFETCH(int, expiresIn);
        QFETCH(QString, refreshToken);
        QFETCH(QString, expected);
        QFETCH(int, refreshes);
        // Scripted for the rows that expect no refresh too: an unwanted one would show up as a2
        // and a count of 1.
        f->server.on("POST", "/api/v1/auth/staff/refresh", FakeBackend::json(200, R"({"accessToken":"a2"})"));
        // The blanks around a1 must be gone from the result, as the rows expect plain a1.
        f->seedSavedSession(QStringLiteral(" a1 "), refreshToken,
                            expiresIn == -1 ? std::nullopt : std::optional<qint64>(expiresIn));
        QCOMPARE(runTask(f->session().getValidAccessToken()).value_or(QStringLiteral("<none>")), expected);
        QCOMPARE(f->refreshCalls(), refreshes);
    }

    // Ten callers while the token expires: one refresh, and all ten see its outcome.
    void refreshOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("cutShort");
        QTest::addColumn<QString>("expected"); // what every caller gets
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<QString>("savedAccess"); // in the secure store afterwards; empty: removed
        // The body is wrapped in QByteArray because QtTest turns a bare string literal into a
        // QString, which would not match the column type. This answer carries no user, and the
        // test still expects u1 in the profile afterwards.
        QTest::newRow("accepted, empty user keeps profile")
            << 200 << QByteArray(R"({"accessToken":"a2","refreshToken":"r2","expiresIn":3600})") << false << "a2"
            << false << "a2";
        QTest::newRow("503 keeps the old token") << 503 << QByteArray(R"({"message":"busy"})") << false << "a1"
                                                 << false << "a1";
        // Status 200 is not enough: the body breaks off midway, so a2 must not be taken over.
        QTest::newRow("connection cut keeps the old token") << 200 << QByteArray(R"({"accessToken":"a2"})") << true
                                                            << "a1" << false << "a1";
        // The answer is complete and holds new tokens, yet the CUSTOMER role makes the session
        // ignore them: callers get a1, and a1 stays stored.
        QTest::newRow("customer in the answer is a transient failure")
            << 200 << QByteArray(R"({"accessToken":"a2","refreshToken":"r2","user":{"id":"c","role":"CUSTOMER"}})")
            << false << "a1" << false << "a1";
        QTest::newRow("401 signs out") << 401 << QByteArray(R"({"message":"revoked"})") << false << "<none>" << true
                                       << "";
        QTest::newRow("403 signs out") << 403 << QByteArray() << false << "<none>" << true << "";
    }
    void refreshOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, cutShort);
        QFETCH(QString, expected);
        QFETCH(bool, signedOut);
        QFETCH(QString, savedAccess);
        FakeBackend::Reply reply = FakeBackend::json(status, body);
        // The delay keeps the first refresh in flight while the other nine callers ask, so they
        // have to share it.
        reply.delayMs = 50;
        reply.closeMidway = cutShort;
        f->server.on("POST", "/api/v1/auth/staff/refresh", reply);
        // 10 s left is inside the refresh window, so the first caller starts a refresh.
        f->seedSavedSession(QStringLiteral("a1"), QStringLiteral("r1"), 10);

        QStringList results;
        int finished = 0;
        // The coroutines reach their captures through this lambda object, so it has to outlive
        // them; calling a temporary lambda would leave them with a dangling pointer.
        auto caller = [&]() -> QCoro::Task<void> {
            const auto token = co_await f->session().getValidAccessToken();
            results.append(token.value_or(QStringLiteral("<none>")));
            ++finished;
        };
        std::vector<QCoro::Task<void>> callers;
        for (int i = 0; i < 10; ++i)
            callers.push_back(caller());
        // Runs the event loop until the ten callers are through; the delayed answer cannot arrive
        // without it.
        QTRY_COMPARE_WITH_TIMEOUT(finished, 10, 10000);

        QCOMPARE(f->refreshCalls(), 1);
        QCOMPARE(results, QStringList(10, expected));
        QCOMPARE(f->session().isSignedIn(), !signedOut);
        QCOMPARE(f->navigations, signedOut ? 1 : 0);
        // The logout may reach the back end after the callers have their result, so it is waited
        // for before the last request is read.
        if (signedOut) {
            // The rejected refresh token is still logged out at the back end, once.
            QTRY_COMPARE(f->logoutCalls(), 1);
            QCOMPARE(normalised(f->server.requests().last().body), QByteArray(R"({"refreshToken":"r1"})"));
        } else {
            QCOMPARE(f->session().profile()->uid(), QStringLiteral("u1"));
        }
        QCOMPARE(f->secrets.values().value(AdminSession::accessTokenKey), savedAccess);
        QVERIFY(!f->hasPref(AdminSession::accessTokenKey)); // tokens never reach the preferences
    }

    void refreshedTokenWithAnotherTenantResetsScopedServices()
    {
        // The refresh answer has no tenant field, so t-2 has to come out of the access token
        // itself.
        const QString next = tokenFor(QStringLiteral("t-2"), QStringLiteral("n"));
        f->server.on("POST", "/api/v1/auth/staff/refresh",
                     FakeBackend::json(200, "{\"accessToken\":\"" + next.toLatin1() + "\",\"refreshToken\":\"r2\"}"));
        f->seedSavedSession(QStringLiteral("a1"), QStringLiteral("r1"), 5);
        QCOMPARE(runTask(f->session().getValidAccessToken()).value_or(QString()), next);
        QCOMPARE(f->session().tenantId().value_or(QString()), QStringLiteral("t-2"));
        QVERIFY(f->session().isSignedIn());
        // refreshBranches ends the expected list. Waiting for it lets the earlier calls be
        // recorded before the lists are compared.
        QTRY_VERIFY(f->fanOut.calls.contains(QStringLiteral("refreshBranches")));
        const QStringList expected{
            QStringLiteral("resetAdvancedAnalyticsSession"),
            QStringLiteral("clearBranchRuntimeState(-)"),
            QStringLiteral("clearBrandRuntimeState(-)"),
            QStringLiteral("resetMenuWarmup"),
            QStringLiteral("resetBranchForSessionChange(t-2)"),
            QStringLiteral("resetBrandForSessionChange(t-2)"),
            QStringLiteral("syncPushDeviceToken(t-2)"),
            QStringLiteral("refreshBranches"),
        };
        // Order counts as well as content: resets and clears come before the push token is synced
        // for t-2, and the branches are reloaded last.
        QCOMPARE(f->fanOut.calls, expected);
        QCOMPARE(f->prefs.snapshot().value(AdminSession::tenantIdKey), PreferenceValue(QStringLiteral("t-2")));
    }

    // The transport's 401 hook: one refresh and one resend; a request sent with a token that
    // another refresh already replaced is resent with the current one, without a refresh.
    void unauthorizedAnswerIsResentAfterOneRefresh()
    {
        f->server.on("POST", "/api/v1/auth/staff/refresh",
                     FakeBackend::json(200, R"({"accessToken":"a2","refreshToken":"r2","expiresIn":3600})"));
        // Answers by token, not by call number, so a resend that still carried a1 would get 401
        // again.
        f->server.onRequest("GET", "/api/v1/admin/orders", [](const FakeBackend::RecordedRequest &r) {
            return r.header("Authorization") == "Bearer a2" ? FakeBackend::json(200, R"({"content":[]})")
                                                            : FakeBackend::json(401, R"({"message":"expired"})");
        });
        // With an hour left no refresh is due, so the one counted below must come from the 401.
        f->seedSavedSession(QStringLiteral("a1"), QStringLiteral("r1"), 3600);
        AdminApiService &api = AdminApiService::instance();
        const QUrl url = api.uri(ApiPath("/api/v1/admin/orders"));

        HttpResponse r = runTask(api.get(url, api.authHeaders(QStringLiteral("a1"))));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(f->refreshCalls(), 1);
        // Two requests: a1 answered with 401, then a2 answered with 200.
        QCOMPARE(f->server.count("GET", "/api/v1/admin/orders"), 2);

        // A late request still carrying a1: resent with a2 at once.
        r = runTask(api.get(url, api.authHeaders(QStringLiteral("a1"))));
        QCOMPARE(r.statusCode, 200);
        QCOMPARE(f->refreshCalls(), 1);
    }

    void tenantHintForLogin_data()
    {
        QTest::addColumn<QString>("savedTenant"); // "<none>": nothing saved
        QTest::addColumn<QString>("defaultTenant");
        QTest::addColumn<QString>("expected");
        // A saved tenant wins over the default; the blanks around either one are dropped.
        QTest::newRow("saved tenant") << " t-1 "
                                      << "t-default"
                                      << "t-1";
        QTest::newRow("nothing saved: build default") << "<none>"
                                                      << " t-default "
                                                      << "t-default";
        // An empty default counts as none: the result is no hint, not an empty one.
        QTest::newRow("nothing at all") << "<none>"
                                        << ""
                                        << "<none>";
    }
    void tenantHintForLogin()
    {
        QFETCH(QString, savedTenant);
        QFETCH(QString, defaultTenant);
        QFETCH(QString, expected);
        // The default lives outside the fixture, so each row sets it and does not inherit the
        // previous row's.
        ApiHandler::setDefaultTenantIdForTesting(defaultTenant);
        if (savedTenant != QLatin1String("<none>"))
            f->prefs.seed(AdminSession::tenantIdKey, savedTenant);
        QCOMPARE(runTask(f->session().tenantHintForLogin()).value_or(QStringLiteral("<none>")), expected);
    }

private:
    // Parses and rewrites the JSON so that spacing cannot decide a comparison. Text that does not
    // parse comes back unchanged, and the failed comparison then shows what was sent.
    static QByteArray normalised(const QByteArray &json)
    {
        const auto v = parseJson(json);
        return v ? writeJson(*v) : json;
    }
};
KORVELIN_TEST(SessionTokensTest)

#include "session_tokens_test.moc"
