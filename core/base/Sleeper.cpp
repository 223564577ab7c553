/*
 * A stop signal's copies share one mutex, flag and condition variable, so raising any copy wakes a
 * thread waiting on another. The static calls pick the installed sleeper, or the steady one if
 * none is set, and the steady one turns the scaled duration into a deadline that the signal waits
 * for.
 */
#include "base/Sleeper.h"

#include <utility>


StopSignal::StopSignal() : m_state(std::make_shared<State>()) {}

void StopSignal::raise()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->raised = true;
    }
    m_state->cv.notify_all();
}

bool StopSignal::isRaised() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->raised;
}

bool StopSignal::waitUntil(std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock lock(m_state->mutex);
    // The predicate is tested before the first wait and after each wake-up, so spurious wake-ups
    // go unnoticed; wait_until returns its value, hence the negation.
    return !m_state->cv.wait_until(lock, deadline, [this] { return m_state->raised; });
}

namespace {
std::mutex g_mutex;
std::shared_ptr<Sleeper> g_installed;

std::shared_ptr<Sleeper> realSleeper()
{
    static const std::shared_ptr<Sleeper> real = std::make_shared<SteadySleeper>();
    return real;
}
}

std::shared_ptr<Sleeper> Sleeper::instance()
{
    std::lock_guard lock(g_mutex);
    return g_installed ? g_installed : realSleeper();
}

void Sleeper::install(std::shared_ptr<Sleeper> sleeper)
{
    // Declared outside the lock so that a last reference is destroyed only after g_mutex is free.
    std::shared_ptr<Sleeper> old;
    {
        std::lock_guard lock(g_mutex);
        old = std::exchange(g_installed, std::move(sleeper));
    }
}

bool Sleeper::sleepFor(Millis duration, const StopSignal& stop)
{
    return instance()->sleep(duration, stop);
}

Sleeper::Clock::time_point Sleeper::steadyNow()
{
    return instance()->now();
}

bool SteadySleeper::sleep(Millis duration, const StopSignal& stop)
{
    if (stop.isRaised())
        return false;
    const auto scaled = std::chrono::duration<double, std::milli>(duration.count() * m_scale);
    const auto wait = std::chrono::duration_cast<Clock::duration>(scaled);
    if (wait <= Clock::duration::zero())
        return true;
    return stop.waitUntil(Clock::now() + wait);
}
