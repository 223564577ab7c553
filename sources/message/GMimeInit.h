#pragma once
// One initialisation of the MIME library for the whole process: the mailbox receivers and the
// folder watcher may parse their first mail at the same moment on different threads.
// Include only where GMime is linked.
#include <gmime/gmime.h>

#include <mutex>

inline void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}
