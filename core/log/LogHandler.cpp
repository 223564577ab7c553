/*
 * Holds the formatter and the one-time error report that handlers share. Formatters are handed out
 * as shared_ptr copies, so one replaced during a publish lives until that call ends.
 */
#include "log/LogHandler.h"

#include "log/ConsoleStream.h"

void LogHandler::setFormatter(std::shared_ptr<LogFormatter> formatter)
{
    std::lock_guard lock(m_formatterMutex);
    m_formatter = std::move(formatter);
}

std::shared_ptr<LogFormatter> LogHandler::formatter() const
{
    std::lock_guard lock(m_formatterMutex);
    return m_formatter;
}

// Check and store share one lock, so two threads arriving without a formatter both get the one
// stored first.
std::shared_ptr<LogFormatter> LogHandler::formatterOr(std::shared_ptr<LogFormatter> made)
{
    std::lock_guard lock(m_formatterMutex);
    if (!m_formatter)
        m_formatter = std::move(made);
    return m_formatter;
}

void LogHandler::reportError(const QString& what, int code)
{
    // exchange() returns false to one caller only, even when failures coincide.
    if (m_errorReported.exchange(true))
        return;
    const QString line = QStringLiteral("log handler failure ") + QString::number(code) + QStringLiteral(": ")
        + what + QLatin1Char('\n');
    ConsoleStream::writeLine(stderr, line.toLocal8Bit());
}
