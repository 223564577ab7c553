#include "widgets/Gui.h"

#include "base/Core.h"
#include "log/Logger.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QThread>

#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

QLabel* Gui::labelBuilder(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, headingColour());
    label->setPalette(p);
    return label;
}

QColor Gui::headingColour() { return QColor(Qt::white); }
QColor Gui::buttonBackground() { return QColor(Qt::white); }
QColor Gui::errorColour() { return QColor(Qt::red); }

namespace {

// Carries functions to the GUI thread. They travel through a queue under a std::mutex rather
// than through Qt's event queue: the thread sanitizer does not see Qt's own lock, and a function
// (with its captured texts) made on one thread and run and destroyed on the other must be
// ordered by a lock it sees. The event that wakes the GUI thread carries nothing, and the
// object it goes to holds nothing: all state is here, in static storage.
std::mutex g_mutex;
std::deque<std::function<void()>> g_fns;
bool g_wakePending = false;
QCoreApplication* g_app = nullptr; // the application the receiver belongs to
QObject* g_receiver = nullptr;

void runHandedOver()
{
    std::deque<std::function<void()>> fns;
    {
        std::lock_guard lock(g_mutex);
        fns.swap(g_fns);
        g_wakePending = false;
    }
    for (std::function<void()>& fn : fns) {
        // Nothing may escape into the toolkit's event loop.
        try {
            fn();
        } catch (const std::exception& e) {
            Core::logger()->severe(QStringLiteral("GUI: ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            Core::logger()->severe(QStringLiteral("GUI: unbekannter Fehler"));
        }
    }
}

class Receiver : public QObject {
protected:
    void customEvent(QEvent*) override { runHandedOver(); }
};

void handOver(QCoreApplication* app, std::function<void()> fn)
{
    // Posted under the lock, so the receiver cannot go with its application meanwhile.
    std::lock_guard lock(g_mutex);
    if (g_app != app) {
        // Made by whichever thread hands over first; it lives on the GUI thread and goes
        // with the application object.
        auto* receiver = new Receiver;
        receiver->moveToThread(app->thread());
        QObject::connect(app, &QObject::destroyed, [receiver] {
            std::deque<std::function<void()>> dropped; // meant for the widgets of that application
            {
                std::lock_guard lock(g_mutex);
                if (g_receiver == receiver) {
                    g_receiver = nullptr;
                    g_app = nullptr;
                    dropped.swap(g_fns);
                }
            }
            delete receiver;
        });
        g_receiver = receiver;
        g_app = app;
        g_wakePending = false;
    }
    g_fns.push_back(std::move(fn));
    if (!std::exchange(g_wakePending, true))
        QCoreApplication::postEvent(g_receiver, new QEvent(QEvent::User));
}

} // namespace

void GuiThread::post(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    handOver(app, std::move(fn));
}

void GuiThread::later(std::function<void()> fn)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        handOver(app, std::move(fn));
}
