// The close confirmation of the main window: its question, and what each of its three choices
// (and closing the box itself) does to the window and the process.
#include "WindowKit.h"

#include "tray/Tray.h"
#include "window/MainWindow.h"

using WindowKit::Display;

namespace {

// Filled by the hook while the box is open and read by the test once close() has returned.
// defaultButton stays empty when the box has no default button.
struct CloseBox {
    QString title, text;
    QStringList buttons;
    QString defaultButton;
};

// Answers the next close confirmation with `choice` (empty: closes the box itself) and
// records what it showed.
void answerClose(WindowKit::Window& w, const QString& choice, CloseBox* seen)
{
    // The kit's 20 ms timer calls this hook for visible boxes it has not yet noted as answered.
    // `choice` is copied, but `seen` is a bare pointer, so the CloseBox must outlive the run.
    w.onMessageBox = [choice, seen](QMessageBox* box) {
        // Returning false hands any other box back to the kit, which closes and records
        // information boxes itself.
        if (box->windowTitle() != MainWindow::closeTitle)
            return false;
        seen->title = box->windowTitle();
        seen->text = box->text();
        for (QAbstractButton* b : box->findChildren<QPushButton*>())
            seen->buttons << b->text();
        if (box->defaultButton())
            seen->defaultButton = box->defaultButton()->text();
        // The answer is posted to the event loop, so the hook has returned and the kit has noted
        // the box as answered before it closes. The QPointer turns null if the box is destroyed in
        // between.
        QPointer<QMessageBox> p(box);
        QTimer::singleShot(0, [p, choice] {
            if (!p)
                return;
            if (choice.isEmpty()) {
                p->close();
                return;
            }
            // The caption must match exactly. If none does, nothing is clicked and the box stays
            // open, because the kit was already told it is answered.
            for (QAbstractButton* b : p->buttons())
                if (b->text() == choice)
                    QTest::mouseClick(b, Qt::LeftButton);
        });
        return true;
    };
}

TEST(WindowClose, BackToTheProgramChangesNothing)
{
    WINDOW_TEST_IN_CHILD(Display::Offscreen);
    WindowKit::Window w;
    CloseBox seen;
    w.run([&] {
        // The hook has to be set before close(). The checks after it read `seen` without waiting,
        // so they rely on close() returning only after the box was answered.
        answerClose(w, MainWindow::choiceBack, &seen);
        w.window()->close();
        EXPECT_EQ(seen.title, QStringLiteral("Tessaline wirklich beenden?"));
        EXPECT_EQ(seen.text, QStringLiteral("Wollen Sie den Tessaline wirklich beenden? Dies beendet sowohl die E-Mail- "
                                            "als auch die Schnittestellenauswertung!"));
        const QStringList order = {QStringLiteral("Ja, beenden."), QStringLiteral("Nein, minimieren!"),
                                   QStringLiteral("Nein, zurück zum Programm.")};
        // Compared as sets, because a message box may arrange its buttons differently from
        // platform to platform.
        EXPECT_EQ(QSet<QString>(seen.buttons.begin(), seen.buttons.end()), QSet<QString>(order.begin(), order.end()));
        EXPECT_EQ(seen.defaultButton, order[2]);
        EXPECT_TRUE(w.window()->isVisible());
        EXPECT_FALSE(w.window()->isMinimized());
    });
}

TEST(WindowClose, MinimiseHidesIntoTheTrayAndTheIconBringsItBack)
{
    WINDOW_TEST_IN_CHILD(Display::XvfbTray);
    WindowKit::Window w;
    CloseBox seen;
    w.run([&] {
        // The icon has to be there before the close, since without a tray the same choice
        // minimises the window instead of hiding it.
        ASSERT_TRUE(WindowKit::Window::waitFor([] { return Tray::isShown(); })) << "no tray icon";
        answerClose(w, MainWindow::choiceHide, &seen);
        w.window()->close();
        EXPECT_FALSE(w.window()->isVisible());
        // nullptr selects the main window, which grab() renders even while it is hidden.
        w.screenshot(QStringLiteral("window-hidden-screen"), nullptr);
        // Activating the icon twice shows and hides the window again.
        Q_EMIT Tray::trayIcon()->activated(QSystemTrayIcon::Trigger);
        EXPECT_TRUE(WindowKit::Window::waitFor([&] { return w.window()->isVisible(); }));
        Q_EMIT Tray::trayIcon()->activated(QSystemTrayIcon::Trigger);
        EXPECT_TRUE(WindowKit::Window::waitFor([&] { return !w.window()->isVisible(); }));
    });
}

TEST(WindowClose, MinimiseWithoutATrayMinimisesInsteadOfHiding)
{
    // This X server runs without trayer, so there is no tray host and Tray::isShown() stays false.
    WINDOW_TEST_IN_CHILD(Display::Xvfb);
    WindowKit::Window w;
    CloseBox seen;
    w.run([&] {
        EXPECT_FALSE(Tray::isShown());
        answerClose(w, MainWindow::choiceHide, &seen);
        w.window()->close();
        EXPECT_TRUE(WindowKit::Window::waitFor([&] { return w.window()->isMinimized(); }));
    });
}

// "Ja, beenden." and a box closed without a choice end the process at once with status 0; the
// line after the close is never printed.
class WindowCloseExit : public ::testing::TestWithParam<QString> {};

TEST_P(WindowCloseExit, EndsTheProcessWithStatusZero)
{
    // inChild() is called directly instead of through the macro because the parent also judges the
    // child's output. In the child it returns nullopt and the test goes on below.
    if (auto r = WindowKit::inChild(Display::Offscreen)) {
        EXPECT_TRUE(r->finished);
        EXPECT_EQ(r->exitCode, 0);
        // Shows that the child got as far as the close, so the status 0 does not come from an
        // earlier end.
        EXPECT_TRUE(r->output.contains(QStringLiteral("vor dem Schließen")));
        EXPECT_FALSE(r->output.contains(QStringLiteral("nach dem Schließen")));
        // gtest prints this line when a test passes; its absence shows that the process ended
        // inside the test.
        EXPECT_FALSE(r->output.contains(QStringLiteral("[       OK ]  ")));
        return;
    }
    WindowKit::Window w;
    CloseBox seen;
    w.run([&] {
        // run() installs a hook that throws instead of exiting, and does so before start-up, so it
        // can only be cleared here in the body.
        ProcessExit::hook.clear(); // the real end of the process
        answerClose(w, GetParam(), &seen);
        std::puts("vor dem Schließen");
        // Standard output is a pipe here and therefore buffered; without the flush an abrupt end
        // could lose the line.
        std::fflush(stdout);
        w.window()->close();
        std::puts("nach dem Schließen");
        std::fflush(stdout);
        ADD_FAILURE() << "the process went on";
    });
}

// The names become part of the filter the parent passes to the child, for example
// "Choices/WindowCloseExit.EndsTheProcessWithStatusZero/Ja", so each must be unique and valid for
// gtest.
INSTANTIATE_TEST_SUITE_P(Choices, WindowCloseExit,
                         ::testing::Values(MainWindow::choiceExit, QString()),
                         [](const auto& info) { return info.param.isEmpty() ? std::string("BoxClosed") : std::string("Ja"); });

} // namespace

WINDOW_TEST_MAIN()
