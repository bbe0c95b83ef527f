/*
 * Supplies catalog tests with short-hand item lists, sync replies and a scripted fetch for
 * AdminMenuCatalogStore. Lists are written as "a|b|c" and turned back into that form for
 * comparison. A test queues answers, failures or gated answers in ScriptedFetch and gives
 * function() to the store; each fetch then uses up one step and leaves its cursor behind for
 * checking.
 */
#pragma once

#include "models/admin_menu_sync.h"
#include "services/admin_menu_catalog_store.h"
#include "utils/async/outcome.h"
#include "utils/json/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace catalog_test {

// extra is raw JSON members without braces or a leading comma: id a with extra "n":1 gives
// {"id":"a","n":1}. The id is pasted in unescaped, so it must not hold quotes or backslashes.
inline bj::object item(const QString &id, const QByteArray &extra = {})
{
    const QByteArray text = "{\"id\":\"" + id.toUtf8() + "\"" + (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
    std::optional<bj::value> v = parseJson(text);
    if (!v || !v->is_object())
        qFatal("bad fixture JSON: %s", text.constData());
    return v->as_object();
}

// Items "a|b|c" with no further members.
inline QList<bj::object> items(const QString &ids)
{
    QList<bj::object> out;
    // Splitting an empty string gives one empty part, which would become an item with an empty id.
    if (ids.isEmpty())
        return out;
    for (const QString &id : ids.split(u'|'))
        out.append(item(id));
    return out;
}

// Keeps the list order, so a comparison with its result also checks the order of the items.
inline QString ids(const QList<bj::object> &list)
{
    QStringList out;
    for (const bj::object &entry : list)
        out.append(jsonread::text(entry.if_contains("id")));
    return out.join(u'|');
}

inline AdminMenuSync sync(QList<bj::object> list, bool full, std::optional<QString> cursor = std::nullopt,
                          const QStringList &deleted = {})
{
    AdminMenuSync result;
    result.items = std::move(list);
    result.full = full;
    result.cursor = std::move(cursor);
    result.deletedIds = deleted;
    // A fixed time keeps replies equal from one run to the next.
    result.serverTime = QDateTime::fromString(QStringLiteral("2024-01-01T00:00:00Z"), Qt::ISODate);
    return result;
}

// A store's fetch that answers from a script: each call takes the next step, records the
// cursor it was given, and may wait for its gate to open first.
struct ScriptedFetch {
    struct Step {
        AdminMenuSync result;
        std::exception_ptr error;
        std::shared_ptr<async_detail::Outcome<void>> gate;
    };
    QList<Step> steps;
    // Holds one entry per call, with nullopt where the fetch was given no cursor.
    QList<std::optional<QString>> cursors;

    void answer(AdminMenuSync result) { steps.append({std::move(result), nullptr, nullptr}); }
    void fail(std::exception_ptr error) { steps.append({{}, std::move(error), nullptr}); }
    // The step's answer waits until the returned gate is opened with setValue().
    std::shared_ptr<async_detail::Outcome<void>> answerLater(AdminMenuSync result)
    {
        auto gate = std::make_shared<async_detail::Outcome<void>>();
        steps.append({std::move(result), nullptr, gate});
        return gate;
    }

    QCoro::Task<AdminMenuSync> run(std::optional<QString> cursor)
    {
        // Recorded before the script is checked, so an unexpected fetch leaves its cursor too.
        cursors.append(cursor);
        if (steps.isEmpty())
            throw std::runtime_error("unexpected fetch");
        // The step is taken before the wait, so a second fetch made meanwhile gets the next step
        // and can finish first.
        const Step step = steps.takeFirst();
        if (step.gate)
            co_await async_detail::waitCopy(step.gate);
        if (step.error)
            std::rethrow_exception(step.error);
        co_return AdminMenuSync(step.result);
    }

    // The returned function holds a plain pointer to this script, so the script must stay in place
    // and outlive its user. The scope and the second argument are ignored.
    AdminMenuCatalogStore::Fetch function()
    {
        return [this](AdminMenuScope, QString, std::optional<QString> cursor) { return run(std::move(cursor)); };
    }
};

// Two test scopes differ in nothing but the branch.
inline AdminMenuScope testScope(const QString &branch = QStringLiteral("b1"))
{
    AdminMenuScope scope;
    scope.apiBase = QStringLiteral("https://api.example");
    scope.tenantId = QStringLiteral("t1");
    scope.identity = QStringLiteral("u1:TENANT_OWNER");
    scope.branchId = branch;
    return scope;
}

} // namespace catalog_test
