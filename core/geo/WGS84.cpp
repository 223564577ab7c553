#include "geo/WGS84.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The constants are fixed as written so that every build gives the same digits; do not
// derive them at run time.
constexpr double kArcDivisor = 6366197.724;
constexpr double kScale = 0.9996;
constexpr double kScaledPolarRadius = 6397033.7875500005; // 0.9996 * 6399593.625
constexpr double kSecondEccSquared = 0.006739496742;
constexpr double kAlpha = 0.0050546225565;
constexpr double kBeta = 4.2582015314464317e-05;
constexpr double kGamma = 1.6740578952978204e-07;
constexpr double kPi = 3.141592653589793;

double roundToSevenDecimals(double value)
{
    return double(WGS84::roundHalfUp(value * 10000000.0)) / 10000000.0;
}

} // namespace

qint64 WGS84::roundHalfUp(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0) // 2^63, the first double above the range
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    if (std::fabs(value) >= 4503599627370496.0) // 2^52: already a whole number
        return qint64(value);
    const double lower = std::floor(value);
    // value - lower is exact below 2^52, so a half is seen as a half and nothing else is.
    return qint64(lower) + (value - lower >= 0.5 ? 1 : 0);
}

WGS84::WGS84(const UTM& utm)
{
    const double northing = utm.getNorthing();
    const double easting = utm.getEasting();
    const int zone = utm.getZone();

    // The order of the operations below is part of the result: keep it.
    const double n = utm.getLetter().unicode() <= u'M' ? northing - 10000000 : northing;
    const double mu = n / kArcDivisor / kScale;
    const double cosMu = std::cos(mu);
    const double c2 = cosMu * cosMu;
    const double nu = kScaledPolarRadius / std::sqrt(1 + kSecondEccSquared * c2);
    const double x = (easting - 500000) / nu;
    const double a = kSecondEccSquared * (x * x) / 2 * c2;
    const double xi = x * (1 - a / 3);
    const double s2 = std::sin(2 * n / kArcDivisor / kScale);
    const double j2 = mu + s2 / 2;
    const double j4 = (3 * j2 + s2 * c2) / 4;
    const double j6 = (5 * j4 + s2 * c2 * c2) / 3;
    const double b = kScaledPolarRadius * (mu - kAlpha * j2 + kBeta * j4 - kGamma * j6);
    const double eta = (n - b) / nu * (1 - a) + mu;
    const double deltaLambda = std::atan(((std::exp(xi) - std::exp(-xi)) / 2) / std::cos(eta));
    const double tau = std::atan(std::cos(deltaLambda) * std::tan(eta));
    const double latitude =
        ((1 + kSecondEccSquared * c2 - 1.5 * kSecondEccSquared * std::sin(mu) * std::cos(mu) * (tau - mu)) * (tau - mu)
         + mu)
        * 180 / kPi;
    // 6 * zone wraps like 32-bit arithmetic instead of overflowing for absurd zones.
    const auto zoneOffset = std::int32_t(std::uint32_t(6) * std::uint32_t(zone));
    const double longitude = deltaLambda * 180 / kPi + zoneOffset - 183;

    m_latitude = roundToSevenDecimals(latitude);
    m_longitude = roundToSevenDecimals(longitude);
}
