// UTM to WGS 84: the fixed results the alarm fields rely on, the rounding rule, and a
// cross-check against PROJ's cs2cs (Debian package proj-bin), an independent implementation.
#include "geo/UTM.h"
#include "geo/WGS84.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A position in UTM, easting and northing in metres. In the southern bands, C to M, northings
// count from 10,000,000 at the equator, so 9557805.03 in band M lies 442,194.97 m south of it.
struct Point {
    int zone;
    char letter;
    double easting;
    double northing;
};

} // namespace

TEST(CoordinatesUtm, StoresValuesWithUpperCaseLetter)
{
    // The getters must return exactly the numbers passed in, so the doubles are compared without a
    // tolerance.
    const UTM utm(32, QLatin1Char('u'), 412870.06, 5612163.3);
    EXPECT_EQ(utm.getZone(), 32);
    EXPECT_EQ(utm.getLetter(), QLatin1Char('U'));
    EXPECT_EQ(utm.getEasting(), 412870.06);
    EXPECT_EQ(utm.getNorthing(), 5612163.3);
}

TEST(CoordinatesWgs84, FixedResults)
{
    // An easting of 500000 lies on the central meridian, 6 * zone - 183, hence 9.0 for zone 32.
    // The two zone 33 rows lie 200 km to either side of 15 degrees, and their longitudes differ
    // from it by the same 1.7970528.
    struct Case {
        Point in;
        double latitude;
        double longitude;
    };
    // The first two are the station's reference positions; the others were worked through the
    // same series step by step outside this code. Seven decimals, compared exactly.
    const Case cases[] = {
        {{32, 'U', 412870.06, 5612163.3}, 50.6548, 7.7674},
        {{32, 'u', 412870.06, 5612163.3}, 50.6548, 7.7674},
        {{24, 'M', 388988.67, 9557805.03}, -4.0, -40.0},
        {{24, 'm', 388988.67, 9557805.03}, -4.0, -40.0},
        {{32, 'U', 500000, 5500000}, 49.6525431, 9.0},
        {{32, 'U', 300000, 5900000}, 53.2116189, 6.004786},
        {{33, 'N', 700000, 100}, 0.0009043, 16.7970528},      // 'N' is the first northern band
        {{33, 'M', 300000, 9999000}, -0.0090428, 13.2029472}, // 'M' the last southern one
        {{1, 'C', 450000, 1500000}, -76.573511, -178.9293382},
        {{60, 'X', 550000, 8800000}, 79.2597928, 179.4040293},
        {{19, 'H', 350000, 6250000}, -33.8796893, -70.6219278},
    };
    for (const Case& c : cases) {
        const WGS84 w(UTM(c.in.zone, QLatin1Char(c.in.letter), c.in.easting, c.in.northing));
        // Exact comparison works only because the results are rounded to seven decimals. A change
        // in the series that shows up in the seventh decimal fails here.
        EXPECT_EQ(w.getLatitude(), c.latitude) << c.in.zone << c.in.letter << " " << c.in.easting;
        EXPECT_EQ(w.getLongitude(), c.longitude) << c.in.zone << c.in.letter << " " << c.in.easting;
    }
}

// A millimetre south of the equator is about 0.000000009 degrees, less than half a unit of the
// seventh decimal, so it rounds to zero.
TEST(CoordinatesWgs84, NoNegativeZeroAndNanGivesZero)
{
    // Just south of the equator: the latitude rounds to zero and must not be "-0.0".
    const WGS84 nearEquator(UTM(33, QLatin1Char('M'), 500000, 9999999.999));
    EXPECT_EQ(nearEquator.getLatitude(), 0.0);
    // 0.0 and -0.0 compare equal, so the EXPECT_EQ above cannot tell them apart. Only the sign bit
    // can.
    EXPECT_FALSE(std::signbit(nearEquator.getLatitude()));
    EXPECT_EQ(nearEquator.getLongitude(), 15.0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN in just one of the two inputs must turn both coordinates into zero, not only the one
    // nearest to it.
    for (const UTM& utm : {UTM(32, QLatin1Char('U'), nan, 5612163.3), UTM(32, QLatin1Char('U'), 412870.06, nan)}) {
        const WGS84 w(utm);
        EXPECT_EQ(w.getLatitude(), 0.0);
        EXPECT_EQ(w.getLongitude(), 0.0);
        EXPECT_FALSE(std::signbit(w.getLatitude()));
        EXPECT_FALSE(std::signbit(w.getLongitude()));
    }
}

TEST(CoordinatesWgs84, OutOfRangeInputIsConvertedWithoutChecks)
{
    const WGS84 zoneZero(UTM(0, QLatin1Char('U'), 412870.06, 5612163.3));
    EXPECT_EQ(zoneZero.getLatitude(), 50.6548);
    // Gives -184.2326: the longitude is not wrapped into the range from -180 to 180.
    EXPECT_EQ(zoneZero.getLongitude(), 7.7674 - 192); // 6 * 32 degrees further west
    // An absurd zone must not overflow into undefined behaviour; the result is finite.
    const WGS84 hugeZone(UTM(std::numeric_limits<int>::max(), QLatin1Char('U'), 500000, 5500000));
    // Six times the largest int does not fit into an int, so the central meridian has to be worked
    // out in a wider type.
    EXPECT_TRUE(std::isfinite(hugeZone.getLongitude()));
}

TEST(CoordinatesWgs84, RoundHalfUp)
{
    struct Case {
        double in;
        qint64 out;
    };
    // Some literals change before the call, as a double cannot hold them: 9007199254740993.0
    // becomes ...992, and 9223372036854775807.0 becomes 2^63, one above the largest qint64. The
    // last row is the latitude 50.6548 scaled by 10^7, as it comes out of the calculation with a
    // small error.
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.5, 1},
        {-0.5, 0},
        {2.5, 3},
        {-2.5, -2},
        {1.4999999999999998, 1},
        {0.49999999999999994, 0}, // floor(x + 0.5) would give 1
        {-0.49999999999999994, 0},
        {4503599627370497.0, 4503599627370497}, // 2^52 + 1: floor(x + 0.5) would give 2^52 + 2
        {-4503599627370497.0, -4503599627370497},
        {9007199254740993.0, 9007199254740992},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e300, std::numeric_limits<qint64>::max()},
        {-1e300, std::numeric_limits<qint64>::min()},
        {9223372036854775807.0, std::numeric_limits<qint64>::max()},
        {-9223372036854775808.0, std::numeric_limits<qint64>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<qint64>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<qint64>::min()},
        {506547999.6683723, 506548000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WGS84::roundHalfUp(c.in), c.out) << c.in;
}

