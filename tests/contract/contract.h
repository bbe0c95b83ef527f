#pragma once

// The demo back end against the console's own readers: every endpoint the console calls is
// called as the console calls it, signed in as the role that uses it, and its answer goes
// through the reader the screen uses. A row fails when the call is refused, the reader throws,
// falls back to a default for a field the seed holds, or yields nothing where the seed has data.

#include "support/coro_test.h"
#include "support/demo_backend_process.h"

#include "api/admin_api_service.h"
#include "utils/json/json.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace contract {

enum class Role { owner,
                  manager,
                  dispatcher,
                  rider };

// Seed facts (tools/demo_backend/seed/) the rows rely on.
inline const QString kPotBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
inline const QString kLanternBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000002");
inline const QString kSaffronBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000003");
inline const QString kManagerId = QStringLiteral("8b3f4c5d-6e7f-4a81-8c9d-300000000002");

// What one row found wrong; empty when the answer read as the seed holds it.
class Probe
{
public:
    explicit Probe(QString token)
        : m_token(std::move(token)) { }

    AdminApiService &api() const { return AdminApiService::instance(); }
    const QString &token() const { return m_token; }

    // Runs a console call to its end; a refusal or a reader's exception ends the row.
    template<class T>
    T run(QCoro::Task<T> task)
    {
        return runTask(std::move(task), 20000);
    }
    void run(QCoro::Task<void> task) { runTaskVoid(std::move(task), 20000); }

    void check(bool ok, const QString &what)
    {
        if (!ok)
            m_problems.append(what);
    }
    void text(const QString &value, const QString &what) { check(!value.trimmed().isEmpty(), what + QStringLiteral(" is empty")); }
    template<class List>
    void some(const List &list, const QString &what)
    {
        check(!list.isEmpty(), what + QStringLiteral(" is empty"));
    }
    template<class T>
    void same(const T &actual, const T &expected, const QString &what)
    {
        if (!(actual == expected))
            m_problems.append(what + QStringLiteral(": ") + describe(actual) + QStringLiteral(" instead of ") + describe(expected));
    }
    const QStringList &problems() const { return m_problems; }
    void problem(const QString &what) { m_problems.append(what); }

private:
    template<class T>
    static QString describe(const T &value)
    {
        if constexpr (std::is_same_v<T, QString>)
            return u'"' + value + u'"';
        else if constexpr (std::is_same_v<T, bool>)
            return value ? QStringLiteral("true") : QStringLiteral("false");
        else if constexpr (std::is_arithmetic_v<T>)
            return QString::number(value);
        else if constexpr (std::is_same_v<T, std::optional<QString>>)
            return value ? u'"' + *value + u'"' : QStringLiteral("none");
        else
            return QStringLiteral("another value");
    }

    QString m_token;
    QStringList m_problems;
};

struct Row {
    QString name;
    Role role;
    std::function<void(Probe &)> body;
    // A mismatch of the demo back end that is known and left to the owner of its family: the
    // row is expected to fail, and the text says what the answer lacks.
    QString mismatch = QString();
};

// Spins the event loop until `done` holds or `timeoutMs` passes; whether it held.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);

// Helpers over raw answer maps, for rows whose reader takes the map as the server sent it.
QString textAt(const bj::object &object, std::string_view key);
// A number of the map, 0 when it holds none (also a number in text).
double numberAt(const bj::object &object, std::string_view key);
qint64 integerAt(const bj::object &object, std::string_view key);
const bj::object *objectAt(const bj::object &object, std::string_view key);
QList<bj::object> objectsAt(const bj::object &object, std::string_view key);

// One family of endpoints: a fresh demo back end, the four roles signed in, and a table with
// one row per endpoint. The session of the row's role is restored before the row runs, so
// services that take their token and profile from the session use that role too.
class ContractTest : public QObject
{
    Q_OBJECT
protected:
    virtual QList<Row> rows() const = 0;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void endpoints_data();
    void endpoints();

private:
    DemoBackendProcess m_backend;
};

// The demo back end's address.
QString demoBaseUrl();

// Restores the session of `role` as at start-up (tokens, tenant and profile of its sign-in).
void installSession(Role role);

} // namespace contract
