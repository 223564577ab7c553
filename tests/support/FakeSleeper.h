#pragma once
#include "base/Sleeper.h"

#include <mutex>
#include <vector>

// A sleeper for tests: never waits, records every requested pause (an interrupted one too) and
// advances its own clock by it. `interruptAt(n)` makes the n-th sleep (counted from 1) report a
// stop instead.
class FakeSleeper : public Sleeper {
public:
    bool sleep(Millis duration, const StopSignal& stop) override;
    Clock::time_point now() const override;

    void interruptAt(int n);
    std::vector<Millis> pauses() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Millis> m_pauses;
    Clock::duration m_elapsed{};
    int m_interruptAt = 0;
};
