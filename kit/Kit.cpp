// The kit's start and stop: every module in turn, undone in reverse order.
#include "KitInternal.h"
#include "MediaKit.h"

namespace kit {
namespace {

bool started = false;

// Safe after a partial start: each module's stop frees only what it made.
void Stop()
{
    StopSound();
    StopText();
    StopInput();
    StopImages();
    StopWindow();
    SDL_Quit();
    StopWatchingDisplay();
    StopSignals();
    ReleaseLock();
    started = false;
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
    if (started) {
        Complain("the media kit is already started");
        return -1;
    }
    if (!TakeLock())
        return -1;
    if (!StartText() || !StartWindow() || !StartImages() || !StartSound()) {
        Stop();
        return -1;
    }
    StartSignals();
    SeedRandom();
    started = true;
    return 0;
}

int ShutDownMediaKit()
{
    Stop();
    return 0;
}
