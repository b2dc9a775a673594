// Ends that come from outside: a hang-up, the X display going away, and the
// window destroyed by another program.
//
// A hang-up, and a destroyed window, end the game as a closed window does,
// so that it saves its record. A lost display cannot: Xlib ends the program
// as soon as it meets it, through exit, so the program's exit hooks still run
// (the game saves its record in one). SIGPIPE stays ignored meanwhile, so
// that writing to a dead display fails instead of killing the program first;
// and SIGXFSZ, so that a write past a file-size limit (a library's scratch
// file, or the record) fails with EFBIG instead of ending the game unsaved.
#include "KitInternal.h"

#include <SDL_syswm.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kit {
namespace {

// What the kit set in place of the program's own, from its start to its stop.
struct SignalState {
    // The signals ignored while the kit runs, where the program left their
    // default (which ends it), and what was there before.
    static constexpr int Ignored[2] = {SIGPIPE, SIGXFSZ};
    struct sigaction oldIgnored[2] {};
    bool ignoredSet[2] = {false, false};
    struct sigaction oldHangUp {};
    bool hangUpSet = false;
    void (*termBeforeSdl)(int) = SIG_DFL;  // SIGTERM's handler before SDL started
    int wakeUp[2] = {-1, -1};  // written by a hang-up, to wake a wait on the display
};
SignalState signals;

// Set by a hang-up when SDL has no handler of its own to pass it to; read by
// the pump.
volatile std::sig_atomic_t hungUp = 0;

// SDL turns SIGTERM and SIGINT into a quit event, and a hang-up (the terminal
// that started the game is closed) is passed on to its handler as SIGTERM.
void WakeTheWait()
{
    ssize_t ignored = write(signals.wakeUp[1], "", 1);  // full already: awake already
    (void)ignored;
}

void PassHangUpToSdl(int)
{
    int error = errno;  // the call it interrupted reads errno afterwards
    raise(SIGTERM);
    WakeTheWait();
    errno = error;
}

// Without SDL's handler the pump sees the flag.
void NoteHangUp(int)
{
    int error = errno;
    hungUp = 1;
    WakeTheWait();
    errno = error;
}

bool Handled(void (*handler)(int)) { return handler != SIG_DFL && handler != SIG_IGN; }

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

template <typename Call>
void Find(Call& call, const char* name)
{
    call = reinterpret_cast<Call>(dlsym(xlib.library, name));
}

}  // namespace

bool StartSignals()
{
    struct sigaction now;
    for (int i = 0; i < 2; i++) {
        int signal = SignalState::Ignored[i];
        if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            signals.ignoredSet[i] = sigaction(signal, &ignore, &signals.oldIgnored[i]) == 0;
        }
    }
    if (sigaction(SIGTERM, nullptr, &now) == 0)
        signals.termBeforeSdl = now.sa_handler;
    return true;
}

bool StartHangUp()
{
    hungUp = 0;
    struct sigaction now;
    if (sigaction(SIGHUP, nullptr, &now) != 0 || now.sa_handler != SIG_DFL)
        return true;  // the program's own choice stands
    // SDL puts its handler in only where SIGTERM had none (and only when its
    // signal handlers are not turned off).
    struct sigaction term;
    bool sdlHandlesTerm = sigaction(SIGTERM, nullptr, &term) == 0 && Handled(term.sa_handler) &&
                          term.sa_handler != signals.termBeforeSdl;
    if (pipe2(signals.wakeUp, O_NONBLOCK | O_CLOEXEC) != 0)
        signals.wakeUp[0] = signals.wakeUp[1] = -1;
    struct sigaction hangUp {};
    hangUp.sa_handler = sdlHandlesTerm ? PassHangUpToSdl : NoteHangUp;
    hangUp.sa_flags = SA_RESTART;
    sigemptyset(&hangUp.sa_mask);
    signals.hangUpSet = sigaction(SIGHUP, &hangUp, &signals.oldHangUp) == 0;
    return true;
}

bool HungUp() { return hungUp != 0; }

void StopHangUp()
{
    if (signals.hangUpSet)
        sigaction(SIGHUP, &signals.oldHangUp, nullptr);
    signals.hangUpSet = false;
    for (int& end : signals.wakeUp) {
        if (end >= 0)
            close(end);
        end = -1;
    }
}

void StopSignals()
{
    for (int i = 0; i < 2; i++) {
        if (signals.ignoredSet[i])
            sigaction(SignalState::Ignored[i], &signals.oldIgnored[i], nullptr);
    }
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
    if (xlib.setIOErrorHandler)
        xlib.oldIOErrorHandler = xlib.setIOErrorHandler(SayTheDisplayIsLost);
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
    pollfd ready[] = {{ConnectionNumber(xlib.display), POLLIN, 0}, {signals.wakeUp[0], POLLIN, 0}};
    poll(ready, 2, -1);  // a signal that this thread takes ends it too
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
    if (xlib.setIOErrorHandler)
        xlib.setIOErrorHandler(xlib.oldIOErrorHandler);
    if (xlib.setErrorHandler)
        xlib.setErrorHandler(xlib.oldErrorHandler);
    dlclose(xlib.library);
    xlib = {};
}

}  // namespace kit
