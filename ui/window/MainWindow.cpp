#include "window/MainWindow.h"

#include "console/MessageConsole.h"
#include "tabs/EmailTab.h"
#include "tabs/InfoTab.h"
#include "tabs/InterfaceTab.h"
#include "tabs/MainTab.h"
#include "tabs/PrinterTab.h"
#include "tray/Tray.h"
#include "widgets/Gui.h"
#include "widgets/IconUtils.h"

#include "base/Core.h"
#include "log/Logger.h"
#include "serial/ReadSerialComm.h"
#include "serial/SerialPortError.h"
#include "startup/ProcessExit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace {

Logger* log() { return Core::logger(); }

void progress(int step) { log()->finest(QString::number(step) + QStringLiteral("-gui")); }

// The console's view: read-only rich text (for the stream colours), 600 x 100 preferred.
class ConsoleView : public QTextEdit {
public:
    QSize sizeHint() const override { return QSize(600, 100); }
};

QScrollArea* scrolled(QWidget* panel)
{
    auto* area = new QScrollArea;
    area->setWidget(panel);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

// The tab strip's colours: the titles in the text colour, and the first two tabs (the ones
// with the gradient panel and the mail settings) on a background of their own.
const QColor tabTextColour(0x21, 0x4D, 0x91);
const QColor tabBackground(0x00, 0x08, 0x0F);
constexpr int tabsOnOwnBackground = 2;

// A standard tab bar whose first tabs are drawn by the style on their own background colour.
class TabBar : public QTabBar {
protected:
    void initStyleOption(QStyleOptionTab* option, int tabIndex) const override
    {
        QTabBar::initStyleOption(option, tabIndex);
        if (tabIndex < tabsOnOwnBackground) {
            // The style fills a tab from the button or the window colour, by its kind.
            option->palette.setColor(QPalette::Button, tabBackground);
            option->palette.setColor(QPalette::Window, tabBackground);
        }
    }
};

class TabPane : public QTabWidget {
public:
    TabPane() { setTabBar(new TabBar); }
};

QTabWidget* buildTabs(QWidget* mainTab, QWidget* emailTab, QWidget* interfaceTab, QWidget* printerTab,
                      QWidget* infoTab)
{
    auto* tabs = new TabPane;
    tabs->setTabPosition(QTabWidget::North);
    tabs->setUsesScrollButtons(true);
    tabs->setElideMode(Qt::ElideNone);
    tabs->tabBar()->setExpanding(false);
    QPalette p = tabs->palette();
    p.setColor(QPalette::Window, tabBackground);
    p.setColor(QPalette::WindowText, tabTextColour);
    tabs->tabBar()->setPalette(p);
    tabs->addTab(scrolled(mainTab), QStringLiteral(" Haupteinstellungen "));
    tabs->addTab(scrolled(emailTab), QStringLiteral(" E-Mailauswertung "));
    tabs->addTab(scrolled(interfaceTab), QStringLiteral(" Schnittstelle "));
    tabs->addTab(scrolled(printerTab), QStringLiteral(" Drucker "));
    tabs->addTab(scrolled(infoTab), QStringLiteral(" Informationen "));
    return tabs;
}

// The configured port at start; on any failure the search for another one. Runs before the
// window is shown, so the window comes up only after both returned.
void startSerial(QWidget* tabs)
{
    if (Core::portLine.get()) {
        Core::portLineText.set(Gui::DEAKTIVIEREN);
        log()->info(QStringLiteral("Serielle Auswertung gestartet."));
        try {
            ReadSerialComm().connect(Core::comPort.get());
        } catch (const std::exception& e) {
            const QString what = QStringLiteral(
                "Angebebener serieller Port konnte nicht geöffnet werden. Suche nach anderem und starte diesen.");
            QString detail = QString::fromLocal8Bit(e.what());
            if (auto* s = dynamic_cast<const SerialPortError*>(&e))
                detail = s->message();
            log()->warning(what + QLatin1Char(' ') + detail);
            Core::ereignis(what);
            try {
                ReadSerialComm::listPorts(true);
            } catch (const std::exception& e2) {
                log()->severe(QStringLiteral("Portsuche: ") + QString::fromLocal8Bit(e2.what()));
            }
        }
    } else {
        Core::portLineText.set(Gui::AKTIVIEREN);
    }
    if (!Gui::jbPortLine)
        Gui::jbPortLine = tabs->findChild<QPushButton*>(QStringLiteral("serialButton"));
    if (Gui::jbPortLine)
        Gui::jbPortLine->setText(Core::portLineText.get());
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {}

void MainWindow::createAndShowGUI()
{
    log()->finest(QStringLiteral("CreateAndShowGUI started"));
    progress(1);

    auto* wnd = new MainWindow;
    wnd->setWindowTitle(QStringLiteral("Telvor Arkon - Tessaline"));
    Gui::wnd = wnd;
    progress(2);

    // The toolkit picks the platform's own style; say so when it has none.
    if (!QApplication::style())
        log()->warning(QStringLiteral("error look and feel ") + QStringLiteral("no style"));
    progress(3);

    for (const char* name : {"Edit", "Save", "Add", "SaveAll", "New", "Delete"})
        IconUtils::getGeneralIcon(QString::fromLatin1(name), 16);
    IconUtils::getGeneralIcon(QStringLiteral("Information"), 24);
    progress(4);

    // The main tab starts the mailbox service and the folder watcher at its row.
    QWidget* mainTab = MainTab::build();
    progress(5);
    QWidget* emailTab = EmailTab::build();
    progress(6);
    QWidget* interfaceTab = InterfaceTab::build();
    QWidget* printerTab = PrinterTab::build();
    QWidget* infoTab = InfoTab::build();
    progress(7);

    MainTab::enableFunctions();
    progress(8);

    QTabWidget* tabs = buildTabs(mainTab, emailTab, interfaceTab, printerTab, infoTab);
    progress(9);

    startSerial(tabs);
    progress(10);

    wnd->resize(800, 600);
    auto* layout = new QVBoxLayout(wnd);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabs, 1);
    auto* bottom = new QWidget;
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    auto* lastAlert = new QLabel(QStringLiteral(" Kein Alarm."));
    lastAlert->setTextFormat(Qt::PlainText); // alarm texts come from outside
    lastAlert->setAccessibleName(QStringLiteral("Letzter Alarm"));
    Gui::lbLastAlert = lastAlert;
    bottomLayout->addWidget(lastAlert);
    auto* view = new ConsoleView;
    view->setAccessibleName(QStringLiteral("Konsole"));
    bottomLayout->addWidget(view);
    layout->addWidget(bottom, 0);
    progress(11);

    MessageConsole* console = MessageConsole::install(view);
    console->redirectOut();
    console->redirectErr(Gui::errorColour());
    console->setMessageLines(50);
    progress(12);

    const QPixmap icon(QStringLiteral(":/tel-d.gif"));
    if (icon.isNull())
        log()->warning(QStringLiteral("Error ImageIO.read, WND Bild konnte nicht gelesen werden."));
    else
        wnd->setWindowIcon(QIcon(icon));

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), wnd->size());
        frame.moveCenter(screen->availableGeometry().center());
        wnd->move(frame.topLeft());
    }
    wnd->show();

    Tray::main({});
    log()->info(QStringLiteral("System vollständig gestartet."));

    if (Core::version.get() < Core::servVersion.load()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Meldung"),
                        QStringLiteral("Eine neue Version des Tessalines ist verfügbar!"), QMessageBox::Ok, wnd);
        box.exec();
    } else {
        log()->info(QStringLiteral("Tessaline ist auf aktuellem Stand"));
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore(); // closing is the confirmation's choice
    confirmClose();
}

void MainWindow::confirmClose()
{
    QMessageBox box(QMessageBox::Question, closeTitle, closeText, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    QPushButton* exitButton = box.addButton(choiceExit, QMessageBox::YesRole);
    QPushButton* hideButton = box.addButton(choiceHide, QMessageBox::NoRole);
    QPushButton* backButton = box.addButton(choiceBack, QMessageBox::RejectRole);
    box.setDefaultButton(backButton);
    // Closing the box without a choice ends the program, as "Ja" does.
    box.setEscapeButton(exitButton);
    box.exec();
    QAbstractButton* chosen = box.clickedButton();
    if (chosen == backButton)
        return;
    if (chosen == hideButton) {
        // Without a visible tray icon a hidden window could not come back.
        if (Tray::isShown())
            hide();
        else
            showMinimized();
        return;
    }
    // Every setting was stored when it changed; the sources end with the process.
    MessageConsole::release();
    ProcessExit::exit(0);
}
