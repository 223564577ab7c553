#pragma once
// The real main window of a station, for the window's tests. A station folder with the given
// settings and list files; start-up runs in-process exactly as the program runs it (the hooks
// of app/main.cpp, Core::main with its arguments); the real window is built and shown, and the
// test's body runs on the GUI thread inside the program's event loop.
//
// Start-up and the preferences store are once per process, so each window test runs alone in a
// child process of the test executable (the parent only starts the display and judges the
// child):
//
//   TEST(WindowMain, ShowsStoredValues)
//   {
//       WINDOW_TEST_IN_CHILD(WindowKit::Display::Offscreen);
//       WindowKit::Window w;
//       w.station().put({{"level", "3"}, {"authed", "true"}});
//       w.run([&] {
//           EXPECT_TRUE(w.button("3 Vollzugriff"));
//           w.screenshot("main-tab");
//       });
//   }
//
// Information message boxes are closed by the kit as they appear and recorded (messages());
// a test that wants to answer a box itself sets onMessageBox.
#include "QtTsan.h"
#include "core/StationKit.h"

#include "base/Core.h"
#include "console/MessageConsole.h"
#include "hooks/UiHooks.h"
#include "startup/ProcessExit.h"
#include "widgets/Gui.h"
#include "window/UiInstall.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

extern char** environ;

namespace WindowKit {

enum class Display {
    Offscreen, // Qt's offscreen platform: no tray, no window manager
    Xvfb,      // an X server of the test's own
    XvfbTray,  // the X server with a tray host (trayer)
};

inline bool isChild() { return qEnvironmentVariableIsSet("TESS_WINDOWKIT_CHILD"); }

// A process of the parent's, ended by its process id.
class Peer {
public:
    Peer() = default;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() { stop(); }

    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, int stdoutFd = -1)
    {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e)
            envStore.emplace_back(*e);
        for (const std::string& e : env)
            envStore.push_back(e);
        std::vector<char*> envp;
        for (std::string& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdoutFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            m_pid = -1;
        return m_pid > 0;
    }
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// Xvfb on a display number it picks itself, and optionally trayer as the tray host.
class XServer {
public:
    bool start(bool tray)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const bool ok = m_xvfb.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24",
                                      "-nolisten", "tcp"});
        ::close(fds[1]);
        if (!ok) {
            ::close(fds[0]);
            return false;
        }
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c;
        pollfd pfd{fds[0], POLLIN, 0};
        while (::poll(&pfd, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty())
            return false;
        m_display = QStringLiteral(":") + QString::fromStdString(number);
        if (!tray)
            return true;
        const std::string env = "DISPLAY=" + m_display.toStdString();
        if (!m_trayer.start({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height",
                             "32", "--transparent", "false", "--SetDockType", "true"},
                            {env}))
            return false;
        // The tray is there once trayer's window exists.
        for (int i = 0; i < 100; ++i) {
            QProcess probe;
            QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
            pe.insert(QStringLiteral("DISPLAY"), m_display);
            probe.setProcessEnvironment(pe);
            probe.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"),
                                                    QStringLiteral("trayer")});
            if (probe.waitForFinished(2000) && probe.exitCode() == 0 && !probe.readAllStandardOutput().trimmed().isEmpty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    QString display() const { return m_display; }

private:
    Peer m_xvfb;
    Peer m_trayer;
    QString m_display;
};

struct ChildResult {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// Child side: ends the process once gtest has reported, before static destructors would run
// under the sources' threads.
class ChildEnd : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override
    {
        MessageConsole::release();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(unit.Passed() ? 0 : 1);
    }
};

