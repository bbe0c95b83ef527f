/*
 * Requests an interactive map session and checks what comes back. The arguments are cleaned and
 * checked first, then one POST goes out under a time limit. An answer outside the 2xx range
 * becomes an InteractiveMapHttpError, and a 2xx answer must be a JSON object with usable session
 * fields, or a ResponseFormatError is thrown.
 */
#include "api/maps_api_handler.h"

#include "api/api_handler.h"
#include "api/response_format_error.h"
#include "utils/async/with_timeout.h"
#include "utils/helper/local_time.h"
#include "utils/json/json.h"

#include <algorithm>
#include <cmath>

namespace {

QString mapsFieldText(const bj::object &answer, std::string_view key)
{
    const bj::value *value = answer.if_contains(key);
    return jsonread::text(value).trimmed();
}

// Seventeen significant digits are enough to tell any two doubles apart, so an error shows the
// exact value refused; 90.5 still reads "90.5".
QString mapsNumberText(double value)
{
    return QString::number(value, 'g', 17);
}

} // namespace

AdminInteractiveMapSession AdminInteractiveMapSession::fromJson(const bj::object &answer)
{
    AdminInteractiveMapSession session;
    session.sessionId = mapsFieldText(answer, "sessionId");
    session.mapUrl = QUrl(mapsFieldText(answer, "mapUrl"), QUrl::TolerantMode);
    const std::optional<QDateTime> expires = LocalTime::parse(mapsFieldText(answer, "expiresAt"));
    // A relative address such as "/maps/1" is a valid QUrl, so the scheme is tested as well to
    // insist on an absolute one.
    if (session.sessionId.isEmpty() || !session.mapUrl.isValid() || session.mapUrl.scheme().isEmpty() || !expires)
        throw ResponseFormatError(QStringLiteral("Invalid interactive map session response."));
    session.expiresAt = *expires;
    return session;
}

InteractiveMapHttpError::InteractiveMapHttpError(const QString &text, int status, const QUrl &url)
    : std::runtime_error(text.toStdString()), m_status(status), m_url(url)
{
}

MapsApiHandler &MapsApiHandler::instance()
{
    static MapsApiHandler handler;
    return handler;
}

QString MapsApiHandler::responseMessage(const QByteArray &body)
{
    const std::optional<bj::value> parsed = parseJson(body);
    if (!parsed || !parsed->is_object())
        return {};
    return jsonread::text(parsed->as_object().if_contains("message")).trimmed();
}

// Because this is a coroutine, the argument errors thrown below are stored in the task and reach
// the caller when it awaits. The checks run in order, so only the first bad argument is reported.
QCoro::Task<AdminInteractiveMapSession> MapsApiHandler::createInteractiveSession(QString accessToken,
                                                                                 QString tenantId, double latitude,
                                                                                 double longitude, int zoom,
                                                                                 QString mapType)
{
    const QString token = accessToken.trimmed();
    const QString tenant = tenantId.trimmed();
    if (token.isEmpty())
        throw InvalidArgumentError(QStringLiteral("accessToken"), QStringLiteral("Must not be empty."), {});
    if (tenant.isEmpty())
        throw InvalidArgumentError(QStringLiteral("tenantId"), QStringLiteral("Must not be empty."), {});
    // NaN compares false with both bounds and would slip through without the isfinite test. The
    // bounds themselves are accepted.
    if (!std::isfinite(latitude) || latitude < -90 || latitude > 90)
        throw InvalidArgumentError(QStringLiteral("latitude"), QStringLiteral("Must be between -90 and 90."),
                                   mapsNumberText(latitude));
    if (!std::isfinite(longitude) || longitude < -180 || longitude > 180)
        throw InvalidArgumentError(QStringLiteral("longitude"), QStringLiteral("Must be between -180 and 180."),
                                   mapsNumberText(longitude));
    // Case and outer spaces do not matter: " Satellite " is accepted and sent as "satellite".
    const QString type = mapType.trimmed().toLower();
    static const QStringList kinds{QStringLiteral("roadmap"), QStringLiteral("satellite"), QStringLiteral("terrain"),
                                   QStringLiteral("hybrid")};
    if (!kinds.contains(type))
        throw InvalidArgumentError(QStringLiteral("mapType"), QStringLiteral("Unsupported map type."), mapType);

    // Lives in the coroutine frame, so it outlasts the request that it starts.
    const ApiHandler handler;
    HttpHeaders headers = handler.authHeaders(token, tenant);
    headers.set(QStringLiteral("Accept"), QStringLiteral("application/json"));
    const QUrl url = handler.uri("/api/v1/admin/maps/interactive-session");
    bj::object center;
    center["latitude"] = latitude;
    center["longitude"] = longitude;
    bj::object body;
    body["center"] = std::move(center);
    // Unlike a bad coordinate, a zoom out of range is corrected and not refused: 0 is sent as 1,
    // and 30 as 22.
    body["zoom"] = std::clamp(zoom, 1, 22);
    body["mapType"] = jstr(type);
    const QByteArray bodyText = writeJson(body);

    QCoro::Task<HttpResponse> sending = handler.post(url, headers, bodyText);
    QCoro::Task<HttpResponse> limited = withTimeout(std::move(sending), requestLimit, QStringLiteral("Interactive map session request"));
    const HttpResponse response = co_await std::move(limited);

    if (response.statusCode < 200 || response.statusCode > 299) {
        const QString message = responseMessage(response.bodyBytes);
        // With the message "Not allowed" and status 403 the error reads "Not allowed (403).";
        // without a usable message the general text takes its place, followed by the status in the
        // same way.
        const QString lead = message.isEmpty() ? QStringLiteral("Interactive map session request failed") : message;
        throw InteractiveMapHttpError(lead + QStringLiteral(" (") + QString::number(response.statusCode)
                                          + QStringLiteral(")."),
                                      response.statusCode, url);
    }
    const std::optional<bj::value> parsed = parseJson(response.bodyBytes);
    // Text that does not parse and JSON that is not an object get separate messages, so the two
    // can be told apart.
    if (!parsed)
        throw ResponseFormatError(QStringLiteral("Unexpected map service response: not JSON."));
    if (!parsed->is_object())
        throw ResponseFormatError(QStringLiteral("Invalid map service response."));
    co_return AdminInteractiveMapSession::fromJson(parsed->as_object());
}
