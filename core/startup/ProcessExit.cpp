#include "startup/ProcessExit.h"

#include "base/Core.h"
#include "log/LogSetup.h"
#include "log/Logger.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

void ProcessExit::closeLog()
{
    auto handlers = Core::logger()->handlers();
    for (const auto& h : Logger::root()->handlers()) {
        if (std::find(handlers.begin(), handlers.end(), h) == handlers.end())
            handlers.push_back(h); // a handler on both is closed once
    }
    for (const auto& h : handlers) {
        try {
            h->flush();
            h->close();
        } catch (...) {
            // A handler that fails to close must not keep the process alive.
        }
    }
}

void ProcessExit::exit(int status)
{
    if (auto fn = hook.get())
        fn(status);
    closeLog();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
