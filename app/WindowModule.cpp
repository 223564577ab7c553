/*
 * Loads the window module once from the program's own directory and runs its install function. The
 * two hooks set by installLoaders() call load(), then fetch their hook again and forward the call
 * to the one now in place. The mutex and g_loaded make later calls return without loading again,
 * and a failed step is logged and ends the process.
 */
#include "WindowModule.h"

#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "startup/ProcessExit.h"

#include <QString>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

constexpr const char* moduleFile = "tessaline-window.so";
constexpr const char* entryName = "tessaline_window_install";

std::atomic<bool> g_loaded{false};

[[noreturn]] void fail(const std::string& what)
{
    Core::logger()->severe(QStringLiteral("Fenstermodul konnte nicht geladen werden: ") + QString::fromLocal8Bit(what)
                           + QStringLiteral(". Programm beendet."));
    ProcessExit::exit(1);
}

} // namespace

std::string WindowModule::path()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string exe(buf, static_cast<size_t>(n));
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    // For /opt/a/prog the last slash is at 6, so the first 7 characters, /opt/a/, go before the
    // module's name.
    return exe.substr(0, slash + 1) + moduleFile;
}

void WindowModule::load()
{
    static std::mutex m;
    // A second caller waits here until install() has finished and then finds the flag set;
    // install() itself must not call load(), as the mutex is not recursive.
    std::lock_guard lock(m);
    if (g_loaded.load())
        return;
    const std::string file = path();
    if (file.empty())
        fail(std::string("eigener Programmpfad nicht lesbar (") + moduleFile + ")");
    // Every symbol resolved now: a module that does not fit the program fails here, clearly,
    // and not at its first call.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = ::dlerror();
        fail(err ? std::string(err) : file);
    }
    auto install = reinterpret_cast<void (*)()>(::dlsym(handle, entryName));
    if (!install)
        fail(file + ": " + entryName + " fehlt");
    install();
    // Set last, so a hook that reads the flag without the mutex sees true only after install() is
    // done.
    g_loaded.store(true);
}

void WindowModule::installLoaders()
{
    UiHooks::guiApplication.set([](int& argc, char** argv) -> QCoreApplication* {
        if (g_loaded.load())
            return nullptr; // the module installed none of its own
        load();
        auto fn = UiHooks::guiApplication.get();
        return fn ? fn(argc, argv) : nullptr;
    });
    UiHooks::commandLineApplication.set([](int& argc, char** argv) -> QCoreApplication* {
        // Without printing the alarm needs nothing of the module.
        if (!AlarmPrinterSettings::print.get() || g_loaded.load())
            return nullptr;
        load();
        auto fn = UiHooks::commandLineApplication.get();
        return fn ? fn(argc, argv) : nullptr;
    });
}
