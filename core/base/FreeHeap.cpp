#include "base/FreeHeap.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>

#ifdef __GLIBC__
#include <sys/auxv.h>
#include <unistd.h>
#endif

void returnFreeHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void restartWithoutThreadCaches(char** argv)
{
#ifdef __GLIBC__
    constexpr const char* name = "GLIBC_TUNABLES";
    constexpr const char* setting = "glibc.malloc.tcache_count";
    // A privileged start drops the tunables, and asking again would never end.
    if (getauxval(AT_SECURE) != 0 || !argv || !argv[0])
        return;
    const char* before = std::getenv(name);
    if (before && std::strstr(before, setting))
        return; // this is the second start, or whoever started us chose a size
    const std::string saved = before ? before : "";
    const std::string value = (saved.empty() ? std::string() : saved + ":") + setting + "=0";
    if (::setenv(name, value.c_str(), 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    // Still here: the program goes on with the caches, as it was started.
    if (before)
        ::setenv(name, saved.c_str(), 1);
    else
        ::unsetenv(name);
#else
    (void)argv;
#endif
}
