#pragma once
// The switch of one receive thread: its generation, the stop the switch-off raises, the
// keep-alive's request for a NOOP, and a wake-up descriptor that ends a waiting IDLE at once.
#include "base/Sleeper.h"

#include <atomic>
#include <cstdint>

class ReceiveControl {
public:
    explicit ReceiveControl(uint64_t generation);
    ~ReceiveControl();
    ReceiveControl(const ReceiveControl&) = delete;
    ReceiveControl& operator=(const ReceiveControl&) = delete;

    const uint64_t generation;

    // The switch-off: ends every pause and wait of this thread at once, for good.
    void interrupt();
    bool interrupted() const { return m_stop.isRaised(); }
    const StopSignal& stopSignal() const { return m_stop; }

    // True while the service is on and this thread is the one the last switch-on started.
    bool serviceOn() const;

    // The keep-alive asks the owner of the connection for a NOOP.
    void requestNoop();
    bool takeNoopRequest() { return m_noop.exchange(false); }

    // Readable while a wake-up is pending; drain() clears it.
    int wakeFd() const { return m_pipe[0]; }
    void drain();

private:
    void wake();

    StopSignal m_stop;
    std::atomic<bool> m_noop{false};
    int m_pipe[2] = {-1, -1};
};
