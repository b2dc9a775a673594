// The kit's start and stop: every module in turn, undone in reverse order.
#include "KitInternal.h"
#include "MediaKit.h"

#include <fcntl.h>
#include <unistd.h>

namespace kit {
namespace {

bool started = false;

// A module's start and its stop. A start may be missing: the pads are opened
// by the pumps after the start, and closed first.
struct Step {
    bool (*start)();
    void (*stop)();
};
constexpr Step Steps[] = {
    {TakeLock, ReleaseLock},
    {StartText, StopText},
    {StartSignals, StopSignals},  // before SDL: it notes what SDL changes
    {StartWindow, StopWindow},
    {StartHangUp, StopHangUp},    // once SDL's own handlers are in place
    {StartImages, StopImages},
    {StartSound, StopSound},
    {[] { SeedRandom(); return true; }, nullptr},
    {nullptr, StopInput},
};

// Safe after a partial start: each module's stop frees only what it made.
void Stop()
{
    for (auto step = std::rbegin(Steps); step != std::rend(Steps); ++step) {
        if (step->stop)
            step->stop();
    }
    started = false;
}

// A program started with a standard stream closed (as some launchers do) would
// have the kit's first files take their places: a line meant for stderr would
// then go into the lock file or the X connection. Each closed one is opened
// on /dev/null, and stays so: closing it again at the stop would open the same
// hole for whatever comes next.
void OpenClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

}  // namespace

bool Started() { return started; }

}  // namespace kit

using namespace kit;

// No log file is ever written, and the window is always a window: these
// accept the settings that are the kit's own and refuse the others.
int EnableLogFile(int enable) { return enable ? -1 : 0; }
int ChangeWindowMode(int windowed) { return windowed ? 0 : -1; }

int InitMediaKit()
{
    OpenClosedStandardStreams();
    if (started) {
        Complain("the media kit is already started");
        return -1;
    }
    for (const Step& step : Steps) {
        if (step.start && !step.start()) {
            Stop();
            return -1;
        }
    }
    started = true;
    return 0;
}

int ShutDownMediaKit()
{
    Stop();
    return 0;
}
