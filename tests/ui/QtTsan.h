#pragma once
// For the thread sanitizer build: Qt and the X libraries are not instrumented, so their own
// threads (the X event reader, D-Bus, the raster engine's pool, posted-event delivery) show as
// races the sanitizer cannot see synchronised. Those are suppressed; the program's code is not.
//
// QProcess starts its children with clone(CLONE_VM | CLONE_VFORK). The sanitizer's clone
// interceptor treats every clone as a fork and runs the child's half of its fork bookkeeping in
// that child, which shares the caller's memory: the calling thread's ignore counters end up
// wrong (in a threaded process the whole process is marked as forked), and from then on its
// mutex locks and unlocks are no longer recorded. Every later access under a lock on that thread
// then "races" with the other threads holding the same lock. Such a clone is started as a plain
// fork here instead, which the sanitizer handles (as it does vfork itself).
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESS_QT_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TESS_QT_TSAN 1
#endif

#ifdef TESS_QT_TSAN
#include <cstdarg>

#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

// Accesses made inside the uninstrumented libraries (Qt's pools, the X reader) are not judged.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }

extern "C" const char* __tsan_default_suppressions()
{
    return "race:libQt6Gui.so\n"
           "race:libQt6XcbQpa.so\n"
           "race:libQt6DBus.so\n"
           "race:libxcb.so\n"
           "race:libX11.so\n"
           "race:QCoreApplicationPrivate::sendPostedEvents\n"
           "race:QThreadPoolThread::run\n";
}

// Takes the place of libc's clone for the libraries of this executable (Qt's forkfd).
extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list ap;
    va_start(ap, arg);
    int* parentTid = va_arg(ap, int*);
    void* tls = va_arg(ap, void*);
    int* childTid = va_arg(ap, int*);
    va_end(ap);
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD)) {
        // The child only prepares its descriptors and execs (it reports a failure through a
        // pipe), so its own copy of the memory serves it as well as the shared one.
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(fn(arg));
        if (pid > 0 && (flags & CLONE_PIDFD))
            *parentTid = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        return pid;
    }
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const Clone next = reinterpret_cast<Clone>(::dlsym(RTLD_NEXT, "clone"));
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
#endif
