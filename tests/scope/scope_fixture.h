#pragma once

#include "support/coro_test.h"
#include "support/fake_backend.h"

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
#include <QStringList>
#include <QTest>

namespace scope_test {

inline const QString kBrandA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
inline const QString kBrandB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
inline const QString kBrandC = QStringLiteral("cccccccc-0000-4000-8000-000000000003");
inline const QString kBranch1 = QStringLiteral("11111111-0000-4000-8000-000000000001");
inline const QString kBranch2 = QStringLiteral("22222222-0000-4000-8000-000000000002");
inline const QString kBranch3 = QStringLiteral("33333333-0000-4000-8000-000000000003");

inline bj::object objectOf(const QByteArray &json)
{
    const auto v = parseJson(json);
    if (!v || !v->is_object())
        qFatal("bad fixture JSON: %s", json.constData());
    return v->as_object();
}

inline QString opt(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("-");
}

// "-" stands for nothing in data tables.
inline std::optional<QString> fromCell(const QString &cell)
{
    if (cell == u"-")
        return std::nullopt;
    return cell;
}

// Lets queued emissions and finished writes land.
inline void flush()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A memory store that also records each write and removal in the order they take effect.
class RecordingPreferencesStore : public MemoryPreferencesStore
{
public:
    QStringList log;

    // Only text writes and removals are logged.
    QCoro::Task<void> write(QString key, std::optional<PreferenceValue> value) override
    {
        std::optional<QString> entry;
        if (!value)
            entry = u'-' + key;
        else if (const QString *text = std::get_if<QString>(&*value))
            entry = key + u'=' + *text;
        QCoro::Task<void> written = MemoryPreferencesStore::write(key, std::move(value));
        co_await std::move(written);
        if (entry)
            log.append(*entry);
    }

    std::optional<QString> stringValue(const QString &key) const
    {
        const auto values = snapshot();
        const auto it = values.constFind(key);
        if (it == values.cend() || !std::holds_alternative<QString>(*it))
            return std::nullopt;
        return std::get<QString>(*it);
    }
};

// Installs fresh stores and a fake clock, and restores a saved session for a tenant and role
// the way the console does at start. The scope services start from empty state each time.
class ScopeFixture
{
public:
    ScopeFixture()
    {
        PreferencesStore::setInstance(&prefs);
        SecureStore::setInstance(&secrets);
        Clock::setInstance(&clock);
        resetServices();
    }
    ~ScopeFixture()
    {
        resetServices();
        flush();
        QTRY_COMPARE_WITH_TIMEOUT(prefs.pendingWrites(), 0, 2000);
        AdminSession::instance().resetForTesting();
        TenantCapabilitiesService::instance().resetForTesting();
        flush();
        Clock::setInstance(nullptr);
        PreferencesStore::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
    }

    static void resetServices()
    {
        BranchService::instance().clearRuntimeState();
        RestaurantBrandService::instance().clearRuntimeState();
        flush();
    }

    // A restored session of `tenant` as `role`; the scope services notice it at their next call.
    void signIn(const QString &tenant, const QString &role, const QString &profileBrand = {})
    {
        AdminSession::instance().resetForTesting();
        TenantCapabilitiesService::instance().resetForTesting();
        prefs.seed(AdminSession::tenantIdKey, tenant);
        QString profile = QStringLiteral(R"({"uid":"u1","role":"%1","restaurantId":"%2")").arg(role, tenant);
        if (!profileBrand.isEmpty())
            profile += QStringLiteral(R"(,"brandId":"%1")").arg(profileBrand);
        prefs.seed(AdminSession::profileJsonKey, profile + u'}');
        secrets.seed(AdminSession::accessTokenKey, QStringLiteral("tok-") + tenant);
        const std::optional<QString> token = runTask(AdminSession::instance().getValidAccessToken());
        if (token != QStringLiteral("tok-") + tenant)
            qFatal("saved session was not restored");
    }

    RecordingPreferencesStore prefs;
    MemorySecureStore secrets;
    FakeClock clock;
};

} // namespace scope_test
