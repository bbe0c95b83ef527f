#pragma once

#include "app_export.h"

// A position in degrees: the latitude clamped into −90..90, the longitude wrapped into
// [−180, 180), so 180 reads −180 and 190 reads −170.
class APP_EXPORT GeoPoint
{
public:
    GeoPoint() = default;
    GeoPoint(double latitude, double longitude);

    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }
    bool operator==(const GeoPoint &other) const = default;

private:
    double m_latitude = 0;
    double m_longitude = 0;
};
