// The evaluator's thread begun on the caller's CPU: it runs its body once, has the caller's
// CPU mask back before the body runs, leaves the caller's own mask as it was, falls back to a
// plain start when that CPU cannot be had, and is not starved by a caller that never sleeps.
#include "alert/EvaluatorThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

cpu_set_t ownMask()
{
    cpu_set_t m;
    CPU_ZERO(&m);
    EXPECT_EQ(pthread_getaffinity_np(pthread_self(), sizeof m, &m), 0);
    return m;
}

std::vector<int> cpusOf(const cpu_set_t& m)
{
    std::vector<int> out;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &m))
            out.push_back(c);
    return out;
}

cpu_set_t maskOf(const std::vector<int>& cpus)
{
    cpu_set_t m;
    CPU_ZERO(&m);
    for (int c : cpus)
        CPU_SET(c, &m);
    return m;
}

// What the new thread and its caller saw.
struct Seen {
    int runs = 0;
    std::vector<int> bodyMask, callerMaskAfter;
};

// Runs on a caller thread of its own holding `callerCpus`, so the test's own mask stays as it is.
Seen startFrom(const std::vector<int>& callerCpus, int startCpu)
{
    Seen seen;
    std::thread caller([&] {
        const cpu_set_t mask = maskOf(callerCpus);
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof mask, &mask), 0);
        // Shared, so a body that comes late finds its state still there.
        auto runs = std::make_shared<std::atomic<int>>(0);
        auto body = std::make_shared<std::promise<std::vector<int>>>();
        auto bodyMask = body->get_future();
        EvaluatorThread::startOn(startCpu, [runs, body] {
            if (runs->fetch_add(1) == 0)
                body->set_value(cpusOf(ownMask()));
        });
        seen.callerMaskAfter = cpusOf(ownMask());
        ASSERT_EQ(bodyMask.wait_for(seconds(10)), std::future_status::ready);
        seen.bodyMask = bodyMask.get();
        std::this_thread::sleep_for(milliseconds(20)); // a second run would show here
        seen.runs = runs->load();
    });
    caller.join();
    return seen;
}

TEST(EvaluatorThread, BodyRunsOnceWithTheCallersMaskWhereverItBegins)
{
    const std::vector<int> all = cpusOf(ownMask());
    ASSERT_FALSE(all.empty());
    const std::vector<int> first = {all.front()};
    const std::vector<int> two = all.size() > 1 ? std::vector<int>{all[0], all[1]} : first;
    struct Case {
        std::string name;
        std::vector<int> caller;
        int startCpu;
    };
    std::vector<Case> cases = {
        {"all CPUs, begun on one of them", all, all.back()},
        {"two CPUs, begun on the second", two, two.back()},
        {"one CPU, begun on it", first, first.front()},
        {"no CPU number (sched_getcpu failed)", two, -1},
        {"a CPU that is not there", two, CPU_SETSIZE - 1},
        {"beyond any CPU set", two, CPU_SETSIZE},
    };
    // A CPU the caller may not use must not become the new thread's, nor the caller's.
    if (all.size() > 1)
        cases.push_back({"a CPU outside the caller's mask", first, all.back()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen seen = startFrom(c.caller, c.startCpu);
        EXPECT_EQ(seen.runs, 1);
        EXPECT_EQ(seen.bodyMask, c.caller);
        EXPECT_EQ(seen.callerMaskAfter, c.caller);
    }
}

// A reader that never goes back to its wait shares its CPU with the new thread: the thread
// still runs, as the caller holds nothing but that one CPU, the worst case.
TEST(EvaluatorThread, CallerThatNeverSleepsDoesNotStarveTheThread)
{
    const int cpu = cpusOf(ownMask()).front();
    bool ran = false;
    std::thread caller([&] {
        const cpu_set_t mask = maskOf({cpu});
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof mask, &mask), 0);
        auto done = std::make_shared<std::atomic<bool>>(false);
        EvaluatorThread::startOn(cpu, [done] { done->store(true); });
        const auto deadline = steady_clock::now() + seconds(10);
        while (!done->load() && steady_clock::now() < deadline) {
        } // busy on purpose: the caller does not yield its CPU
        ran = done->load();
    });
    caller.join();
    EXPECT_TRUE(ran);
}

TEST(EvaluatorThread, BothPlacementsRunTheBody)
{
    for (auto where : {EvaluatorThread::Placement::Anywhere, EvaluatorThread::Placement::NearCaller}) {
        auto body = std::make_shared<std::promise<std::vector<int>>>();
        auto mask = body->get_future();
        EvaluatorThread::start([body] { body->set_value(cpusOf(ownMask())); }, where);
        ASSERT_EQ(mask.wait_for(seconds(10)), std::future_status::ready);
        EXPECT_EQ(mask.get(), cpusOf(ownMask()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
