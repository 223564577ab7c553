/*
 * Loads shared modules from the program's own directory on demand and looks up functions in them
 * by name. A lookup goes through path() to dlopen, keeps the handle for later lookups, and ends
 * the process when the file or the function is missing. For the window module, installLoaders()
 * sets hooks that first load it and then pass the call to the hook found in their place.
 */
#include "ProgramModule.h"

#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "startup/ProcessExit.h"

#include <QString>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

namespace {

std::atomic<bool> g_window{false};

[[noreturn]] void fail(const char* file, const std::string& what)
{
    Core::logger()->severe(QStringLiteral("Modul ") + QString::fromLatin1(file)
                           + QStringLiteral(" konnte nicht geladen werden: ") + QString::fromLocal8Bit(what)
                           + QStringLiteral(". Programm beendet."));
    ProcessExit::exit(1);
}

} // namespace

std::string ProgramModule::path(const char* file)
{
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned count; -1 for
    // an error and 0 both give an empty path.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string exe(buf, static_cast<size_t>(n));
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    return exe.substr(0, slash + 1) + file;
}

void* ProgramModule::entry(const char* file, const char* name)
{
    static std::mutex m;
    static std::map<std::string, void*> handles;
    // Held through dlopen, so code that runs while a module loads must not call entry() again.
    std::lock_guard lock(m);
    void*& handle = handles[file];
    if (!handle) {
        const std::string where = path(file);
        if (where.empty())
            fail(file, "eigener Programmpfad nicht lesbar");
        // Every symbol resolved now: a module that does not fit the program fails here,
        // clearly, and not at its first call.
        handle = ::dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* err = ::dlerror();
            fail(file, err ? std::string(err) : where);
        }
    }
    void* fn = ::dlsym(handle, name);
    if (!fn)
        fail(file, path(file) + ": " + name + " fehlt");
    return fn;
}

void ProgramModule::loadWindow()
{
    if (g_window.load())
        return;
    auto install = reinterpret_cast<void (*)()>(entry(windowFile, "tessaline_window_install"));
    // Of several threads that get here, only the first to set the flag runs the install function.
    if (!g_window.exchange(true))
        install();
}

void ProgramModule::installLoaders()
{
    UiHooks::guiApplication.set([](int& argc, char** argv) -> QCoreApplication* {
        if (g_window.load())
            return nullptr; // the module installed none of its own
        loadWindow();
        // Read again after loading: if the hook is still this lambda, the nested call finds
        // g_window set and returns null, which ends the recursion.
        auto fn = UiHooks::guiApplication.get();
        return fn ? fn(argc, argv) : nullptr;
    });
    UiHooks::commandLineApplication.set([](int& argc, char** argv) -> QCoreApplication* {
        // Without printing the alarm needs nothing of the module.
        if (!AlarmPrinterSettings::print.get() || g_window.load())
            return nullptr;
        loadWindow();
        auto fn = UiHooks::commandLineApplication.get();
        return fn ? fn(argc, argv) : nullptr;
    });
}
