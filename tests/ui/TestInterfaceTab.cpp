// The interface tab driven as the user drives it: its rows as the settings leave them, every
// handler with what it stores and logs, the refused separator, the port scan without ports and
// the test alarm reaching the HTTPS double as a pager text.
#include "TabsKit.h"

#include "tabs/InterfaceTab.h"

#include "net/SentAlert.h"
#include "support/serial/ListedSerialPorts.h"
#include "support/ServiceDouble.h"

#include <QRadioButton>

using namespace TabsKit;

namespace {

// SetUp gives every setting that these tests look at a known start value, so a test changes only
// what it is about. Settings have to be changed before build(), because the tests expect the rows
// to show what was stored when the tab was built.
class InterfaceTabTest : public TabTest {
public:
    void SetUp() override
    {
        TabTest::SetUp();
        Core::deviceTyp.set(0);
        Core::comPort.set(QStringLiteral("COM3"));
        Core::dmeMODE.set(0);
        Core::spPos1.set(3);
        // The lowest value the spin box for this position accepts; RowsShowTheStoredValues checks
        // that minimum.
        Core::spPos2.set(-1);
        Core::spSeparator.set(QStringLiteral(";"));
        Core::spSeparator1.set(QStringLiteral(":"));
        Core::msgSep.set(QStringLiteral("<br>"));
        Core::useRic.set(false);
        Core::ricDom.set(false);
        Core::prioType.set(false);
    }
    void TearDown() override
    {
        // Replaces the port provider that the handler cases install, so that their empty port list
        // does not reach a later test.
        SerialPortProvider::install(nullptr);
        TabTest::TearDown();
    }
    void build() { show(InterfaceTab::build()); }
};

TEST_F(InterfaceTabTest, RowsShowTheStoredValues)
{
    // The radio buttons run from 0 to 3. With 7 none of them is checked, and the one warning names
    // the value.
    Core::deviceTyp.set(7);
    // The chooser falls back to "<br>" for this separator, but the setting must still read " / "
    // afterwards: showing a row may not change what is stored.
    Core::msgSep.set(QStringLiteral(" / "));
    Core::dmeMODE.set(12);
    Core::spPos2.set(5);
    build();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(find<QRadioButton>(QStringLiteral("deviceType_%1").arg(i))->isChecked());
    EXPECT_EQ(s(capture->at(Level::Warning)), "DeviceTyp unbekannt: 7");
    EXPECT_EQ(s(find<QComboBox>("msgSep")->currentText()), "<br>");
    EXPECT_EQ(s(Core::msgSep.get()), " / ");
    EXPECT_EQ(s(find<QComboBox>("dmeMode")->currentText()), "HH");
    EXPECT_EQ(find<QSpinBox>("spPos1")->value(), 3);
    EXPECT_EQ(find<QSpinBox>("spPos2")->value(), 5);
    EXPECT_EQ(find<QSpinBox>("spPos2")->minimum(), -1);
    EXPECT_EQ(s(field("SpSeparator")->text()), ";");
    EXPECT_EQ(s(field("SpSeparator1")->text()), ":");
    EXPECT_TRUE(field("testText")->text().isEmpty());
    // Building the tab, even with values it cannot show, must not write the settings file.
    EXPECT_FALSE(QFile::exists(file()));
    delete window;
    // The pointer belongs to the base fixture, so it is cleared to keep the second build and
    // TearDown away from the deleted widget.
    window = nullptr;

    Core::deviceTyp.set(3);
    Core::msgSep.set(QStringLiteral(" # "));
    build();
    EXPECT_TRUE(find<QRadioButton>("deviceType_3")->isChecked());
    EXPECT_EQ(s(find<QComboBox>("msgSep")->currentText()), " # ");
    screenshot(QStringLiteral("interface-tab"));
}

TEST_F(InterfaceTabTest, HandlersStoreLogAndReport)
{
    // One user action with all its traces. A nullptr in stored marks a key that must not have been
    // written, as after the refused separator. The four lists are compared whole, so an empty one
    // demands silence on that channel; fine and boxes default to empty and can be left out.
    struct Case {
        const char* name;
        std::function<void(InterfaceTabTest&)> act;
        Stored stored;
        QStringList info;
        QStringList events;
        QStringList fine = {};
        QStringList boxes = {};
    };
    // How a field is left decides where the report goes: Enter on the port gives an info line,
    // losing the focus gives an event line, and the latter stores and reports COM3 even though
    // nothing was typed. "([" opens a group and a class without closing them, so it is no regular
    // expression. Two clicks on ricDom go from false to true and back, which leaves "false" stored
    // and both messages in that order.
    const Case cases[] = {
        {"device type", [](InterfaceTabTest& t) { t.click(t.button("deviceType_2")); }, {{"deviceType", "2"}}, {}, {}},
        {"port, Enter", [](InterfaceTabTest& t) { t.type(t.field("ComPort"), QStringLiteral("/dev/ttyS1")); t.enter(t.field("ComPort")); },
         {{"ComPort", "/dev/ttyS1"}}, {QStringLiteral("ComPort geändert: /dev/ttyS1")}, {}},
        {"port, focus lost", [](InterfaceTabTest& t) { t.leave(t.field("ComPort")); },
         {{"ComPort", "COM3"}}, {}, {QStringLiteral("ComPort geändert: COM3")}},
        {"part separator", [](InterfaceTabTest& t) { t.type(t.field("SpSeparator"), QStringLiteral("\\|")); t.leave(t.field("SpSeparator")); },
         {{"SpSeparator", "\\|"}}, {}, {QStringLiteral("SP Trennzeichen: \\|")}},
        {"label separator", [](InterfaceTabTest& t) { t.type(t.field("SpSeparator1"), QStringLiteral("=")); t.enter(t.field("SpSeparator1")); },
         {{"SpSeparator1", "="}}, {QStringLiteral("SP 1 Trennzeichen: =")}, {}},
        {"separator that is no pattern", [](InterfaceTabTest& t) { t.type(t.field("SpSeparator"), QStringLiteral("([")); t.enter(t.field("SpSeparator")); },
         {{"SpSeparator", nullptr}}, {}, {}, {},
         {QStringLiteral("Das Trennzeichen \"([\" ist kein gültiges Suchmuster und wurde nicht gespeichert!")}},
        {"format", [](InterfaceTabTest& t) { t.choose(t.find<QComboBox>("dmeMode"), 5); }, {{"dmeMode", "5"}}, {}, {}},
        {"message separator bar", [](InterfaceTabTest& t) { t.choose(t.find<QComboBox>("msgSep"), 1); }, {{"msgSep", " | "}},
         {QStringLiteral("Einsatznachricht wird nun mit folgendem Zeichen getrennt:  | ")}, {}},
        {"positions", [](InterfaceTabTest& t) { t.spinTo(t.find<QSpinBox>("spPos1"), 4); t.spinTo(t.find<QSpinBox>("spPos2"), -1 + 1); },
         {{"spPos1", "4"}, {"spPos2", "0"}}, {}, {},
         {QStringLiteral("SP Position 1 jetzt: 4"), QStringLiteral("SP Position 2 jetzt: 0")}},
        {"RIC priority", [](InterfaceTabTest& t) { t.click(t.button("useRic")); }, {{"useRic", "true"}},
         {QStringLiteral("RIC Namen werden vorranging als Einsatzstichwort verwendet.")}, {}},
        {"RIC final on, off", [](InterfaceTabTest& t) { t.click(t.button("ricDom")); t.click(t.button("ricDom")); }, {{"ricDom", "false"}},
         {QStringLiteral("Falls RIC bereits Fahrzeuge und oder oder Gruppen hinterlegt sind, so werden diese nicht durch "
                         "Einsatzstichwörter ergänzt"),
          QStringLiteral("Die ggf den RIC hinterlegten Fahrzeuge und Gruppen werden durch die Einsatzstichwörter ergänzt.")}, {}},
        {"transmitted keyword priority", [](InterfaceTabTest& t) { t.click(t.button("priotyoe")); }, {{"priotyoe", "true"}},
         {QStringLiteral("Falls möglich wird das übertragene Stichwort übernommen.")}, {}},
        {"port scan without ports", [](InterfaceTabTest& t) { t.click(t.button("scanPorts")); }, {{"ComPort", nullptr}},
         {QStringLiteral("Keine Ports gefunden!")}, {}},
        {"test field: focus, Enter and focus lost do nothing", [](InterfaceTabTest& t) {
             // The text in this field is neither stored nor reported by these actions; it is read
             // when the alarm button is pressed, as TestAlarmReachesTheService shows.
             t.type(t.field("testText"), QStringLiteral("Text")); t.enter(t.field("testText")); t.leave(t.field("testText")); },
         {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh fixture inside one test. GoogleTest also calls SetUp before the
        // body and TearDown after it, so SetUp runs twice before the first case and TearDown twice
        // after the last; both must bear being repeated.
        SetUp();
        // Installed for every case, so that serial ports of the machine running the test cannot
        // change a result.
        SerialPortProvider::install(std::make_shared<ListedSerialPorts>(QList<SerialPortInfo>{}));
        build();
        // Drops what building the tab logged, so the comparisons below see only the lines caused
        // by the action.
        capture->clear();
        c.act(*this);
        expectStored(c.stored);
        EXPECT_EQ(s(capture->at(Level::Info)), s(c.info));
        EXPECT_EQ(s(eventLines()), s(c.events));
        QStringList fine = capture->at(Level::Fine);
        // This trace line of the port listing is not part of what the cases state, so it is taken
        // out before the lists are compared.
        fine.removeAll(QStringLiteral("listPortsAsArray started"));
        EXPECT_EQ(s(fine), s(c.fine));
        EXPECT_EQ(s(messageBoxes()), s(c.boxes));
        TearDown();
    }
}

// "Alarm auslösen" evaluates the field as a pager text and sends it; every press is one alarm,
// also for an empty field, and does not test the authentication.
TEST_F(InterfaceTabTest, TestAlarmReachesTheService)
{
    ServiceDouble service;
    // The domain and the CA file below are asked from the running double, so the test stops here
    // if it did not start.
    ASSERT_TRUE(service.start()) << s(service.errorString());
    Core::devMode.set(QStringLiteral("www"));
    Core::serviceDomain.set(service.domain());
    Core::serviceCaFile.set(service.caFile());
    Core::accessKey.set(QStringLiteral("Test-K3y"));
    // Comes after the address settings, so that an endpoint remembered from before them is not
    // used for the alarms.
    SentAlert::forgetEndpoint();
    Core::authed.set(false);
    Core::level.set(3);
    Core::transferMode.set(1);
    Core::standardType.set(QStringLiteral("Alarm!"));
    // Without keyword entries no stored code can match the text and influence the alarm.
    Core::alertCodes.clear();
    build();
    field("testText")->setText(QStringLiteral("Feuer\r\nim Keller")); // pasted
    click(button("manualAlarm"));
    // Pressed again without waiting for the first alarm; the second press must be neither
    // swallowed nor merged with the first.
    click(button("manualAlarm"));
    ASSERT_TRUE(service.waitForRequests(2, 15000));
    for (const ServiceRequest& r : service.requests()) {
        EXPECT_EQ(s(r.path), "/api/alarm");
        EXPECT_TRUE(r.body.startsWith("type=")) << r.body.toStdString();
        // Carriage return and line feed each become one blank, and a blank is sent as "+", hence
        // the two plus signs after "Feuer" and the single one before "Keller".
        EXPECT_TRUE(r.body.contains("&text=Feuer++im+Keller&")) << r.body.toStdString(); // line breaks became blanks
        EXPECT_TRUE(r.body.endsWith("delay=0")) << r.body.toStdString();
    }
    const QStringList events = eventLines();
    EXPECT_EQ(events.count(QStringLiteral("Schnittelle SP: manueller Alarm wird ausgelöst.")), 2);
    // The expected line is put together from the field as it is now, so this also shows that the
    // presses left the text in place.
    EXPECT_TRUE(capture->at(Level::Finest).contains(QStringLiteral("SP Manueller Alarm an AlertParser gegangen: ")
                                                    + field("testText")->text()));

    // The counts go on from the first two presses: the empty field has to bring a third request
    // and a third event line.
    field("testText")->clear();
    click(button("manualAlarm"));
    ASSERT_TRUE(service.waitForRequests(3, 15000));
    EXPECT_EQ(eventLines().count(QStringLiteral("Schnittelle SP: manueller Alarm wird ausgelöst.")), 3);
    // Every evaluator has its answer before the double goes away.
    EXPECT_TRUE(waitFor([] { return capture->at(Level::Fine).count(QStringLiteral("Antwort: true")) == 3; }, 10000));
    // Takes back the 3 set above, because this fixture's SetUp does not set the level.
    Core::level.set(0);
}

} // namespace

int main(int argc, char** argv) { return TabsKit::runTests(argc, argv); }
