// Frame pacing of the game's own loop in a real window over 900 frames of
// play: the game's own millisecond counter as each frame begins (the reading
// that becomes LastFrameTime), and the times at which each frame's present
// has returned. Run it from the build folder (it needs Media/) on an X
// display.
//
// The loop is watched through kit calls wrapped at link time: the input
// read that follows each frame's clock reading takes the counter, the
// present is stamped once it returns, the title's wait returns at once, and
// Escape counts as held once enough frames have run.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "Game.h"
#include "MediaKit.h"
#include "Measure.h"

namespace {

constexpr int Frames = 900;
std::vector<std::uint32_t> counts;  // LastFrameTime as each frame began
std::vector<double> presents;       // milliseconds, each frame's present done

}  // namespace

// Each wrapper names the real function too, so that a changed signature
// leaves it undefined and fails the link instead of the run going astray.
static_assert(std::is_same_v<decltype(ReadPadInput), int(int)>);
static_assert(std::is_same_v<decltype(IsKeyHeld), int(int)>);
static_assert(std::is_same_v<decltype(PresentBackBuffer), int()>);
static_assert(std::is_same_v<decltype(WaitForKeyPress), int()>);

extern "C" int __real__Z12ReadPadInputi(int pad);
extern "C" int __wrap__Z12ReadPadInputi(int pad)
{
    counts.push_back(LastFrameTime);
    return __real__Z12ReadPadInputi(pad);
}

extern "C" int __real__Z17PresentBackBufferv();
extern "C" int __wrap__Z17PresentBackBufferv()
{
    int result = __real__Z17PresentBackBufferv();
    if (!counts.empty())  // not the title's
        presents.push_back(NowNs() / 1e6);
    return result;
}

extern "C" int __real__Z9IsKeyHeldi(int key);
extern "C" int __wrap__Z9IsKeyHeldi(int key)
{
    if (counts.size() >= Frames + 1)
        return 1;
    return __real__Z9IsKeyHeldi(key);
}

extern "C" int __real__Z15WaitForKeyPressv();
extern "C" int (*const RealWaitForKeyPress)() = __real__Z15WaitForKeyPressv;
extern "C" int __wrap__Z15WaitForKeyPressv()
{
    return 0;
}

int main()
{
    counts.reserve(Frames + 1);
    presents.reserve(Frames + 1);
    alarm(120);  // a game that never gets going fails the run
    int result = AppMain();
    if (result != 0 || counts.size() < Frames + 1 || presents.size() < Frames + 1) {
        std::fprintf(stderr, "the game did not run its frames (%d)\n", result);
        return 1;
    }
    // The first frame does not wait; the intervals start from it.
    std::map<std::uint32_t, int> counted;
    for (size_t i = 1; i < counts.size(); i++)
        counted[counts[i] - counts[i - 1]]++;
    std::printf("the game's counter between frame starts, %zu intervals:", counts.size() - 1);
    for (auto [ms, n] : counted)
        std::printf("  %u ms: %d", ms, n);
    std::printf("\n");

    std::vector<double> intervals;
    int outside = 0;
    for (size_t i = 1; i < presents.size(); i++) {
        double interval = presents[i] - presents[i - 1];
        intervals.push_back(interval);
        outside += interval < 15.9 || interval >= 17.1;
    }
    std::sort(intervals.begin(), intervals.end());
    auto at = [&](double q) { return intervals[std::min(intervals.size() - 1, size_t(q * intervals.size()))]; };
    std::printf("presents, %zu intervals, ms: min %.3f  p1 %.3f  median %.3f  p99 %.3f  max %.3f\n", intervals.size(),
                intervals.front(), at(0.01), at(0.5), at(0.99), intervals.back());
    std::printf("  outside [15.9, 17.1): %d (%.1f%%)\n", outside, 100.0 * outside / intervals.size());
    return 0;
}
