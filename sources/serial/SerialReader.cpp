/*
 * Runs the life of one reader thread. body() makes a framer for the device type, loops over reads
 * until the line ends, then tries to open the port again and starts over with a new framer. The
 * framer answers each chunk with a list of actions, which apply() turns into log lines, events or
 * evaluator threads; the binary relay loop acts on its send action itself. Other threads steer the
 * reader through m_stayClosed, the port's closed input and the stop signal, and learn of its end
 * through m_done.
 */
#include "serial/SerialReader.h"

#include "alert/AlertParser.h"
#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "log/Logger.h"
#include "net/SentAlert.h"

#include <cstdio>
#include <thread>

using Reader = ReadSerialComm::SerialReader;

// m_in is declared before m_connected, so it copies the pointer before the second initialiser
// moves it away.
Reader::SerialReader(std::shared_ptr<SerialPort> in, Reopen reopen)
    : m_in(in), m_connected(std::move(in)), m_reopen(std::move(reopen))
{
}

void Reader::run() noexcept
{
    try {
        body();
    } catch (const std::exception& e) {
        // Logging has its own try: an exception leaving this noexcept function would terminate the
        // program.
        try {
            Core::logger()->severe(QStringLiteral("SerialReader beendet: ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
        }
    } catch (...) {
        try {
            Core::logger()->severe(QStringLiteral("SerialReader beendet: unbekannter Fehler"));
        } catch (...) {
        }
    }
    // A port opened again here is this reader's own; disconnect closes only the first one.
    if (m_in != m_connected)
        m_in->close();
    {
        // Set under the mutex, so a waiter between its test of m_done and its sleep cannot miss
        // the notification.
        std::lock_guard lock(m_doneMutex);
        m_done = true;
    }
    m_doneCv.notify_all();
}

void Reader::closeInput()
{
    // The flag and the port are handled under the lock that reopenAfterHangUp() takes to swap
    // ports. Either the new port is already in m_in and gets closed here, or the reopening sees
    // the flag and drops it.
    std::lock_guard lock(m_inMutex);
    m_stayClosed = true;
    m_in->closeInput();
}

void Reader::stopReopening()
{
    std::lock_guard lock(m_inMutex);
    m_stayClosed = true;
}

bool Reader::closing()
{
    std::lock_guard lock(m_inMutex);
    return m_stayClosed;
}

// Ends the pause between reopening tries as well as the relay pause, since both sleep on m_stop.
void Reader::interrupt() { m_stop.raise(); }

bool Reader::waitFinished(int timeoutMs)
{
    std::unique_lock lock(m_doneMutex);
    // The predicate also covers a reader that finished before the call; false means the time ran
    // out first.
    return m_doneCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; });
}

void Reader::body()
{
    const int type = Core::deviceTyp.get();
    for (;;) {
        // A new framer for each opening, so half a message from before a hang-up is not joined to
        // what the new line sends.
        auto framer = SerialFramer::create(type, Core::devPrintSP.get());
        if (!framer) {
            Core::logger()->warning(QStringLiteral("SP: deviceTyp unbekannt: ") + QString::number(type));
            return;
        }
        apply(framer->start());
        try {
            if (type == ReadSerialComm::BINARY)
                relayLoop(*framer);
            else
                frameLoop(*framer);
        } catch (const SerialPortError& e) {
            UiHooks::showMessage(QStringLiteral("Fehler beim öffnen des SerialReaders! Details in der Logdatei!"));
            Core::logger()->severe(QStringLiteral("e12 ") + e.message());
        }
        // Reached after a normal end of the loops and after a port error alike; the checks inside
        // tell a wanted end from a hang-up.
        if (!reopenAfterHangUp())
            return;
    }
}

// The line ended or failed while the switch is still on and nobody disconnects: a station
// would stay deaf until someone noticed, so the port is opened again as soon as it is back.
bool Reader::reopenAfterHangUp()
{
    if (!m_reopen || closing() || !Core::portLine.get())
        return false;
    const QString name = m_in->name();
    Core::logger()->warning(QStringLiteral("Serielle Schnittstelle ") + name
                            + QStringLiteral(" getrennt; sie wird wieder geöffnet, sobald sie da ist."));
    bool reported = false;
    for (;;) {
        // The pause comes before each try, the first included, and the conditions are tested again
        // after it because they may have changed meanwhile.
        if (!Sleeper::sleepFor(std::chrono::milliseconds(reopenPauseMs), m_stop) || closing() || !Core::portLine.get())
            return false;
        // Closed first: its lock must not keep the port from being opened again.
        m_in->close();
        try {
            std::shared_ptr<SerialPort> port = m_reopen();
            {
                std::lock_guard lock(m_inMutex);
                // m_reopen() ran without the lock, so a disconnect may have come in during it. It
                // could only close the old port, so the new one has to be closed here.
                if (m_stayClosed) {
                    port->close();
                    return false;
                }
                m_in = std::move(port);
            }
            Core::logger()->info(QStringLiteral("Serielle Schnittstelle ") + name + QStringLiteral(" wieder geöffnet."));
            return true;
        } catch (const std::exception& e) {
            // Logged once per hang-up; the tries go on quietly.
            if (!reported)
                Core::logger()->fine(QStringLiteral("Serielle Schnittstelle ") + name + QStringLiteral(" noch nicht da: ")
                                     + QString::fromUtf8(e.what()));
            reported = true;
        }
    }
}

