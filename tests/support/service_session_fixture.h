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

// Services that keep their requests in the preferences store, tested over the fake back end:
// fresh stores, a fake clock and a restored session.
namespace service_test {

inline bj::value parsed(const QByteArray &json)
{
    const auto v = parseJson(json);
    if (!v)
        qFatal("bad JSON: %s", json.constData());
    return *v;
}

inline bj::object objectOf(const QByteArray &json)
{
    return parsed(json).as_object();
}

inline void flush()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The text of a failure: an API error's text form, any other error's what(); "ok" on success.
template<class T>
QString outcomeOf(QCoro::Task<T> task, int timeoutMs = 10000)
{
    try {
        runTask(std::move(task), timeoutMs);
        return QStringLiteral("ok");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// Fresh stores, a fake clock, and a restored session.
class ServiceSession
{
public:
    ServiceSession()
    {
        PreferencesStore::setInstance(&prefs);
        SecureStore::setInstance(&secrets);
        Clock::setInstance(&clock);
    }
    ~ServiceSession()
    {
        flush();
        AdminSession::instance().resetForTesting();
        flush();
        Clock::setInstance(nullptr);
        PreferencesStore::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
    }

    // `expiresInMs` > 0 stores an expiry that far after now, with a refresh token.
    void signIn(const QString &role = QStringLiteral("TENANT_OWNER"), const QString &tenant = QStringLiteral("t-1"),
                const QString &uid = QStringLiteral("u1"), qint64 expiresInMs = 0)
    {
        AdminSession::instance().resetForTesting();
        prefs.seed(AdminSession::tenantIdKey, tenant);
        prefs.seed(AdminSession::profileJsonKey,
                   QStringLiteral(R"({"uid":"%1","role":"%2","restaurantId":"%3"})").arg(uid, role, tenant));
        secrets.seed(AdminSession::accessTokenKey, QStringLiteral("tok-") + uid);
        if (expiresInMs > 0) {
            prefs.seed(AdminSession::expiresAtKey, qint64(clock.nowDateTime().toMSecsSinceEpoch() + expiresInMs));
            secrets.seed(AdminSession::refreshTokenKey, QStringLiteral("ref-") + uid);
        }
        const std::optional<QString> token = runTask(AdminSession::instance().getValidAccessToken());
        if (token != QStringLiteral("tok-") + uid)
            qFatal("saved session was not restored");
    }

    std::optional<QString> stored(const QString &key) const
    {
        const auto all = prefs.snapshot();
        if (!all.contains(key) || !std::holds_alternative<QString>(all.value(key)))
            return std::nullopt;
        return std::get<QString>(all.value(key));
    }

    MemoryPreferencesStore prefs;
    MemorySecureStore secrets;
    FakeClock clock;
};

// A task left running while the test moves time; `done()` tells whether it has finished.
template<class T>
class Running
{
public:
    explicit Running(QCoro::Task<T> task)
        : m_state(std::make_shared<testing_support::detail::RunState<T>>())
    {
        testing_support::detail::awaitInto<T>(std::move(task), m_state);
    }
    bool done() const { return m_state->done; }
    // The failure text once finished ("ok" on success), empty while running.
    QString outcome() const
    {
        if (!m_state->done)
            return QString();
        if (!m_state->error)
            return QStringLiteral("ok");
        try {
            std::rethrow_exception(m_state->error);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    }
    const auto &value() const { return *m_state->value; }

private:
    std::shared_ptr<testing_support::detail::RunState<T>> m_state;
};

} // namespace service_test
