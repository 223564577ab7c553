/*
 * Builds the log file's text for one record as a single string, with a second line when a failure
 * is attached.
 */
#include "log/LogFileFormatter.h"

#include "log/LocalTime.h"

QString LogFileFormatter::format(const LogRecord& record)
{
    const LocalTime::Parts t = LocalTime::at(record.millis);
    // two() pads only to two digits, so the milliseconds are padded separately: 7 becomes "007".
    QString line = QString::number(t.year) + QLatin1Char('-') + LocalTime::two(t.month) + QLatin1Char('-')
        + LocalTime::two(t.day) + QLatin1Char(' ') + LocalTime::two(t.hour) + QLatin1Char(':')
        + LocalTime::two(t.minute) + QLatin1Char(':') + LocalTime::two(t.second) + QLatin1Char('.')
        + QString::number(t.millis).rightJustified(3, QLatin1Char('0'));
    line += QLatin1Char(' ');
    line += levelName(record.level);
    line += QLatin1Char(' ');
    line += record.loggerName;
    line += QStringLiteral(": ");
    line += record.message.isNull() ? QStringLiteral("null") : record.message;
    line += QLatin1Char('\n');
    // A null text counts as empty too. Only the first line of a longer failure text is indented.
    if (!record.thrown.isEmpty()) {
        line += QStringLiteral("    ");
        line += record.thrown;
        line += QLatin1Char('\n');
    }
    return line;
}
