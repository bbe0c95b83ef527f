/*
 * Serves scripted replies over loopback HTTP or HTTPS and keeps a list of the requests it
 * receives. The server hands each request to answer(), which looks up a route in m_routes, while
 * its requestReceived signal leads to record(), which fills m_requests. Tests register routes with
 * on(), onSequence() or onRequest(), let the client run, then inspect requests() or count().
 * Routes and recorded requests are cleared separately, so one can be reset without the other.
 */
#include "fake_backend.h"

#include <QEventLoop>
#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <exception>

// The TLS material is compiled into this static library; without an explicit reference the
// linker would drop the resource's object file.
static void initFakeBackendResources()
{
    // Qt does not allow this macro inside a namespace, which is why the function is a global
    // static one.
    Q_INIT_RESOURCE(fake_backend);
}

namespace {

QByteArray routeKey(QByteArrayView method, QByteArrayView pattern)
{
    // Method and target are compared byte for byte, so "GET /a" and "get /a" are different routes.
    return method.toByteArray() + ' ' + pattern.toByteArray();
}

} // namespace

FakeBackend::FakeBackend(QObject *parent)
    : QObject(parent), m_server(new LoopbackHttpServer(this))
{
    m_server->setHandler([this](const RecordedRequest &request) { return answer(request); });
    connect(m_server, &LoopbackHttpServer::requestReceived, this, &FakeBackend::record);
}

FakeBackend::~FakeBackend()
{
    // The server is a child object and outlives this class's own members during destruction.
    // Stopping it here ends its work while the routes and the request list still exist.
    stop();
}

bool FakeBackend::start()
{
    return m_server->listen();
}

