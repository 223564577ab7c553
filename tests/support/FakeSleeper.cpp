/*
 * Replaces waiting by bookkeeping under one mutex, so tests of timed code run at once.
 */
#include "support/FakeSleeper.h"

bool FakeSleeper::sleep(Millis duration, const StopSignal& stop)
{
    std::lock_guard lock(m_mutex);
    m_pauses.push_back(duration);
    // The pause is already recorded, so the first sleep compares as 1 and the default
    // m_interruptAt of 0 never matches. An interrupted pause does not advance the clock.
    if (stop.isRaised() || static_cast<int>(m_pauses.size()) == m_interruptAt)
        return false;
    m_elapsed += duration;
    return true;
}

Sleeper::Clock::time_point FakeSleeper::now() const
{
    std::lock_guard lock(m_mutex);
    return Clock::time_point() + m_elapsed;
}

void FakeSleeper::interruptAt(int n)
{
    std::lock_guard lock(m_mutex);
    m_interruptAt = n;
}

std::vector<Sleeper::Millis> FakeSleeper::pauses() const
{
    std::lock_guard lock(m_mutex);
    return m_pauses;
}
