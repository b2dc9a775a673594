// What the end-to-end tests need of X beyond xdotool:
//   x11tool close WINDOW   asks the window to close, as a window manager does
//                          (a WM_DELETE_WINDOW client message)
//   x11tool window         maps a small window of its own, prints its id and
//                          keeps it until standard input ends
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

static int Close(Display* display, Window window)
{
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom* supported = nullptr;
    int count = 0;
    bool takesDelete = false;
    // When the window has no WM_PROTOCOLS property this returns zero, takesDelete stays false and
    // there is nothing to free.
    if (XGetWMProtocols(display, window, &supported, &count)) {
        for (int i = 0; i < count; i++)
            takesDelete = takesDelete || supported[i] == deleteWindow;
        XFree(supported);
    }
    if (!takesDelete) {
        std::fprintf(stderr, "x11tool: window 0x%lx does not take WM_DELETE_WINDOW\n", window);
        return 1;
    }
    XEvent event;
    // Zeroing first leaves every field not set below at zero.
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    // Format 32 makes data.l the payload: the protocol atom, then a timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, Xlib sends the event to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Waits until the server has the message, so closing the display cannot drop it.
    XSync(display, False);
    return 0;
}

// Selecting StructureNotifyMask before mapping means the MapNotify cannot be missed. The loop
// waits for it, so the id printed below always names a window already on screen.
static int Window_(Display* display)
{
    int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 64, 64, 0,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "Another window");
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    // Flushed at once, because the process keeps running and the test reads the id while it does.
    std::printf("%lu\n", window);
    std::fflush(stdout);
    char buffer[64];
    // Blocks until standard input reaches end of file or fails; only then is the window destroyed.
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    return 0;
}

int main(int argc, char** argv)
{
    // This only checks the argument count for close. An unknown command still opens the display
    // and ends with status 2, with no usage line.
    if (argc < 2 || (std::strcmp(argv[1], "close") == 0 && argc != 3)) {
        std::fprintf(stderr, "usage: x11tool close WINDOW | x11tool window\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x11tool: cannot open the display\n");
        return 1;
    }
    int result = 2;
    if (std::strcmp(argv[1], "close") == 0)
        result = Close(display, std::strtoul(argv[2], nullptr, 0));
    else if (std::strcmp(argv[1], "window") == 0)
        result = Window_(display);
    XCloseDisplay(display);
    return result;
}
