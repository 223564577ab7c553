// The port and printer choosers through the real selection dialog: socat pseudo-terminals among
// the ports, cups-pdf queues among the printers; choose, double click, Enter, and cancel, which
// stores nothing.
#include "TabsKit.h"

#include "DialogKit.h"

#include "tabs/InterfaceTab.h"
#include "tabs/PrinterTab.h"

#include "dialogs/ListDialog.h"
#include "printing/PrinterCatalog.h"
#include "support/Cups.h"
#include "support/PtyPair.h"
#include "support/serial/ListedSerialPorts.h"

#include <QListWidget>
#include <QPushButton>

using namespace TabsKit;

namespace {

// The same table of user actions drives both the port and the printer test. A pass builds a tab on
// fresh fixture state, arms a callback that waits for the dialog to be visible, and then clicks
// the button that opens it. The arming has to come before the click, because the checks right
// after the click read what the callback captured and what its action left behind. The last test
// swaps in a catalog whose answer changes between two calls, to reach the refusal of a printer
// that is gone.
bool dialogShown() { return ListDialog::dialog && ListDialog::dialog->isVisible(); }

// visualItemRect answers in viewport coordinates, so a mouse event at this point has to be sent to
// the list's viewport and not to the list widget itself. The row must exist, since item() gives
// null for one out of range.
QPoint itemCentre(ListDialog* d, int row) { return d->listWidget()->visualItemRect(d->listWidget()->item(row)).center(); }
void clickItem(ListDialog* d, int row)
{
    QTest::mouseClick(d->listWidget()->viewport(), Qt::LeftButton, {}, itemCentre(d, row));
}

// One way of leaving the dialog and its expected outcome. The index in chosen counts within the
// list the test expects, so one table fits ports and printers alike: 1 means ports[1] in one test
// and printers[1] in the other.
struct DialogCase {
    const char* name;
    std::function<void(ListDialog*)> act;
    int chosen; // the entry stored, -1: nothing
};

// The user's ways through the dialog, on its second entry.
const DialogCase dialogCases[] = {
    {"Auswählen", [](ListDialog* d) { clickItem(d, 1); QTest::mouseClick(d->setButton(), Qt::LeftButton); }, 1},
    {"double click", [](ListDialog* d) { QTest::mouseDClick(d->listWidget()->viewport(), Qt::LeftButton, {}, itemCentre(d, 1)); }, 1},
    {"Enter", [](ListDialog* d) { clickItem(d, 1); QTest::keyClick(d->listWidget(), Qt::Key_Return); }, 1},
    {"Auswählen on the preselected first", [](ListDialog* d) { QTest::mouseClick(d->setButton(), Qt::LeftButton); }, 0},
    {"Abbrechen", [](ListDialog* d) { clickItem(d, 1); QTest::mouseClick(d->cancelButton(), Qt::LeftButton); }, -1},
    {"close box", [](ListDialog* d) { clickItem(d, 1); d->close(); }, -1},
};

// The test catalog of printers; `later` replaces them after the first listing.
class TestCatalog : public PrinterCatalog {
public:
    TestCatalog(QStringList first, QStringList later) : m_names(std::move(first)), m_later(std::move(later)) {}
    // The first call returns the first list and puts the later one in its place; each call after
    // that returns the later list. With {buero, halle} and then {buero}, halle is listed exactly
    // once. m_later is copied and not moved from, so the answer stays the same from the second
    // call on.
    QStringList printerNames() const override
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_names, m_later);
    }
    QString defaultPrinter() const override { return {}; }

private:
    mutable std::mutex m_mutex;
    // Mutable because the const printerNames() replaces it when it is read.
    mutable QStringList m_names;
    QStringList m_later;
};

class ChooserTest : public TabTest {
public:
    // The providers are global, so the ones a test installed are replaced before the base class
    // tears down, and do not outlast the test.
    void TearDown() override
    {
        SerialPortProvider::install(nullptr);
        PrinterCatalog::install(nullptr);
        TabTest::TearDown();
    }
};

