#pragma once
// The detached thread an evaluator runs on.
//
// NearCaller begins the new thread on the CPU the caller runs on and lets it widen its CPU
// mask back to the caller's before anything else. A source hands an alarm over and goes back
// to its wait at once, so that CPU is free and awake; a plain start lets the scheduler pick the
// idlest CPU, and waking an idle virtual CPU costs milliseconds on some machines. Once
// running, the thread is as free to move as any other. Whatever fails on the way gives a
// plain start instead.
#include <functional>

namespace EvaluatorThread {

enum class Placement { Anywhere, NearCaller };

// Starts `body` on a new detached thread. Throws std::system_error when no thread can be had.
void start(std::function<void()> body, Placement where);

// NearCaller with a given CPU in place of the caller's own: a CPU that is not there (or not
// the caller's to use) gives a plain start. For tests.
void startOn(int cpu, std::function<void()> body);

} // namespace EvaluatorThread
