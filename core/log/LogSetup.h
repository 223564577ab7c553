#pragma once
// The start of the station's log: the main logger "net.velmor.TELVORIX" with the file handler
// and the console handler, which also become the default handlers of every other logger (so the
// preferences store's failures reach the same file and console, once).
//
// Levels: the main logger and the file take everything from FINEST up; the console shows INFO
// and above, and WARNING and above go to standard error.
#include "log/LogRecord.h"

#include <QString>

#include <memory>

class ConsoleLogHandler;
class FileLogHandler;

namespace LogSetup {

inline constexpr Level fileLevel = Level::Finest;
inline constexpr Level consoleLevel = Level::Info;
inline constexpr Level splitLevel = Level::Warning;

inline const QString mainLoggerName = QStringLiteral("net.velmor.TELVORIX");
inline const QString filePattern = QStringLiteral("TELVORIX-log.%u.%g.txt");

// Sets up the log and logs "Log Created. Tessaline Version: <version>". When the file cannot
// be opened the failure goes to standard error and into a message box, the console handler is
// not attached, the default handlers keep to the console level, and false is returned;
// start-up goes on either way.
bool setUp(int version);

// The handlers attached by the last successful setUp (null before).
std::shared_ptr<FileLogHandler> fileHandler();
std::shared_ptr<ConsoleLogHandler> consoleHandler();

} // namespace LogSetup
