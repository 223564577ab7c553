/*
 * Runs one receiver from start to end on its thread and supplies the keep-alive and the small
 * helpers it uses. procedure() picks IMAP or POP3, repeats after a failure that set the restart
 * flag, and returns once the service is off or the store type is unknown. The Nooper thread never
 * touches the connection; it sets a request on the shared ReceiveControl. Both helper threads, the
 * Nooper and the event queue, are ended in run() after procedure() returns or throws.
 */
#include "ReceiverState.h"

#include "base/Core.h"
#include "base/Sleeper.h"
#include "log/Logger.h"

#include <algorithm>
#include <exception>

EmailReceive::EmailReceive(std::shared_ptr<ReceiveControl> control)
    : m_state(std::make_shared<State>())
{
    m_state->control = std::move(control);
}

void EmailReceive::run()
{
    try {
        procedure();
    } catch (const std::exception& e) {
        Core::logger()->severe(QStringLiteral("E-Mail Service: unerwarteter Fehler ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Core::logger()->severe(QStringLiteral("E-Mail Service: unerwarteter Fehler"));
    }
    // Must come after the try block, so that the Nooper also ends when procedure() threw.
    getNoopThread(false);
    m_state->events.reset(); // evaluates what was already fetched, then ends the event thread
}

void EmailReceive::procedure()
{
    Logger* log = Core::logger();
    ReceiveControl& control = *m_state->control;
    for (;;) {
        // Cleared at the start of each round; otherwise one failure would keep the loop restarting
        // after a normal end.
        m_state->restart = false;
        // Read again each round, so a changed store type takes effect at the next restart, not in
        // the running poll loop.
        const QString type = mailStoreType.get();
        if (type == sIMAP) {
            receiveEmailImap();
        } else if (type == sPOP3 || type == sPOP3S) {
            const QString started = QStringLiteral("POP3 E-Mail Service gestartet.");
            Core::ereignis(started);
            log->info(started);
            while (control.serviceOn()) {
                receiveEmailPop();
                if (m_state->restart)
                    break;
                // An interrupted pause needs no exit of its own: the stop signal also makes
                // serviceOn() false, and the loop ends at its next test.
                if (!Sleeper::sleepFor(std::chrono::milliseconds(ReceiverKit::pollPauseMs()), control.stopSignal()))
                    log->fine(QStringLiteral("er ie 1 sleeping ") + QStringLiteral("Pause unterbrochen"));
            }
        } else {
            log->warning(QStringLiteral("StoreType muss entweder pop3, pop3s oder imap sein!"));
            break;
        }
        if (!m_state->restart)
            break;
        // Waits ten seconds between attempts so that a lasting failure does not turn into a tight
        // loop of logins. A switch-off cuts the wait short.
        Sleeper::sleepFor(std::chrono::milliseconds(10000), control.stopSignal());
        getNoopThread(false);
        // Switched off during the pause: nothing left to start over.
        if (!control.serviceOn())
            break;
    }
}

// Only sets the flag. The caller still has to return by itself before procedure() can act on it.
void EmailReceive::restartReceiver()
{
    m_state->restart = true;
}

// With true it replaces a running Nooper by a new one, with false it ends the current one and
// returns null. The join sits in the destructor, so it happens here only if no caller still holds
// the pointer returned earlier.
std::shared_ptr<EmailReceive::Nooper> EmailReceive::getNoopThread(bool start)
{
    Logger* log = Core::logger();
    log->fine(QStringLiteral("0"));
    // A reference, so that reset and assignment below change the shared state and not a copy.
    std::shared_ptr<Nooper>& current = m_state->noopThread;
    if (current) {
        log->fine(QStringLiteral("2"));
        if (current->isAlive()) {
            log->fine(QStringLiteral("3"));
            current->interrupt();
        }
        if (start) {
            log->fine(QStringLiteral("5"));
        } else {
            log->fine(QStringLiteral("6"));
            current.reset(); // joins the interrupted thread
            return nullptr;
        }
    } else {
        if (!start)
            return nullptr;
        log->fine(QStringLiteral("1"));
    }
    current.reset();
    current = std::make_shared<Nooper>(m_state->control);
    current->start();
    return current;
}

EmailReceive::Nooper::Nooper(std::shared_ptr<ReceiveControl> owner)
    : m_owner(std::move(owner))
{
}

EmailReceive::Nooper::~Nooper()
{
    // The thread uses this object's members, so it must have ended before they are destroyed.
    // Without the interrupt the join could wait out a whole pause.
    interrupt();
    if (m_thread.joinable())
        m_thread.join();
}

void EmailReceive::Nooper::start()
{
    // Set before the thread exists; set afterwards, it could overwrite the false of a thread that
    // has already finished.
    m_alive.store(true);
    try {
        m_thread = std::thread([this] {
            try {
                run();
            } catch (...) {
                Core::logger()->severe(QStringLiteral("Unerwarteter Fehler während des NOOP"));
            }
            m_alive.store(false);
        });
    } catch (const std::exception& e) {
        m_alive.store(false);
        Core::logger()->severe(QStringLiteral("Unerwarteter Fehler während des NOOP: ") + QString::fromLocal8Bit(e.what()));
    }
}

void EmailReceive::Nooper::interrupt()
{
    m_stop.raise();
}

void EmailReceive::Nooper::run()
{
    // The NOOP itself is sent by the owner of the connection: only it may write on it.
    Logger* log = Core::logger();
    while (!m_stop.isRaised() && m_owner->serviceOn()) {
        // Sleeps 500000 ms, that is 8 minutes 20 seconds, before each request. The sleep listens
        // to the Nooper's own stop, not to that of the ReceiveControl, so a switch-off alone does
        // not wake it; getNoopThread(false) does.
        if (!Sleeper::sleepFor(std::chrono::milliseconds(pauseMs), m_stop)) {
            log->info(QStringLiteral("Nooper wurde interrupted! e: ") + QStringLiteral("Pause unterbrochen"));
            return;
        }
        log->fine(QStringLiteral("Mache ein NOOP um die Verbindung am Leben zu halten."));
        m_owner->requestNoop();
    }
}

namespace ReceiverKit {

void checkCredentials(const QString& user, const QString& password)
{
    auto bad = [](const QString& s) {
        return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
    };
    if (bad(user) || bad(password))
        throw MailError(MailError::Kind::Auth,
                        QStringLiteral("Benutzername oder Passwort enthält einen Zeilenumbruch oder ein NUL-Zeichen; "
                                       "nicht an den Server gesendet"));
}

QString scrub(const QString& text)
{
    QString out = text;
    // The password goes first: with user "max" and password "max123" the reverse order would leave
    // "***123". The length test also keeps out an empty setting, since an empty search string
    // matches between all characters.
    for (const QString& secret : {EmailReceive::mailPassword.get(), EmailReceive::mailUser.get()})
        if (secret.size() >= 3)
            out.replace(secret, QStringLiteral("***"));
    return out;
}

int pollPauseMs()
{
    // In milliseconds: a delay of 200 becomes 1000, while 5000 stays 5000.
    return std::max(1000, Core::emailDelay.get());
}

QString lineSeparator()
{
    const QString sep = Core::lineSeparator.get();
    return sep.isEmpty() ? QStringLiteral("\n") : sep;
}

} // namespace ReceiverKit
