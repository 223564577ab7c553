// What start-up shows before the window: message boxes of the first steps (also when the
// program was given arguments and goes on to the window), and a configured serial port that
// cannot be opened (warning, event line and port search, all before the window shows).
#include "WindowKit.h"

using WindowKit::Display;

namespace {

TEST(WindowStartup, BoxesOfAStartWithArgumentsAreShownBeforeTheWindow)
{
    WINDOW_TEST_IN_CHILD(Display::Offscreen);
    WindowKit::Window w;
    ASSERT_EQ(w.station().run().exitCode, 0);
    w.station().write(QStringLiteral("t.tmp"), QByteArray("kein Objektstrom"));
    // Not authenticated: the argument is echoed and ignored, the window opens.
    w.setArguments({QStringLiteral("Probealarm")});
    w.run([&] {
        bool seen = false;
        for (const WindowKit::MessageSeen& m : w.messages()) {
            if (!m.text.startsWith(QStringLiteral("Fehler beim lesen aus t.tmp!")))
                continue;
            seen = true;
            EXPECT_TRUE(m.beforeBuild);
            EXPECT_EQ(m.title, QStringLiteral("Meldung"));
        }
        EXPECT_TRUE(seen) << "no box for the unreadable list file";
    });
    // Logged too, once.
    EXPECT_EQ(w.log().count(QStringLiteral("Meldung: Fehler beim lesen aus t.tmp!")), 1) << w.log().toStdString();
}

TEST(WindowStartup, AConfiguredPortThatDoesNotExistIsSearchedForBeforeTheWindowShows)
{
    WINDOW_TEST_IN_CHILD(Display::Offscreen);
    WindowKit::Window w;
    ASSERT_EQ(w.station().run().exitCode, 0);
    w.station().put({{QStringLiteral("portAktiv"), QStringLiteral("true")},
                     {QStringLiteral("ComPort"), w.station().path(QStringLiteral("kein-port"))}});
    const QByteArray settings = w.station().read(QStringLiteral("settings.txt"));
    w.run([&] {
        const QString line = QStringLiteral(
            "Angebebener serieller Port konnte nicht geöffnet werden. Suche nach anderem und starte diesen.");
        const std::vector<WindowKit::EventSeen> events = w.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().text, line);
        EXPECT_FALSE(events.front().windowShown);
        for (const WindowKit::MessageSeen& m : w.messages())
            EXPECT_FALSE(m.windowShown) << m.text.toStdString();
        EXPECT_EQ(Core::portLine.get(), true);
        EXPECT_EQ(Core::portLineText.get(), QStringLiteral("Deaktivieren"));
        if (Gui::jbPortLine) {
            EXPECT_EQ(Gui::jbPortLine->text(), QStringLiteral("Deaktivieren"));
        }
    });
    const QString log = w.log();
    const qsizetype warning = log.indexOf(QStringLiteral(
        "WARNING net.velmor.TELVORIX: Angebebener serieller Port konnte nicht geöffnet werden. Suche nach anderem und starte diesen. "));
    const qsizetype search = log.indexOf(QStringLiteral("Portsuche autostart"));
    const qsizetype shown = log.indexOf(QStringLiteral("System vollständig gestartet."));
    EXPECT_GE(warning, 0) << log.toStdString();
    EXPECT_GT(search, warning);
    EXPECT_GT(shown, search);
    EXPECT_EQ(w.station().read(QStringLiteral("settings.txt")), settings);
}

} // namespace

WINDOW_TEST_MAIN()
