// The tray icon under a real X server with a tray host: its tooltip and menu, event lines from
// any thread as pop-ups titled "Ereignis", and an alarm sent to the service double on the
// last-alarm label and as a pop-up.
#include "WindowKit.h"

#include "alert/AlertParser.h"
#include "tray/Tray.h"

#include <QDateTime>
#include <QMenu>
#include <QRegularExpression>

using WindowKit::Display;

namespace {

// The texts of the visible pop-up balloons (Qt draws its own where the tray has none).
QStringList balloonTexts()
{
    QStringList out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || qstrcmp(top->metaObject()->className(), "QBalloonTip") != 0)
            continue;
        QStringList labels;
        for (QLabel* l : top->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                labels << l->text();
        out << labels.join(QLatin1Char('|'));
    }
    return out;
}

bool balloonShows(const QString& title, const QString& text)
{
    return WindowKit::Window::waitFor([&] {
        for (const QString& b : balloonTexts())
            if (b.contains(title) && b.split(QLatin1Char('|')).contains(text))
                return true;
        return false;
    });
}

TEST(Tray, EventLinesFromAnyThreadShowAsPopUps)
{
    WINDOW_TEST_IN_CHILD(Display::XvfbTray);
    WindowKit::Window w;
    w.run([&] {
        ASSERT_TRUE(WindowKit::Window::waitFor([] { return Tray::isShown(); }));
        QSystemTrayIcon* icon = Tray::trayIcon();
        EXPECT_EQ(icon->toolTip(), QStringLiteral("Telvor Arkon Tessaline"));
        EXPECT_FALSE(icon->icon().isNull());

        std::thread reporter([] { Core::ereignis(QStringLiteral("IMAP: Neue Nachricht.")); });
        reporter.join();
        EXPECT_TRUE(balloonShows(QStringLiteral("Ereignis"), QStringLiteral("IMAP: Neue Nachricht.")))
            << balloonTexts().join(QLatin1Char('\n')).toStdString();
        w.screenshot(QStringLiteral("tray-ereignis"), QApplication::topLevelWidgets().isEmpty() ? nullptr : [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && qstrcmp(top->metaObject()->className(), "QBalloonTip") == 0)
                    return top;
            return static_cast<QWidget*>(nullptr);
        }());

        // The menu's one entry removes the icon; later events are dropped without error.
        QMenu* menu = icon->contextMenu();
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Dieses Trayicon entfernen"));
        menu->actions().at(0)->trigger();
        EXPECT_FALSE(Tray::isShown());
        Core::ereignis(QStringLiteral("nach dem Entfernen"));
        QTest::qWait(100);
    });
}

TEST(Tray, AnAlarmSentShowsOnTheLabelAndAsPopUp)
{
    WINDOW_TEST_IN_CHILD(Display::XvfbTray);
    ServiceDouble service;
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();
    WindowKit::Window w;
    w.station().prepare(service, 1, QStringLiteral("schluessel"));
    w.run([&] {
        ASSERT_TRUE(WindowKit::Window::waitFor([] { return Tray::isShown(); }));
        const QDate today = QDate::currentDate();
        std::thread alarm([] {
            AlertParser parser(QStringLiteral("Einsatz Probealarm"), false);
            parser.run();
        });
        alarm.join(); // the sender's thread: the label is set on the GUI thread later
        ASSERT_TRUE(WindowKit::Window::waitFor([] { return Gui::lbLastAlert->text() != QStringLiteral(" Kein Alarm."); }));
        const QString label = Gui::lbLastAlert->text();
        const QRegularExpression format(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\. \\d\\d:\\d\\d:\\d\\d - (.+)$"));
        const auto m = format.match(label);
        ASSERT_TRUE(m.hasMatch()) << label.toStdString();
        EXPECT_EQ(m.captured(1).toInt(), today.day());
        EXPECT_EQ(m.captured(2).toInt(), today.month());
        // The pop-up carries the summary alone, without the time.
        EXPECT_TRUE(m.captured(3).contains(QStringLiteral("Tonruf"))) << label.toStdString();
        EXPECT_TRUE(balloonShows(QStringLiteral("Ereignis"), m.captured(3)))
            << balloonTexts().join(QLatin1Char('\n')).toStdString();
        w.screenshot(QStringLiteral("tray-last-alarm"));
    });
    int alarms = 0;
    for (const ServiceRequest& r : service.requests())
        alarms += r.path == QStringLiteral("/api/alarm");
    EXPECT_EQ(alarms, 1);
}

} // namespace

WINDOW_TEST_MAIN()
