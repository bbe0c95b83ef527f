#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QUrl>

#include <stdexcept>

// A coordinate outside the earth's range, or not a finite number.
class APP_EXPORT InvalidCoordinateError : public std::invalid_argument
{
public:
    InvalidCoordinateError(QString argumentName, QString message, double value);
    QString argumentName() const { return m_argumentName; }
    double value() const { return m_value; }

private:
    QString m_argumentName;
    double m_value;
};

// Hands a coordinate to the public web maps site in the default browser, as a place search or
// as driving directions. The opening calls never throw: a bad coordinate or a launcher that
// opens nothing answers false, and each caller says so in its own words.
class APP_EXPORT GoogleMapsLauncher
{
public:
    static QCoro::Task<bool> openDirections(double latitude, double longitude);
    static QCoro::Task<bool> openLocation(double latitude, double longitude);

    // Throw InvalidCoordinateError for a bad coordinate.
    static QUrl directionsUri(double latitude, double longitude);
    static QUrl locationUri(double latitude, double longitude);

private:
    static void validateCoordinates(double latitude, double longitude);
};
