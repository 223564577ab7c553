/*
 * Builds the console line for one record from its local time, level name and message.
 */
#include "log/EreignisFormatter.h"

#include "log/LocalTime.h"

const QString EreignisFormatter::dateFormat = QStringLiteral("dd.MM. HH:mm:ss");

QString EreignisFormatter::format(const LogRecord& record)
{
    // dateFormat spelled out; each call converts its own time, so threads never share state.
    const LocalTime::Parts t = LocalTime::at(record.millis);
    // A layout change must be made here and in dateFormat. 5 March, 07:04:09 gives "05.03.
    // 07:04:09".
    QString line = LocalTime::two(t.day) + QLatin1Char('.') + LocalTime::two(t.month) + QStringLiteral(". ")
        + LocalTime::two(t.hour) + QLatin1Char(':') + LocalTime::two(t.minute) + QLatin1Char(':')
        + LocalTime::two(t.second);
    line += QStringLiteral(" - ");
    line += levelName(record.level);
    line += QStringLiteral(": ");
    // An empty message, unlike a null one, leaves nothing after the colon.
    line += record.message.isNull() ? QStringLiteral("null") : record.message;
    line += QLatin1Char('\n');
    return line;
}
