#pragma once
// What core needs from the window, the tray and the printer. Each hook is unset until the
// owning subsystem installs it; the callers below say what happens without it.
#include "hooks/Hook.h"

#include <QByteArray>
#include <QString>

class QCoreApplication;

namespace UiHooks {

// Information message box (over the main window once it exists). Without a window the text
// goes to the log at severe instead, so a station without a display loses no message.
inline Hook<void(const QString& text, const QString& title)> messageBox;
void showMessage(const QString& text, const QString& title = QStringLiteral("Meldung"));

// The last-alarm label below the tabs. Unset while no window exists (command-line mode).
inline Hook<void(const QString& text)> lastAlert;

// Event line shown as tray pop-up titled "Ereignis"; dropped while unset.
inline Hook<void(const QString& text)> ereignis;

// Dispatch sheet after a successful send (keyword, message, address, groups, vehicles).
inline Hook<void(const QString&, const QString&, const QString&, const QString&, const QString&)> printSheet;
// A mail attachment (decoded bytes) to print on the printer named in the settings, for callers
// that checked AlarmPrinterSettings::printPdf; returns at once (the job runs on a thread of its
// own; data that is no PDF is refused there). Installed with printSheet; unset: not printed.
inline Hook<void(const QByteArray& data)> printAttachment;

// Caption of the mailbox on/off button ("Aktivieren"/"Deaktivieren"), from any thread.
inline Hook<void(const QString& text)> emailServiceButtonText;

// The window toolkit's application object, made on the main thread when a display can be used;
// null when none can. The window installs its messageBox hook once this object exists.
inline Hook<QCoreApplication*(int& argc, char** argv)> guiApplication;
// The application object of a command-line alarm, made on the main thread just before the
// alarm is evaluated; a plain one while unset or when it returns null. The printer installs one
// that can draw the dispatch sheet without a display when printing is on.
inline Hook<QCoreApplication*(int& argc, char** argv)> commandLineApplication;
// Builds and shows the main window; start-up posts it to the event thread once.
inline Hook<void()> createAndShowGUI;
// Caption of the authenticate button (set by the authentication thread).
inline Hook<void(const QString& text)> authButtonText;
// Switches the level-dependent controls by Core::level (set by the authentication thread).
inline Hook<void()> enableFunctions;

} // namespace UiHooks
