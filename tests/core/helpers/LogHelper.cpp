// Runs the log set-up in its working directory for the log tests, which look at its standard
// output, standard error and log file from outside.
//   hold     set up, print "READY <file>" on stderr, then wait until stdin closes
//   route    log one record per level on the main logger and two on another logger
//   quiet    as route, with the console level raised to SEVERE
//   threads  eight threads, 400 lines each, INFO and WARNING alternating
//   setup    set up only; message boxes printed as "BOX|<text>|<title>" on stdout
//   failed   as route, also when the set-up failed
#include "hooks/UiHooks.h"
#include "log/ConsoleLogHandler.h"
#include "log/ConsoleStream.h"
#include "log/FileLogHandler.h"
#include "log/LogSetup.h"
#include "log/Logger.h"

#include <QString>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

void say(FILE* stream, const QString& text)
{
    ConsoleStream::writeLine(stream, (text + QLatin1Char('\n')).toLocal8Bit());
}

void logEveryLevel(Logger* main)
{
    main->severe(QStringLiteral("m-severe"));
    main->warning(QStringLiteral("m-warning"));
    main->info(QStringLiteral("m-info"));
    main->config(QStringLiteral("m-config"));
    main->fine(QStringLiteral("m-fine"));
    main->finer(QStringLiteral("m-finer"));
    main->finest(QStringLiteral("m-finest"));
    main->info(QStringLiteral("zwei\nZeilen"));
    Logger* other = Logger::getLogger(QStringLiteral("net.velmor.FilePreferences"));
    other->severe(QStringLiteral("o-severe"));
    other->info(QStringLiteral("o-info"));
    other->fine(QStringLiteral("o-fine"));
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    UiHooks::messageBox.set([](const QString& text, const QString& title) {
        say(stdout, QStringLiteral("BOX|") + text + QLatin1Char('|') + title);
    });
    const bool ok = LogSetup::setUp(10075);
    Logger* main = Logger::getLogger(LogSetup::mainLoggerName);

    if (mode == "setup")
        return ok ? 0 : 3;
    if (mode == "failed") {
        logEveryLevel(main);
        return ok ? 0 : 3;
    }
    if (!ok)
        return 3;
    if (mode == "hold") {
        say(stderr, QStringLiteral("READY ") + LogSetup::fileHandler()->fileName());
        main->info(QStringLiteral("holding"));
        while (std::fgetc(stdin) != EOF) {
        }
        return 0;
    }
    if (mode == "route" || mode == "quiet") {
        if (mode == "quiet")
            LogSetup::consoleHandler()->setLevel(Level::Severe);
        logEveryLevel(main);
        return 0;
    }
    if (mode == "threads") {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([t, main] {
                const QString padding(300, QLatin1Char('x'));
                for (int i = 0; i < 400; ++i) {
                    const QString text = QStringLiteral("t%1 n%2 ").arg(t).arg(i) + padding + QStringLiteral(" end");
                    if (i % 2)
                        main->warning(text);
                    else
                        main->info(text);
                }
            });
        }
        for (auto& th : threads)
            th.join();
        return 0;
    }
    say(stderr, QStringLiteral("unknown mode"));
    return 2;
}