// In the parent: runs the current test alone in a child process (with its own X server when
// asked) and returns how it ended. In the child: nullopt, and the test goes on.
inline std::optional<ChildResult> inChild(Display display = Display::Offscreen, int timeoutMs = 120000)
{
    if (isChild()) {
        static bool listening = false;
        if (!listening) {
            ::testing::UnitTest::GetInstance()->listeners().Append(new ChildEnd);
            listening = true;
        }
        return std::nullopt;
    }
    ChildResult result;
    XServer x;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESS_WINDOWKIT_CHILD"), QStringLiteral("1"));
    if (display == Display::Offscreen) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
    } else {
        if (!x.start(display == Display::XvfbTray)) {
            result.output = QStringLiteral("Xvfb (or trayer) did not start");
            return result;
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x.display());
    }
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The child's standard error goes through its console: a sanitizer's report at a halt would
    // be lost in the pipe, so the sanitizers write to files the parent prints.
    QTemporaryDir reports;
    for (const char* name : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const QString key = QString::fromLatin1(name);
        const QString options = env.value(key);
        env.insert(key, (options.isEmpty() ? QString() : options + QLatin1Char(':')) + QStringLiteral("log_path=")
                            + reports.filePath(QString::fromLatin1(name).section(QLatin1Char('_'), 0, 0).toLower()));
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                {QStringLiteral("--gtest_filter=") + name});
    if (!child.waitForStarted(10000)) {
        result.output = QStringLiteral("child did not start");
        return result;
    }
    result.finished = child.waitForFinished(timeoutMs);
    if (!result.finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    result.output = QString::fromLocal8Bit(child.readAll());
    for (const QString& name : QDir(reports.path()).entryList(QDir::Files)) {
        QFile report(reports.filePath(name));
        if (report.open(QIODevice::ReadOnly))
            result.output += QString::fromLocal8Bit(report.readAll());
    }
    std::fputs(result.output.toLocal8Bit().constData(), stdout);
    return result;
}

#define WINDOW_TEST_IN_CHILD(...)                                                                \
    if (auto child_ = WindowKit::inChild(__VA_ARGS__)) {                                         \
        EXPECT_TRUE(child_->finished) << "the window test did not end in time";                 \
        EXPECT_EQ(child_->exitCode, 0) << "the window test failed in its process (output above)"; \
        return;                                                                                  \
    }

// An event line (Core::ereignis) as the kit saw it pass.
struct EventSeen {
    QString text;
    bool windowShown = false;
};

// An information box as the kit saw it.
struct MessageSeen {
    QString title;
    QString text;
    bool windowShown = false; // whether the main window was visible when the box came
    bool beforeBuild = false; // whether the box came before the window's build began
};

class Window {
public:
    Window() { EXPECT_TRUE(isChild()) << "a window test must start with WINDOW_TEST_IN_CHILD"; }

    StationKit::Station& station() { return m_station; }
    // Arguments of the program (without its name).
    void setArguments(const QStringList& args) { m_args = args; }
    // Answers a message box (return true) instead of the kit; called on the GUI thread.
    std::function<bool(QMessageBox*)> onMessageBox;
    // Run on the GUI thread right before and right after the window's build.
    std::function<void()> beforeBuild;
    std::function<void()> afterBuild;

