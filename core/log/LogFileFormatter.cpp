#include "log/LogFileFormatter.h"

#include <QDateTime>
#include <QLocale>

QString LogFileFormatter::format(const LogRecord& record)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(record.millis).toLocalTime();
    QString line = QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    line += QLatin1Char(' ');
    line += levelName(record.level);
    line += QLatin1Char(' ');
    line += record.loggerName;
    line += QStringLiteral(": ");
    line += record.message.isNull() ? QStringLiteral("null") : record.message;
    line += QLatin1Char('\n');
    if (!record.thrown.isEmpty()) {
        line += QStringLiteral("    ");
        line += record.thrown;
        line += QLatin1Char('\n');
    }
    return line;
}