TEST_F(ChooserTest, PortScanOffersTheSerialPorts)
{
    PtyPair a, b;
    ASSERT_TRUE(a.start()) << s(a.errorString());
    ASSERT_TRUE(b.start()) << s(b.errorString());
    const QStringList ports = {a.port(), b.port()};
    for (const DialogCase& c : dialogCases) {
        SCOPED_TRACE(c.name);
        // gtest calls SetUp once per test and not once per pass of a loop, so each case renews the
        // fixture by hand here and ends it with TearDown below.
        SetUp();
        // The entry that must be left out stands between the two pseudo-terminals. Row 1 of the
        // dialog is b.port() only if it was dropped; otherwise the second entry would be /dev/lp0.
        SerialPortProvider::install(std::make_shared<ListedSerialPorts>(QList<SerialPortInfo>{
            {a.port()}, {QStringLiteral("/dev/lp0"), 2}, {b.port()}}));
        Core::comPort.set(QStringLiteral("COM3"));
        show(InterfaceTab::build());
        QStringList offered;
        QString title, label;
        DialogKit::whenReady(dialogShown, [&] {
            ListDialog* d = ListDialog::dialog;
            title = d->windowTitle();
            // The texts are copied before the action runs, because the action closes the dialog.
            for (int i = 0; i < d->listWidget()->count(); ++i)
                offered << d->listWidget()->item(i)->text();
            EXPECT_TRUE(d->listWidget()->item(0)->isSelected()); // the first is preselected
            if (QString(c.name) == QLatin1String("Auswählen"))
                DialogKit::screenshot(d, QStringLiteral("port-chooser"));
            c.act(d);
        });
        click(button("scanPorts"));
        EXPECT_EQ(s(title), "Portauswahl");
        EXPECT_EQ(s(offered), s(ports)); // only the serial ones
        if (c.chosen >= 0) {
            EXPECT_EQ(s(stored(QStringLiteral("ComPort"))), s(ports[c.chosen]));
            EXPECT_EQ(s(field("ComPort")->text()), s(ports[c.chosen]));
        } else {
            EXPECT_TRUE(stored(QStringLiteral("ComPort")).isNull());
            EXPECT_EQ(s(field("ComPort")->text()), "COM3");
        }
        EXPECT_EQ(s(Core::comPort.get()), "COM3"); // taken once the field is confirmed
        TearDown();
    }
}

TEST_F(ChooserTest, PrinterChoiceOffersTheCupsQueues)
{
    CupsServer cups;
    ASSERT_TRUE(cups.start({QStringLiteral("a"), QStringLiteral("b")})) << s(cups.errorString());
    const QStringList printers = PrinterCatalog::current()->printerNames();
    // Two queues at least guarantee that row 1 exists. The system may list more, so the expected
    // name is taken from printers by index and not from the queue number.
    ASSERT_TRUE(printers.contains(cups.queue(0)) && printers.contains(cups.queue(1))) << s(printers);
    for (const DialogCase& c : dialogCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        AlarmPrinterSettings::printer.set(QStringLiteral("Druckername"));
        show(PrinterTab::build());
        QString title;
        DialogKit::whenReady(dialogShown, [&] {
            title = ListDialog::dialog->windowTitle();
            c.act(ListDialog::dialog);
        });
        click(button("druckername"));
        EXPECT_EQ(s(title), "Druckerauswahl");
        if (c.chosen >= 0) {
            EXPECT_EQ(s(stored(QStringLiteral("druckername"))), s(printers[c.chosen]));
            EXPECT_EQ(s(button("druckername")->text()), s(printers[c.chosen]));
        } else {
            EXPECT_TRUE(stored(QStringLiteral("druckername")).isNull());
            EXPECT_EQ(s(button("druckername")->text()), "Druckername");
        }
        EXPECT_EQ(s(AlarmPrinterSettings::printer.get()), "Druckername"); // the sheet printer keeps its printer
        TearDown();
    }
}

// A printer removed while the dialog was open is not taken.
TEST_F(ChooserTest, PrinterThatVanishedIsRefused)
{
    // The dialog has to show the first listing, with halle in row 1; the check after the choice
    // then gets the second listing, without it.
    PrinterCatalog::install(std::make_shared<TestCatalog>(QStringList{QStringLiteral("buero"), QStringLiteral("halle")},
                                                          QStringList{QStringLiteral("buero")}));
    AlarmPrinterSettings::printer.set(QStringLiteral("buero"));
    show(PrinterTab::build());
    // The first case picks row 1, which is halle, and confirms it with the button.
    DialogKit::whenReady(dialogShown, [] { dialogCases[0].act(ListDialog::dialog); });
    click(button("druckername"));
    // The refusal leaves the setting unwritten and the button on its old printer, and is reported
    // twice: in a box for the user and as a warning in the log.
    EXPECT_TRUE(stored(QStringLiteral("druckername")).isNull());
    EXPECT_EQ(s(button("druckername")->text()), "buero");
    EXPECT_EQ(s(messageBoxes()), "Der Drucker \"halle\" ist nicht mehr vorhanden!");
    EXPECT_EQ(s(capture->at(Level::Warning)), "Drucker nicht mehr vorhanden: halle");
}

} // namespace

int main(int argc, char** argv) { return TabsKit::runTests(argc, argv); }
