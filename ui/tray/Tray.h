#pragma once
// The icon in the desktop's notification area: activating it shows or hides the main window,
// its menu removes it, and it carries the event messages (pop-ups titled "Ereignis").
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

class Tray {
public:
    // Shows `title` and `message` on `trayIcon` when triggered; event messages use showEreignis.
    class ShowMessageListener {
    public:
        ShowMessageListener(QSystemTrayIcon* trayIcon, const QString& title, const QString& message,
                            QSystemTrayIcon::MessageIcon messageType);
        void actionPerformed();
        void showEreignis(const QString& text);

    private:
        QSystemTrayIcon* m_trayIcon;
        QString m_title;
        QString m_message;
        QSystemTrayIcon::MessageIcon m_messageType;
    };

    // Logs "loading tray... " and sets the icon up on the GUI thread. The arguments are unused.
    static void main(const QStringList& args);

    // The event notifier; null while no icon is in the notification area. GUI thread only.
    static ShowMessageListener* infoAction();
    // The icon, once set up (tests); null before or without a notification area.
    static QSystemTrayIcon* trayIcon();
    // Whether the icon is in the notification area now.
    static bool isShown();

    // Shows the text as an event message when a notifier exists, else drops it. Any thread;
    // returns at once.
    static void ereignis(const QString& text);
    // The last-alarm label gets `text` (already carrying the time); any thread.
    static void lastAlert(const QString& text);
};
