#include "models/geo_point.h"

#include <algorithm>
#include <cmath>

GeoPoint::GeoPoint(double latitude, double longitude)
    : m_latitude(std::clamp(latitude, -90.0, 90.0))
{
    // fmod keeps the sign of its first argument; shift into [0, 360) first.
    double wrapped = std::fmod(longitude + 180.0, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    m_longitude = wrapped - 180.0;
}
