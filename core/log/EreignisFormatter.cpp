#include "log/EreignisFormatter.h"

#include <QDateTime>
#include <QLocale>

const QString EreignisFormatter::dateFormat = QStringLiteral("dd.MM. HH:mm:ss");

QString EreignisFormatter::format(const LogRecord& record)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(record.millis).toLocalTime();
    QString line = QLocale::c().toString(when, dateFormat);
    line += QStringLiteral(" - ");
    line += levelName(record.level);
    line += QStringLiteral(": ");
    line += record.message.isNull() ? QStringLiteral("null") : record.message;
    line += QLatin1Char('\n');
    return line;
}
