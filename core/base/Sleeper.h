#pragma once
// The one way the program waits: retry pauses, the relay's pause, poll intervals. Waiting goes
// through an installable sleeper on the steady clock, so a stop ends a wait at once and tests
// run a half-hour retry schedule in milliseconds.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// A stop request shared by copies: the owner of a wait raises it, the waiting thread wakes at
// once. Once raised it stays raised. A default-made signal is a fresh one nobody has raised.
class StopSignal {
public:
    StopSignal();
    void raise();
    bool isRaised() const;

    // Waits until `deadline` or until raised; true when the time ran out, false when raised
    // (also when it was raised before the call).
    bool waitUntil(std::chrono::steady_clock::time_point deadline) const;

private:
    struct State {
        mutable std::mutex mutex;
        mutable std::condition_variable cv;
        bool raised = false;
    };
    std::shared_ptr<State> m_state;
};

class Sleeper {
public:
    using Clock = std::chrono::steady_clock;
    using Millis = std::chrono::milliseconds;

    virtual ~Sleeper() = default;

    // Waits `duration`; true when it passed, false when `stop` was raised first (or already).
    virtual bool sleep(Millis duration, const StopSignal& stop) = 0;
    // The steady time this sleeper runs on.
    virtual Clock::time_point now() const = 0;

    // The process-wide sleeper: the real one unless a test installed another. Installing null
    // puts the real one back.
    static std::shared_ptr<Sleeper> instance();
    static void install(std::shared_ptr<Sleeper> sleeper);

    // Shorthands on the installed sleeper.
    static bool sleepFor(Millis duration, const StopSignal& stop);
    static Clock::time_point steadyNow();
};

// The real sleeper, optionally time-scaled: a scale of 0.001 turns the 1024 s pause into about
// one second of real waiting (end-to-end tests against a real peer).
class SteadySleeper : public Sleeper {
public:
    explicit SteadySleeper(double scale = 1.0) : m_scale(scale) {}
    bool sleep(Millis duration, const StopSignal& stop) override;
    Clock::time_point now() const override { return Clock::now(); }

private:
    double m_scale;
};
