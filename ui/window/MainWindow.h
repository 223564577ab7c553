#pragma once
// The one main window: five tabs of settings, the last-alarm line and the log console below
// them, and the close confirmation that ends the program or hides the window in the tray.
#include <QWidget>

class QCloseEvent;

class MainWindow : public QWidget {
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Builds the window, starts the sources saved as on and shows it. Once, on the GUI thread.
    static void createAndShowGUI();

    // The three choices of the close confirmation, in the order the box offers them.
    static inline const QString closeTitle = QStringLiteral("Tessaline wirklich beenden?");
    static inline const QString closeText = QStringLiteral(
        "Wollen Sie den Tessaline wirklich beenden? Dies beendet sowohl die E-Mail- als auch die "
        "Schnittestellenauswertung!");
    static inline const QString choiceExit = QStringLiteral("Ja, beenden.");
    static inline const QString choiceHide = QStringLiteral("Nein, minimieren!");
    static inline const QString choiceBack = QStringLiteral("Nein, zurück zum Programm.");

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void confirmClose();
};
