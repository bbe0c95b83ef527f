/*
 * Puts the process-wide singletons used by the rider tests onto doubles owned by the fixture, and
 * takes them off again. The constructor starts the loopback back end before asking for its base
 * URL, installs the doubles and clears service state; the destructor undoes this. signIn and
 * signOut change the stored session, then make AdminSession look it up afresh. As the singletons
 * are shared, one fixture at a time can be in force.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"

#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "services/tenant_capabilities_service.h"
#include "api/api_handler.h"

RidersFixture::RidersFixture()
{
    if (!backend.start())
        qFatal("fake back end did not start");
    ApiHandler::setBaseUrlForTesting(backend.baseUrl());
    PreferencesStore::setInstance(&prefs);
    SecureStore::setInstance(&secrets);
    Clock::setInstance(&clock);
    UrlLauncher::setInstance(&launcher);
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    TenantCapabilitiesService::instance().resetForTesting();
    // An empty branch list by default, for tests that don't set up branches themselves.
    backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
}

RidersFixture::~RidersFixture()
{
    // The members die after this body, so the singletons must let go of them here.
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    TenantCapabilitiesService::instance().resetForTesting();
    AdminSession::instance().resetForTesting();
    UrlLauncher::setInstance(nullptr);
    Clock::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    PreferencesStore::setInstance(nullptr);
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void RidersFixture::signIn(const QString &role)
{
    AdminSession::instance().resetForTesting();
    prefs.seed(AdminSession::tenantIdKey, QStringLiteral("t-1"));
    // Both %1 are filled: "RIDER" gives uid "u-RIDER" and role "RIDER".
    prefs.seed(AdminSession::profileJsonKey,
               QStringLiteral("{\"uid\":\"u-%1\",\"role\":\"%1\",\"restaurantId\":\"t-1\"}").arg(role));
    secrets.seed(AdminSession::accessTokenKey, QStringLiteral("tok-1"));
    if (runTask(AdminSession::instance().getValidAccessToken()) != QStringLiteral("tok-1"))
        qFatal("saved session was not restored");
    selectBranch(kBranchA);
}

void RidersFixture::signOut()
{
    AdminSession::instance().resetForTesting();
    runTaskVoid(secrets.remove(AdminSession::accessTokenKey));
    runTaskVoid(prefs.remove(AdminSession::profileJsonKey));
    if (runTask(AdminSession::instance().getValidAccessToken()))
        qFatal("still signed in");
}

void RidersFixture::selectBranch(const std::optional<QString> &branchId)
{
    BranchService::instance().setSelectedBranchIdForApi(branchId);
}

// qFatal ends the process, so the dereference below is reached only with a value.
bj::value json(const QByteArray &text)
{
    std::optional<bj::value> v = parseJson(text);
    if (!v)
        qFatal("bad fixture JSON: %s", text.constData());
    return *v;
}

bj::object object(const QByteArray &text)
{
    const bj::value v = json(text);
    if (!v.is_object())
        qFatal("fixture JSON is no object: %s", text.constData());
    return v.get_object();
}

// The marker starts with '<', so it can never equal valid JSON.
QByteArray normalisedJson(const QByteArray &body)
{
    std::optional<bj::value> v = parseJson(body);
    return v ? writeJson(*v) : QByteArray("<not JSON: ") + body + '>';
}
