// Ends that come from outside: a hang-up, and the display going away. Each
// ends the game as a closed window does, so that it saves its record.
#include "KitInternal.h"

#include <SDL_syswm.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <type_traits>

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

// Xlib, reached through the library that SDL has loaded: the kit links no X
// library of its own.
using IOErrorHandler = int (*)(Display*);
using IOErrorExitHandler = void (*)(Display*, void*);
struct XlibCalls {
    Display* (*openDisplay)(const char*) = nullptr;
    IOErrorHandler (*setIOErrorHandler)(IOErrorHandler) = nullptr;
    // libX11 1.7 and later; without it a lost display ends the program in
    // Xlib, as it always did.
    void (*setIOErrorExitHandler)(Display*, IOErrorExitHandler, void*) = nullptr;
    int (*putBackEvent)(Display*, XEvent*) = nullptr;
};

// Looked up once libX11 is there, and kept loaded.
const XlibCalls& Xlib()
{
    static XlibCalls calls;
    static bool found = false;
    if (found)
        return calls;
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return calls;
    found = true;
    auto get = [&](auto& call, const char* name) { call = reinterpret_cast<std::decay_t<decltype(call)>>(dlsym(library, name)); };
    get(calls.openDisplay, "XOpenDisplay");
    get(calls.setIOErrorHandler, "XSetIOErrorHandler");
    get(calls.setIOErrorExitHandler, "XSetIOErrorExitHandler");
    get(calls.putBackEvent, "XPutBackEvent");
    if (!calls.setIOErrorHandler || !calls.setIOErrorExitHandler || !calls.putBackEvent)
        calls.setIOErrorExitHandler = nullptr;
    return calls;
}

// The watch on the display, from the video's start to the kit's stop.
struct DisplayState {
    bool catching = false;  // while the video starts: its displays get the handler
    bool watching = false;  // from then until the kit has stopped
    bool lost = false;
    bool quiet = false;     // whether Xlib's own handler is set aside
    IOErrorHandler oldIOErrorHandler = nullptr;
    Display* display = nullptr;  // the window's
    Window xwindow = 0;
    std::string displayName;
};
DisplayState watch;

// Xlib's own handler prints a paragraph; the kit says it in one line.
int QuietIOError(Display*) { return 0; }

// SDL hides a window before it destroys it, and waits until the server says
// that it is hidden: on a dead display that word would never come, and the
// wait would spin for ever. So it is put in the display's queue by hand,
// which needs no server. SDL then takes the window for hidden, or finds the
// word as it waits.
void SayTheWindowIsHidden()
{
    if (!watch.display)
        return;
    XEvent hidden{};
    hidden.xunmap.type = UnmapNotify;
    hidden.xunmap.display = watch.display;
    hidden.xunmap.event = watch.xwindow;
    hidden.xunmap.window = watch.xwindow;
    Xlib().putBackEvent(watch.display, &hidden);
}

// Called by Xlib once a connection has failed. Returning, instead of exiting
// as Xlib would, leaves the display marked dead: every later call on it
// returns at once. A quit event wakes whatever waits for events, and the
// game ends as if its window had been closed.
void OnDisplayLost(Display*, void*)
{
    if (watch.lost || !watch.watching)
        return;
    watch.lost = true;
    Complain("lost the display %s", watch.displayName.c_str());
    SayTheWindowIsHidden();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

// Gives a display the kit's handler, and Xlib the quiet one.
void Watch(Display* opened)
{
    const XlibCalls& x = Xlib();
    if (!opened || !watch.watching || !x.setIOErrorExitHandler)
        return;
    if (!watch.quiet) {
        watch.oldIOErrorHandler = x.setIOErrorHandler(QuietIOError);
        watch.quiet = true;
    }
    x.setIOErrorExitHandler(opened, OnDisplayLost, nullptr);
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

void CatchDisplays(bool on)
{
    watch.catching = on;
    if (!on)
        return;
    const char* name = std::getenv("DISPLAY");
    watch.displayName = name ? name : "";
    watch.lost = false;
    watch.watching = true;
}

void WatchDisplay(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !Xlib().setIOErrorExitHandler || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return;
    watch.display = info.info.x11.display;
    watch.xwindow = info.info.x11.window;
    Watch(watch.display);  // again, in case SDL reached Xlib's XOpenDisplay by itself
}

// After SDL has closed its displays: Xlib's handler is put back.
void StopWatchingDisplay()
{
    if (watch.quiet)
        Xlib().setIOErrorHandler(watch.oldIOErrorHandler);
    watch = {};
}

}  // namespace kit

// SDL opens two X connections: the window's, and a private one on which it
// wakes its own wait for events. Xlib ends the program when either fails,
// unless that connection has an exit handler, and SDL's private one can be
// reached only as it is opened. So the kit's XOpenDisplay stands in for
// Xlib's (SDL links libX11, and the program's own definition comes first),
// calls it, and gives each display that SDL's video opens the handler.
extern "C" Display* XOpenDisplay(const char* name)
{
    auto open = kit::Xlib().openDisplay;
    Display* opened = open ? open(name) : nullptr;
    if (kit::watch.catching)
        kit::Watch(opened);
    return opened;
}
