#pragma once

#include "support/coro_test.h"
#include "support/fake_backend.h"

#include "models/branch.h"
#include "models/restaurant_brand.h"
#include "platform/fake_clock.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "services/tenant_capabilities_service.h"
#include "api/api_handler.h"
#include "utils/json/json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTest>
#include <QTimeZone>

namespace picker_test {

inline const QString kBrandA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
inline const QString kBrandB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
inline const QString kBrandC = QStringLiteral("cccccccc-0000-4000-8000-000000000003");
inline const QString kBranch1 = QStringLiteral("11111111-0000-4000-8000-000000000001");
inline const QString kBranch2 = QStringLiteral("22222222-0000-4000-8000-000000000002");
inline const QString kBranch3 = QStringLiteral("33333333-0000-4000-8000-000000000003");

inline const QByteArray kBrandsPath = "/api/v1/menu/brands";
inline const QByteArray kAccessiblePath = "/api/v1/menu/branches/me";

// Malformed text ends the whole test run through qFatal, so a typo in a fixture can't pass for an
// empty or absent value.
inline bj::value jsonOf(const QByteArray &json)
{
    const auto v = parseJson(json);
    if (!v)
        qFatal("bad fixture JSON: %s", json.constData());
    return *v;
}

inline bj::object objectOf(const QByteArray &json)
{
    return jsonOf(json).as_object();
}

inline QList<bj::object> objectsOf(const QByteArray &jsonArray)
{
    QList<bj::object> list;
    // Held in a local so that it outlives the loop, which walks references into it.
    const bj::value parsed = jsonOf(jsonArray);
    for (const bj::value &v : parsed.as_array())
        list.append(v.as_object());
    return list;
}

inline void flush()
{
    // One handler may queue work for another, hence several passes. The count is fixed and no pass
    // waits for new events, so results that come over the network still need a QTRY check.
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

// A local wall-clock time ("2026-01-02T23:30") in the tests' zone.
inline QDateTime localAt(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    // Relabels the time and converts nothing: the digits in the text stay as they are.
    t.setTimeSpec(Qt::LocalTime);
    return t;
}

// Builds one branch row. The texts go in unescaped, so they must hold no quotes or backslashes. An
// empty brandId leaves the member out, and extra is raw members without a leading comma, such as
// "isActive":false.
inline QByteArray branchJson(const QString &id, const QString &name, const QString &brandId = {},
                             const QByteArray &extra = {})
{
    QByteArray json = "{\"id\":\"" + id.toUtf8() + "\",\"name\":\"" + name.toUtf8() + "\"";
    if (!brandId.isEmpty())
        json += ",\"brandId\":\"" + brandId.toUtf8() + "\"";
    if (!extra.isEmpty())
        json += "," + extra;
    return json + "}";
}

// Here slug is sent even when empty, unlike brandId in branchJson, and the brand is active.
inline QByteArray brandJson(const QString &id, const QString &name, int sortOrder = 0, const QString &slug = {})
{
    return "{\"id\":\"" + id.toUtf8() + "\",\"name\":\"" + name.toUtf8() + "\",\"slug\":\"" + slug.toUtf8()
        + "\",\"sortOrder\":" + QByteArray::number(sortOrder) + ",\"isActive\":true}";
}

// A loopback back end, in-memory stores and a hand-driven clock; the scope services start
// empty for every fixture and are emptied again at its end.
class PickerFixture
{
public:
    PickerFixture()
    {
        // The server has to be running before its base URL is handed to ApiHandler.
        if (!backend.start())
            qFatal("fake back end did not start");
        ApiHandler::setBaseUrlForTesting(backend.baseUrl());
        PreferencesStore::setInstance(&prefs);
        SecureStore::setInstance(&secrets);
        Clock::setInstance(&clock);
        // These three replies let the services load before a test has set rows of its own.
        backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, "{}"));
        setBrands({});
        setAccessibleBranches({});
        resetServices();
    }
    ~PickerFixture()
    {
        resetServices();
        AdminSession::instance().resetForTesting();
        TenantCapabilitiesService::instance().resetForTesting();
        flush();
        // Waits up to two seconds for preference writes under way, because prefs is destroyed
        // right after this body.
        QTRY_COMPARE_WITH_TIMEOUT(prefs.pendingWrites(), 0, 2000);
        // Undone in the reverse order of the constructor, so that no global pointer is left aimed
        // at a destroyed member.
        Clock::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
        PreferencesStore::setInstance(nullptr);
        ApiHandler::setBaseUrlForTesting(std::nullopt);
    }

    static void resetServices()
    {
        BranchService::instance().clearRuntimeState();
        RestaurantBrandService::instance().clearRuntimeState();
        flush();
    }

    // Signs in by restoring a saved session: tenant, profile and token are put straight into the
    // stores, and the token request then has to find them. The reset comes first so that an
    // earlier tenant's session isn't answered from memory. Tenant "t-1" must yield "tok-t-1";
    // another result ends the run.
    void signIn(const QString &role, const QString &tenant = QStringLiteral("t-1"))
    {
        AdminSession::instance().resetForTesting();
        TenantCapabilitiesService::instance().resetForTesting();
        prefs.seed(AdminSession::tenantIdKey, tenant);
        prefs.seed(AdminSession::profileJsonKey,
                   QStringLiteral("{\"uid\":\"u1\",\"role\":\"%1\",\"restaurantId\":\"%2\"}").arg(role, tenant));
        secrets.seed(AdminSession::accessTokenKey, QStringLiteral("tok-") + tenant);
        const std::optional<QString> token = runTask(AdminSession::instance().getValidAccessToken());
        if (token != QStringLiteral("tok-") + tenant)
            qFatal("saved session was not restored");
    }

    void signOut()
    {
        AdminSession::instance().resetForTesting();
        // The stored token goes too, otherwise the next token request could restore the session.
        runTaskVoid(secrets.remove(AdminSession::accessTokenKey));
    }

    // Comma-joined JSON objects.
    void setBrands(const QByteArray &brandMaps)
    {
        backend.on("GET", kBrandsPath, FakeBackend::json(200, "{\"content\":[" + brandMaps + "]}"));
    }
    void setAccessibleBranches(const QByteArray &branchMaps)
    {
        backend.on("GET", kAccessiblePath, FakeBackend::json(200, "{\"branches\":[" + branchMaps + "]}"));
    }
    // Loads brands and branches into the services the way the console does after sign-in.
    void loadScope()
    {
        // Brands are loaded to the end before the branches are asked for; flush then delivers what
        // both loads queued.
        runTask(RestaurantBrandService::instance().ensureLoaded());
        runTaskVoid(BranchService::instance().refreshBranches());
        flush();
    }

    FakeBackend backend;
    MemoryPreferencesStore prefs;
    MemorySecureStore secrets;
    FakeClock clock;
};

} // namespace picker_test
