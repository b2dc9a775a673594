// Start and stop, the window, its events and the message box.
#include "KitInternal.h"
#include "KitTest.h"
#include "MediaKit.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace kit {
namespace {

constexpr int ClientWidth = 640, ClientHeight = 480;

SDL_Window* window = nullptr;
bool started = false;
bool closed = false;
bool focused = true;    // a new window counts as active
bool minimised = false;
unsigned pauses = 0;
std::string caption;

int lockFd = -1;
bool lockWanted = true;
std::string lockName;   // empty: "<program>-<uid>.lock"
std::string lockPath;

std::string LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return runtime;
    const char* temp = std::getenv("TMPDIR");
    if (temp && temp[0] == '/')
        return temp;
    return "/tmp";
}

const std::string& LockPath()
{
    std::string name = lockName;
    if (name.empty())
        name = std::string(ProgramName()) + "-" + std::to_string(getuid()) + ".lock";
    lockPath = LockFolder() + "/" + name;
    return lockPath;
}

// One copy per user: an flock on a file that the kernel releases with the
// process, so a crashed copy never blocks the next one.
bool TakeLock()
{
    if (!lockWanted)
        return true;
    const std::string& path = LockPath();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Complain("cannot open the lock file %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK)
            Complain("another copy is already running");
        else
            Complain("cannot lock %s: %s", path.c_str(), std::strerror(error));
        return false;
    }
    lockFd = fd;
    return true;
}

void ReleaseLock()
{
    if (lockFd >= 0) {
        close(lockFd);
        lockFd = -1;
    }
}

void Stop()
{
    StopSound();
    StopText();
    StopInput();
    StopImages();
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_Quit();
    ReleaseLock();
    started = false;
    closed = false;
    focused = true;
    minimised = false;
}

void Handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        closed = true;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closed = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: focused = false; ForgetHeldInput(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: focused = true; break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: minimised = true; ForgetHeldInput(); break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN: minimised = false; break;
        }
        break;
    default:
        InputEvent(event);
        break;
    }
}

bool Active() { return focused && !minimised; }

}  // namespace

const char* ProgramName()
{
    static std::string name = [] {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length <= 0)
            return std::string(program_invocation_short_name);
        buffer[length] = 0;
        const char* slash = std::strrchr(buffer, '/');
        return std::string(slash ? slash + 1 : buffer);
    }();
    return name.c_str();
}

SDL_RWops* OpenMediaFile(const std::string& file)
{
    errno = 0;
    SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
    if (!rw) {
        int error = errno;
        Complain("cannot load %s: %s", file.c_str(), error ? std::strerror(error) : SDL_GetError());
    }
    return rw;
}

void Complain(const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", ProgramName(), message);
}

SDL_Window* Window() { return window; }
bool Started() { return started; }
unsigned PauseCount() { return pauses; }

std::string NativePath(const char* path)
{
    std::string native = path;
    for (char& c : native) {
        if (c == '\\')
            c = '/';
    }
    return native;
}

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

    // The window surface without SDL's texture path: presenting a software
    // frame is several times faster this way.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The kit itself stands still while the window is inactive; SDL must not
    // also drop pad input whenever it thinks no window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Complain("cannot open a display: %s", SDL_GetError());
        Stop();
        return -1;
    }
    // Without a display SDL quietly picks a driver that draws nowhere; that is
    // no display unless the caller asked for that driver.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if ((!asked || !*asked) && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        Complain("cannot open a display: no display is reachable");
        Stop();
        return -1;
    }
    // Without pads the keyboard alone steers: not a reason to fail.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);

    window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              ClientWidth, ClientHeight, SDL_WINDOW_SHOWN);
    if (!window) {
        Complain("cannot open the window: %s", SDL_GetError());
        Stop();
        return -1;
    }
    if (!StartImages() || !StartSound()) {
        Stop();
        return -1;
    }
    SeedRandom();
    started = true;
    closed = false;
    focused = true;
    minimised = false;
    return 0;
}

int ChangeWindowCaption(const char* text)
{
    if (!text)
        return -1;
    caption = Cp932ToUtf8(text);
    if (window)
        SDL_SetWindowTitle(window, caption.c_str());
    return 0;
}

int ShutDownMediaKit()
{
    Stop();
    return 0;
}

int ProcessMessage()
{
    if (!started || closed)
        return -1;
    BeginPump();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        Handle(event);
    // In the background the program stands still: block on the event queue
    // until the window is active again or closed.
    if (!closed && !Active()) {
        while (!closed && !Active()) {
            if (SDL_WaitEvent(&event))
                Handle(event);
        }
        while (SDL_PollEvent(&event))
            Handle(event);
        pauses++;
    }
    return closed ? -1 : 0;
}

int ShowMessageBox(const char* text, const char* title)
{
    std::string message = Cp932ToUtf8(text ? text : "");
    std::string heading = Cp932ToUtf8(title ? title : "");
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, heading.c_str(), message.c_str(), window) == 0)
        return 0;
    std::fprintf(stderr, "%s: %s\n", heading.c_str(), message.c_str());
    return 0;
}

void KitTestSetLockName(const char* name)
{
    lockWanted = name != nullptr;
    lockName = name ? name : "";
}

const char* KitTestLockPath() { return LockPath().c_str(); }

bool KitTestWindowActive() { return Active(); }

SDL_Window* KitTestWindow() { return window; }