void Reader::frameLoop(SerialFramer& framer)
{
    for (;;) {
        // m_in is read without m_inMutex because only this thread replaces it. Holding the lock
        // here would make closeInput() wait for the very read it has to end.
        const int n = m_in->read(m_buffer.data(), bufferSize);
        if (n < 0 || !Core::portLine.get())
            break;
        if (n == 0)
            continue; // the receive time-out passed: only the switch is tested again
        apply(framer.feed(QByteArray(m_buffer.data(), n)));
    }
    // A message being collected is dropped with the framer.
    apply(framer.finish());
}

void Reader::relayLoop(SerialFramer& framer)
{
    for (;;) {
        const int n = m_in->read(m_buffer.data(), bufferSize);
        if (n < 0) {
            apply(framer.finish());
            return;
        }
        // Only the send action counts in this loop. Several of them in one chunk still make a
        // single alarm.
        bool send = false;
        if (n > 0)
            for (const auto& action : framer.feed(QByteArray(m_buffer.data(), n)))
                send = send || action.kind == FramerAction::Kind::RelaySend;
        if (send) {
            relaySend();
            continue;
        }
        if (!Core::portLine.get()) {
            Core::logger()->info(QStringLiteral("Binäres Device Alarm empfangen aber inzwischen geschlossen"));
            return;
        }
    }
}

void Reader::relaySend()
{
    try {
        // On success the reader pauses without reading the port; on failure it returns to reading
        // at once.
        SentAlert::sent(0);
    } catch (const std::exception&) {
        // The service did not confirm: the repeater takes over on a thread of its own, so the
        // port is still read while it retries.
        startRelayRepeater();
        return;
    }
    Core::logger()->info(QStringLiteral("Schnittelle K: Alarm  wird ausgelöst."));
    if (!Sleeper::sleepFor(std::chrono::milliseconds(relayPauseMs), m_stop))
        Core::logger()->severe(QStringLiteral("e11 Pause unterbrochen"));
}

// Carries out the actions in the order the framer listed them. The relay kinds do nothing here
// because relayLoop() picks them out itself.
void Reader::apply(const FramerActions& actions)
{
    for (const auto& action : actions) {
        switch (action.kind) {
        case FramerAction::Kind::Log:
            Core::logger()->log(action.level, action.text);
            break;
        case FramerAction::Kind::Event:
            Core::ereignis(action.text);
            break;
        case FramerAction::Kind::Alarm:
            startEvaluator(action.text);
            break;
        case FramerAction::Kind::Dump: {
            const QByteArray bytes = action.text.toLatin1();
            // Written by length rather than as a C string, so NUL bytes in the dump do not cut it
            // short.
            std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
            std::fflush(stdout);
            break;
        }
        case FramerAction::Kind::RelaySend:
        case FramerAction::Kind::RelayOther:
            break;
        }
    }
}

void Reader::startEvaluator(const QString& text)
{
    try {
        AlertParser::startNearCaller(std::make_unique<AlertParser>(text));
    } catch (const std::exception& e) {
        // No thread to be had: evaluate here rather than lose the alarm.
        Core::logger()->severe(QStringLiteral("SP: Auswertung ohne eigenen Thread: ") + QString::fromLocal8Bit(e.what()));
        AlertParser(text).run();
    }
}

void Reader::startRelayRepeater()
{
    const auto repeat = [] {
        const QString none = QStringLiteral("");
        AlertParser::alarmRepeater(QStringLiteral("B-Tonruf!"), none, none, none, none, none, none, 1, false);
    };
    // Captures nothing of the reader, so the detached thread may outlive it. It is also noexcept
    // with its own catch, since an exception leaving a thread would end the program.
    const auto body = [repeat]() noexcept {
        try {
            repeat();
        } catch (...) {
            try {
                Core::logger()->severe(QStringLiteral("B-Tonruf: Wiederholung abgebrochen"));
            } catch (...) {
            }
        }
    };
    try {
        std::thread(body).detach();
    } catch (const std::exception& e) {
        Core::logger()->severe(QStringLiteral("B-Tonruf: Wiederholung ohne eigenen Thread: ") + QString::fromLocal8Bit(e.what()));
        // Without a thread the repeater runs here, and the port is not read until it returns.
        body();
    }
}
