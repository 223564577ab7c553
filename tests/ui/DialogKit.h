#pragma once
// Helpers for the dialog tests: act on a modal dialog while the code under test waits in it, and
// keep screenshots for people to look at.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace DialogKit {

// Runs `act` once `ready()` holds, from the event loop of whatever modal dialog is running by
// then; gives up after a few seconds so a test never hangs on a dialog that did not open.
inline void whenReady(std::function<bool()> ready, std::function<void()> act, int timeoutMs = 5000)
{
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [ready, act, deadline, poll] {
        if (ready()) {
            act();
            *poll = nullptr; // breaks the self-reference
            return;
        }
        if (deadline->hasExpired()) {
            ADD_FAILURE() << "the dialog did not become ready";
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isModal() && w->isVisible())
                    w->hide();
            *poll = nullptr;
            return;
        }
        auto again = *poll;
        QTimer::singleShot(10, [again] { again(); });
    };
    auto first = *poll;
    QTimer::singleShot(0, [first] { first(); });
}

// Types `text` into `w` key by key, umlauts included (QTest::keyClicks knows ASCII only).
inline void typeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(w, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

inline void screenshot(QWidget* w, const QString& name)
{
    const QString dir = TestSupport::binaryDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace DialogKit
