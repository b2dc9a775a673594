#include "KitFixture.h"

#include <chrono>
#include <climits>
#include <ctime>
#include <map>
#include <thread>

namespace {

using ClockTest = KitTest;

TEST_F(ClockTest, TheCounterIsTheMonotonicClockInMillisecondsCutTo32Bits)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint32_t expected = std::uint32_t(std::uint64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
    std::uint32_t read = GetMillisecondCount(0);
    EXPECT_LE(read - expected, 5u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::uint32_t later = GetMillisecondCount(123);
    EXPECT_GE(later - read, 30u);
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
