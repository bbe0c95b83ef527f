#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include "loopback_http/loopback_http_server.h"

#include <functional>
#include <memory>

// A real HTTP/1.1 server on 127.0.0.1 for tests (over LoopbackHttpServer), so the client code
// runs its own transport unchanged. It answers scripted replies by method and raw path (or full raw target), can delay,
// stall or cut an answer short, and records every request exactly as it arrived: targets are
// never decoded, so "/items/a%2Fb" and "/items/a/b" stay different requests.
class FakeBackend : public QObject
{
    Q_OBJECT
public:
    using HeaderList = LoopbackHttpServer::HeaderList;
    using Reply = LoopbackHttpServer::Reply;
    using MultipartPart = LoopbackHttpServer::MultipartPart;
    using RecordedRequest = LoopbackHttpServer::RecordedRequest;
    using Handler = LoopbackHttpServer::Handler;

    explicit FakeBackend(QObject *parent = nullptr);
    ~FakeBackend() override;

    // Listen on 127.0.0.1 on a free port; false when that fails or the server is running.
    bool start();
    // Same over TLS with the test certificate for 127.0.0.1 and localhost.
    bool startTls();
    // Close the listener and every open connection; recorded requests and routes stay.
    void stop();
    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", no trailing slash.
    QUrl baseUrl() const;
    // baseUrl() followed by an already encoded path and query, kept encoded.
    QUrl url(QByteArrayView rawPathAndQuery) const;
    // Trusts the test CA and nothing else; inject it into the client under test.
    QSslConfiguration clientTlsConfiguration() const;
    static QSslCertificate testCaCertificate();
    // A loopback URL whose port has just been closed: connecting to it is refused.
    static QUrl closedPortUrl();

    static Reply json(int status, QByteArray body);
    static Reply redirect(int status, QByteArray location);

    // Exact raw match on the path, or on the full target when the pattern contains '?' (a full
    // target match wins over a path match). A later registration of the same route replaces it.
    void on(QByteArray method, QByteArray rawPathOrTarget, Reply reply);
    // Successive replies for successive requests; the last one repeats.
    void onSequence(QByteArray method, QByteArray rawPathOrTarget, QList<Reply> replies);
    // Computes the reply from the request; a thrown exception becomes a 500.
    void onRequest(QByteArray method, QByteArray rawPathOrTarget, Handler handler);
    void clearRoutes();

    QList<RecordedRequest> requests() const;
    // Requests with this method on this raw path (or full target when it contains '?').
    int count(QByteArrayView method, QByteArrayView pathOrTarget) const;
    void clearRequests();
    // Runs the event loop until at least n requests are recorded in all (since clearRequests()).
    bool waitForRequests(int n, int timeoutMs = 5000);
    // Connections accepted since the server was created.
    int connectionCount() const;
    // Connections still open: a client that aborts its reply closes its connection.
    int openConnectionCount() const;
    // Body bytes sent so far by endless replies (Reply::endless).
    qint64 streamedBytes() const;

Q_SIGNALS:
    void requestRecorded(int index);

private:
    struct Route {
        QList<Reply> replies;
        int next = 0;
        Handler handler;
    };

    Reply answer(const RecordedRequest &request);
    void record(const RecordedRequest &request);

    LoopbackHttpServer *m_server;
    QHash<QByteArray, Route> m_routes;
    QList<RecordedRequest> m_requests;
};
