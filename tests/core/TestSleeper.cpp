// The one way the program waits: a stop ends a wait at once, the scaled sleeper shortens
// waits for end-to-end tests, the fake one records them.
#include "base/Sleeper.h"
#include "support/FakeSleeper.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace std::chrono;

namespace {

// Far below the waits the tests start, so a wait that was not ended shows at once.
constexpr auto wellBelow = seconds(30);

TEST(StopSignal, CopiesShareOneState)
{
    StopSignal a;
    // Copying must not split the state: raising `a` is seen through `b`, while a newly made signal
    // starts unraised and independent of both.
    StopSignal b = a;
    EXPECT_FALSE(b.isRaised());
    a.raise();
    EXPECT_TRUE(b.isRaised());
    EXPECT_FALSE(StopSignal().isRaised());
}

TEST(SteadySleeper, FullSleepReturnsTrueAfterTheTime)
{
    SteadySleeper s;
    const auto start = steady_clock::now();
    EXPECT_TRUE(s.sleep(milliseconds(30), StopSignal()));
    // Only the lower bound is checked, since a busy machine may wake the thread late.
    EXPECT_GE(steady_clock::now() - start, milliseconds(30));
    EXPECT_TRUE(s.sleep(milliseconds(0), StopSignal()));
}

TEST(SteadySleeper, StopEndsEveryWaitingSleep)
{
    SteadySleeper s;
    StopSignal stop;
    // -1 marks a result that was never written. Elements of type int can be written by different
    // threads at once; the packed bits of a vector<bool> could not.
    std::vector<int> results(3, -1);
    std::vector<std::thread> sleepers;
    const auto start = steady_clock::now();
    for (int i = 0; i < 3; ++i)
        sleepers.emplace_back([&, i] { results[i] = s.sleep(minutes(10), stop) ? 1 : 0; });
    // Gives the threads time to enter their wait. One that starts later finds the signal already
    // raised and returns false as well.
    std::this_thread::sleep_for(milliseconds(50));
    stop.raise();
    for (auto& t : sleepers)
        t.join();
    EXPECT_LT(steady_clock::now() - start, wellBelow);
    EXPECT_EQ(results, std::vector<int>({0, 0, 0}));
}

TEST(SteadySleeper, RaisedBeforeTheCallDoesNotWait)
{
    SteadySleeper s;
    StopSignal stop;
    stop.raise();
    const auto start = steady_clock::now();
    EXPECT_FALSE(s.sleep(minutes(10), stop));
    EXPECT_LT(steady_clock::now() - start, wellBelow);
}

TEST(SteadySleeper, ScaledWaitsThePart)
{
    // The factor applies to the requested time: 20 s times 0.001 is 20 ms.
    SteadySleeper s(0.001);
    const auto start = steady_clock::now();
    EXPECT_TRUE(s.sleep(seconds(20), StopSignal()));
    const auto took = steady_clock::now() - start;
    EXPECT_GE(took, milliseconds(20));
    EXPECT_LT(took, wellBelow);
}

TEST(FakeSleeper, RecordsAdvancesAndInterruptsOnRequest)
{
    FakeSleeper f;
    const auto t0 = f.now();
    // The third sleep is cut short: it returns false and is still recorded, but the clock stays at
    // 1 s + 17 min = 1021 s.
    f.interruptAt(3);
    EXPECT_TRUE(f.sleep(seconds(1), StopSignal()));
    EXPECT_TRUE(f.sleep(minutes(17), StopSignal()));
    EXPECT_FALSE(f.sleep(seconds(4), StopSignal()));
    StopSignal raised;
    raised.raise();
    EXPECT_FALSE(f.sleep(seconds(5), raised));
    EXPECT_EQ(f.pauses(), std::vector<Sleeper::Millis>({seconds(1), minutes(17), seconds(4), seconds(5)}));
    // Only the pauses that ran move the clock.
    EXPECT_EQ(f.now() - t0, seconds(1) + minutes(17));
}

TEST(Sleeper, InstalledSleeperServesEveryone)
{
    auto fake = std::make_shared<FakeSleeper>();
    Sleeper::install(fake);
    EXPECT_EQ(Sleeper::instance(), fake);
    EXPECT_TRUE(Sleeper::sleepFor(hours(1), StopSignal()));
    // The fake clock starts at the zero time point, so its reading equals the hour slept.
    EXPECT_EQ(Sleeper::steadyNow() - Sleeper::Clock::time_point(), hours(1));
    // The installed sleeper is shared by the whole process, so the fake must be taken out again;
    // null brings back a usable one.
    Sleeper::install(nullptr);
    EXPECT_NE(Sleeper::instance(), fake);
    EXPECT_NE(Sleeper::instance(), nullptr);
    EXPECT_EQ(fake->pauses().size(), 1u);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
