// The main settings tab driven as the user drives it: its rows as the settings leave them, every
// handler with what it stores, logs and reports, the access key, authentication against the
// HTTPS double and the serial switch on a pseudo-terminal.
#include "TabsKit.h"

#include "tabs/MainTab.h"
#include "widgets/Gui.h"

#include "serial/ListedSerialPorts.h"
#include "serial/ReadSerialComm.h"
#include "serial/SerialPortError.h"
#include "support/PtyPair.h"
#include "support/ServiceDouble.h"

#include <QCheckBox>
#include <QPushButton>

using namespace TabsKit;

namespace {

// The access key each test starts with. TearDown searches the captured output for this exact text,
// so it must not resemble anything that is logged in the normal way.
const QString kKey = QStringLiteral("Stations-K3y-0815");

// Puts the settings the tab reads into a known state, because the Core values are static and
// outlive a single test. A test changes what it needs and then calls build(). TearDown ends a
// serial reader that was left running and checks that the access key was not given away.
// HandlersStoreLogAndReport also calls SetUp and TearDown itself, once around each of its cases.
class MainTabTest : public TabTest {
protected:
    void SetUp() override
    {
        TabTest::SetUp();
        // Level 0 without authentication is the most restricted start; tests that need an enabled
        // row raise the level before the build.
        Core::authed.set(false);
        Core::level.set(0);
        Core::accessKey.set(kKey);
        Core::transferMode.set(1);
        Core::cmdLineModus.set(1);
        Core::suchModus.set(1);
        Core::textAndType.set(false);
        Core::additionalGV.set(false);
        Core::useAdress.set(false);
        Core::concatAdress.set(false);
        Core::useCity.set(false);
        Core::useProxy.set(false);
        // The trailing blank belongs to the value: the town is stored and shown with it.
        Core::city.set(QStringLiteral("Musterstadt "));
        Core::standardType.set(QStringLiteral("Alarm!"));
        Core::proxy.set(QString());
        Core::proxyPort.set(QStringLiteral("80"));
        Core::portLine.set(false);
        Core::portLineText.set(QStringLiteral("Aktivieren"));
        Core::emailService.set(false);
        Core::emailServiceText.set(QStringLiteral("Aktivieren"));
        Core::fileReader.set(false);
    }
    void TearDown() override
    {
        // Reached with the flag set when a test stops between switching the port on and off. The
        // flag is cleared first, so that whatever reads it during the disconnect no longer sees
        // the port as on.
        if (Core::portLine.get()) {
            Core::portLine.set(false);
            ReadSerialComm::disconnect();
        }
        // The reader has to be finished before the port provider it may be using is replaced on
        // the next line.
        EXPECT_TRUE(ReadSerialComm::waitForReaderEnd(5000));
        SerialPortProvider::install(nullptr);
        // The access key never reaches a log line, an event line or a message box.
        EXPECT_FALSE(capture->all().contains(kKey)) << s(capture->all());
        EXPECT_FALSE(eventLines().join(QString()).contains(kKey));
        TabTest::TearDown();
    }
    // Settings must be in place before this call, since captions and states are made from them; a
    // later change to a Core value is not expected to show up in the rows by itself.
    void build()
    {
        show(MainTab::build());
        MainTab::enableFunctions();
    }
};

// The captions and states the build gives each row, by the settings it reads.
TEST_F(MainTabTest, RowsShowTheStoredValues)
{
    // The name for the trace, then three settings, then what the tab must show for them.
    // modeInMemory is the transfer mode left in Core after the build, which can differ from the
    // one set.
    struct Row {
        const char* name;
        bool authed;
        int level;
        int transferMode;
        const char* verify;
        const char* transfer;
        bool detailsEnabled;
        bool transferEnabled;
        int modeInMemory;
    };
    // The verify caption needs authentication, but the other rows follow the level alone: the
    // first row is unauthenticated and still has everything enabled by its level 3. Levels 0 and 1
    // lock the transfer button on "Tonruf", and mode 3 at level 1 becomes 1. Level 2 frees that
    // button but not the detail rows. Modes 0 and 5 lie outside 1 to 4 and fall back to 1. The
    // unknown level 7 gets the unauthenticated caption with all rows enabled.
    const Row rows[] = {
        {"unauthenticated", false, 3, 2, "Mit Server authentifizieren", "Nur Stichwort und Nachricht", true, true, 2},
        {"level 0", true, 0, 1, "Mit Server authentifizieren", "Tonruf", false, false, 1},
        {"level 1", true, 1, 3, "1 keine Details ", "Tonruf", false, false, 1},
        {"level 2", true, 2, 4, "2 E.Stichwort", "Nur Einsatzstichwort", false, true, 4},
        {"level 3, mode 0", true, 3, 0, "3 Vollzugriff", "Vollständige Übertragung", true, true, 1},
        {"level 4, mode 5", true, 4, 5, "4 Leitstelle", "Vollständige Übertragung", true, true, 1},
        {"level 7", true, 7, 3, "Mit Server authentifizieren", "Nur Stichwort und Adresse", true, true, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Core::authed.set(row.authed);
        Core::level.set(row.level);
        Core::transferMode.set(row.transferMode);
        build();
        EXPECT_EQ(s(Gui::jbVerify->text()), row.verify);
        EXPECT_EQ(s(Gui::jbtransferMode->text()), row.transfer);
        EXPECT_EQ(Gui::jbtransferMode->isEnabled(), row.transferEnabled);
        // These five rows are enabled and disabled together. The casts give the list one element
        // type, as the widgets are of different classes.
        for (QWidget* w : {static_cast<QWidget*>(Gui::jbSFahrzeug.data()), static_cast<QWidget*>(Gui::jbSGruppe.data()),
                           static_cast<QWidget*>(Gui::jbSAdress.data()), static_cast<QWidget*>(Gui::jbSearchModus.data()),
                           static_cast<QWidget*>(Gui::cbMailCity.data())})
            EXPECT_EQ(w->isEnabled(), row.detailsEnabled) << s(w->objectName());
        EXPECT_EQ(Core::transferMode.get(), row.modeInMemory);
        // Each row needs a newly built tab. The pointer is cleared so that nothing later touches
        // the deleted window.
        delete window;
        window = nullptr;
    }
    // The other rows, and the build writes nothing.
    Core::cmdLineModus.set(2);
    Core::textAndType.set(true);
    Core::suchModus.set(2);
    Core::additionalGV.set(true);
    Core::useProxy.set(true);
    Core::proxy.set(QStringLiteral("proxy.example"));
    Core::proxyPort.set(QStringLiteral("3128"));
    // portLine is still false from SetUp, so this shows that the button takes its caption from the
    // stored text and not from the flag.
    Core::portLineText.set(QStringLiteral("Deaktivieren"));
    build();
    EXPECT_EQ(s(button("cmdLineButton")->text()), "DME");
    EXPECT_EQ(s(button("keywordButton")->text()), "Stichwort und Suchwert");
    EXPECT_EQ(s(button("jbSearchModus")->text()), "Nachrichtenteil");
    EXPECT_EQ(s(button("additionalGV")->text()), "Ergänzen");
    EXPECT_EQ(s(button("serialButton")->text()), "Deaktivieren");
    EXPECT_EQ(s(field("city")->text()), "Musterstadt ");
    EXPECT_EQ(s(field("proxyPort")->text()), "3128");
    EXPECT_EQ(field("accessKey")->echoMode(), QLineEdit::Password);
    // The list holds whole lines, so the text must match exactly, including the blank before the
    // colon.
    EXPECT_TRUE(capture->at(Level::Info).contains(QStringLiteral("Proxyserver verwenden: proxy.example :3128")));
    EXPECT_TRUE(capture->at(Level::Info).contains(QStringLiteral("no filereader!")));
    // Eight builds have run by now, some of them correcting the transfer mode, and no settings
    // file exists: such corrections stay in memory until a handler stores something.
    EXPECT_FALSE(QFile::exists(file()));
    screenshot(QStringLiteral("main-tab"));
}

// Every handler of the tab: what the user does, what the file then holds, and the lines.
TEST_F(MainTabTest, HandlersStoreLogAndReport)
{
    // One user action with everything it should leave behind. In stored, a null value is used
    // where the action must not write the key. The info, event and warning lists are compared
    // whole, so an empty list means that no such line may appear.
    struct Case {
        const char* name;
        std::function<void()> before; // settings before the build
        std::function<void(MainTabTest&)> act;
        QList<QPair<const char*, const char*>> stored;
        QStringList info;     // info lines, in order
        QStringList events;   // event lines, in order
        QStringList warnings;
        // The defaults let cases without a button end their initialiser early; the caption check
        // is then skipped.
        const char* control = nullptr; // a button and its caption afterwards
        const char* caption = nullptr;
    };
    // A real empty function is needed because the loop calls before() without a check, and calling
    // an empty std::function throws.
    auto none = [] {};
    // Text fields differ in how they treat blanks. The town is trimmed and given one blank at the
    // end, so "  Berlin  " is stored as "Berlin " and an empty field as " ". The standard keyword
    // is stored as typed, and proxy host and port are trimmed. For town and keyword, Enter writes
    // an info line and losing the focus an event line, even if the text is unchanged. Mode 0 of
    // the command line or the search goes to 1 with a warning, while command line mode 7 is left
    // alone without one.
    const Case cases[] = {
        {"town with blanks, Enter", none, [](MainTabTest& t) { t.type(t.field("city"), QStringLiteral("  Berlin  ")); t.enter(t.field("city")); },
         {{"city", "Berlin "}}, {QStringLiteral("Adressenergänzung: Berlin ")}, {}, {}},
        {"empty town, focus lost", none, [](MainTabTest& t) { t.type(t.field("city"), QString()); t.leave(t.field("city")); },
         {{"city", " "}}, {}, {QStringLiteral("Adressenergänzung:  ")}, {}},
        {"standard keyword unchanged, focus lost", none, [](MainTabTest& t) { t.leave(t.field("StandardType")); },
         {{"StandardType", "Alarm!"}}, {}, {QStringLiteral("Standardstichwort: Alarm!")}, {}},
        {"standard keyword, Enter", none, [](MainTabTest& t) { t.type(t.field("StandardType"), QStringLiteral(" B3 ")); t.enter(t.field("StandardType")); },
         {{"StandardType", " B3 "}}, {QStringLiteral("Standardstichwort:  B3 ")}, {}, {}},
        {"proxy host with blanks", none, [](MainTabTest& t) { t.type(t.field("proxy"), QStringLiteral("  proxy.local ")); t.enter(t.field("proxy")); t.leave(t.field("proxy")); },
         {{"proxy", "proxy.local"}}, {}, {}, {}},
        {"proxy port with blanks", none, [](MainTabTest& t) { t.type(t.field("proxyPort"), QStringLiteral(" 8080 ")); t.leave(t.field("proxyPort")); },
         {{"proxyPort", "8080"}}, {}, {}, {}},
        {"address replacement on", none, [](MainTabTest& t) { t.click(t.button("useAdress")); },
         {{"useAdress", "true"}}, {QStringLiteral("Adressen werden durchsucht und ggf. ersetzt.")}, {}, {}},
        {"replacement appended off", [] { Core::concatAdress.set(true); }, [](MainTabTest& t) { t.click(t.button("concatAdr")); },
         {{"concatAdr", "false"}}, {QStringLiteral("Ersetzungen werden da angehangen, wo sie gefunden wurden.")}, {}, {}},
        {"town supplement on", [] { Core::level.set(3); }, [](MainTabTest& t) { t.click(t.button("useCity")); },
         {{"useCity", "true"}}, {QStringLiteral("Adresse wird um folgendes ergänzt: Musterstadt ")}, {}, {}},
        {"proxy on, then cleared", [] { Core::proxy.set(QStringLiteral("p.local")); Core::proxyPort.set(QStringLiteral("3128")); },
         [](MainTabTest& t) { t.click(t.button("useProxy")); t.click(t.button("useProxy")); },
         {{"useProxy", "false"}},
         {QStringLiteral("Proxyserver verwenden: p.local :3128"), QStringLiteral("Proxy wird nicht mehr verwendet .")}, {}, {}},
        {"keyword button twice", none, [](MainTabTest& t) { t.click(t.button("keywordButton")); t.click(t.button("keywordButton")); },
         {{"TextAndType", "false"}},
         {QStringLiteral("Stichwort und Suchwert werden übertragen."), QStringLiteral("Nur das Stichwort wird übertragen.")}, {}, {},
         "keywordButton", "nur Stichwort"},
        {"supplement on", none, [](MainTabTest& t) { t.click(t.button("additionalGV")); },
         {{"additionalGV", "true"}},
         {QStringLiteral("Die in der Nachricht gefundenen Gruppen und Fahrzeuge werden um die aus der Suche ergänzt.")}, {}, {},
         "additionalGV", "Ergänzen"},
        {"command line 1 to 2", none, [](MainTabTest& t) { t.click(t.button("cmdLineButton")); },
         {{"Kommandozeilenmodus", "2"}}, {}, {}, {}, "cmdLineButton", "DME"},
        {"command line 0", [] { Core::cmdLineModus.set(0); }, [](MainTabTest& t) { t.click(t.button("cmdLineButton")); },
         {{"Kommandozeilenmodus", "1"}}, {}, {},
         {QStringLiteral("Kommandozeilenmodus unbekannt: 0 gehe auf Strukturiert.")}, "cmdLineButton", "Strukturiert"},
        {"command line 7 does nothing", [] { Core::cmdLineModus.set(7); }, [](MainTabTest& t) { t.click(t.button("cmdLineButton")); },
         {{"Kommandozeilenmodus", nullptr}}, {}, {}, {}, "cmdLineButton", "Strukturiert"},
        {"search mode 1 to 2", [] { Core::level.set(3); }, [](MainTabTest& t) { t.click(t.button("jbSearchModus")); },
         {{"suchModus", "2"}}, {}, {}, {}, "jbSearchModus", "Nachrichtenteil"},
        {"search mode 0", [] { Core::level.set(3); Core::suchModus.set(0); }, [](MainTabTest& t) { t.click(t.button("jbSearchModus")); },
         {{"suchModus", "1"}}, {}, {},
         {QStringLiteral("Gruppen/Fahrzeug Suchmodus unbekannt: 0 gehe auf überall.")}, "jbSearchModus", "Ganze Nachricht"},
        {"serial button unauthenticated", none, [](MainTabTest& t) { t.click(t.button("serialButton")); },
         {{"portAktiv", nullptr}, {"portText", nullptr}}, {}, {},
         {QStringLiteral("Noch nicht authentifiziert, Schnittstellenauswertung nicht gestartet.")}, "serialButton", "Aktivieren"},
        {"mailbox button unauthenticated", none, [](MainTabTest& t) { t.click(t.button("jbEmailService")); },
         {{"emailSerice", nullptr}}, {}, {},
         {QStringLiteral("Noch nicht authentifiziert, Email Service nicht gestartet.")}, "jbEmailService", "Aktivieren"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp once and will call TearDown once more after the
        // loop, so both must bear being run twice in a row. Repeating them here keeps one case's
        // settings and lines out of the next.
        SetUp();
        // Runs after the defaults and ahead of the build, because it may decide whether a row can
        // be clicked at all: the search mode button is disabled at level 0, so its cases raise the
        // level to 3 here.
        c.before();
        build();
        // Drops the lines of the build itself, such as "no filereader!", which would otherwise
        // fail the exact comparison of the info lines.
        capture->clear();
        c.act(*this);
        expectStored(c.stored);
        QStringList info = capture->at(Level::Info);
        EXPECT_EQ(s(info), s(c.info));
        EXPECT_EQ(s(eventLines()), s(c.events));
        EXPECT_EQ(s(capture->at(Level::Warning)), s(c.warnings));
        if (c.control)
            EXPECT_EQ(s(button(QString::fromLatin1(c.control))->text()), c.caption);
        // Also checks, for this case alone, that the access key did not reach the output.
        TearDown();
    }
}

TEST_F(MainTabTest, TransferModeCyclesWithItsColour)
{
    // Level 3 enables the button and keeps the mode free; SetUp has set mode 1, from which the
    // cycle starts.
    Core::level.set(3);
    build();
    auto* b = Gui::jbtransferMode.data();
    // Taken before the first click, while mode 1 is set, as the colour that has to return at the
    // end of the cycle.
    const QColor plain = b->palette().color(QPalette::Button);
    const char* captions[] = {"Nur Stichwort und Nachricht", "Nur Stichwort und Adresse", "Nur Einsatzstichwort",
                              "Vollständige Übertragung"};
    // Runs parallel to the captions. From mode 1 the four clicks give 2, 3, 4 and 1 again, and
    // only mode 1, the full transfer, has the plain colour.
    const int modes[] = {2, 3, 4, 1};
    for (int i = 0; i < 4; ++i) {
        click(b);
        EXPECT_EQ(s(b->text()), captions[i]);
        EXPECT_EQ(s(stored(QStringLiteral("transferMode"))), std::to_string(modes[i]));
        EXPECT_EQ(b->palette().color(QPalette::Button), modes[i] == 1 ? plain : Gui::errorColour()) << i;
    }
}

TEST_F(MainTabTest, AccessKeyIsTrimmedStoredEncryptedAndNeverShown)
{
    build();
    QLineEdit* f = field("accessKey");
    type(f, QStringLiteral("  ") + kKey + QStringLiteral(" "));
    enter(f);
    // The field itself is rewritten with the trimmed key, so that what it holds matches what was
    // stored.
    EXPECT_EQ(s(f->text()), s(kKey));
    EXPECT_EQ(s(Core::accessKey.get()), s(kKey));
    EXPECT_EQ(s(decrypted(QStringLiteral("ecAccessKey"))), s(kKey));
    // A whole line is matched, so nothing follows the colon, whereas the town and keyword handlers
    // log their value there.
    EXPECT_TRUE(capture->at(Level::Info).contains(QStringLiteral("AccessKey geändert: ")));
    leave(f);
    // Exactly one event line: Enter before it wrote an info line only, and losing the focus added
    // this one.
    EXPECT_EQ(s(eventLines()), "AccessKey geändert: ");

    // A key with a blank or a line break inside is refused: nothing changes.
    const QString before = stored(QStringLiteral("ecAccessKey"));
    for (const QString& bad : {QStringLiteral("abc def"), QStringLiteral("abc\ndef")}) {
        f->setText(bad);
        enter(f);
        // The encrypted text is compared as it stands in the file, so a refused key must not lead
        // to any new store.
        EXPECT_EQ(stored(QStringLiteral("ecAccessKey")), before);
        EXPECT_EQ(s(Core::accessKey.get()), s(kKey));
    }
    // One box for each refused value; the failure below adds the third, which is why it is read
    // with last().
    EXPECT_EQ(messageBoxes().size(), 2);
    EXPECT_EQ(s(messageBoxes().value(0)), "Der AccessKey darf keine Leerzeichen oder Zeilenumbrüche enthalten!");
    // No key: the encryption fails with the Part's box and tag; the field holds the new value.
    Core::key.reset();
    f->setText(QStringLiteral("Neuer-Key"));
    leave(f);
    // With the encryption failed, the file keeps the last key that could be stored.
    EXPECT_EQ(stored(QStringLiteral("ecAccessKey")), before);
    EXPECT_EQ(s(messageBoxes().last()), "Fehler beim Verschlüsseln des AccessKeys! Wenden Sie sich an die Entwickler!");
    EXPECT_TRUE(capture->at(Level::Severe).value(0).startsWith(QStringLiteral("UnEnEx2: ")));
    Core::accessKey.set(kKey);
}

// The button starts the authentication on its own thread; captions and states follow on the
// GUI thread once the double has answered.
TEST_F(MainTabTest, AuthenticationFromTheButtonSetsLevelAndCaptions)
{
    // Started before the settings are made, because they take the domain and the certificate file
    // from the running double.
    ServiceDouble service;
    ASSERT_TRUE(service.start()) << s(service.errorString());
    Core::devMode.set(QStringLiteral("www"));
    Core::serviceDomain.set(service.domain());
    Core::serviceCaFile.set(service.caFile());
    // Starts at level 1, where the rows are locked, so that the change to level 3 is visible. Mode
    // 3 is not allowed there and the build turns it into 1, which is why the transfer button shows
    // the full transfer after the first reply.
    Core::authed.set(true);
    Core::level.set(1);
    Core::transferMode.set(3);
    build();
    ASSERT_FALSE(Gui::jbSFahrzeug->isEnabled());
    ASSERT_EQ(s(Gui::jbtransferMode->text()), "Tonruf");

    // The reply has to be ready before the click, as the request goes out on another thread. The
    // type in it decides the level: alarmtransmitterText gives 3, and alarmtransmitterPlain
    // further down gives 1.
    ASSERT_TRUE(service.setReplies({ServiceReply::text(R"({"success":true,"type":"alarmtransmitterText"})")}));
    click(Gui::jbVerify);
    // The long limit covers the request and its answer. The row states get a wait of their own,
    // since they need not change in the same moment as the caption.
    ASSERT_TRUE(waitFor([] { return Gui::jbVerify->text() == QStringLiteral("3 Vollzugriff"); }, 10000));
    ASSERT_TRUE(waitFor([] { return Gui::jbSFahrzeug->isEnabled(); }, 2000));
    EXPECT_EQ(s(stored(QStringLiteral("level"))), "3");
    EXPECT_EQ(s(stored(QStringLiteral("authed"))), "true");
    for (QWidget* w : {static_cast<QWidget*>(Gui::jbSGruppe.data()), static_cast<QWidget*>(Gui::jbSAdress.data()),
                       static_cast<QWidget*>(Gui::jbSearchModus.data()), static_cast<QWidget*>(Gui::cbMailCity.data()),
                       static_cast<QWidget*>(Gui::jbtransferMode.data())})
        EXPECT_TRUE(w->isEnabled()) << s(w->objectName());
    EXPECT_EQ(s(Gui::jbtransferMode->text()), "Vollständige Übertragung");
    // value(0) yields an empty request when none arrived, so the check then fails instead of
    // reading past the end of the list.
    EXPECT_EQ(service.requests().value(0).queryItem(QStringLiteral("accesskey")), kKey);
    // The whole line again: the key has just been sent, but nothing follows the prefix in the log.
    EXPECT_TRUE(capture->at(Level::Fine).contains(QStringLiteral("AK: ")));

    ASSERT_TRUE(service.setReplies({ServiceReply::text(R"({"success":true,"type":"alarmtransmitterPlain"})")}));
    click(Gui::jbVerify);
    // This caption has no trailing blank, unlike "1 keine Details " from the build at the same
    // level.
    ASSERT_TRUE(waitFor([] { return Gui::jbVerify->text() == QStringLiteral("1 keine Details"); }, 10000));
    // Going down from level 3 has to lock rows that were open, the opposite direction to the first
    // reply.
    ASSERT_TRUE(waitFor([] { return !Gui::jbtransferMode->isEnabled(); }, 2000));
    EXPECT_EQ(s(Gui::jbtransferMode->text()), "Tonruf");
    EXPECT_FALSE(Gui::cbMailCity->isEnabled());
    EXPECT_EQ(Core::transferMode.get(), 1);
    // Mode 1 was set by the level and not chosen with the button, so it is in memory only and the
    // file has no such key.
    EXPECT_TRUE(stored(QStringLiteral("transferMode")).isNull());
    EXPECT_TRUE(messageBoxes().contains(QStringLiteral("Erfolgreich freigeschaltet: Sie können "
                                                       "auschließlich einen Alarm ohne Informationen versenden.")));
}

// A port that another holder takes between the check and the open.
class BusyPorts : public ListedSerialPorts {
public:
    using ListedSerialPorts::ListedSerialPorts;
    // Reports the port as free, so that the check passes and the code goes on to open().
    bool isOwned(const SerialPortInfo&) override { return false; }
    std::unique_ptr<SerialPort> open(const SerialPortInfo& port, const QString&, int) override
    {
        // This text comes back at the end of the warning that the test expects, so the two must be
        // changed together.
        throw SerialPortError(QStringLiteral("port ") + port.name + QStringLiteral(" is in use"), true);
    }
};

TEST_F(MainTabTest, SerialButtonStartsAndStopsTheReader)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << s(pty.errorString());
    // The pseudo-terminal is the only port in the list. It has to be started first, as its name is
    // known only then.
    SerialPortProvider::install(std::make_shared<ListedSerialPorts>(QList<SerialPortInfo>{{pty.port()}}));
    Core::authed.set(true);
    // Names the port to open; together with the authentication it must be set before the button is
    // clicked.
    Core::comPort.set(pty.port());
    build();
    QAbstractButton* b = button("serialButton");
    click(b);
    EXPECT_EQ(s(b->text()), "Deaktivieren");
    EXPECT_EQ(s(stored(QStringLiteral("portAktiv"))), "true");
    EXPECT_EQ(s(stored(QStringLiteral("portText"))), "Deaktivieren");
    EXPECT_TRUE(capture->at(Level::Info).contains(QStringLiteral("CommPort gestartet.")));
    EXPECT_FALSE(ReadSerialComm::waitForReaderEnd(300)); // the reader runs
    click(b);
    EXPECT_EQ(s(b->text()), "Aktivieren");
    EXPECT_EQ(s(stored(QStringLiteral("portAktiv"))), "false");
    // The caption and the stored flag only show that the switch was thrown; this shows that the
    // reader has really ended.
    EXPECT_TRUE(ReadSerialComm::waitForReaderEnd(5000));
    EXPECT_TRUE(capture->at(Level::Fine).contains(QStringLiteral("CommPort Line: false")));
}

TEST_F(MainTabTest, SerialButtonWithAPortInUseSearchesAndStaysOn)
{
    // The only port in the list is the one that cannot be opened, so the search that follows has
    // no other to find.
    SerialPortProvider::install(std::make_shared<BusyPorts>(QList<SerialPortInfo>{{QStringLiteral("/dev/ttyBusy")}}));
    Core::authed.set(true);
    Core::comPort.set(QStringLiteral("/dev/ttyBusy"));
    build();
    click(button("serialButton"));
    const QStringList warnings = capture->at(Level::Warning);
    // Stops here when the warning is absent, because the next line reads the first element.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(s(warnings[0]), "Angegebener serieller Port /dev/ttyBusy konnte nicht geöffnet werden, da er bereits in "
                              "Verwendung ist! Suche nach anderem und starte diesen. port /dev/ttyBusy is in use");
    EXPECT_TRUE(capture->at(Level::Info).contains(QStringLiteral("Portsuche autostart")));
    // A failed open does not switch the port off: caption, stored flag and flag in memory stay on
    // while the search goes on.
    EXPECT_EQ(s(button("serialButton")->text()), "Deaktivieren");
    EXPECT_EQ(s(stored(QStringLiteral("portAktiv"))), "true");
    EXPECT_TRUE(Core::portLine.get());
    // Every open() of this provider throws, so no port was opened; clearing the flag makes
    // TearDown skip the disconnect and only wait for the reader's end.
    Core::portLine.set(false);
}

} // namespace

int main(int argc, char** argv) { return TabsKit::runTests(argc, argv); }
