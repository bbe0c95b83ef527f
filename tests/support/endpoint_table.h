#pragma once

// Shared pieces of the endpoint tables: a restored session, the call and case shapes, the
// check that one call sends exactly the expected request and maps statuses as it must, and a
// test base that runs a table.

#include "support/coro_test.h"
#include "support/fake_backend.h"

#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/admin_session.h"
#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "utils/json/json.h"

#include <QObject>
#include <QTest>

#include <functional>
#include <memory>

namespace moreapi {

inline const QString kTenant = QStringLiteral("t-more");

inline QString tokenForTenant(const QString &tenant)
{
    const QByteArray payload = QByteArray(R"({"tenantId":")") + tenant.toUtf8() + "\"}";
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".sig");
}

inline bj::object obj(const char *text)
{
    std::optional<bj::value> v = parseJson(QByteArray(text));
    if (!v || !v->is_object())
        qFatal("bad fixture JSON: %s", text);
    return v->get_object();
}

// Rows write id lists as "a|b|c": GCC rejects braced lists inside coroutine lambda bodies.
inline QStringList names(const char *joined)
{
    if (!*joined)
        return {};
    return QString::fromUtf8(joined).split(u'|');
}

inline QByteArray normalised(const QByteArray &json)
{
    std::optional<bj::value> v = parseJson(json);
    return v ? writeJson(*v) : QByteArray("<not JSON: ") + json + '>';
}

inline QByteArray pathOf(const QByteArray &target)
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

using Call = std::function<QCoro::Task<void>(AdminApiService &, QString)>;

enum class Headers { Json,
                     NoJson,
                     NoTenantAcceptJson,
                     NoStore };

struct EndpointCase {
    const char *name;
    Call call;
    QByteArray method;
    QByteArray target; // raw path and query as they must arrive
    QByteArray body;   // expected JSON body; empty: none
    QList<int> accepted;
    int refusedStatus; // a status the method must not accept
    QString failureText;
    QByteArray replyBody = "{}";
    Headers headers = Headers::Json;
};

struct Refusal {
    const char *name;
    Call call;
    QString message;
    std::optional<int> status = std::nullopt;
};

// A saved session restored on first use, as at start-up, so the calls carry a real session's token.
class SignedInFixture
{
public:
    SignedInFixture()
    {
        PreferencesStore::setInstance(&m_prefs);
        SecureStore::setInstance(&m_secrets);
    }
    ~SignedInFixture()
    {
        AdminSession::instance().resetForTesting();
        PreferencesStore::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
    }

    QString signIn(const QString &tenant = kTenant)
    {
        AdminSession::instance().resetForTesting();
        m_prefs.seed(AdminSession::tenantIdKey, tenant);
        m_prefs.seed(AdminSession::profileJsonKey,
                     QStringLiteral(R"({"uid":"u1","role":"TENANT_OWNER","restaurantId":"%1"})").arg(tenant));
        m_secrets.seed(AdminSession::accessTokenKey, tokenForTenant(tenant));
        const std::optional<QString> token = runTask(AdminSession::instance().getValidAccessToken());
        if (!token || *token != tokenForTenant(tenant))
            qFatal("saved session was not restored");
        return *token;
    }

private:
    MemoryPreferencesStore m_prefs;
    MemorySecureStore m_secrets;
};

