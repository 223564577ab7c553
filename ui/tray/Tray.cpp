/*
 * Sets up the tray icon on the GUI thread and turns event texts from other threads into its
 * pop-ups. Tray::main has to come first: it hands setUp to GuiThread::post, and setUp fills g_icon
 * and g_infoAction before it raises g_notifier. ereignis checks that atomic flag on the caller's
 * thread and posts only when it is set; the posted function then uses the pointers, which stay on
 * the GUI thread. lastAlert works without an icon, as it writes to the label in Gui.
 */
#include "tray/Tray.h"

#include "widgets/Gui.h"

#include "base/Core.h"
#include "log/Logger.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QWidget>

#include <atomic>
#include <cstdio>

namespace {

QSystemTrayIcon* g_icon = nullptr;                  // GUI thread only
Tray::ShowMessageListener* g_infoAction = nullptr;  // GUI thread only
std::atomic<bool> g_notifier{false};                // whether events are worth posting

void printLine(const char* text)
{
    std::fputs(text, stdout);
    std::fputs(Core::lineSeparator.get().toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

void toggleWindow()
{
    QWidget* wnd = Gui::wnd;
    if (!wnd)
        return;
    // A minimised window still counts as visible, so without the second test a click would hide it
    // instead of restoring it.
    if (wnd->isVisible() && !wnd->isMinimized()) {
        wnd->hide();
    } else {
        wnd->showNormal();
        wnd->raise();
        wnd->activateWindow();
    }
}

void setUp()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        printLine("Tray unavailable");
        return;
    }
    const QPixmap image(QStringLiteral(":/tel-d.gif"));
    auto* menu = new QMenu;
    auto* icon = new QSystemTrayIcon(QIcon(image));
    icon->setToolTip(QStringLiteral("Telvor Arkon Tessaline"));
    icon->setContextMenu(menu);
    QObject::connect(icon, &QSystemTrayIcon::activated, icon, [](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            toggleWindow();
    });
    QAction* remove = menu->addAction(QStringLiteral("Dieses Trayicon entfernen"));
    // Hiding keeps the object alive, so g_icon stays valid and isShown() turns false.
    QObject::connect(remove, &QAction::triggered, icon, [icon] { icon->hide(); });
    icon->show();
    g_icon = icon;
    // On failure g_icon is already set, but g_infoAction stays null and g_notifier false, so
    // events are dropped.
    if (!icon->isVisible()) {
        printLine("Can't add to tray");
        return;
    }
    g_infoAction = new Tray::ShowMessageListener(icon, QStringLiteral("Tessaline"),
                                                 QStringLiteral("Tessaline läuft."), QSystemTrayIcon::Information);
    g_notifier = true;
}

} // namespace

Tray::ShowMessageListener::ShowMessageListener(QSystemTrayIcon* trayIcon, const QString& title,
                                               const QString& message, QSystemTrayIcon::MessageIcon messageType)
    : m_trayIcon(trayIcon), m_title(title), m_message(message), m_messageType(messageType)
{
}

void Tray::ShowMessageListener::actionPerformed() { m_trayIcon->showMessage(m_title, m_message, m_messageType); }

void Tray::ShowMessageListener::showEreignis(const QString& text)
{
    m_trayIcon->showMessage(QStringLiteral("Ereignis"), text, m_messageType);
}

void Tray::main(const QStringList&)
{
    Core::logger()->fine(QStringLiteral("loading tray... "));
    GuiThread::post(setUp);
}

Tray::ShowMessageListener* Tray::infoAction() { return g_infoAction; }
QSystemTrayIcon* Tray::trayIcon() { return g_icon; }
bool Tray::isShown() { return g_icon && g_icon->isVisible(); }

void Tray::ereignis(const QString& text)
{
    if (!g_notifier.load())
        return; // before the icon exists events are dropped
    // The text is captured by value because the function may run after the caller has returned.
    GuiThread::post([text] {
        if (g_infoAction)
            g_infoAction->showEreignis(text);
    });
}

void Tray::lastAlert(const QString& text)
{
    GuiThread::post([text] {
        if (Gui::lbLastAlert)
            Gui::lbLastAlert->setText(text);
    });
}
