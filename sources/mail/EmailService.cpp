/*
 * Switches the mail service on and off and keeps count of its receive threads. A switch-on
 * interrupts the previous receiver, opens a new generation and starts a detached thread; a
 * switch-off clears the setting and interrupts without waiting. g_launcherMutex serializes whole
 * switches and is taken before g_mutex, which guards the thread bookkeeping and is held only
 * briefly. Receivers check the generation to notice that they were superseded.
 */
#include "EmailService.h"

#include "ReceiveControl.h"

#include "EmailReceive.h"

#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::mutex g_launcherMutex; // one switch at a time: field, caption and store always agree
std::mutex g_mutex;
std::condition_variable g_ended;
uint64_t g_generation = 0; // guarded by g_mutex; read through currentGeneration()
// Copy of g_generation that ReceiveControl::serviceOn() can read without a lock.
std::atomic<uint64_t> g_currentGeneration{0};
// Guarded by g_mutex. It can exceed 1 for a while, when a superseded receiver is still finishing.
int g_running = 0;
std::shared_ptr<ReceiveControl> g_receiveThread; // the thread the last switch-on started

void receiveThreadBody(const std::shared_ptr<ReceiveControl>& control)
{
    try {
        EmailReceive receiver(control);
        receiver.run();
    } catch (const std::exception& e) {
        Core::logger()->severe(QStringLiteral("E-Mail Service: unerwarteter Fehler ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Core::logger()->severe(QStringLiteral("E-Mail Service: unerwarteter Fehler"));
    }
    // The receiver is destroyed by now, its helper threads included, so a count of 0 means that
    // their work is over too.
    std::lock_guard lock(g_mutex);
    --g_running;
    g_ended.notify_all();
}

// The switch itself; the caller holds g_launcherMutex.
void launch(bool stop)
{
    Logger* log = Core::logger();
    if (stop) {
        Core::emailService.set(false);
        Core::emailServiceText.set(QStringLiteral("Aktivieren"));
        log->info(QStringLiteral("E-Mail Service beenden..."));
        // Does not wait for the thread to end: stopFromReceiver() gets here on the receive thread
        // itself, which would then wait for its own end.
        try {
            std::lock_guard lock(g_mutex);
            if (g_receiveThread)
                g_receiveThread->interrupt();
        } catch (const std::exception& e) {
            log->warning(QStringLiteral("eSL interrupter: ") + QString::fromLocal8Bit(e.what()));
        }
    } else {
        // Has to be on before the thread starts, because serviceOn() tests it and a false would
        // end the new receiver at once.
        Core::emailService.set(true);
        Core::emailServiceText.set(QStringLiteral("Deaktivieren"));
        EmailReceive::mailCaFile.load(); // a setting of the mailbox side, which start-up does not know
        std::shared_ptr<ReceiveControl> control;
        {
            std::lock_guard lock(g_mutex);
            if (g_receiveThread)
                g_receiveThread->interrupt(); // superseded: it ends at its next test of the switch
            control = std::make_shared<ReceiveControl>(++g_generation);
            // Published before the thread starts. With the old number still in place, the new
            // receiver would take itself for superseded.
            g_currentGeneration.store(g_generation);
            g_receiveThread = control;
            // Counted here and not in the thread, so that waitForReceiversEnd() cannot see 0
            // between the start and the thread's first step.
            ++g_running;
        }
        try {
            std::thread(receiveThreadBody, control).detach();
        } catch (const std::exception& e) {
            {
                std::lock_guard lock(g_mutex);
                --g_running;
            }
            log->severe(QStringLiteral("E-Mail Service: Thread nicht gestartet ") + QString::fromLocal8Bit(e.what()));
        }
    }
    const QString text = Core::emailServiceText.get();
    // Called with g_launcherMutex held. The mutex is not recursive, so the hook must not call
    // emailServiceLauncher() on the same thread.
    if (auto fn = UiHooks::emailServiceButtonText.get())
        fn(text);
    Core::emailService.store(Core::emailService.get());
    Core::emailServiceText.store(text);
    log->fine(QStringLiteral("Email Service: ") + (Core::emailService.get() ? QStringLiteral("true") : QStringLiteral("false")));
}

} // namespace

void EmailService::emailServiceLauncher(bool stop)
{
    std::lock_guard switching(g_launcherMutex);
    launch(stop);
}

bool EmailService::stopFromReceiver(uint64_t generation)
{
    std::lock_guard switching(g_launcherMutex);
    // Compared under the same lock as the switch, so no switch-on can slip in between. If
    // generation 4 fails after generation 5 was opened, 4 gets false and 5 keeps running.
    if (g_currentGeneration.load() != generation) {
        Core::logger()->info(QStringLiteral("E-Mail Service: abgelöster Empfänger beendet sich, der Dienst bleibt an."));
        return false;
    }
    launch(true);
    return true;
}

uint64_t EmailService::currentGeneration()
{
    return g_currentGeneration.load();
}

int EmailService::runningReceivers()
{
    std::lock_guard lock(g_mutex);
    return g_running;
}

bool EmailService::waitForReceiversEnd(int timeoutMs)
{
    std::unique_lock lock(g_mutex);
    // Returns true at once when nothing runs. The predicate is tested again after each wake-up, so
    // one receiver ending while another still runs does not end the wait.
    return g_ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_running == 0; });
}
