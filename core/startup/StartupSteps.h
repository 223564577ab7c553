#pragma once
// The steps of Core::main, in the order it runs them (kept apart from the entry so each step
// reads as one function).
#include <QStringList>

#include <functional>

namespace StartupSteps {

// Everything before the command line: line separator, log, working directory, preferences
// store and program node, the six lists, the settings read at start, then the first start or
// the later start.
void initialState();

// The command-line mode. Ends the process with status 0 after a help request or a
// command-line alarm; otherwise returns. `beforeAlarm` runs just before an alarm is evaluated.
void commandLine(const QStringList& args, const std::function<void()>& beforeAlarm);

// The settings read only after the command line, and the library path line.
void lateSettings();

} // namespace StartupSteps
