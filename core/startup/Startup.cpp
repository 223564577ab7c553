// Start-up: the one place where the process-wide state is put together, strictly in order,
// then either the command-line alarm (and the end of the process) or the hand-over to the
// window. Everything here runs on the main thread before any other program thread exists.
#include "base/Core.h"

#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "net/UpdateCheck.h"
#include "startup/ProcessExit.h"
#include "startup/StartupSteps.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Whether the window toolkit can open a window here. Without a display, making the toolkit's
// application object would end the process, so a station without one never tries.
bool displayUsable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (const char* headless : {"offscreen", "minimal", "vnc", "linuxfb", "eglfs"}) {
        if (platform.startsWith(QLatin1String(headless)))
            return true;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// The application object: the toolkit's when a window can be shown, else a plain one.
struct Application {
    std::unique_ptr<QCoreApplication> app;
    bool gui = false;

    void makeGui(int& argc, char** argv)
    {
        if (app)
            return;
        if (displayUsable()) {
            if (auto fn = UiHooks::guiApplication.get()) {
                if (QCoreApplication* a = fn(argc, argv)) {
                    app.reset(a);
                    gui = true;
                    return;
                }
            }
        }
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void makePlain(int& argc, char** argv)
    {
        if (app)
            return;
        if (auto fn = UiHooks::commandLineApplication.get())
            app.reset(fn(argc, argv));
        if (!app)
            app = std::make_unique<QCoreApplication>(argc, argv);
    }
};

// Message boxes of the steps before the command line while no toolkit exists.
class DeferredMessages {
public:
    ~DeferredMessages() { stop(); }
    void collect()
    {
        m_collecting = true;
        UiHooks::messageBox.set([this](const QString& text, const QString& title) {
            Core::logger()->severe(QStringLiteral("Meldung: ") + text);
            std::lock_guard lock(m_mutex);
            m_boxes.push_back({text, title});
        });
    }
    void stop()
    {
        if (m_collecting)
            UiHooks::messageBox.clear();
        m_collecting = false;
    }
    // Each box in turn, blocking as at a start without arguments.
    void show()
    {
        std::vector<std::pair<QString, QString>> boxes;
        {
            std::lock_guard lock(m_mutex);
            boxes.swap(m_boxes);
        }
        if (auto fn = UiHooks::messageBox.get()) {
            for (const auto& [text, title] : boxes)
                fn(text, title);
        }
    }

private:
    bool m_collecting = false;
    std::mutex m_mutex;
    std::vector<std::pair<QString, QString>> m_boxes;
};

// A failure that escapes a step is logged and start-up goes on: it never ends the process with
// a status other than 0.
template <class Fn>
void guarded(const char* step, Fn&& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        Core::logger()->severe(QStringLiteral("Start: ") + QString::fromLatin1(step) + QStringLiteral(": ")
                               + QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

int Core::main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Every alarm is evaluated and sent on a short-lived thread of its own. glibc would give
    // such threads up to eight malloc arenas per core, each keeping what it once held, so the
    // station's memory crept up with every burst of alarms; one arena keeps it flat.
    mallopt(M_ARENA_MAX, 1);
#endif
    // Start-up message boxes need the toolkit before the command line is looked at; a run
    // with arguments may be a command-line alarm, which must work without a display, so it
    // makes its application object only once the command line has been handled.
    Application application;
    if (argc <= 1)
        application.makeGui(argc, argv);

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // With arguments no window exists yet: a box of the first steps is logged at once and, when
    // the run goes on to the window, shown (and waited for) before the window is built.
    DeferredMessages deferred;
    if (!application.app)
        deferred.collect();

    guarded("initialState", [] { StartupSteps::initialState(); }); // log, store, lists, settings

    // The command line either ends the process or returns.
    guarded("commandLine", [&] { StartupSteps::commandLine(args, [&] { application.makePlain(argc, argv); }); });

    guarded("lateSettings", [] { StartupSteps::lateSettings(); }); // settings read after it

    // The window is built on the event thread once the loop runs.
    deferred.stop();
    application.makeGui(argc, argv);
    if (application.gui)
        deferred.show();
    const bool window = application.gui && UiHooks::createAndShowGUI.isSet();
    if (window) {
        QMetaObject::invokeMethod(application.app.get(), [] {
            if (auto fn = UiHooks::createAndShowGUI.get())
                fn();
        }, Qt::QueuedConnection);
    }

    // The version check, on a thread of its own.
    std::thread versionCheck;
    guarded("UpdateCheck", [&] { versionCheck = UpdateCheck::start(); });

    if (!window) {
        // Every source is started by the window: a station run without one has nothing to do.
        Core::logger()->severe(QStringLiteral(
            "Kein Fenster: ohne Anzeige kann Tessaline nur Alarme von der Kommandozeile senden. Programm beendet."));
        if (versionCheck.joinable())
            versionCheck.join();
        ProcessExit::exit(0);
    }
    versionCheck.detach();

    // The main thread becomes the event thread; the window's exit path ends the process.
    application.app->exec();
    ProcessExit::exit(0);
}
