#pragma once
// The mailbox service switch: on starts one receive thread running an EmailReceive, off clears
// the switch and interrupts it. Each switch-on opens a new generation; a thread of an older
// one ends at its next test of the switch, so a quick off/on never leaves two receivers
// running.
#include <cstdint>

class EmailService {
public:
    // `stop` true switches off, false switches on. Any thread.
    static void emailServiceLauncher(bool stop);
    // A receiver's stop after a failure it cannot recover from: switches off only when
    // `generation` is still the current one, so a receiver superseded by a quick off/on never
    // stops its successor. False when it was superseded.
    static bool stopFromReceiver(uint64_t generation);

    // The generation of the receive thread the last switch-on started.
    static uint64_t currentGeneration();
    // Receive threads (of any generation) still running.
    static int runningReceivers();
    // Waits until no receive thread runs; false at the time-out (shutdown, tests).
    static bool waitForReceiversEnd(int timeoutMs);
};
