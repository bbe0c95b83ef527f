#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>

#include <functional>
#include <memory>

class QTcpServer;

// A plain HTTP/1.1 server on 127.0.0.1, over QTcpServer or QSslServer, shared by the tests'
// fake back end and the demo back end. It parses requests exactly as they arrive (targets are
// never decoded), hands each one to a handler and writes the answers strictly in request order
// per connection; an answer can be delayed, withheld, or cut short.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    struct Reply {
        int status = 200;
        HeaderList headers;
        QByteArray body;
        int delayMs = 0;
        // Never answer; the connection stays open until the client gives up.
        bool stall = false;
        // Send the headers and half of the body, then close the connection.
        bool closeMidway = false;
        // Close the connection without sending a byte: no status reaches the client.
        bool closeWithoutAnswer = false;
        // After the headers, the body sent again and again as one chunk after another (chunked
        // unless the headers frame it otherwise), never ending: as fast as the client takes it,
        // until either side closes the connection. An empty body sends blocks of spaces.
        bool endless = false;
        // Empty: the standard reason phrase for the status.
        QByteArray reason;
    };

    struct MultipartPart {
        QByteArray name;
        QByteArray fileName;
        QByteArray contentType;
        QByteArray body;
        HeaderList headers;
    };

    struct RecordedRequest {
        QByteArray method;
        QByteArray rawTarget; // exactly as on the request line
        QByteArray path;      // rawTarget before '?'
        QByteArray query;     // rawTarget after '?', without it
        HeaderList headers;   // in arrival order, names in their original case
        // First value of the header named (case-insensitive); empty when absent.
        QByteArray header(QByteArrayView name) const;
        QByteArray body;            // de-chunked
        QList<MultipartPart> parts; // for multipart/* bodies
        QByteArray httpVersion;     // "HTTP/1.1"
        int connection = 0;         // 1-based number of the connection it came on
    };

    // Computes the answer of one request; a thrown exception becomes a 500.
    using Handler = std::function<Reply(const RecordedRequest &)>;

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    // Without a handler every request is answered 404 with a JSON message.
    void setHandler(Handler handler);

    // Listen on 127.0.0.1 (port 0: a free one); false when that fails or the server is running.
    bool listen(quint16 port = 0);
    // Same over TLS with the given server configuration.
    bool listenTls(const QSslConfiguration &configuration, quint16 port = 0);
    // Close the listener and every open connection.
    void stop();
    bool isListening() const;
    bool isTls() const { return m_tls; }
    quint16 port() const;
    // Connections accepted since the server was created.
    int connectionCount() const { return m_connectionSerial; }
    // Connections still open (the client has not closed them, nor has the server).
    int openConnectionCount() const { return int(m_connections.size()); }
    // Body bytes written so far by endless answers, all connections together.
    qint64 streamedBytes() const { return m_streamedBytes; }

    enum class ParseResult { Incomplete,
                             Parsed,
                             Malformed };
    // Reads the first request held in `buffer` (empty lines before it are dropped from the
    // buffer); on Parsed, `consumed` is how many bytes of the buffer it took.
    static ParseResult parseRequest(QByteArray &buffer, RecordedRequest *request, qsizetype *consumed,
                                    bool *expectContinue);

    static Reply json(int status, QByteArray body);
    static QByteArray reasonPhrase(int status);

Q_SIGNALS:
    // A complete request, before its answer is computed. A receiver may stop the server.
    void requestReceived(const LoopbackHttpServer::RecordedRequest &request);

private:
    class Connection;
    friend class Connection;

    bool start(std::unique_ptr<QTcpServer> server, bool tls, quint16 port);
    void takePendingConnections();
    Reply answer(const RecordedRequest &request);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    Handler m_handler;
    QList<Connection *> m_connections;
    int m_connectionSerial = 0;
    qint64 m_streamedBytes = 0;
};