bool FakeBackend::startTls()
{
    initFakeBackendResources();
    auto readResource = [](const QString &name) {
        QFile file(QStringLiteral(":/fake_backend/tls/") + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QList<QSslCertificate> chain = QSslCertificate::fromData(readResource(QStringLiteral("server.pem")), QSsl::Pem);
    const QSslKey key(readResource(QStringLiteral("server.key")), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    // Fails before listening, so a false result from here leaves no plain or half-configured
    // server behind.
    if (chain.isEmpty() || key.isNull()) {
        qWarning("FakeBackend: the test certificate or key could not be loaded");
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    // Only HTTP/1.1 is offered during protocol negotiation, so a client that also speaks HTTP/2
    // does not switch to it.
    config.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    return m_server->listenTls(config);
}

void FakeBackend::stop()
{
    m_server->stop();
}

bool FakeBackend::isListening() const
{
    return m_server->isListening();
}

quint16 FakeBackend::port() const
{
    return m_server->port();
}

QUrl FakeBackend::baseUrl() const
{
    QUrl url;
    url.setScheme(m_server->isTls() ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

QUrl FakeBackend::url(QByteArrayView rawPathAndQuery) const
{
    // The target is appended in its encoded form and must start with a slash, since the base URL
    // has no path. Strict mode yields an invalid URL for malformed input instead of repairing it.
    return QUrl::fromEncoded(baseUrl().toEncoded() + rawPathAndQuery.toByteArray(), QUrl::StrictMode);
}

QSslCertificate FakeBackend::testCaCertificate()
{
    initFakeBackendResources();
    QFile file(QStringLiteral(":/fake_backend/tls/ca.pem"));
    if (!file.open(QIODevice::ReadOnly))
        return QSslCertificate();
    const QList<QSslCertificate> certs = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    return certs.isEmpty() ? QSslCertificate() : certs.first();
}

QSslConfiguration FakeBackend::clientTlsConfiguration() const
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Replaces the system's authorities with the test one, so a server whose chain does not lead
    // to it is refused.
    config.setCaCertificates({testCaCertificate()});
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

QUrl FakeBackend::closedPortUrl()
{
    QTcpServer probe;
    quint16 port = 0;
    // Binding to port 0 lets the system pick a free port. Closing the probe leaves it without a
    // listener, but nothing reserves it afterwards, so use the URL soon.
    if (probe.listen(QHostAddress::LocalHost, 0)) {
        port = probe.serverPort();
        probe.close();
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    return url;
}

FakeBackend::Reply FakeBackend::json(int status, QByteArray body)
{
    return LoopbackHttpServer::json(status, std::move(body));
}

FakeBackend::Reply FakeBackend::redirect(int status, QByteArray location)
{
    Reply reply;
    reply.status = status;
    reply.headers.emplaceBack("Location", std::move(location));
    return reply;
}

void FakeBackend::on(QByteArray method, QByteArray rawPathOrTarget, Reply reply)
{
    // A sequence of one reply repeats for every matching request.
    onSequence(std::move(method), std::move(rawPathOrTarget), {std::move(reply)});
}

void FakeBackend::onSequence(QByteArray method, QByteArray rawPathOrTarget, QList<Reply> replies)
{
    Route route;
    route.replies = std::move(replies);
    // Registering the same method and target again replaces the earlier route, including its
    // position in a sequence.
    m_routes.insert(routeKey(method, rawPathOrTarget), std::move(route));
}

void FakeBackend::onRequest(QByteArray method, QByteArray rawPathOrTarget, Handler handler)
{
    Route route;
    route.handler = std::move(handler);
    m_routes.insert(routeKey(method, rawPathOrTarget), std::move(route));
}

void FakeBackend::clearRoutes()
{
    m_routes.clear();
}

FakeBackend::Reply FakeBackend::answer(const RecordedRequest &request)
{
    // The full target is tried before the bare path. A request for "/a?x=1" takes a route for
    // "/a?x=1" if there is one, else the route for "/a".
    auto it = m_routes.find(routeKey(request.method, request.rawTarget));
    if (it == m_routes.end())
        it = m_routes.find(routeKey(request.method, request.path));
    if (it == m_routes.end() || (!it->handler && it->replies.isEmpty()))
        return json(404, R"({"message":"Not found"})");
    if (it->handler) {
        const Handler handler = it->handler; // the handler may re-register its own route
        try {
            // An exception thrown by a test's handler becomes a 500 reply here and does not travel
            // on into the server.
            return handler(request);
        } catch (...) {
            return json(500, R"({"message":"Handler failed"})");
        }
    }
    // The last reply repeats once the list is used up. With two replies and next at 0, the indexes
    // served are 0, 1, 1 and so on, and next stays at 2.
    const int index = std::min<int>(it->next, int(it->replies.size()) - 1);
    it->next = index + 1;
    return it->replies.at(index);
}

void FakeBackend::record(const RecordedRequest &request)
{
    m_requests.append(request);
    // Emitted after the append, so a listener such as waitForRequests() already sees the new
    // request. The argument is its index in requests(), 0 for the first one since clearRequests().
    Q_EMIT requestRecorded(int(m_requests.size()) - 1);
}

QList<FakeBackend::RecordedRequest> FakeBackend::requests() const
{
    return m_requests;
}

int FakeBackend::count(QByteArrayView method, QByteArrayView pathOrTarget) const
{
    // A question mark in the argument selects the comparison: "/a" counts requests to that path
    // with whatever query, "/a?x=1" only those with exactly that target.
    const bool byTarget = pathOrTarget.contains('?');
    int n = 0;
    for (const RecordedRequest &r : m_requests) {
        if (QByteArrayView(r.method) == method && QByteArrayView(byTarget ? r.rawTarget : r.path) == pathOrTarget)
            ++n;
    }
    return n;
}

void FakeBackend::clearRequests()
{
    m_requests.clear();
}

bool FakeBackend::waitForRequests(int n, int timeoutMs)
{
    // Requests recorded before the call count towards n. Without this check the loop would wait
    // for a signal that has already been sent.
    if (m_requests.size() >= n)
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Using the loop as context drops the connection when it goes out of scope, so the lambda's
    // references to locals are not used later.
    connect(this, &FakeBackend::requestRecorded, &loop, [&] {
        if (m_requests.size() >= n)
            loop.quit();
    });
    deadline.start(timeoutMs);
    loop.exec();
    // The loop also ends on the deadline, so the count decides the result.
    return m_requests.size() >= n;
}

int FakeBackend::connectionCount() const
{
    return m_server->connectionCount();
}

int FakeBackend::openConnectionCount() const
{
    return m_server->openConnectionCount();
}

qint64 FakeBackend::streamedBytes() const
{
    return m_server->streamedBytes();
}
