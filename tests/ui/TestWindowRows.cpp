// A station's saved settings open the window with the stored values in its rows: one case per
// station (each in its own process), the edge cases of the window's build among them. Building
// the window leaves "settings.txt" byte for byte as it was.
#include "WindowKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>

using WindowKit::Display;

namespace {

using Keys = QMap<QString, QString>;

// Keeps the widgets that are a T, in their given order. Rows need this because rowControls()
// returns all nested children, such as the line edit inside a spin box.
template <class T>
QList<T*> of(const QList<QWidget*>& widgets)
{
    QList<T*> out;
    for (QWidget* w : widgets)
        if (auto* t = qobject_cast<T*>(w))
            out << t;
    return out;
}

// Returns a null string when no button is checked, which the DeviceType7 case relies on.
QString checkedRadio(const QList<QWidget*>& row)
{
    for (QRadioButton* r : of<QRadioButton>(row))
        if (r->isChecked())
            return r->text();
    return QString();
}

// The five controls that need level 3.
void expectLevelControls(bool enabled)
{
    // The pointers are read at the time of the call, so this may only run once the window is
    // built.
    const QList<QWidget*> controls = {Gui::jbSFahrzeug.data(), Gui::jbSGruppe.data(), Gui::jbSAdress.data(),
                                      Gui::jbSearchModus.data(), Gui::cbMailCity.data()};
    for (QWidget* w : controls) {
        // A failed ASSERT leaves only this helper; the calling check goes on with its next line.
        ASSERT_TRUE(w);
        EXPECT_EQ(w->isEnabled(), enabled) << w->metaObject()->className() << " "
                                           << (qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text().toStdString() : "");
    }
}

// `name` serves as the gtest parameter name and as the end of the screenshot's file name, so it
// must be unique and hold only letters, digits or underscores. `check` runs on the GUI thread
// after the build.
struct RowCase {
    const char* name;
    Keys keys;
    std::function<void(WindowKit::Window&)> check;
};

Keys authed(int level) { return {{QStringLiteral("authed"), QStringLiteral("true")}, {QStringLiteral("level"), QString::number(level)}}; }
// `a` is taken by value and returned changed; where both maps hold a key, the value from `b` wins.
Keys with(Keys a, const Keys& b)
{
    for (auto it = b.begin(); it != b.end(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

// A stored transfer mode outside 2 to 4 shows as full transfer and is 1 in memory.
RowCase unknownTransferMode(const char* name, int stored)
{
    // The expectations do not depend on `stored`: 0 and 5, on either side of the known modes, must
    // both end as mode 1.
    return {name, with(authed(3), {{QStringLiteral("transferMode"), QString::number(stored)}}), [](WindowKit::Window&) {
                EXPECT_EQ(Gui::jbtransferMode->text(), QStringLiteral("Vollständige Übertragung"));
                EXPECT_EQ(Core::transferMode.get(), 1);
            }};
}

// The array is built during static initialisation, before there is a QApplication. Entries may
// therefore hold only plain values, and widgets or Core settings may be touched only inside
// `check`.
const RowCase cases[] = {
    {"NotAuthenticated", {{QStringLiteral("authed"), QStringLiteral("false")}, {QStringLiteral("level"), QStringLiteral("3")}},
        [](WindowKit::Window&) {
            EXPECT_EQ(Gui::jbVerify->text(), QStringLiteral("Mit Server authentifizieren"));
            expectLevelControls(true); // the level decides, not the authentication
        }},
    {"Level1", with(authed(1), {{QStringLiteral("transferMode"), QStringLiteral("3")}}),
        [](WindowKit::Window&) {
            // Captions are compared exactly, including the blank at the end.
            EXPECT_EQ(Gui::jbVerify->text(), QStringLiteral("1 keine Details "));
            expectLevelControls(false);
            EXPECT_FALSE(Gui::jbtransferMode->isEnabled());
            // The caption follows the stored 3 while the mode in memory is 1, so at this level the
            // two differ on purpose of the check.
            EXPECT_EQ(Gui::jbtransferMode->text(), QStringLiteral("Tonruf"));
            EXPECT_EQ(Core::transferMode.get(), 1); // in memory only: the file keeps 3
        }},
    {"Level2", with(authed(2), {{QStringLiteral("transferMode"), QStringLiteral("4")}}),
        [](WindowKit::Window&) {
            // Level 2 lies between the limits: the transfer mode button is already enabled, while
            // the five level 3 controls are not.
            EXPECT_EQ(Gui::jbVerify->text(), QStringLiteral("2 E.Stichwort"));
            expectLevelControls(false);
            EXPECT_TRUE(Gui::jbtransferMode->isEnabled());
            EXPECT_EQ(Gui::jbtransferMode->text(), QStringLiteral("Nur Einsatzstichwort"));
        }},
    {"Level3", authed(3),
        [](WindowKit::Window&) {
            EXPECT_EQ(Gui::jbVerify->text(), QStringLiteral("3 Vollzugriff"));
            expectLevelControls(true);
            EXPECT_TRUE(Gui::jbtransferMode->isEnabled());
        }},
    {"Level4", authed(4), [](WindowKit::Window&) { EXPECT_EQ(Gui::jbVerify->text(), QStringLiteral("4 Leitstelle")); }},
    {"Level5", authed(5),
        [](WindowKit::Window&) { EXPECT_EQ(Gui::jbVerify->text(), QStringLiteral("Mit Server authentifizieren")); }},
    unknownTransferMode("TransferMode0", 0),
    unknownTransferMode("TransferMode5", 5),
    {"EmailDelay90000", {{QStringLiteral("emailDelay"), QStringLiteral("90000")}},
        [](WindowKit::Window& w) {
            // The tab title is matched with its blanks, and looking up the row also switches to
            // that tab.
            const QList<QSpinBox*> spins = of<QSpinBox>(w.rowControls(QStringLiteral(" E-Mailauswertung "),
                                                                      QStringLiteral("manuelle Abfrage alle:")));
            ASSERT_EQ(spins.size(), 2);
            // 90000 ms are 90 seconds, split into 1 minute for the first box and 30 seconds for
            // the second.
            EXPECT_EQ(spins[0]->value(), 1);
            EXPECT_EQ(spins[1]->value(), 30);
            EXPECT_TRUE(w.log().contains(QStringLiteral("EMailDelay min: 1 sec: 30")));
        }},
    {"DeviceType7", {{QStringLiteral("deviceType"), QStringLiteral("7")}},
        [](WindowKit::Window& w) {
            const QList<QWidget*> row = w.rowControls(QStringLiteral(" Schnittstelle "), QStringLiteral("Auswertungsart:"));
            // All four choices are present but none is checked: an unknown type does not fall back
            // to one of them, it is only logged.
            EXPECT_EQ(of<QRadioButton>(row).size(), 4);
            EXPECT_EQ(checkedRadio(row), QString());
            EXPECT_TRUE(w.log().contains(QStringLiteral("DeviceTyp unbekannt: 7")));
        }},
    {"MailStoreTypeUpperCase", {{QStringLiteral("mailStoreType"), QStringLiteral("IMAP")}},
        [](WindowKit::Window& w) {
            // The stored type is matched with its case, so "IMAP" is not taken for "imap" and the
            // row shows pop3.
            EXPECT_EQ(checkedRadio(w.rowControls(QStringLiteral(" E-Mailauswertung "), QStringLiteral("E-Mail Type:"))),
                      QStringLiteral("pop3"));
        }},
    {"MsgSepNotInTheList", {{QStringLiteral("msgSep"), QStringLiteral(" / ")}},
        [](WindowKit::Window& w) {
            const QList<QComboBox*> lists = of<QComboBox>(w.rowControls(QStringLiteral(" Schnittstelle "), QStringLiteral("Separatoren:")));
            ASSERT_EQ(lists.size(), 1);
            // The list shows "<br>" because it has no entry for the stored separator, yet the
            // value in memory stays " / ". Showing the row must not write the list's choice back.
            EXPECT_EQ(lists[0]->currentText(), QStringLiteral("<br>"));
            EXPECT_EQ(Core::msgSep.get(), QStringLiteral(" / "));
        }},
};

class WindowRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(WindowRows, StoredValuesShowAndTheFileStaysAsItWas)
{
    // run() allows one window per process, so every case gets a child of its own.
    WINDOW_TEST_IN_CHILD(Display::Offscreen);
    WindowKit::Window w;
    ASSERT_EQ(w.station().run().exitCode, 0);
    w.station().put(GetParam().keys);
    // Taken after put(), so the comparison starts from the file that already holds the case's
    // keys.
    const QByteArray before = w.settingsFile();
    w.run([&] {
        // The checks dereference these pointers; a failure here leaves the body before `check` is
        // called.
        ASSERT_TRUE(Gui::jbVerify && Gui::jbtransferMode);
        GetParam().check(w);
        w.screenshot(QStringLiteral("rows-") + QString::fromLatin1(GetParam().name));
    });
    // Compared after run() has returned, so a write during start-up, the build or the check would
    // show. In the Level1 case, for example, saving the 1 from memory over the stored 3 would fail
    // here.
    EXPECT_EQ(w.settingsFile(), before);
}

// ValuesIn copies the cases, and the generated name lets the parent's filter pick a single one,
// such as "Stations/WindowRows.StoredValuesShowAndTheFileStaysAsItWas/Level1".
INSTANTIATE_TEST_SUITE_P(Stations, WindowRows, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

WINDOW_TEST_MAIN()
