/*
 * Scripts the order back end for the board tests. Listing replies sit in a table keyed by stage
 * and page, which one handler consults on every request, so a test can change a stage while the
 * board runs. Details and status replies are registered per order instead, and the counters read
 * the back end's request log.
 */
#include "board_fixture.h"

#include "services/admin_session.h"

#include <QUrlQuery>

namespace {

// Setter and handler must both build the key here, as in "NEW|0".
QByteArray listingKey(const QByteArray &bucket, int page)
{
    return bucket + '|' + QByteArray::number(page);
}

QString queryValue(const FakeBackend::RecordedRequest &request, const QString &name)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

BoardFixture::BoardFixture(const QString &role, const QString &refreshToken)
{
    backend.onRequest("GET", kOrdersPath, [this](const FakeBackend::RecordedRequest &request) {
        // A request without a page gives an empty string, which toInt turns into page 0.
        const QByteArray key = listingKey(queryValue(request, QStringLiteral("bucket")).toLatin1(),
                                          queryValue(request, QStringLiteral("page")).toInt());
        // A stage or page nobody set answers with an empty list, not an error.
        FakeBackend::Reply reply = m_listings.value(key, FakeBackend::json(200, R"({"content":[]})"));
        // The longer delay wins; they are not added: 100 and 300 ms give 300.
        reply.delayMs = std::max(reply.delayMs, m_delayMs);
        return reply;
    });
    backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
    if (!refreshToken.isEmpty())
        secrets.seed(AdminSession::refreshTokenKey, refreshToken);
    // Comes last, so the session finds the seeded token and the replies in place.
    restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"), {}, kBoardBranch);
}

void BoardFixture::setStage(const QByteArray &bucket, const QByteArray &rowsJson, int page)
{
    setStageReply(bucket, FakeBackend::json(200, R"({"content":)" + rowsJson + "}"), page);
}

void BoardFixture::setStageReply(const QByteArray &bucket, FakeBackend::Reply reply, int page)
{
    m_listings.insert(listingKey(bucket, page), std::move(reply));
}

void BoardFixture::setDetails(const QString &orderId, FakeBackend::Reply reply)
{
    backend.on("GET", kOrdersPath + '/' + orderId.toUtf8(), std::move(reply));
}

void BoardFixture::setStatusReply(const QString &orderId, FakeBackend::Reply reply)
{
    backend.on("PUT", kOrdersPath + '/' + orderId.toUtf8() + "/status", std::move(reply));
}

// Counts requests for any page, whoever asked; detail requests have a longer path and stay out.
int BoardFixture::listings(const QByteArray &bucket) const
{
    int n = 0;
    for (const FakeBackend::RecordedRequest &request : backend.requests()) {
        if (request.method == "GET" && request.path == kOrdersPath
            && queryValue(request, QStringLiteral("bucket")).toLatin1() == bucket) {
            ++n;
        }
    }
    return n;
}

int BoardFixture::statusRequests(const QString &orderId) const
{
    return backend.count("PUT", QByteArray(kOrdersPath + '/' + orderId.toUtf8() + "/status"));
}

// Numbering starts at 1, and n = 0 gives "[]".
QByteArray numberedRows(const QString &prefix, int n, const QString &status)
{
    QByteArrayList list;
    for (int i = 1; i <= n; ++i)
        list.append(orderJson(prefix + QString::number(i), status));
    return '[' + list.join(',') + ']';
}
