#pragma once
// For the thread sanitizer build: Qt and the X libraries are not instrumented, so their own
// threads (the X event reader, D-Bus, the raster engine's pool, posted-event delivery) show as
// races the sanitizer cannot see synchronised. Those are suppressed; the program's code is not.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESS_QT_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TESS_QT_TSAN 1
#endif

#ifdef TESS_QT_TSAN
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
#endif
