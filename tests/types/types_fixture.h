/*
 * Builds JSON replies for the brand type tests and gives them a signed-in session without real
 * storage. tagJson output goes into catalogJson, and parsed turns such text into a value for the
 * readers. SessionFixture installs its own stores and clock as the process-wide instances, and
 * signIn seeds them and has the session restored from there. Two fixtures must not overlap,
 * because the destructor clears the shared instances whoever set them.
 */
#pragma once

#include "support/coro_test.h"
#include "support/fake_backend.h"

#include "api/api_handler.h"
#include "platform/fake_clock.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/admin_session.h"
#include "utils/json/json.h"

#include <QCoreApplication>
#include <QTest>

namespace types_test {

inline const QByteArray kTagsPath = "/api/v1/admin/brand-type-tags";

// A tag object; `active` false writes "isActive": false.
inline QByteArray tagJson(const QString &id, const QString &code, const QString &name, bool active = true,
                          int activeBrands = 0, int totalBrands = 0, int sections = 0)
{
    // The texts are pasted in without escaping, so a quote or backslash in an argument would break
    // the JSON.
    return QStringLiteral(R"({"id":"%1","code":"%2","name":"%3","isActive":%4,"activeBrandCount":%5,)"
                          R"("totalBrandCount":%6,"sectionCount":%7})")
        .arg(id, code, name, active ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(activeBrands)
        .arg(totalBrands)
        .arg(sections)
        .toUtf8();
}

inline QByteArray catalogJson(const QList<QByteArray> &tags, int untyped = 0)
{
    // The comma goes before each tag but the first, so an empty list gives "tags":[].
    QByteArray out = "{\"tags\":[";
    for (int i = 0; i < tags.size(); ++i)
        out += (i ? "," : "") + tags.at(i);
    return out + "],\"untypedActiveBrandCount\":" + QByteArray::number(untyped) + '}';
}

inline bj::value parsed(const QByteArray &json)
{
    const auto v = parseJson(json);
    // Bad JSON here is a mistake in the test's own data, so the process stops instead of reporting
    // a failed check.
    if (!v)
        qFatal("bad JSON: %s", json.constData());
    return *v;
}

inline void flush()
{
    // Handling one event can queue another, so a single pass may not be enough. Five is a fixed
    // limit, not a proof that the queue is empty.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Fresh stores, a fake clock, and a restored session for a tenant, user and role.
class SessionFixture
{
public:
    SessionFixture()
    {
        // The instances point at members of this object, so they are valid only while the fixture
        // lives.
        PreferencesStore::setInstance(&prefs);
        SecureStore::setInstance(&secrets);
        Clock::setInstance(&clock);
    }
    ~SessionFixture()
    {
        // Pending work runs while the stores and clock are still installed, and the second flush
        // handles what the reset has queued. Only then are the instances cleared, still before the
        // members behind them are destroyed.
        flush();
        AdminSession::instance().resetForTesting();
        flush();
        Clock::setInstance(nullptr);
        PreferencesStore::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
    }

    void signIn(const QString &role, const QString &tenant = QStringLiteral("t-1"),
                const QString &uid = QStringLiteral("u1"))
    {
        // The reset comes first, so that the session is read back from the seeded values and does
        // not keep the former user.
        AdminSession::instance().resetForTesting();
        prefs.seed(AdminSession::tenantIdKey, tenant);
        prefs.seed(AdminSession::profileJsonKey,
                   QStringLiteral(R"({"uid":"%1","role":"%2","restaurantId":"%3"})").arg(uid, role, tenant));
        secrets.seed(AdminSession::accessTokenKey, QStringLiteral("tok-") + uid);
        const std::optional<QString> token = runTask(AdminSession::instance().getValidAccessToken());
        // Stops the process, because QVERIFY would only leave this helper and the test would go on
        // with the wrong session.
        if (token != QStringLiteral("tok-") + uid)
            qFatal("saved session was not restored");
    }

    // Public so that a test can change the stored profile in the middle of a request.
    MemoryPreferencesStore prefs;
    MemorySecureStore secrets;
    FakeClock clock;
};

} // namespace types_test
