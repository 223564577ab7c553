// The main window as start-up builds it: its frame, tabs, bottom line and log lines, and that
// building it writes nothing to the station's settings.
#include "WindowKit.h"

#include "window/MainWindow.h"

#include <QScrollArea>

using WindowKit::Display;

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
        }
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
WINDOW_TEST_MAIN()
