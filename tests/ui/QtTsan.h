#pragma once
// For the thread sanitizer build: Qt and the X libraries are not instrumented, so what their
// own threads (the X event reader, the raster engine's pool) allocate and free among themselves
// looks unsynchronised to the sanitizer. Accesses made inside those libraries are not judged;
// the program's code is.
//
// QProcess starts its children with clone(CLONE_VM | CLONE_VFORK). The sanitizer's clone
// interceptor treats every clone as a fork and runs the child's half of its fork bookkeeping in
// that child, which shares the caller's memory: the calling thread's state is left wrong, and
// from then on its mutex locks and unlocks are no longer recorded (in a threaded process the
// whole process is marked as forked, and the next new thread ends it). Every later access under a lock on that thread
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

// Interceptors called from uninstrumented libraries (malloc and free in Qt's pools and the X
// reader) are not judged.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }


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
