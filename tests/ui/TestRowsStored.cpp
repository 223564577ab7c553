// A station folder with saved settings opens the real window with the stored values in every row
// of the five tabs, and leaves "settings.txt" byte for byte as it was. One window per process:
// each row of the table runs in a process of its own.
#include "WindowKit.h"

#include "tabs/EmailTab.h"
#include "tabs/InterfaceTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

using WindowKit::Display;

namespace {

// Lets the checks compare with plain literals and print readable text on failure.
std::string s(const QString& t) { return t.toStdString(); }

// One row of the table: `keys` is what gets stored, and the fields after it are what the window
// must show for it.
struct Station {
    // Becomes part of the test's name and of the screenshot's file name, so it must be unique and
    // hold only letters, digits and underscores.
    const char* name;
    QMap<QString, QString> keys; // on top of the common ones below
    // The caption expected on the jbVerify button.
    const char* verify;
    const char* transfer;
    bool details;         // vehicle, group and address buttons, search mode, town check box
    // Whether the transfer mode button can be used; of the rows below, only level1 expects it
    // disabled.
    bool transferEnabled;
    // The stored emailDelay in milliseconds, split over two spinners: 95000 is 1 minute and 35
    // seconds.
    int minutes, seconds;
    // The ending of the button's object name, so "imap" stands for mailStoreType_imap.
    const char* storeType; // the radio button selected
    // Compared with the indices 0 to 3 of the four buttons, so -1 expects each of them to be
    // unchecked.
    int deviceType;        // -1: none selected
    const char* msgSep;    // what the message-separator list shows
};

// Keys are read as Latin-1 and values as UTF-8, which keeps umlauts in a value intact. If a key
// appears twice, the later pair wins.
QMap<QString, QString> k(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    QMap<QString, QString> out;
    for (const auto& [key, value] : pairs)
        out.insert(QString::fromLatin1(key), QString::fromUtf8(value));
    return out;
}

// The first row holds values the window does not take over: "IMAP" in capitals selects pop3,
// device type 7 selects no button and the separator " / " shows as "<br>". Level3 and level4 leave
// keys out to show the defaults, such as device type 0 or a delay of one minute. Level2 stores a
// delay of 0, which must show as 0:00 and not as that default.
const Station stations[] = {
    {"unauthenticated", k({{"authed", "false"}, {"level", "3"}, {"transferMode", "0"}, {"emailDelay", "90000"},
                           {"deviceType", "7"}, {"mailStoreType", "IMAP"}, {"msgSep", " / "}}),
     "Mit Server authentifizieren", "Vollständige Übertragung", true, true, 1, 30, "pop3", -1, "<br>"},
    {"level1", k({{"authed", "true"}, {"level", "1"}, {"transferMode", "3"}, {"emailDelay", "95000"},
                  {"deviceType", "3"}, {"mailStoreType", "imap"}, {"msgSep", " | "}}),
     "1 keine Details ", "Tonruf", false, false, 1, 35, "imap", 3, " | "},
    {"level2", k({{"authed", "true"}, {"level", "2"}, {"transferMode", "5"}, {"emailDelay", "0"},
                  {"deviceType", "1"}, {"mailStoreType", "pop3s"}, {"msgSep", " # "}}),
     "2 E.Stichwort", "Vollständige Übertragung", false, true, 0, 0, "pop3s", 1, " # "},
    {"level3", k({{"authed", "true"}, {"level", "3"}, {"transferMode", "2"}, {"emailDelay", "60000"}}),
     "3 Vollzugriff", "Nur Stichwort und Nachricht", true, true, 1, 0, "pop3", 0, "<br>"},
    {"level4", k({{"authed", "true"}, {"level", "4"}, {"transferMode", "4"}, {"deviceType", "2"}}),
     "4 Leitstelle", "Nur Einsatzstichwort", true, true, 1, 0, "pop3", 2, "<br>"},
};

// The settings every station of the table holds, none of them a default.
const QMap<QString, QString> common = k({
    {"Kommandozeilenmodus", "2"}, {"TextAndType", "true"}, {"useAdress", "true"}, {"concatAdr", "true"},
    {"city", "Neustadt "}, {"useCity", "true"}, {"StandardType", "Brand"}, {"suchModus", "2"},
    {"additionalGV", "true"}, {"proxy", "proxy.example"}, {"proxyPort", "3128"}, {"useProxy", "true"},
    {"portText", "Aktivieren"}, {"emailServiceText", "Aktivieren"},
    {"mailPop3Host", "mail.example"}, {"emailPort", "995"}, {"einsatzTitle", "Alarmierung"}, {"UseTitle", "true"},
    {"alertSender", "ils@example.org"}, {"userAlertSender", "true"}, {"AllEmails", "false"},
    {"emailStandardstichwort", "true"}, {"emailModell", "14"}, {"Separator", ";"}, {"UseSeparator", "true"},
    {"ComPort", "/dev/ttyS7"}, {"dmeMode", "11"}, {"spPos1", "5"}, {"spPos2", "-1"}, {"SpSeparator", "#"},
    {"SpSeparator1", "="}, {"useRic", "true"}, {"ricDom", "true"}, {"priotyoe", "true"},
    {"drucken", "true"}, {"pdfDrucken", "false"}, {"druckername", "buero"}, {"druckerfontsize", "24"},
    {"druckerkopien", "3"}});

class RowsStored : public ::testing::TestWithParam<Station> {};

// Looks a widget up by object name and type below the main window. A missing window, an unknown
// name or a wrong type is recorded as a failure and gives null, which text() and checked() accept,
// so the remaining rows are still compared.
template <class T>
T* control(const char* name)
{
    T* w = Gui::wnd ? Gui::wnd->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Tries the widget kinds in turn. A missing widget or another kind, such as a spin box, gives an
// empty string; spin boxes are therefore read through control() and value().
QString text(const char* name)
{
    auto* w = control<QWidget>(name);
    if (auto* f = qobject_cast<QLineEdit*>(w))
        return f->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    return QString();
}

// A missing button reads as unchecked, but control() has then already recorded a failure, so a
// check that expects false cannot pass unnoticed.
bool checked(const char* name)
{
    auto* b = control<QAbstractButton>(name);
    return b && b->isChecked();
}

TEST_P(RowsStored, StoredValuesShowInEveryRow)
{
    WINDOW_TEST_IN_CHILD(Display::Offscreen);
    const Station& st = GetParam();
    WindowKit::Window w;
    // This run creates the station that put() fills below.
    ASSERT_EQ(w.station().run().exitCode, 0); // first start
    // The common keys go in first, so a row's own key would win over a common one of the same
    // name.
    QMap<QString, QString> keys = common;
    for (auto it = st.keys.begin(); it != st.keys.end(); ++it)
        keys.insert(it.key(), it.value());
    // These three are stored encrypted by the station itself, so they cannot stand in the static
    // tables. The window must show their clear text.
    keys.insert(QStringLiteral("ecAccessKey"), w.station().encrypt(QStringLiteral("AK-4711")));
    keys.insert(QStringLiteral("ECmailUser"), w.station().encrypt(QStringLiteral("postfach")));
    keys.insert(QStringLiteral("ECmailPassword"), w.station().encrypt(QStringLiteral("geheim")));
    w.station().put(keys);
    // Taken after the last write of the test and before the window opens, so a later difference
    // can only come from the window.
    const QByteArray before = w.settingsFile();

    w.run([&] {
        // Main tab.
        EXPECT_EQ(s(text("jbVerify")), st.verify);
        EXPECT_EQ(s(text("accessKey")), "AK-4711");
        EXPECT_EQ(s(text("jbEmailService")), "Aktivieren");
        EXPECT_EQ(s(text("serialButton")), "Aktivieren");
        EXPECT_EQ(s(text("cmdLineButton")), "DME");
        EXPECT_EQ(s(text("keywordButton")), "Stichwort und Suchwert");
        EXPECT_TRUE(checked("useAdress"));
        EXPECT_TRUE(checked("concatAdr"));
        // The trailing blank belongs to the stored value and must be shown untrimmed.
        EXPECT_EQ(s(text("city")), "Neustadt ");
        EXPECT_TRUE(checked("useCity"));
        EXPECT_EQ(s(text("StandardType")), "Brand");
        EXPECT_EQ(s(text("jbtransferMode")), st.transfer);
        EXPECT_EQ(Gui::jbtransferMode->isEnabled(), st.transferEnabled);
        // The buttons and the check box have different types; the casts give the list the single
        // element type it needs.
        for (QWidget* c : {static_cast<QWidget*>(Gui::jbSFahrzeug.data()), static_cast<QWidget*>(Gui::jbSGruppe.data()),
                           static_cast<QWidget*>(Gui::jbSAdress.data()), static_cast<QWidget*>(Gui::jbSearchModus.data()),
                           static_cast<QWidget*>(Gui::cbMailCity.data())})
            EXPECT_EQ(c->isEnabled(), st.details) << s(c->objectName());
        EXPECT_EQ(s(text("jbSearchModus")), "Nachrichtenteil");
        EXPECT_EQ(s(text("additionalGV")), "Ergänzen");
        EXPECT_EQ(s(text("proxy")), "proxy.example");
        EXPECT_EQ(s(text("proxyPort")), "3128");
        EXPECT_TRUE(checked("useProxy"));

        // E-mail tab.
        EXPECT_EQ(s(text("mailPop3Host")), "mail.example");
        EXPECT_EQ(s(text("emailPort")), "995");
        // The joined name is a temporary that lives until the end of the whole statement, so the
        // pointer from c_str() stays valid during the call.
        EXPECT_TRUE(checked((std::string("mailStoreType_") + st.storeType).c_str()));
        EXPECT_EQ(s(text("ECmailUser")), "postfach");
        EXPECT_EQ(s(text("ECmailPassword")), "geheim");
        EXPECT_EQ(s(text("einsatzTitle")), "Alarmierung");
        EXPECT_TRUE(checked("UseTitle"));
        EXPECT_EQ(s(text("alertSender")), "ils@example.org");
        EXPECT_TRUE(checked("userAlertSender"));
        EXPECT_FALSE(checked("AllEmails"));
        EXPECT_TRUE(checked("emailStandardstichwort"));
        // The setting holds the number 14 while the list shows the name belonging to it; dmeMode
        // below works the same way with 11.
        EXPECT_EQ(s(text("emailModell")), "Geldern");
        EXPECT_EQ(control<QSpinBox>("emailDelayMinutes")->value(), st.minutes);
        EXPECT_EQ(control<QSpinBox>("emailDelaySeconds")->value(), st.seconds);
        EXPECT_EQ(s(text("Separator")), ";");
        EXPECT_TRUE(checked("UseSeparator"));

        // Interface tab.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(checked(QStringLiteral("deviceType_%1").arg(i).toLatin1().constData()), i == st.deviceType) << i;
        EXPECT_EQ(s(text("ComPort")), "/dev/ttyS7");
        EXPECT_EQ(s(text("dmeMode")), "Gött");
        EXPECT_EQ(control<QSpinBox>("spPos1")->value(), 5);
        // A negative position is a legal value and must not be raised to 0.
        EXPECT_EQ(control<QSpinBox>("spPos2")->value(), -1);
        EXPECT_EQ(s(text("SpSeparator")), "#");
        EXPECT_EQ(s(text("SpSeparator1")), "=");
        EXPECT_EQ(s(text("msgSep")), st.msgSep);
        EXPECT_TRUE(checked("useRic"));
        EXPECT_TRUE(checked("ricDom"));
        EXPECT_TRUE(checked("priotyoe"));

        // Printer tab.
        EXPECT_EQ(s(text("drucken")), "Deaktivieren");
        // As with the other switch, the caption offers the opposite of the stored state: false
        // shows "Aktivieren".
        EXPECT_EQ(s(text("pdfDrucken")), "Aktivieren");
        EXPECT_EQ(s(text("druckername")), "buero");
        EXPECT_EQ(control<QSpinBox>("druckerfontsize")->value(), 24);
        EXPECT_EQ(control<QSpinBox>("druckerkopien")->value(), 3);

        // Selects the main tab for the picture, whose name carries the row's name so that the five
        // rows do not overwrite each other's.
        w.showTab(QStringLiteral(" Haupteinstellungen "));
        w.screenshot(QStringLiteral("rows-") + QString::fromLatin1(st.name));
    });
    // Compared after run() has returned. Bytes are compared rather than values, so reordering the
    // keys or replacing a stored 7 or "IMAP" by what the window shows would fail too.
    EXPECT_EQ(w.settingsFile(), before);
    // Only the unauthenticated row expects no device type, which is why the 7 in the message can
    // be fixed.
    if (st.deviceType < 0)
        EXPECT_TRUE(w.log().contains(QStringLiteral("DeviceTyp unbekannt: 7")));
}

// Names each case after its station, as in Stations/RowsStored.StoredValuesShowInEveryRow/level1,
// instead of by its index.
INSTANTIATE_TEST_SUITE_P(Stations, RowsStored, ::testing::ValuesIn(stations),
                         [](const ::testing::TestParamInfo<Station>& info) { return std::string(info.param.name); });

} // namespace

WINDOW_TEST_MAIN()
