// The window: its display, its events and the message box.
#include "KitInternal.h"
#include "MediaKit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kit {
namespace {

// How long SDL's wait for an inactive window goes without looking for a
// hang-up, where the kit cannot wait on the display itself.
constexpr int HangUpLookMilliseconds = 100;

struct State {
    SDL_Window* window = nullptr;
    bool closed = false;
    bool focused = true;  // a new window counts as active
    bool minimised = false;
    unsigned pauses = 0;
    bool padsLooked = false;
};
State state;
// Kept across a restart: the caption, which may be set before the window
// is made.
std::string caption;

void Handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        state.closed = true;
        break;
    case SDL_SYSWMEVENT:
        state.closed = state.closed || WindowDestroyed(event);
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: state.closed = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: state.focused = false; ForgetHeldInput(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: state.focused = true; break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: state.minimised = true; ForgetHeldInput(); break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN: state.minimised = false; break;
        }
        break;
    default:
        InputEvent(event);
        break;
    }
}

// The display that could not be opened, as the environment names it.
std::string NoDisplay()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x && *x)
        return std::string("cannot open the display ") + x;
    if (wayland && *wayland)
        return std::string("cannot open the Wayland display ") + wayland;
    return "cannot open a display: DISPLAY is not set";
}

}  // namespace

bool StartWindow()
{
    // The window surface without SDL's texture path: presenting a software
    // frame is several times faster this way.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The kit itself stands still while the window is inactive; SDL must not
    // also drop pad input whenever it thinks no window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    QuietWaylandWithoutRuntimeFolder();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Complain("%s: %s", NoDisplay().c_str(), SDL_GetError());
        return false;
    }
    StartXlib();
    // Without a display SDL quietly picks a driver that draws nowhere; that is
    // no display unless the caller asked for that driver.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if ((!asked || !*asked) && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        Complain("%s", NoDisplay().c_str());
        return false;
    }
    state.window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    ScreenWidth, ScreenHeight, SDL_WINDOW_SHOWN);
    if (!state.window) {
        Complain("cannot open the window: %s", SDL_GetError());
        return false;
    }
    WatchWindow(state.window);
    return true;
}

// The start undone in reverse, the pads' subsystem (which the pumps start)
// first. SDL itself started with the video, and stops with it.
void StopWindow()
{
    if (state.padsLooked)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (state.window)
        SDL_DestroyWindow(state.window);
    StopXlib();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    state = {};
}

SDL_Window* SdlWindow() { return state.window; }
unsigned PauseCount() { return state.pauses; }
bool WindowActive() { return state.focused && !state.minimised; }

}  // namespace kit

using namespace kit;

int ChangeWindowCaption(const char* text)
{
    if (!text)
        return -1;
    caption = Cp932ToUtf8(text);
    if (state.window)
        SDL_SetWindowTitle(state.window, caption.c_str());
    return 0;
}

int ProcessMessage()
{
    if (!Started() || state.closed)
        return -1;
    // Pads are looked for from the first pump on, which is when they are
    // first seen, so that the first picture comes sooner. Without pads the
    // keyboard alone steers: not a reason to fail.
    if (!state.padsLooked) {
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        state.padsLooked = true;
    }
    BeginPump();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        Handle(event);
    state.closed = state.closed || HungUp();
    // In the background the program stands still: it waits for the window's
    // events until the window is active again or closed. On X it waits on
    // the display's connection itself, not in SDL's wait: SDL wakes that wait
    // with a message to the window, which fails once another program has
    // destroyed the window. A hang-up wakes it too; elsewhere, where a
    // hang-up leaves no event to wake SDL's wait, that wait looks now and then.
    if (!state.closed && !WindowActive()) {
        while (!state.closed && !WindowActive()) {
            if (!WaitOnTheDisplay() && SDL_WaitEventTimeout(&event, HangUpLookMilliseconds))
                Handle(event);
            while (SDL_PollEvent(&event))
                Handle(event);
            state.closed = state.closed || HungUp();
        }
        state.pauses++;
    }
    return state.closed ? -1 : 0;
}

int ShowMessageBox(const char* text, const char* title)
{
    std::string message = Cp932ToUtf8(text ? text : "");
    std::string heading = Cp932ToUtf8(title ? title : "");
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, heading.c_str(), message.c_str(), state.window) == 0)
        return 0;
    std::fprintf(stderr, "%s: %s\n", heading.c_str(), message.c_str());
    return 0;
}
