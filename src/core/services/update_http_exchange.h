#pragma once

// The plain HTTP exchanges of the update check and download: one client per exchange,
// redirects never followed automatically, and every wait bounded on the clock.

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class UpdateHttpExchange
{
public:
    // Takes ownership of the client.
    explicit UpdateHttpExchange(QNetworkAccessManager *client);
    ~UpdateHttpExchange();
    UpdateHttpExchange(const UpdateHttpExchange &) = delete;
    UpdateHttpExchange &operator=(const UpdateHttpExchange &) = delete;

    // Starts a GET (replacing the current reply) without following redirects.
    QNetworkReply *get(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers = {});
    QNetworkReply *reply() const { return m_reply; }
    // Abandons the current reply.
    void dropReply();

    // Waits until `ready` holds (asked again at every progress of the reply); after `limit`
    // the reply is abandoned and TimeoutError("<what> timed out") thrown.
    QCoro::Task<void> waitFor(std::function<bool()> ready, std::chrono::milliseconds limit, QString what);
    QCoro::Task<void> waitForHead(std::chrono::milliseconds limit, QString what);
    QCoro::Task<void> waitForFinished(std::chrono::milliseconds limit, QString what);

    // The status of an answer whose head arrived; throws the ConnectionFailure of a reply
    // that ended without one.
    int statusOrThrow() const;
    // Throws the ConnectionFailure of a reply that ended with a transport error.
    void throwIfFailed() const;

private:
    std::unique_ptr<QNetworkAccessManager> m_client;
    QPointer<QNetworkReply> m_reply;
};
