/*
 * Splits an epoch time in milliseconds into local calendar fields through the C library and
 * supplies the padded numbers and English names for time stamps.
 */
#include "log/LocalTime.h"

#include <ctime>
#include <mutex>

LocalTime::Parts LocalTime::at(qint64 millisSinceEpoch)
{
    static std::once_flag zoneRead;
    // localtime_r is not required to read the zone settings itself, so tzset has to run before it;
    // call_once makes other threads wait for that.
    std::call_once(zoneRead, [] {
#ifdef _WIN32
        _tzset();
#else
        tzset();
#endif
    });
    qint64 seconds = millisSinceEpoch / 1000;
    qint64 ms = millisSinceEpoch % 1000;
    // Division truncates towards zero, so times before 1970 borrow a second: -1 ms becomes second
    // -1 and 999 ms.
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    Parts p;
#ifdef _WIN32
    localtime_s(&tm, &t);
    p.zone = QString::fromLocal8Bit(_tzname[tm.tm_isdst > 0 ? 1 : 0]);
#else
    localtime_r(&t, &tm);
    p.zone = QString::fromLocal8Bit(tm.tm_zone ? tm.tm_zone : "");
#endif
    p.year = tm.tm_year + 1900;
    p.month = tm.tm_mon + 1;
    p.day = tm.tm_mday;
    p.hour = tm.tm_hour;
    p.minute = tm.tm_min;
    p.second = tm.tm_sec;
    p.millis = static_cast<int>(ms);
    p.weekday = tm.tm_wday;
    return p;
}

QString LocalTime::two(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

QString LocalTime::weekdayName(int weekday)
{
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return QString::fromLatin1(names[((weekday % 7) + 7) % 7]);
}

QString LocalTime::monthName(int month)
{
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Out-of-range months wrap around: 0 gives "Dec", 13 gives "Jan".
    return QString::fromLatin1(names[((month - 1) % 12 + 12) % 12]);
}
