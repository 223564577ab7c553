// The main window as start-up builds it: its frame, tabs, bottom line and log lines, and that
// building it writes nothing to the station's settings.
#include "WindowKit.h"

#include "window/MainWindow.h"

#include "log/Logger.h"

#include <QImage>
#include <QScrollArea>
#include <QTabBar>
#include <QTextBlock>
#include <QTextEdit>

#include <cstdlib>
#include <thread>

using WindowKit::Display;

namespace {

// The colour a tab is filled with, read from the drawn tab bar beside the title.
QColor tabFill(QTabBar* bar, int index)
{
    const QImage image = bar->grab().toImage();
    const QRect r = bar->tabRect(index);
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(QPoint(int((r.left() + 4) * dpr), int(r.center().y() * dpr)));
}

// The style shades a tab's colour a little (lighter at the top, darker when not selected).
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16
        && std::abs(a.blue() - b.blue()) <= 16;
}

} // namespace

TEST(Window, BuildShowsTheFrameAndWritesNoSetting)
{
    WINDOW_TEST_IN_CHILD(Display::Offscreen);
    WindowKit::Window w;
    ASSERT_EQ(w.station().run().exitCode, 0); // a first start: the station exists
    const QByteArray settings = w.station().read(QStringLiteral("settings.txt"));
    w.run([&] {
        QWidget* wnd = w.window();
        ASSERT_TRUE(wnd);
        EXPECT_TRUE(wnd->isVisible());
        EXPECT_EQ(wnd->windowTitle(), QStringLiteral("Telvor Arkon - Tessaline"));
        EXPECT_FALSE(wnd->windowIcon().isNull());
        EXPECT_EQ(wnd->size(), QSize(800, 600));

        QTabWidget* tabs = w.tabs();
        ASSERT_TRUE(tabs);
        const QStringList titles = {QStringLiteral(" Haupteinstellungen "), QStringLiteral(" E-Mailauswertung "),
            QStringLiteral(" Schnittstelle "), QStringLiteral(" Drucker "), QStringLiteral(" Informationen ")};
        ASSERT_EQ(tabs->count(), titles.size());
        for (int i = 0; i < titles.size(); ++i) {
            EXPECT_EQ(tabs->tabText(i), titles[i]);
            EXPECT_TRUE(qobject_cast<QScrollArea*>(tabs->widget(i))) << i;
        }
        QLabel* last = w.label(QStringLiteral(" Kein Alarm."));
        ASSERT_TRUE(last);
        EXPECT_EQ(last, Gui::lbLastAlert.data());
        EXPECT_EQ(last->textFormat(), Qt::PlainText);

        for (const QString& t : titles) {
            w.showTab(t);
            w.screenshot(QStringLiteral("window-tab-") + t.trimmed());
            // The tabs as drawn: the first two on their own near-black blue, the others in the
            // style's light tab colour, whichever tab is selected.
            for (int i = 0; i < tabs->count(); ++i) {
                const QColor fill = tabFill(tabs->tabBar(), i);
                if (i < 2) {
                    EXPECT_TRUE(near(fill, QColor(0x00, 0x08, 0x0F)))
                        << t.toStdString() << " tab " << i << " " << fill.name().toStdString();
                } else {
                    EXPECT_GT(fill.lightness(), 160) << t.toStdString() << " tab " << i << " " << fill.name().toStdString();
                }
            }
        }
        EXPECT_EQ(tabs->tabBar()->palette().color(QPalette::WindowText), QColor(0x21, 0x4D, 0x91));
    });
    EXPECT_EQ(w.station().read(QStringLiteral("settings.txt")), settings);

    // The build's log lines in their order.
    const QString log = w.log();
    QStringList expected = {QStringLiteral("CreateAndShowGUI started")};
    for (int i = 1; i <= 12; ++i)
        expected << QString::number(i) + QStringLiteral("-gui");
    expected << QStringLiteral("System vollständig gestartet.") << QStringLiteral("Tessaline ist auf aktuellem Stand");
    qsizetype at = 0;
    for (const QString& line : expected) {
        const qsizetype found = log.indexOf(line, at);
        EXPECT_GE(found, 0) << line.toStdString() << " missing or out of order in\n" << log.toStdString();
        if (found >= 0)
            at = found + line.size();
    }
}

TEST(Window, ConsoleShowsBothStreamsOfSeveralThreads)
{
    WINDOW_TEST_IN_CHILD(Display::Offscreen);
    WindowKit::Window w;
    w.run([&] {
        auto* view = w.find<QTextEdit>(QStringLiteral("Konsole"));
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->isReadOnly());
        // Printed before: the offscreen platform has no tray.
        EXPECT_TRUE(w.waitFor([&] { return w.consoleText().contains(QStringLiteral("Tray unavailable")); }));
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([t] {
                std::fprintf(stdout, "Ausgabe %d\n", t);
                std::fflush(stdout);
                std::fprintf(stderr, "Fehler %d\n", t);
                std::fflush(stderr);
            });
        }
        for (auto& t : threads)
            t.join();
        Core::logger()->info(QStringLiteral("Protokollzeile"));
        ASSERT_TRUE(w.waitFor([&] {
            const QString text = w.consoleText();
            for (int t = 0; t < 3; ++t)
                if (!text.contains(QStringLiteral("Ausgabe %1").arg(t)) || !text.contains(QStringLiteral("Fehler %1").arg(t)))
                    return false;
            return text.contains(QStringLiteral("INFO: Protokollzeile"));
        })) << w.consoleText().toStdString();
        // Standard error in the error colour, standard output not.
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
            const QColor c = b.begin().fragment().charFormat().foreground().color();
            if (b.text().startsWith(QStringLiteral("Fehler "))) {
                EXPECT_EQ(c, Gui::errorColour()) << b.text().toStdString();
            }
            if (b.text().startsWith(QStringLiteral("Ausgabe "))) {
                EXPECT_NE(c, Gui::errorColour()) << b.text().toStdString();
            }
        }
        w.screenshot(QStringLiteral("window-console"));
    });
}

TEST(Window, ANewerVersionKnownAtTheEndOfTheBuildIsAnnounced)
{
    WINDOW_TEST_IN_CHILD(Display::Offscreen);
    ServiceDouble service;
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();
    ASSERT_TRUE(service.setReplies({ServiceReply::text("{\"success\":true,\"data\":{\"version\":\"10090\"}}")}));
    WindowKit::Window w;
    ASSERT_EQ(w.station().run().exitCode, 0);
    w.station().put({{QStringLiteral("serviceDomain"), service.domain()}, {QStringLiteral("serviceCaFile"), service.caFile()}});
    // The check runs beside start-up: the build waits here until it has answered.
    w.beforeBuild = [] { WindowKit::Window::waitFor([] { return Core::servVersion.load() == 10090; }, 10000); };
    w.run([&] {
        ASSERT_EQ(w.messages().size(), 1u);
        EXPECT_EQ(w.messages()[0].text, QStringLiteral("Eine neue Version des Tessalines ist verfügbar!"));
        EXPECT_TRUE(w.messages()[0].windowShown);
    });
    EXPECT_FALSE(w.log().contains(QStringLiteral("Tessaline ist auf aktuellem Stand")));
}

WINDOW_TEST_MAIN()
