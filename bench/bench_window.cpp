// The program's start-up with the window, ended at a chosen moment, for the window figures of
// bench/report.py (timed as a whole process there):
//   TESS_BENCH_WINDOW=shown     ends as soon as the main window is exposed on the display;
//   TESS_BENCH_WINDOW=rest:MS   lets the window rest MS milliseconds, then writes its resident
//                               memory (VmRSS, kB) to the file TESS_BENCH_RSS_FILE and ends.
#include "base/Core.h"
#include "console/MessageConsole.h"
#include "hooks/UiHooks.h"
#include "startup/ProcessExit.h"
#include "widgets/Gui.h"
#include "window/UiInstall.h"

#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace {

class ExposedThenEnd : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            MessageConsole::release();
            ProcessExit::exit(0);
        }
        return false;
    }
};

QByteArray residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = qgetenv("TESS_BENCH_WINDOW");
    UiInstall::install();
    auto build = UiHooks::createAndShowGUI.get();
    UiHooks::createAndShowGUI.set([build, mode] {
        build();
        if (mode.startsWith("rest:")) {
            QTimer::singleShot(mode.mid(5).toInt(), [] {
                QFile out(qEnvironmentVariable("TESS_BENCH_RSS_FILE"));
                if (out.open(QIODevice::WriteOnly))
                    out.write(residentKb() + '\n');
                out.close();
                MessageConsole::release();
                ProcessExit::exit(0);
            });
            return;
        }
        QWindow* window = Gui::wnd ? Gui::wnd->windowHandle() : nullptr;
        if (!window || window->isExposed()) {
            MessageConsole::release();
            ProcessExit::exit(0);
        }
        window->installEventFilter(new ExposedThenEnd);
    });
    return Core::main(argc, argv);
}
