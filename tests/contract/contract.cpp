/*
 * Runs a table of endpoint checks against a demo back end started as a separate process. The
 * set-up points the API layer and the stores at that process, signs each role in once and keeps
 * the answers in a process-wide map. Each row then becomes one Qt Test case: its role's session is
 * rebuilt from that map, its body runs with a fresh Probe, and the problems gathered there become
 * a single verdict. The JSON helpers and the event loop wait serve the row bodies of the derived
 * test classes.
 */
#include "contract/contract.h"
#include "api/admin_api_service.h"

#include "api/api_handler.h"
#include "models/admin_profile.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/admin_session.h"
#include "services/tenant_capabilities_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QMap>
#include <QTest>

namespace contract {

namespace {

// Services keep the stores past a test's end: they live as long as the process.
MemoryPreferencesStore &contractPreferences()
{
    static auto *store = new MemoryPreferencesStore;
    return *store;
}

MemorySecureStore &contractSecrets()
{
    static auto *store = new MemorySecureStore;
    return *store;
}

// Filled once per test class and read again for each row, so a row costs no login. The set-up
// clears it first, because tokens of an earlier back end mean nothing to a new one.
QMap<Role, AdminAuthResponse> &signedInRoles()
{
    static QMap<Role, AdminAuthResponse> roles;
    return roles;
}

QString &contractBaseUrl()
{
    static QString url;
    return url;
}

const char *userOf(Role role)
{
    switch (role) {
    case Role::owner:
        return "owner";
    case Role::manager:
        return "manager";
    case Role::dispatcher:
        return "dispatcher";
    case Role::rider:
        return "rider";
    }
    return "owner";
}

} // namespace

QString textAt(const bj::object &object, std::string_view key)
{
    return jsonread::text(object.if_contains(key));
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. The time is checked only between rounds, so a slow event handler can overrun it.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

double numberAt(const bj::object &object, std::string_view key)
{
    return jsonread::number(object.if_contains(key)).value_or(0);
}

// The value passes through a double, so whole numbers beyond 2^53 may lose their last digits.
qint64 integerAt(const bj::object &object, std::string_view key)
{
    return jsonread::roundHalfAwayFromZero(numberAt(object, key)).value_or(0);
}

// The pointer leads into the given map and is good only while that map lives unchanged. A missing
// key and a value of another kind both give null.
const bj::object *objectAt(const bj::object &object, std::string_view key)
{
    const bj::value *value = object.if_contains(key);
    return value && value->is_object() ? &value->get_object() : nullptr;
}

// Entries that are not objects are skipped, so the list can be shorter than the array.
QList<bj::object> objectsAt(const bj::object &object, std::string_view key)
{
    QList<bj::object> out;
    const bj::value *value = object.if_contains(key);
    if (value && value->is_array()) {
        for (const bj::value &entry : value->get_array()) {
            if (entry.is_object())
                out.append(entry.get_object());
        }
    }
    return out;
}

void installSession(Role role)
{
    // value() returns a copy, which this reference keeps alive to the end of the function. A role
    // that never signed in gives a default answer.
    const AdminAuthResponse &signedIn = signedInRoles().value(role);
    AdminSession::instance().resetForTesting();
    MemoryPreferencesStore &prefs = contractPreferences();
    MemorySecureStore &secrets = contractSecrets();
    const AdminProfile profile = AdminProfile::fromApiUser(signedIn.tokenTenantId, signedIn.user);
    prefs.seed(AdminSession::tenantIdKey, kDemoTenant);
    prefs.seed(AdminSession::profileJsonKey, QString::fromUtf8(writeJson(profile.toJson())));
    // Counted from now, not from the sign-in: 3,600,000 ms is one hour, the same span as the token
    // lifetime asked of the back end.
    prefs.seed(AdminSession::expiresAtKey, qint64(QDateTime::currentMSecsSinceEpoch() + 3'600'000));
    secrets.seed(AdminSession::accessTokenKey, signedIn.accessToken);
    secrets.seed(AdminSession::refreshTokenKey, signedIn.refreshToken);
    const std::optional<QString> token = runTask(AdminSession::instance().getValidAccessToken());
    // No token and another role's token both end the whole run here, since the row would otherwise
    // test the wrong session.
    if (token != signedIn.accessToken)
        qFatal("the saved session of %s was not restored", userOf(role));
    // As a sign-in does: screens and services consult the tenant's capabilities.
    runTask(TenantCapabilitiesService::instance().refresh());
}

QString demoBaseUrl()
{
    return contractBaseUrl();
}

void ContractTest::initTestCase()
{
    // Another build of the program (an older one, say) may be named to compare the two.
    const QString program = qEnvironmentVariableIsEmpty("KORVELIN_CONTRACT_DEMO_PROGRAM")
        ? QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM)
        : qEnvironmentVariable("KORVELIN_CONTRACT_DEMO_PROGRAM");
    // Tokens outlive the run, so no row depends on a refresh.
    const QString url = m_backend.start(program,
                                        {QStringLiteral("--token-lifetime"), QStringLiteral("3600"),
                                         QStringLiteral("--new-order-interval"), QStringLiteral("0")});
    // A failed check leaves the set-up at once, and Qt Test then runs none of the rows.
    QVERIFY2(!url.isEmpty(), "the demo back end did not start");
    contractBaseUrl() = url;
    // The address must be in place before the logins below, which go through the same API layer.
    ApiHandler::setBaseUrlForTesting(QUrl(url));
    ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
    AdminApiService::instance().resetForTesting();
    PreferencesStore::setInstance(&contractPreferences());
    SecureStore::setInstance(&contractSecrets());
    signedInRoles().clear();
    for (Role role : {Role::owner, Role::manager, Role::dispatcher, Role::rider}) {
        const QString user = QString::fromLatin1(userOf(role));
        StaffLoginRequest login{user, QStringLiteral("demo-") + user, std::nullopt};
        const AdminAuthResponse answer = runTask(AdminApiService::instance().login(std::move(login)));
        QVERIFY2(!answer.accessToken.isEmpty(), userOf(role));
        signedInRoles().insert(role, answer);
    }
}

void ContractTest::cleanupTestCase()
{
    AdminSession::instance().resetForTesting();
    AdminApiService::instance().resetForTesting();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
    m_backend.stop();
}

void ContractTest::endpoints_data()
{
    QTest::addColumn<int>("index");
    // Only the index travels to the test, which calls rows() again, so rows() must return the same
    // rows in the same order each time.
    const QList<Row> all = rows();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(qPrintable(all[i].name)) << i;
}

void ContractTest::endpoints()
{
    QFETCH(int, index);
    const Row row = rows().at(index);
    installSession(row.role);
    Probe probe(signedInRoles().value(row.role).accessToken);
    // An exception ends the body but joins the problems already found, so both are reported.
    try {
        row.body(probe);
    } catch (const AdminApiException &e) {
        probe.problem(QStringLiteral("refused: ") + e.toString());
    } catch (const std::exception &e) {
        probe.problem(QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
    }
    // An expected failure shows only the mismatch text, so the real findings are logged first.
    // Should the row pass after all, Qt Test reports an unexpected pass, which counts as a failure
    // and exposes an outdated text.
    if (!row.mismatch.isEmpty()) {
        if (!probe.problems().isEmpty())
            qInfo("%s", qPrintable(QStringLiteral("found: ") + probe.problems().join(QStringLiteral("; "))));
        QEXPECT_FAIL("", qPrintable(row.mismatch), Abort);
    }
    QVERIFY2(probe.problems().isEmpty(), qPrintable(probe.problems().join(QStringLiteral("; "))));
}

} // namespace contract
