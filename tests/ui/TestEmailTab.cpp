// The e-mail tab driven as the user drives it: its rows as the settings leave them, and every
// handler with what it stores, logs and reports, the refused port and credentials among them.
#include "TabsKit.h"

#include "tabs/EmailTab.h"

#include <QCheckBox>
#include <QRadioButton>

using namespace TabsKit;
using Mail = EmailReceiveSettings;

namespace {

// TearDown searches the log, the event lines and the message boxes for this text and for kPassword
// as whole strings. Both therefore have to be texts that no ordinary message contains; a user
// called "Alarm" would make harmless log lines fail the check.
const QString kUser = QStringLiteral("alarm-postfach");
const QString kPassword = QStringLiteral("Ge heim!42");

// Starts each test from the same known mail settings and ends it with a search for leaked
// credentials. HandlersStoreLogAndReport also calls SetUp and TearDown by hand around each of its
// cases, so both have to bear being run several times on one object.
class EmailTabTest : public TabTest {
public:
    void SetUp() override
    {
        TabTest::SetUp();
        // These calls change the values in memory and write no settings file:
        // RowsShowTheStoredValues still finds none after building the tab. That is why a case can
        // expect a key to stay absent when its input is refused.
        Mail::mailHost.set(QStringLiteral("mail.example"));
        Mail::mailPort.set(995);
        Mail::mailStoreType.set(QStringLiteral("pop3"));
        Mail::mailUser.set(kUser);
        Mail::mailPassword.set(kPassword);
        Mail::einsatzTitle.set(QStringLiteral("Einsatz"));
        Mail::alertSender.set(QStringLiteral("leitstelle@example.org"));
        Mail::einsatzSeparator.set(QStringLiteral("kein Separator"));
        // The switches start off, so one click turns a switch on and stores "true", and two clicks
        // bring it back to "false".
        for (BoolSetting* b : {&Mail::useEinsatzTitle, &Mail::useAlertSender, &Mail::allEmails, &Mail::emStandardstichwort,
                               &Mail::useEinsatzSeparator})
            b->set(false);
        Core::emailModell.set(1);
        // 60000 ms is 1 minute and 0 seconds. The poll cases move a single spin box and count on
        // the other one: seconds to 30 gives 90000, minutes to 0 gives 0.
        Core::emailDelay.set(60000);
    }
    void TearDown() override
    {
        // The credentials never reach a log line, an event line or a message box.
        for (const QString& secret : {kUser, kPassword}) {
            EXPECT_FALSE(capture->all().contains(secret)) << s(capture->all());
            EXPECT_FALSE(eventLines().join(QString()).contains(secret));
            EXPECT_FALSE(messageBoxes().join(QString()).contains(secret));
        }
        // The base class comes last, because the checks above still read the capture, the event
        // lines and the message boxes of the test just run.
        TabTest::TearDown();
    }
    void build() { show(EmailTab::build()); }
};

TEST_F(EmailTabTest, RowsShowTheStoredValues)
{
    // The first, second and third values go into the settings, the others are what the tab has to
    // show for them. The layout number counts from 1 and the combo box from 0, so the expected
    // index is emailModell - 1, or -1 when the list has no such entry.
    struct Row {
        const char* storeType;
        int delay;
        int emailModell;
        const char* checked;
        int minutes;
        int seconds;
        int layoutIndex;
    };
    // A delay of 95000 ms is 95 seconds, shown as 1 and 35. "IMAP" in capitals matches no store
    // type, so the pop3 button is the one checked. Layout 17 is the last of the 17 entries, at
    // index 16; 18 lies past the end and leaves the combo box without a selection.
    const Row rows[] = {
        {"imap", 90000, 17, "mailStoreType_imap", 1, 30, 16},
        {"pop3s", 95000, 1, "mailStoreType_pop3s", 1, 35, 0},
        {"IMAP", 0, 8, "mailStoreType_pop3", 0, 0, 7},
        {"pop3", 60000, 18, "mailStoreType_pop3", 1, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.storeType);
        Mail::mailStoreType.set(QString::fromLatin1(row.storeType));
        Core::emailDelay.set(row.delay);
        Core::emailModell.set(row.emailModell);
        // Emptied before each build, so the delay line checked below comes from this row's tab and
        // not from an earlier one.
        capture->clear();
        build();
        EXPECT_TRUE(find<QRadioButton>(QString::fromLatin1(row.checked))->isChecked());
        EXPECT_EQ(find<QSpinBox>("emailDelayMinutes")->value(), row.minutes);
        EXPECT_EQ(find<QSpinBox>("emailDelaySeconds")->value(), row.seconds);
        EXPECT_EQ(find<QComboBox>("emailModell")->currentIndex(), row.layoutIndex);
        EXPECT_TRUE(capture->at(Level::Fine).contains(QStringLiteral("EMailDelay min: %1 sec: %2").arg(row.minutes).arg(row.seconds)));
        // Building must not tidy the setting: "IMAP" stays as it was, although the tab shows pop3
        // for it.
        EXPECT_EQ(s(Mail::mailStoreType.get()), row.storeType);
        // The next round builds a new tab, and the lookups by name must not meet the widgets of
        // this one. The pointer is cleared so that it doesn't dangle in the fixture.
        delete window;
        window = nullptr;
    }
    // Host, port and credentials still have the values from SetUp, since the rows above changed
    // just the store type, the delay and the layout.
    build();
    EXPECT_EQ(s(field("mailPop3Host")->text()), "mail.example");
    EXPECT_EQ(s(field("emailPort")->text()), "995");
    EXPECT_EQ(s(field("ECmailUser")->text()), s(kUser));
    EXPECT_EQ(field("ECmailPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(find<QComboBox>("emailModell")->count(), 17);
    // Index 13 is the entry stored as emailModell 14. Moving an entry in the list would give
    // stored numbers another layout.
    EXPECT_EQ(s(find<QComboBox>("emailModell")->itemText(13)), "Geldern");
    EXPECT_FALSE(QFile::exists(file())); // building stores nothing
    screenshot(QStringLiteral("email-tab"));
}

TEST_F(EmailTabTest, HandlersStoreLogAndReport)
{
    // One user action and its complete outcome. The info, event and box lists are compared whole,
    // so a message too many fails just like a missing one; a case that names no boxes demands that
    // none opens.
    struct Case {
        const char* name;
        std::function<void(EmailTabTest&)> act;
        QList<QPair<const char*, const char*>> stored; // null value: the key stays absent
        QStringList info;
        QStringList events;
        QStringList boxes = {};
    };
    // Enter and loss of focus are separate routes with different reports: for the server, Enter
    // writes an info line, while leaving the field writes an event line. The returned action
    // copies the text and the name pointer, because it runs long after this call; the name has to
    // be a string literal to remain valid.
    auto typeEnter = [](const char* name, const QString& text) {
        return [name, text](EmailTabTest& t) { t.type(t.field(QString::fromLatin1(name)), text); t.enter(t.field(QString::fromLatin1(name))); };
    };
    auto typeLeave = [](const char* name, const QString& text) {
        return [name, text](EmailTabTest& t) { t.type(t.field(QString::fromLatin1(name)), text); t.leave(t.field(QString::fromLatin1(name))); };
    };
    // The cases build on the values from SetUp. Layout 1 is already selected at the start, so the
    // first-entry case goes to index 1 and back to 0 to make a change that stores "1". The
    // all-mails case clicks twice and expects both messages, but only the last value in the store.
    // The port "110 " is refused because the text is not trimmed before it is read as a number.
    const Case cases[] = {
        {"server, Enter", typeEnter("mailPop3Host", QStringLiteral("imap.example")), {{"mailPop3Host", "imap.example"}},
         {QStringLiteral("E Mail Host geändert: imap.example")}, {}},
        {"server, focus lost", typeLeave("mailPop3Host", QStringLiteral("pop.example")), {{"mailPop3Host", "pop.example"}},
         {}, {QStringLiteral("E Mail Host geändert: pop.example")}},
        {"port, Enter", typeEnter("emailPort", QStringLiteral("10993")), {{"emailPort", "10993"}},
         {QStringLiteral("E Mail Port geändert: 10993")}, {}},
        {"port 0 and 99999", [](EmailTabTest& t) {
             // Both texts are numbers, so neither opens a box. Each one gives its own event line,
             // and the store keeps the later value.
             t.type(t.field("emailPort"), QStringLiteral("0")); t.leave(t.field("emailPort"));
             t.type(t.field("emailPort"), QStringLiteral("99999")); t.leave(t.field("emailPort")); },
         {{"emailPort", "99999"}}, {},
         {QStringLiteral("E Mail Port geändert: 0"), QStringLiteral("E Mail Port geändert: 99999")}},
        {"port with a trailing blank", typeEnter("emailPort", QStringLiteral("110 ")), {{"emailPort", nullptr}}, {}, {},
         {QStringLiteral("Port muss eine Zahl sein!")}},
        {"port not a number, focus lost", typeLeave("emailPort", QStringLiteral("pop")), {{"emailPort", nullptr}}, {}, {},
         {QStringLiteral("Port muss eine Zahl sein!")}},
        {"store type imap", [](EmailTabTest& t) { t.click(t.button("mailStoreType_imap")); }, {{"mailStoreType", "imap"}}, {}, {}},
        {"store type pop3s", [](EmailTabTest& t) { t.click(t.button("mailStoreType_pop3s")); }, {{"mailStoreType", "pop3s"}}, {}, {}},
        {"subject, focus lost logs", typeLeave("einsatzTitle", QStringLiteral("Alarm")), {{"einsatzTitle", "Alarm"}},
         {QStringLiteral("gesuchter E-Mail Betreff: Alarm")}, {}},
        {"sender, focus lost", typeLeave("alertSender", QStringLiteral("ils@example.org")), {{"alertSender", "ils@example.org"}},
         {}, {QStringLiteral("gesuchter E-Mail Absender: ils@example.org")}},
        {"separator, Enter", typeEnter("Separator", QStringLiteral(";")), {{"Separator", ";"}},
         {QStringLiteral("E-Mail Trennzeichen: ;")}, {}},
        {"subject filter names the subject in memory", [](EmailTabTest& t) {
             // setText changes the field without Enter or loss of focus, so the setting remains
             // "Einsatz". The expected message names that value and not the text visible in the
             // field.
             t.field("einsatzTitle")->setText(QStringLiteral("nicht bestätigt"));
             t.click(t.button("UseTitle")); },
         {{"UseTitle", "true"}}, {QStringLiteral("Alarm wird nur ausgelöst wenn der E-Mail Betreff übereinstimmt mit: Einsatz")}, {}},
        {"sender filter on", [](EmailTabTest& t) { t.click(t.button("userAlertSender")); }, {{"userAlertSender", "true"}},
         {QStringLiteral("Alarm wird nur ausgelöst wenn der E-Mail Absender übereinstimmt mit: leitstelle@example.org")}, {}},
        {"all mails on, off", [](EmailTabTest& t) { t.click(t.button("AllEmails")); t.click(t.button("AllEmails")); },
         {{"AllEmails", "false"}},
         {QStringLiteral("Alarm wird auch ohne übereinstimmenden E-Mail Betreff ausgelöst."),
          QStringLiteral("Alarm wird nur ausgelöst wenn mindestens ein Suchwort gefunden wurde.")}, {}},
        {"standard keyword on", [](EmailTabTest& t) { t.click(t.button("emailStandardstichwort")); },
         {{"emailStandardstichwort", "true"}}, {QStringLiteral("Bei E-Mail Alarm wird immer das Standardstichwort verwendet")}, {}},
        {"separator on", [](EmailTabTest& t) { t.click(t.button("UseSeparator")); }, {{"UseSeparator", "true"}},
         {QStringLiteral("E-Mail Trennzeichen verwenden aktiviert.")}, {}},
        {"layout first entry", [](EmailTabTest& t) { t.choose(t.find<QComboBox>("emailModell"), 1); t.choose(t.find<QComboBox>("emailModell"), 0); },
         {{"emailModell", "1"}}, {}, {}},
        {"layout 17th entry", [](EmailTabTest& t) { t.choose(t.find<QComboBox>("emailModell"), 16); }, {{"emailModell", "17"}}, {}, {}},
        {"poll every 1 min 30 s", [](EmailTabTest& t) { t.spinTo(t.find<QSpinBox>("emailDelaySeconds"), 30); },
         {{"emailDelay", "90000"}}, {}, {}},
        {"poll 0 and 0", [](EmailTabTest& t) { t.spinTo(t.find<QSpinBox>("emailDelayMinutes"), 0); },
         {{"emailDelay", "0"}},
         {QStringLiteral("E-Mail Abfrage ohne Pause eingestellt: das Postfach wird höchstens einmal pro Sekunde abgefragt.")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest has already run SetUp once and will run TearDown once more after the loop. So
        // two SetUps follow each other at the start and two TearDowns at the end, and the fixture
        // must allow this.
        SetUp();
        build();
        // Building the tab writes log lines of its own. Clearing here, after build and before the
        // action, leaves just what the handler logs.
        capture->clear();
        c.act(*this);
        expectStored(c.stored);
        EXPECT_EQ(s(capture->at(Level::Info)), s(c.info));
        EXPECT_EQ(s(eventLines()), s(c.events));
        EXPECT_EQ(s(messageBoxes()), s(c.boxes));
        TearDown();
    }
}

TEST_F(EmailTabTest, PortNotANumberKeepsTheOldPort)
{
    build();
    type(field("emailPort"), QStringLiteral("99x"));
    enter(field("emailPort"));
    // The refused text "99x" must not reach the setting in memory either, so it still holds the
    // 995 from SetUp. The warning below quotes the input, which is acceptable for a port but would
    // not be for a credential.
    EXPECT_EQ(Mail::mailPort.get(), 995);
    EXPECT_EQ(s(capture->at(Level::Warning)), "Port NFE input: 99x e: For input string: \"99x\"");
}

// User and password are stored encrypted, also unchanged; a line break is refused.
TEST_F(EmailTabTest, CredentialsAreStoredEncrypted)
{
    build();
    QLineEdit* user = field("ECmailUser");
    QLineEdit* password = field("ECmailPassword");
    EXPECT_EQ(user->echoMode(), QLineEdit::Password);
    // The leading blank has to survive into the stored value. The typed text still contains kUser,
    // so the search in TearDown covers it as well.
    type(user, QStringLiteral(" ") + kUser);
    enter(user);
    EXPECT_EQ(s(decrypted(QStringLiteral("ECmailUser"))), s(QStringLiteral(" ") + kUser)); // not trimmed
    EXPECT_TRUE(capture->at(Level::Info).contains(QStringLiteral("E Mail User geändert: ")));
    // The password field is left without being edited, and its value is stored all the same, taken
    // from what SetUp put into the setting.
    leave(password);
    EXPECT_EQ(s(decrypted(QStringLiteral("ECmailPassword"))), s(kPassword));
    // The focus went from the user field to the password field and on.
    EXPECT_EQ(s(eventLines()), "E Mail User geändert:  | E Mail Passwort geändert.");

    // Kept in its stored, encrypted form and compared as such below, so a refused password must
    // leave the very same text behind.
    const QString before = stored(QStringLiteral("ECmailPassword"));
    // A zero character is refused like the line breaks, with the same count of boxes.
    for (const QString& bad : {QStringLiteral("ab\r\nLOGOUT"), QStringLiteral("ab\ncd"), QStringLiteral("ab") + QChar(0)}) {
        password->setText(bad);
        enter(password);
        leave(password);
        EXPECT_EQ(stored(QStringLiteral("ECmailPassword")), before);
        EXPECT_EQ(s(Mail::mailPassword.get()), s(kPassword));
    }
    // Three bad texts, each confirmed with Enter and then left, give 3 x 2 = 6 boxes: both routes
    // check the text again.
    EXPECT_EQ(messageBoxes().size(), 6);
    EXPECT_EQ(s(messageBoxes().value(0)), "Zeilenumbrüche sind hier nicht erlaubt!");
}

} // namespace

int main(int argc, char** argv) { return TabsKit::runTests(argc, argv); }
