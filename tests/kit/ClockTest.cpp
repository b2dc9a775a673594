#include "KitFixture.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <map>
#include <thread>

namespace {

using ClockTest = KitTest;

// Seconds since the system started, as the system itself reports them.
double Uptime()
{
    double seconds = -1;
    if (std::FILE* file = std::fopen("/proc/uptime", "r")) {
        if (std::fscanf(file, "%lf", &seconds) != 1)
            seconds = -1;
        std::fclose(file);
    }
    return seconds;
}

// The counter keeps pace with the standard library's steady clock, in whole
// milliseconds, and counts from the system's start (never ahead of the
// system's own uptime, which also counts time spent asleep).
TEST_F(ClockTest, TheCounterCountsMillisecondsSinceTheSystemStarted)
{
    struct Case {
        int sleepMs;
    };
    for (Case c : {Case{0}, Case{30}}) {
        SCOPED_TRACE(c.sleepMs);
        auto start = std::chrono::steady_clock::now();
        std::uint32_t first = GetMillisecondCount(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.sleepMs));
        std::uint32_t second = GetMillisecondCount(123);  // the argument is ignored
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_GE(second - first, std::uint32_t(c.sleepMs));
        EXPECT_LE(second - first, std::uint32_t(elapsed.count()) + 1);
    }
    double uptime = Uptime();
    ASSERT_GT(uptime, 0);
    std::uint64_t uptimeMs = std::uint64_t(uptime * 1000);
    std::uint32_t read = GetMillisecondCount(0);
    if (uptimeMs < (std::uint64_t(1) << 32)) {
        EXPECT_LE(read, std::uint32_t(uptimeMs) + 20);
    }
}

TEST_F(ClockTest, RandomNumbersCoverZeroToTheLimitEvenly)
{
    struct Case {
        int max;
        int draws;
    };
    for (Case c : {Case{0, 100}, Case{1, 4000}, Case{4, 10000}}) {
        SCOPED_TRACE(c.max);
        std::map<int, int> seen;
        for (int i = 0; i < c.draws; i++)
            seen[GetRandomUpTo(c.max)]++;
        ASSERT_EQ(int(seen.size()), c.max + 1);
        EXPECT_EQ(seen.begin()->first, 0);
        EXPECT_EQ(seen.rbegin()->first, c.max);
        double share = double(c.draws) / (c.max + 1);
        for (auto [value, count] : seen)
            EXPECT_NEAR(count, share, share * 0.15) << value;
    }
    for (int i = 0; i < 100; i++) {
        int big = GetRandomUpTo(INT_MAX);
        EXPECT_GE(big, 0);
    }
    EXPECT_EQ(GetRandomUpTo(-1), -1);
}

}  // namespace
