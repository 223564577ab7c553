#pragma once
// Local calendar time of an instant, for time stamps written from any thread. Goes straight to
// the C library's reentrant conversion: Qt's local-time path resets the time-zone state on
// every call, which is needless work on each log line.
#include <QString>

namespace LocalTime {

struct Parts {
    int year = 0;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millis = 0;
    int weekday = 0; // 0 = Sunday
    QString zone;    // the zone's short name, e.g. "CET"
};

Parts at(qint64 millisSinceEpoch);

// Two digits, zero-padded.
QString two(int v);

// English names, as the properties time stamp writes them.
QString weekdayName(int weekday);
QString monthName(int month);

} // namespace LocalTime
