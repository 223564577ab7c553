#pragma once
// The reader thread's body: reads the port in chunks, lets the device type's framer cut them
// into messages and starts an evaluator thread for each; the binary relay sends a tone-only
// alarm itself and pauses 15 s. A line that hangs up while the switch is on (a decoder or
// adapter unplugged) is opened again once it is back.
#include "serial/ReadSerialComm.h"
#include "serial/SerialFramer.h"
#include "serial/SerialPort.h"

#include "base/Sleeper.h"

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class ReadSerialComm::SerialReader {
public:
    static constexpr int bufferSize = 1024;
    static constexpr int relayPauseMs = 15000;
    // Between tries to open a line that went away.
    static constexpr int reopenPauseMs = 1000;

    // Opens the same port again, set up as connect() did; throws while it is not there.
    using Reopen = std::function<std::shared_ptr<SerialPort>()>;

    explicit SerialReader(std::shared_ptr<SerialPort> in, Reopen reopen = {});
    SerialReader(const SerialReader&) = delete;
    SerialReader& operator=(const SerialReader&) = delete;

    // Thread body; catches everything.
    void run() noexcept;

    // Disconnect: reads end (end of stream) once a read in progress has returned.
    void closeInput();
    // Disconnect: a relay pause ends at once.
    void interrupt();
    // A new connection took over while this reader runs on: should its line hang up, it ends
    // instead of opening the port again.
    void stopReopening();

    bool waitFinished(int timeoutMs);

private:
    void body();
    bool reopenAfterHangUp();
    bool closing();
    void frameLoop(SerialFramer& framer);
    void relayLoop(SerialFramer& framer);
    void relaySend();
    void apply(const FramerActions& actions);
    static void startEvaluator(const QString& text);
    static void startRelayRepeater();

    std::shared_ptr<SerialPort> m_in; // replaced only by the reader's own thread, under m_inMutex
    const std::shared_ptr<SerialPort> m_connected; // the port connect() opened (and disconnect closes)
    Reopen m_reopen;
    std::mutex m_inMutex;
    bool m_stayClosed = false; // disconnect has begun, or a new connection took over
    std::array<char, bufferSize> m_buffer{};
    StopSignal m_stop;

    std::mutex m_doneMutex;
    std::condition_variable m_doneCv;
    bool m_done = false;
};
