// Frame pacing of the game's own loop in a real window: the time between the
// starts of successive frames over 900 frames of play, as min / median / p99
// / max. Run it from the build folder (it needs Media/) on an X display.
//
// The loop is watched through three kit calls wrapped at link time: the
// input read that follows each frame's clock reading stamps the frame's
// start, the title's wait returns at once, and Escape counts as held once
// enough frames have run.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "Game.h"

namespace {

constexpr int Frames = 900;
std::vector<double> starts;  // milliseconds

double Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

}  // namespace

extern "C" int __real__Z12ReadPadInputi(int pad);
extern "C" int __wrap__Z12ReadPadInputi(int pad)
{
    starts.push_back(Now());
    return __real__Z12ReadPadInputi(pad);
}

extern "C" int __real__Z9IsKeyHeldi(int key);
extern "C" int __wrap__Z9IsKeyHeldi(int key)
{
    if (starts.size() >= Frames + 1)
        return 1;
    return __real__Z9IsKeyHeldi(key);
}

extern "C" int __wrap__Z15WaitForKeyPressv()
{
    return 0;
}

int main()
{
    starts.reserve(Frames + 1);
    int result = AppMain();
    if (result != 0 || starts.size() < 2) {
        std::fprintf(stderr, "the game did not run (%d)\n", result);
        return 1;
    }
    // The first frame does not wait; the intervals start from it.
    std::vector<double> intervals;
    for (size_t i = 1; i < starts.size(); i++)
        intervals.push_back(starts[i] - starts[i - 1]);
    // The frame clock counts whole milliseconds; the stamps here are taken a
    // few microseconds after its readings, so an interval of 16 can show as
    // 15.99x. Both counts are given.
    int outside = 0, wellOutside = 0;
    for (double interval : intervals) {
        outside += interval < 16.0 || interval >= 17.0;
        wellOutside += interval < 15.9 || interval >= 17.1;
    }
    std::sort(intervals.begin(), intervals.end());
    auto at = [&](double q) { return intervals[std::min(intervals.size() - 1, size_t(q * intervals.size()))]; };
    std::printf("frames %zu  interval ms: min %.3f  p1 %.3f  median %.3f  p99 %.3f  max %.3f\n", intervals.size(),
                intervals.front(), at(0.01), at(0.5), at(0.99), intervals.back());
    std::printf("outside [16, 17): %d   outside [15.9, 17.1): %d\n", outside, wellOutside);
    return 0;
}
