#include "window/UiInstall.h"

#include "window/MainWindow.h"

#include "tabs/MainTab.h"
#include "tray/Tray.h"
#include "widgets/Gui.h"

#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>

#include <exception>

namespace {

bool onGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void showBox(const QString& text, const QString& title)
{
    // Over the main window once it exists, else centred on the screen.
    QMessageBox box(QMessageBox::Information, title.isEmpty() ? QStringLiteral("Meldung") : title, text,
                    QMessageBox::Ok, Gui::wnd);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Blocks on the GUI thread (start-up waits for the user, as the handlers do); from any other
// thread the box is handed over and the caller goes on.
void messageBox(const QString& text, const QString& title)
{
    if (onGuiThread()) {
        showBox(text, title);
        return;
    }
    GuiThread::later([text, title] { showBox(text, title); });
}

// Always queued: the mailbox launcher calls this under its own lock, and a click handler on the
// GUI thread may be the caller.
void setQueued(QPointer<QPushButton>* button, const QString& text)
{
    GuiThread::later([button, text] {
        if (*button)
            (*button)->setText(text);
    });
}

} // namespace

void UiInstall::install()
{
    UiHooks::guiApplication.set([](int& argc, char** argv) -> QCoreApplication* {
        auto* app = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false); // a hidden window lives on in the tray
        // The toolkit splits a large fill over its shared pool, one thread per core, and lets
        // each thread wait half a minute for more. A station repaints seldom: its threads end
        // a second after their last fill and give back their stacks.
        QThreadPool::globalInstance()->setExpiryTimeout(1000);
        UiHooks::messageBox.set(messageBox);
        return app;
    });
    UiHooks::createAndShowGUI.set([] {
        // Runs from the event loop: nothing may escape into the toolkit.
        try {
            MainWindow::createAndShowGUI();
        } catch (const std::exception& e) {
            Core::logger()->severe(QStringLiteral("CreateAndShowGUI: ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            Core::logger()->severe(QStringLiteral("CreateAndShowGUI: unbekannter Fehler"));
        }
        // Only a window has the label; without one the sender prints its own line.
        UiHooks::lastAlert.set([](const QString& text) { Tray::lastAlert(text); });
    });
    UiHooks::ereignis.set([](const QString& text) { Tray::ereignis(text); });
    UiHooks::authButtonText.set([](const QString& text) { setQueued(&Gui::jbVerify, text); });
    UiHooks::emailServiceButtonText.set([](const QString& text) { setQueued(&Gui::jbEmailService, text); });
    UiHooks::enableFunctions.set([] { GuiThread::post([] { MainTab::enableFunctions(); }); });
}
