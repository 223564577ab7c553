#pragma once
// Latitude and longitude in decimal degrees on the WGS 84 ellipsoid, converted from a UTM
// position by a closed-form transverse Mercator series and rounded to seven decimals.
#include "geo/UTM.h"

#include <QtGlobal>

class WGS84 {
public:
    explicit WGS84(const UTM& utm);

    double getLatitude() const { return m_latitude; }
    double getLongitude() const { return m_longitude; }

    // Nearest integer, halves upwards; NaN gives 0, values beyond the 64-bit range the nearest
    // limit. Exact for every input, where floor(x + 0.5) is not (0.49999999999999994, 2^52 + 1).
    static qint64 roundHalfUp(double value);

private:
    double m_latitude;
    double m_longitude;
};
