// The program's start-up with the window, ended as soon as the main window is exposed on the
// display, for the window figures of bench/bench_window.py (timed as a whole process there).
// The memory at rest is measured on the program itself.
#include "base/Core.h"
#include "console/MessageConsole.h"
#include "hooks/UiHooks.h"
#include "startup/ProcessExit.h"
#include "widgets/Gui.h"
#include "window/UiInstall.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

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

} // namespace

int main(int argc, char** argv)
{
    UiInstall::install();
    auto build = UiHooks::createAndShowGUI.get();
    UiHooks::createAndShowGUI.set([build] {
        build();
        QWindow* window = Gui::wnd ? Gui::wnd->windowHandle() : nullptr;
        if (!window || window->isExposed()) {
            MessageConsole::release();
            ProcessExit::exit(0);
        }
        window->installEventFilter(new ExposedThenEnd);
    });
    return Core::main(argc, argv);
}