// Sends the call once per accepted status and checks the recorded request; then checks that a
// status outside the set fails with the method's own text. Returns false after a QTest failure.
inline bool checkEndpoint(FakeBackend &backend, const EndpointCase &c, const QString &token)
{
    AdminApiService &api = AdminApiService::instance();
    const QByteArray path = pathOf(c.target);
    for (int status : c.accepted) {
        backend.clearRequests();
        backend.on(c.method, path, FakeBackend::json(status, status == 204 ? QByteArray() : c.replyBody));
        try {
            runTaskVoid(c.call(api, token));
        } catch (const AdminApiException &e) {
            QTest::qFail(qPrintable(QStringLiteral("status %1 refused: %2").arg(status).arg(e.toString())),
                         __FILE__, __LINE__);
            return false;
        }
        const QList<FakeBackend::RecordedRequest> sent = backend.requests();
        [&] {
            QCOMPARE(sent.size(), 1);
            const FakeBackend::RecordedRequest &r = sent.first();
            QCOMPARE(r.method, c.method);
            QCOMPARE(r.rawTarget, c.target);
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer ") + token.toUtf8());
            if (c.headers == Headers::NoTenantAcceptJson) {
                QCOMPARE(r.header("X-TenantID"), QByteArray());
                QCOMPARE(r.header("Accept"), QByteArray("application/json"));
            } else {
                QCOMPARE(r.header("X-TenantID"), kTenant.toUtf8());
            }
            if (c.headers == Headers::NoStore)
                QCOMPARE(r.header("Cache-Control"), QByteArray("no-store"));
            if (c.headers == Headers::Json || c.headers == Headers::NoStore)
                QVERIFY2(r.header("Content-Type").startsWith("application/json"), r.header("Content-Type").constData());
            else
                QCOMPARE(r.header("Content-Type"), QByteArray());
            if (c.body.isEmpty())
                QVERIFY2(r.body.isEmpty(), r.body.constData());
            else
                QCOMPARE(normalised(r.body), normalised(c.body));
        }();
        if (QTest::currentTestFailed())
            return false;
    }

    backend.on(c.method, path, FakeBackend::Reply{c.refusedStatus, {{"Content-Type", "text/html"}}, "<html><body>Oops</body></html>"});
    try {
        runTaskVoid(c.call(api, token));
        QTest::qFail("an unaccepted status passed", __FILE__, __LINE__);
        return false;
    } catch (const AdminApiException &e) {
        [&] {
            QCOMPARE(e.message(), c.failureText);
            QCOMPARE(e.statusCode(), std::optional<int>(c.refusedStatus));
        }();
    }
    return !QTest::currentTestFailed();
}

// The call is refused with the message (and status) and nothing reaches the server.
inline void checkRefusal(FakeBackend &backend, const Refusal &c, const QString &token)
{
    try {
        runTaskVoid(c.call(AdminApiService::instance(), token));
        QFAIL("no refusal");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.message(), c.message);
        QCOMPARE(e.statusCode(), c.status);
        QVERIFY(e.fieldErrors().isEmpty());
    }
    QCOMPARE(backend.requests().size(), 0);
}

// Runs an endpoint table against a fake back end with a restored session: every case sent and
// checked, every local refusal checked. A test class derives from it and gives its tables; its
// own slots run after these, with m_backend and m_token at hand.
class EndpointTableTest : public QObject
{
    Q_OBJECT
protected:
    virtual QList<EndpointCase> cases() const = 0;
    virtual QList<Refusal> refusalCases() const = 0;

    FakeBackend m_backend;
    std::unique_ptr<SignedInFixture> m_session;
    QString m_token;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
        m_session = std::make_unique<SignedInFixture>();
        m_token = m_session->signIn();
    }
    void init()
    {
        m_backend.clearRoutes();
        m_backend.clearRequests();
    }
    void cleanupTestCase()
    {
        m_session.reset();
        AdminApiService::instance().resetForTesting();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
    }

    void sendsRequests_data()
    {
        QTest::addColumn<int>("index");
        const QList<EndpointCase> all = cases();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << i;
    }
    void sendsRequests()
    {
        QFETCH(int, index);
        checkEndpoint(m_backend, cases().at(index), m_token);
    }

    void refusesLocally_data()
    {
        QTest::addColumn<int>("index");
        const QList<Refusal> all = refusalCases();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << i;
    }
    void refusesLocally()
    {
        QFETCH(int, index);
        checkRefusal(m_backend, refusalCases().at(index), m_token);
    }
};

} // namespace moreapi
