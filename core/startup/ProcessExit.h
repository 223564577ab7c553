#pragma once
// The one way the program ends itself: the command line after its alarm, the window's
// "Ja, beenden." and a station run without a window. The log is flushed and closed first; the
// process then ends without running static destructors, which would tear down settings, lists
// and the logger under threads that are still running (sources, retries, the version check).
#include "hooks/Hook.h"

namespace ProcessExit {

// Replaces the ending itself, for tests: it receives the status and may throw to hand control
// back. When it returns, the process still ends.
inline Hook<void(int status)> hook;

// Flushes and closes the main log's handlers and both streams, then ends with `status`.
[[noreturn]] void exit(int status);

// Flushes and closes the main log's handlers (part of exit; callable on its own).
void closeLog();

} // namespace ProcessExit
