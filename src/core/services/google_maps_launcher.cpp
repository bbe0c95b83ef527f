/*
 * Builds Google Maps links for a coordinate pair, either as driving directions or as a place
 * search, and opens them through the URL launcher. The URL builders throw on an invalid
 * coordinate, while the opening coroutines turn that error into false.
 */
#include "services/google_maps_launcher.h"

#include "platform/url_launcher.h"
#include "utils/api_path.h"
#include "utils/json/json.h"

#include <cmath>

namespace {

// Shortest exact digits, an integral value keeping ".0" (24 → "24.0").
QString mapsCoordinatePair(double latitude, double longitude)
{
    return jsonTextForm(bj::value(latitude)) + u',' + jsonTextForm(bj::value(longitude));
}

QUrl mapsSiteUrl(const QByteArray &path, const FormQuery &query)
{
    QUrl base;
    base.setScheme(QStringLiteral("https"));
    // The host macro must expand to a string literal, because QStringLiteral is evaluated at
    // compile time.
    base.setHost(QStringLiteral(KORVELIN_MAPS_HOST));
    return joinUrl(base, path, query);
}

} // namespace

// The base class is built before the members, so the message reads argumentName before it is moved
// from. Seventeen significant digits identify a double exactly; a latitude of 91 gives "Invalid
// latitude. (latitude: 91)".
InvalidCoordinateError::InvalidCoordinateError(QString argumentName, QString message, double value)
    : std::invalid_argument(QString(message + QStringLiteral(" (") + argumentName + QStringLiteral(": ")
                                    + QString::number(value, 'g', 17) + u')')
                                .toStdString()),
      m_argumentName(std::move(argumentName)), m_value(value)
{
}

void GoogleMapsLauncher::validateCoordinates(double latitude, double longitude)
{
    // The finite test is needed for NaN, which passes both range comparisons. The limits
    // themselves are valid, and with two bad values the latitude is the one reported.
    if (!std::isfinite(latitude) || latitude < -90 || latitude > 90)
        throw InvalidCoordinateError(QStringLiteral("latitude"), QStringLiteral("Invalid latitude."), latitude);
    if (!std::isfinite(longitude) || longitude < -180 || longitude > 180)
        throw InvalidCoordinateError(QStringLiteral("longitude"), QStringLiteral("Invalid longitude."), longitude);
}

QUrl GoogleMapsLauncher::directionsUri(double latitude, double longitude)
{
    validateCoordinates(latitude, longitude);
    FormQuery query;
    query.add(u"api", u"1");
    // Latitude comes first: 24 and 67.5 give "24.0,67.5".
    query.add(u"destination", mapsCoordinatePair(latitude, longitude));
    query.add(u"travelmode", u"driving");
    query.add(u"dir_action", u"navigate");
    return mapsSiteUrl(QByteArrayLiteral("/maps/dir/"), query);
}

QUrl GoogleMapsLauncher::locationUri(double latitude, double longitude)
{
    validateCoordinates(latitude, longitude);
    FormQuery query;
    query.add(u"api", u"1");
    query.add(u"query", mapsCoordinatePair(latitude, longitude));
    return mapsSiteUrl(QByteArrayLiteral("/maps/search/"), query);
}

QCoro::Task<bool> GoogleMapsLauncher::openDirections(double latitude, double longitude)
{
    QUrl url;
    try {
        url = directionsUri(latitude, longitude);
    } catch (const InvalidCoordinateError &) {
        // Just the coordinate error becomes false; other exceptions reach the caller.
        co_return false;
    }
    QCoro::Task<bool> opening = UrlLauncher::tryOpen(url);
    co_return co_await std::move(opening);
}

QCoro::Task<bool> GoogleMapsLauncher::openLocation(double latitude, double longitude)
{
    QUrl url;
    try {
        url = locationUri(latitude, longitude);
    } catch (const InvalidCoordinateError &) {
        co_return false;
    }
    QCoro::Task<bool> opening = UrlLauncher::tryOpen(url);
    co_return co_await std::move(opening);
}