TEST(CoordinatesWgs84, AgreesWithProj)
{
    const QString cs2cs = QStandardPaths::findExecutable(QStringLiteral("cs2cs"));
    // A missing cs2cs fails the test instead of skipping it, so the cross-check cannot drop out
    // unnoticed.
    ASSERT_FALSE(cs2cs.isEmpty()) << "cs2cs not found: install Debian's proj-bin (scripts/setup.sh) to run this test";

    // The grid has 7 eastings and 5 northings, 35 points. With the 11 others that makes 46, and
    // each starts a cs2cs process of its own.
    std::vector<Point> points;
    // A grid over zone 32, band U and T (the stations' own area), the whole width of the zone.
    for (double e = 200000; e <= 800000; e += 100000)
        for (double n = 4900000; n <= 6200000; n += 325000)
            points.push_back({32, n < 5300000 ? 'T' : 'U', e, n});
    // Other zones, both hemispheres, both edges of the zone numbers.
    const Point others[] = {
        {24, 'M', 388988.67, 9557805.03}, {33, 'N', 700000, 100},        {33, 'M', 300000, 9999000},
        {1, 'C', 450000, 1500000},        {60, 'X', 550000, 8800000},    {19, 'H', 350000, 6250000},
        {55, 'H', 320000, 5810000},       {31, 'U', 448251, 5411932},    {10, 'S', 550000, 4180000},
        {32, 'u', 412870.06, 5612163.3},  {24, 'm', 388988.67, 9557805.03},
    };
    points.insert(points.end(), std::begin(others), std::end(others));

    for (const Point& p : points) {
        // cs2cs gets no band letter, only "+south" for C to M. The letter is made upper case first
        // because 'm' sorts after 'M', and {24, 'm'} would otherwise count as northern.
        const bool south = QChar(QLatin1Char(p.letter)).toUpper().unicode() <= u'M';
        QStringList args{QStringLiteral("+proj=utm"), QStringLiteral("+zone=%1").arg(p.zone)};
        if (south)
            args << QStringLiteral("+south");
        args << QStringLiteral("+datum=WGS84") << QStringLiteral("+to") << QStringLiteral("+proj=longlat")
             << QStringLiteral("+datum=WGS84") << QStringLiteral("-f") << QStringLiteral("%.10f");
        QProcess proc;
        proc.start(cs2cs, args);
        ASSERT_TRUE(proc.waitForStarted(10000)) << "cs2cs did not start";
        // Three decimals are enough, since no point here has more than two.
        proc.write(QStringLiteral("%1 %2\n").arg(p.easting, 0, 'f', 3).arg(p.northing, 0, 'f', 3).toLatin1());
        // cs2cs reads until its input ends. With the channel left open it would wait for more
        // points and waitForFinished() would time out.
        proc.closeWriteChannel();
        ASSERT_TRUE(proc.waitForFinished(30000)) << "cs2cs did not finish";
        ASSERT_EQ(proc.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
        const QStringList fields =
            QString::fromLatin1(proc.readAllStandardOutput()).split(QRegularExpression(QStringLiteral("\\s+")),
                                                                    Qt::SkipEmptyParts);
        // The output is longitude, latitude and a height, in that order. The height is not used.
        ASSERT_GE(fields.size(), 2) << "unexpected cs2cs output";
        bool okLon = false;
        bool okLat = false;
        const double lon = fields.at(0).toDouble(&okLon);
        const double lat = fields.at(1).toDouble(&okLat);
        ASSERT_TRUE(okLon && okLat) << fields.join(QLatin1Char(' ')).toStdString();

        const WGS84 w(UTM(p.zone, QLatin1Char(p.letter), p.easting, p.northing));
        // A millionth of a degree of latitude is about 11 cm on the ground, well above the
        // rounding to seven decimals.
        EXPECT_NEAR(w.getLatitude(), lat, 1e-6) << p.zone << p.letter << " " << p.easting << " " << p.northing;
        EXPECT_NEAR(w.getLongitude(), lon, 1e-6) << p.zone << p.letter << " " << p.easting << " " << p.northing;
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
