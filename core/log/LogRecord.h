#pragma once
// The levels of the station's log and one logged event.
#include <QString>

enum class Level : int {
    All = -2147483647 - 1,
    Finest = 300,
    Finer = 400,
    Fine = 500,
    Config = 700,
    Info = 800,
    Warning = 900,
    Severe = 1000,
    Off = 2147483647,
};

// The level's name as the log prints it ("SEVERE" ... "FINEST").
QString levelName(Level level);

inline bool atOrAbove(Level level, Level threshold)
{
    return static_cast<int>(level) >= static_cast<int>(threshold);
}

struct LogRecord {
    Level level;
    QString loggerName;
    QString message; // null: the record has no message
    qint64 millis;   // since the epoch
    QString thrown;  // description of an attached failure, may be empty
};
