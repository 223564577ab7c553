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

    // The generation of the receive thread the last switch-on started.
    static uint64_t currentGeneration();
    // Receive threads (of any generation) still running.
    static int runningReceivers();
    // Waits until no receive thread runs; false at the time-out (shutdown, tests).
    static bool waitForReceiversEnd(int timeoutMs);
};
