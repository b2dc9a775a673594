// Ends that come from outside: a hang-up, the X display going away, and the
// window destroyed by another program.
//
// A hang-up, and a destroyed window, end the game as a closed window does,
// so that it saves its record. A lost display cannot: Xlib ends the program
// as soon as it meets it, through exit, so the program's exit hooks still run
// (the game saves its record in one). SIGPIPE stays ignored meanwhile, so
// that writing to a dead display fails instead of killing the program first.
#include "KitInternal.h"

#include <SDL_syswm.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>

namespace kit {
namespace {

// The handlers the kit set in place of the program's own, from its start to
// its stop.
struct SignalState {
    struct sigaction oldHangUp {}, oldPipe {};
    bool hangUpSet = false, pipeSet = false;
};
SignalState signals;

// SIGTERM and SIGINT already end the game: SDL turns them into a quit event.
// A hang-up (the terminal that started the game is closed) is passed on as
// SIGTERM while SDL's handler is in place, and does what it would otherwise.
void OnHangUp(int)
{
    int error = errno;  // the call it interrupted reads errno afterwards
    struct sigaction term;
    if (sigaction(SIGTERM, nullptr, &term) == 0 && term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN) {
        raise(SIGTERM);
    } else {
        signal(SIGHUP, SIG_DFL);
        raise(SIGHUP);
    }
    errno = error;
}

// Xlib, as SDL has loaded it: the kit links no X library of its own.
struct XlibState {
    void* library = nullptr;  // held from the video's start to its stop
    XIOErrorHandler (*setIOErrorHandler)(XIOErrorHandler) = nullptr;
    XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
    int (*getErrorText)(Display*, int, char*, int) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    XIOErrorHandler oldIOErrorHandler = nullptr;
    XErrorHandler oldErrorHandler = nullptr;
    Display* display = nullptr;  // the window's
    Window xwindow = 0;
};
XlibState xlib;

// Once another program has destroyed the window, every request on it fails
// until the pump sees the window's end: those failures are expected. Any
// other ends the program, as Xlib's own handler would, in one line.
int OnXError(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    char text[256] = "";
    if (xlib.getErrorText)
        xlib.getErrorText(display, error->error_code, text, sizeof text);
    Complain("the X server refused a request: %s", text);
    std::exit(1);
}

// Xlib's own handler on a lost display prints a paragraph; this says it in
// one line. Xlib then ends the program through exit.
int SayTheDisplayIsLost(Display* display)
{
    Complain("lost the display %s", DisplayString(display));
    return 0;
}

// Only what Xlib says of a lost display, in a function of its own.
void QuietXlib()
{
    if (xlib.setIOErrorHandler)
        xlib.oldIOErrorHandler = xlib.setIOErrorHandler(SayTheDisplayIsLost);
}

void UnquietXlib()
{
    if (xlib.setIOErrorHandler)
        xlib.setIOErrorHandler(xlib.oldIOErrorHandler);
}

template <typename Call>
void Find(Call& call, const char* name)
{
    call = reinterpret_cast<Call>(dlsym(xlib.library, name));
}

}  // namespace

void StartSignals()
{
    struct sigaction now;
    if (sigaction(SIGHUP, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
        struct sigaction hangUp{};
        hangUp.sa_handler = OnHangUp;
        sigemptyset(&hangUp.sa_mask);
        signals.hangUpSet = sigaction(SIGHUP, &hangUp, &signals.oldHangUp) == 0;
    }
    // Writing to a display that has gone away fails with EPIPE; the signal
    // that comes with it would end the program before it could save.
    if (sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        signals.pipeSet = sigaction(SIGPIPE, &ignore, &signals.oldPipe) == 0;
    }
}

void StopSignals()
{
    if (signals.hangUpSet)
        sigaction(SIGHUP, &signals.oldHangUp, nullptr);
    if (signals.pipeSet)
        sigaction(SIGPIPE, &signals.oldPipe, nullptr);
    signals = {};
}

void StartXlib()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (xlib.library || !driver || std::strcmp(driver, "x11") != 0)
        return;
    xlib.library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib.library)
        return;
    Find(xlib.setIOErrorHandler, "XSetIOErrorHandler");
    Find(xlib.setErrorHandler, "XSetErrorHandler");
    Find(xlib.getErrorText, "XGetErrorText");
    Find(xlib.sync, "XSync");
    if (xlib.setErrorHandler)
        xlib.oldErrorHandler = xlib.setErrorHandler(OnXError);
    QuietXlib();
}

void WatchWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!xlib.library || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    xlib.display = info.info.x11.display;
    xlib.xwindow = info.info.x11.window;
    // X's word that the window has gone comes to the pump among SDL's events.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool WindowDestroyed(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || !xlib.xwindow || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    return x.type == DestroyNotify && x.xdestroywindow.window == xlib.xwindow;
}

bool WaitOnTheDisplay()
{
    if (!xlib.display)
        return false;
    pollfd connection{ConnectionNumber(xlib.display), POLLIN, 0};
    poll(&connection, 1, -1);  // a signal ends it too
    return true;
}

// After the window's end, before SDL's video stops and puts its own handler
// back: what the server has to say of the window's end is heard first, by
// the kit's handler.
void StopXlib()
{
    if (!xlib.library)
        return;
    if (xlib.display && xlib.sync)
        xlib.sync(xlib.display, False);
    UnquietXlib();
    if (xlib.setErrorHandler)
        xlib.setErrorHandler(xlib.oldErrorHandler);
    dlclose(xlib.library);
    xlib = {};
}

}  // namespace kit
