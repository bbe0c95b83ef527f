#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <stdexcept>

namespace boost::json {
class object;
}

// A short-lived permission to show the hosted map page.
struct APP_EXPORT AdminInteractiveMapSession {
    QString sessionId;
    QUrl mapUrl;
    QDateTime expiresAt;

    // Reads "sessionId", "mapUrl" and "expiresAt" from the top level of the answer; throws
    // ResponseFormatError "Invalid interactive map session response." unless the id is not
    // blank, the URL is absolute and the expiry is an ISO 8601 time.
    static AdminInteractiveMapSession fromJson(const boost::json::object &answer);
};

// A map session request the back end refused: "<message> (<status>)." and the request URL.
class APP_EXPORT InteractiveMapHttpError : public std::runtime_error
{
public:
    InteractiveMapHttpError(const QString &text, int status, const QUrl &url);
    int status() const { return m_status; }
    QUrl url() const { return m_url; }

private:
    int m_status;
    QUrl m_url;
};

// The map session endpoint. It goes to the same back end as every other call but through a
// transport of its own: no token refresh and resend on 401, a 20 s limit on the whole call.
class APP_EXPORT MapsApiHandler
{
public:
    static constexpr std::chrono::seconds requestLimit{20};

    static MapsApiHandler &instance();

    // Checks its arguments before anything is sent (InvalidArgumentError naming the argument).
    QCoro::Task<AdminInteractiveMapSession> createInteractiveSession(QString accessToken, QString tenantId,
                                                                     double latitude, double longitude, int zoom,
                                                                     QString mapType = QStringLiteral("roadmap"));

    // The "message" of a JSON error body, trimmed; empty for anything else.
    static QString responseMessage(const QByteArray &body);

private:
    MapsApiHandler() = default;
};
