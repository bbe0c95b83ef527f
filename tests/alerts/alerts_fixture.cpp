/*
 * Serves canned backend replies and switches the signed-in account for the alert tests. Order
 * replies sit in a map that one handler reads at request time, so a test can change them at any
 * moment. The branch list is a single reply that each call replaces.
 */
#include "alerts_fixture.h"

#include "support/coro_test.h"

#include "services/admin_session.h"

#include <QUrlQuery>

namespace {

// Gives an empty string when the query has no branchId.
QString branchOf(const FakeBackend::RecordedRequest &request)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("branchId"), QUrl::FullyDecoded);
}

} // namespace

AlertsFixture::AlertsFixture()
{
    // Branches without a set reply answer with no orders.
    backend.onRequest("GET", kOrdersPath, [this](const FakeBackend::RecordedRequest &request) {
        return m_orderReplies.value(branchOf(request), FakeBackend::json(200, R"({"content":[]})"));
    });
    setAccessibleBranches({});
}

void AlertsFixture::signIn(const QString &role, const QString &tenant)
{
    AdminSession::instance().resetForTesting();
    restoreSession(QStringLiteral("u-") + role, role, tenant);
}

void AlertsFixture::signOut()
{
    // Clears the memory, then the stored session; the token check aborts the run if anything could
    // still sign in.
    AdminSession::instance().resetForTesting();
    runTaskVoid(secrets.remove(AdminSession::accessTokenKey));
    runTaskVoid(prefs.remove(AdminSession::profileJsonKey));
    runTaskVoid(prefs.remove(AdminSession::tenantIdKey));
    if (runTask(AdminSession::instance().getValidAccessToken()))
        qFatal("still signed in");
}

void AlertsFixture::setAccessibleBranches(const QByteArray &branchMapsJson)
{
    backend.on("GET", kAccessibleBranchesPath,
               FakeBackend::json(200, R"({"branches":[)" + branchMapsJson + "]}"));
}

void AlertsFixture::setOrders(const QString &branchId, const QByteArray &rowsJson)
{
    m_orderReplies.insert(branchId, FakeBackend::json(200, R"({"content":)" + rowsJson + "}"));
}

void AlertsFixture::setOrdersReply(const QString &branchId, FakeBackend::Reply reply)
{
    m_orderReplies.insert(branchId, std::move(reply));
}

// Decodes the branch just as the handler does.
int AlertsFixture::orderRequests(const QString &branchId) const
{
    int n = 0;
    for (const FakeBackend::RecordedRequest &request : backend.requests()) {
        if (request.path == kOrdersPath && branchOf(request) == branchId)
            ++n;
    }
    return n;
}

QByteArray branchJson(const QString &id, const QString &name, const QString &brandId, const QString &brandName)
{
    bj::object map;
    map["id"] = jval(id);
    map["name"] = jval(name);
    // Empty brands are left out as keys, which the label tests rely on.
    if (!brandId.isEmpty())
        map["brandId"] = jval(brandId);
    if (!brandName.isEmpty())
        map["brandName"] = jval(brandName);
    return writeJson(map);
}
