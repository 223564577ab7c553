#pragma once
// The window's half of the process-wide state: the main window and the controls whose caption or
// enabled state other code changes after the build. Set once by the build on the GUI thread and
// used only there; other threads reach them through queued calls (GuiThread::post).
#include <QPointer>
#include <QColor>
#include <QString>

#include <functional>

class QWidget;
class QLabel;
class QPushButton;
class QCheckBox;

namespace Gui {

inline const QString AKTIVIEREN = QStringLiteral("Aktivieren");
inline const QString DEAKTIVIEREN = QStringLiteral("Deaktivieren");

inline QPointer<QWidget> wnd;             // the main window; parent of message boxes
inline QPointer<QLabel> lbLastAlert;      // last-alarm label below the tabs
inline QPointer<QPushButton> jbVerify;    // authenticate button
inline QPointer<QPushButton> jbEmailService;
inline QPointer<QPushButton> jbtransferMode;
inline QPointer<QPushButton> jbSearchModus;
inline QPointer<QPushButton> jbSFahrzeug;
inline QPointer<QPushButton> jbSGruppe;
inline QPointer<QPushButton> jbSAdress;
inline QPointer<QCheckBox> cbMailCity;
inline QPointer<QPushButton> jbPortLine;  // serial on/off button; start-up sets its caption

// A heading label: the text in the heading colour, for the gradient of the main tab.
QLabel* labelBuilder(const QString& text, QWidget* parent = nullptr);

// The colours the window shares: headings on the gradient, the authenticate button's background,
// and the error colour (console's standard error, transfer-mode highlight).
QColor headingColour();
QColor buttonBackground();
QColor errorColour();

} // namespace Gui

namespace GuiThread {
// Runs fn on the GUI thread: at once when called there, else queued; never waits.
void post(std::function<void()> fn);
// Runs fn on the GUI thread later, also when called there (a caller holding a lock, or one
// that must not be re-entered). Functions run in the order they were handed over.
void later(std::function<void()> fn);
}
