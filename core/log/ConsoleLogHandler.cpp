/*
 * Picks a console stream by the record's level, formats the record and writes it; an exception
 * thrown by these steps is caught and reported as a handler error.
 */
#include "log/ConsoleLogHandler.h"

#include "log/ConsoleStream.h"
#include "log/EreignisFormatter.h"

#include <cstdio>
#include <exception>

ConsoleLogHandler::ConsoleLogHandler()
{
    setLevel(Level::Info);
}

void ConsoleLogHandler::publish(const LogRecord& record)
{
    try {
        FILE* stream = nullptr;
        // The split level is tested first, so the handler's own level cannot hold such a record
        // back. With split Warning (900) and level Info (800), 900 goes to stderr, 800 to stdout
        // and 700 is dropped.
        if (record.level != Level::Off && atOrAbove(record.level, splitLevel()))
            stream = stderr;
        else if (isLoggable(record))
            stream = stdout;
        else
            return;
        auto f = formatter();
        if (!f)
            f = formatterOr(std::make_shared<EreignisFormatter>());
        const QByteArray bytes = f->format(record).toLocal8Bit();
        if (!ConsoleStream::writeLine(stream, bytes))
            reportError(QStringLiteral("console line not written"), FormatFailure);
    } catch (const std::exception& e) {
        reportError(QString::fromLocal8Bit(e.what()), FormatFailure);
    } catch (...) {
        reportError(QStringLiteral("console line not formatted"), FormatFailure);
    }
}
