#include "log/LogSetup.h"

#include "hooks/UiHooks.h"
#include "log/ConsoleLogHandler.h"
#include "log/ConsoleStream.h"
#include "log/FileLogHandler.h"
#include "log/Logger.h"

#include <mutex>

#ifndef _WIN32
#include <csignal>
#endif

namespace {
std::mutex g_mutex;
std::shared_ptr<FileLogHandler> g_file;
std::shared_ptr<ConsoleLogHandler> g_console;
} // namespace

bool LogSetup::setUp(int version)
{
#ifndef _WIN32
    // A console whose reader has gone (a closed pipe or socket) must fail the write, not end
    // the station with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Logger* main = Logger::getLogger(mainLoggerName);
    main->setLevel(fileLevel);
    {
        // A second set-up replaces the first one's handlers instead of doubling every line.
        std::lock_guard lock(g_mutex);
        if (g_file) {
            main->removeHandler(g_file);
            g_file->close();
            g_file.reset();
        }
        if (g_console) {
            main->removeHandler(g_console);
            g_console.reset();
        }
    }

    FileLogHandler::Failure failure;
    auto file = FileLogHandler::open(filePattern, &failure);
    if (!file) {
        ConsoleStream::writeLine(stderr, (QStringLiteral("Log file not opened: ") + failure.description
                                             + QLatin1Char('\n')).toLocal8Bit());
        // The records now reach only the default handlers, on standard error: they show what
        // the console would have shown, not every step the main logger lets through.
        for (const auto& handler : Logger::root()->handlers())
            handler->setLevel(consoleLevel);
        if (failure.kind == FileLogHandler::FailureKind::Permission)
            UiHooks::showMessage(QStringLiteral("Logger konnte nicht gestartet werden, Security Exception!"));
        else
            UiHooks::showMessage(QStringLiteral("Logger konnte nicht gestartet werden, IOException! ")
                                 + failure.description);
        return false;
    }
    file->setLevel(fileLevel);
    main->addHandler(file);

    auto console = std::make_shared<ConsoleLogHandler>();
    console->setLevel(consoleLevel);
    console->setSplitLevel(splitLevel);
    main->addHandler(console);

    // The same two handlers serve every other logger; the main logger's records reach them
    // once because a logger never hands a record twice to the same handler.
    Logger::root()->setHandlers({file, console});
    {
        std::lock_guard lock(g_mutex);
        g_file = file;
        g_console = console;
    }

    main->info(QStringLiteral("Log Created. Tessaline Version: ") + QString::number(version));
    return true;
}

std::shared_ptr<FileLogHandler> LogSetup::fileHandler()
{
    std::lock_guard lock(g_mutex);
    return g_file;
}

std::shared_ptr<ConsoleLogHandler> LogSetup::consoleHandler()
{
    std::lock_guard lock(g_mutex);
    return g_console;
}