    // Start-up in-process in the station's folder, the window built and shown, then `body` on
    // the GUI thread. Returns once the body has run and start-up's loop has ended.
    void run(const std::function<void()>& body)
    {
        static bool ran = false;
        ASSERT_FALSE(ran) << "one window per process";
        ran = true;
        const QString before = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_station.dir()));

        UiInstall::install();
        auto makeApp = UiHooks::guiApplication.get();
        UiHooks::guiApplication.set([this, makeApp](int& argc, char** argv) -> QCoreApplication* {
            QCoreApplication* app = makeApp(argc, argv);
            auto* timer = new QTimer(app);
            QObject::connect(timer, &QTimer::timeout, app, [this] { answerBoxes(); });
            timer->start(20);
            return app;
        });
        auto build = UiHooks::createAndShowGUI.get();
        UiHooks::createAndShowGUI.set([this, build, body] {
            if (beforeBuild)
                beforeBuild();
            m_buildStarted = true;
            build();
            m_built = true;
            m_seen->shown = Gui::wnd && Gui::wnd->isVisible();
            if (afterBuild)
                afterBuild();
            QTimer::singleShot(0, [this, body] {
                try {
                    body();
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "body threw: " << e.what();
                }
                // Nothing reaches the window any more once the body is done. A source thread
                // may still be inside a hook it took before; what that touches is shared.
                UiHooks::ereignis.set([](const QString&) {});
                UiHooks::lastAlert.set([](const QString&) {});
                UiHooks::emailServiceButtonText.set([](const QString&) {});
                UiHooks::authButtonText.set([](const QString&) {});
                UiHooks::enableFunctions.set([] {});
                UiHooks::messageBox.clear();
                QCoreApplication::exit(0);
            });
        });
        auto ereignis = UiHooks::ereignis.get();
        // The record outlives this object: a source thread may report after the test is over.
        UiHooks::ereignis.set([seen = m_seen, ereignis](const QString& text) {
            {
                std::lock_guard lock(seen->mutex);
                seen->events.push_back({text, seen->shown.load()});
            }
            ereignis(text);
        });
        struct Ended {
            int status;
        };
        ProcessExit::hook.set([](int status) { throw Ended{status}; });

        std::vector<QByteArray> storage{QByteArray("tessaline")};
        for (const QString& a : m_args)
            storage.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = int(storage.size());
        try {
            Core::main(argc, argv.data());
            ADD_FAILURE() << "Core::main returned";
        } catch (const Ended& e) {
            EXPECT_EQ(e.status, 0);
        }
        ProcessExit::hook.clear();
        EXPECT_TRUE(m_built) << "the window was not built";
        QDir::setCurrent(before);
    }

    bool built() const { return m_built; }

    // --- while the body runs ------------------------------------------------------------------
    QWidget* window() const { return Gui::wnd; }

    // Every widget of type T below the main window (and in other top-level windows) that
    // satisfies `match`.
    template <class T = QWidget>
    QList<T*> findAll(const std::function<bool(T*)>& match = {}) const
    {
        QList<T*> out;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<T*>(top); t && (!match || match(t)))
                out << t;
            for (T* w : top->findChildren<T*>())
                if (!match || match(w))
                    out << w;
        }
        return out;
    }
    // The control whose caption (button or label text) or accessible name is `caption`.
    template <class T = QWidget>
    T* find(const QString& caption) const
    {
        const QList<T*> all = findAll<T>([&](T* w) { return captionOf(w) == caption || w->accessibleName() == caption; });
        return all.isEmpty() ? nullptr : all.first();
    }
    QAbstractButton* button(const QString& caption) const { return find<QAbstractButton>(caption); }
    QLabel* label(const QString& caption) const { return find<QLabel>(caption); }

    // The tab widget of the window and a switch to the tab with this title (blanks included).
    QTabWidget* tabs() const
    {
        const QList<QTabWidget*> all = findAll<QTabWidget>();
        return all.isEmpty() ? nullptr : all.first();
    }
    QWidget* showTab(const QString& title) const
    {
        QTabWidget* t = tabs();
        if (!t)
            return nullptr;
        for (int i = 0; i < t->count(); ++i) {
            if (t->tabText(i) == title) {
                t->setCurrentIndex(i);
                QTest::qWait(50);
                return t->widget(i);
            }
        }
        return nullptr;
    }
    // The widget of a grid cell: the cell's own widget, or the first one its layout holds.
    static QWidget* cellWidget(QLayoutItem* item)
    {
        if (!item)
            return nullptr;
        if (QWidget* w = item->widget())
            return w;
        if (QLayout* l = item->layout())
            for (int i = 0; i < l->count(); ++i)
                if (QWidget* w = l->itemAt(i)->widget())
                    return w;
        return nullptr;
    }
    // The widget of type T in a grid cell: the cell's widget itself or one inside it.
    template <class T>
    static T* inCell(QLayoutItem* item)
    {
        QWidget* w = cellWidget(item);
        if (!w)
            return nullptr;
        if (T* t = qobject_cast<T*>(w))
            return t;
        return w->findChild<T*>();
    }

    // The controls of a settings row (column 2), found by its heading in the given tab.
    QList<QWidget*> rowControls(const QString& tabTitle, const QString& heading) const
    {
        QWidget* tab = showTab(tabTitle);
        if (!tab)
            return {};
        for (QGridLayout* grid : tab->findChildren<QGridLayout*>()) {
            for (int i = 0; i < grid->count(); ++i) {
                QLabel* l = inCell<QLabel>(grid->itemAt(i));
                if (!l || l->text() != heading)
                    continue;
                int row, col, rs, cs;
                grid->getItemPosition(i, &row, &col, &rs, &cs);
                if (col != 0)
                    continue;
                QLayoutItem* item = grid->itemAtPosition(row, 2);
                if (!item || !item->widget())
                    return {};
                QList<QWidget*> out;
                for (QWidget* w : item->widget()->findChildren<QWidget*>())
                    out << w;
                return out.isEmpty() ? QList<QWidget*>{item->widget()} : out;
            }
        }
        return {};
    }

    // Spins the event loop until `done` holds or the time is up.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    QByteArray settingsFile() const { return m_station.read(QStringLiteral("settings.txt")); }
    QString log() const { return m_station.log(); }
    QString consoleText() const
    {
        auto* view = find<QTextEdit>(QStringLiteral("Konsole"));
        return view ? view->toPlainText() : QString();
    }
    const std::vector<MessageSeen>& messages() const { return m_messages; }
    std::vector<EventSeen> events() const
    {
        std::lock_guard lock(m_seen->mutex);
        return m_seen->events;
    }
    bool sawMessage(const QString& text) const
    {
        for (const MessageSeen& m : m_messages)
            if (m.text == text)
                return true;
        return false;
    }

    // Saves the widget (default: the main window) under <build>/screenshots/<name>.png.
    void screenshot(const QString& name, QWidget* widget = nullptr) const
    {
        QWidget* w = widget ? widget : window();
        if (!w)
            return;
        const QString dir = TestSupport::binaryDir() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

private:
    template <class T>
    static QString captionOf(T* w)
    {
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->text();
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        return QString();
    }

    bool answered(QMessageBox* box) const
    {
        for (const QPointer<QMessageBox>& p : m_answered)
            if (p == box)
                return true;
        return false;
    }

    void answerBoxes()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible() || answered(box))
                continue;
            if (onMessageBox && onMessageBox(box)) {
                m_answered << box;
                continue;
            }
            if (box->icon() != QMessageBox::Information)
                continue; // the close confirmation is the test's to answer
            m_answered << box;
            m_messages.push_back({box->windowTitle(), box->text(), Gui::wnd && Gui::wnd->isVisible(), !m_buildStarted});
            QPointer<QMessageBox> p(box);
            QTimer::singleShot(0, [p] {
                if (!p)
                    return;
                if (QPushButton* b = p->defaultButton())
                    b->click();
                else
                    p->accept();
            });
        }
    }

    StationKit::Station m_station;
    QStringList m_args;
    bool m_buildStarted = false;
    bool m_built = false;
    std::vector<MessageSeen> m_messages;
    // Event lines as they passed, from any thread.
    struct Seen {
        std::mutex mutex;
        std::vector<EventSeen> events;
        std::atomic<bool> shown{false}; // whether the window was shown when an event came
    };
    std::shared_ptr<Seen> m_seen = std::make_shared<Seen>();
    QList<QPointer<QMessageBox>> m_answered; // a box's address may come again after it is gone
};

} // namespace WindowKit

// The main of a window test executable.
#define WINDOW_TEST_MAIN()                          \
    int main(int argc, char** argv)                 \
    {                                               \
        ::testing::InitGoogleTest(&argc, argv);     \
        const int rc = RUN_ALL_TESTS();             \
        std::fflush(stdout);                        \
        std::_Exit(rc);                             \
    }
