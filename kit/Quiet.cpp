// Other libraries' own messages on stderr, set aside where the kit goes on
// without what failed. Their handlers live in their libraries' own state,
// which stay loaded. (Xlib's paragraph on a lost display is said in one
// line by the kit's handler in Ending.cpp, with the rest of the X code.)
#include "KitInternal.h"

#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>

namespace kit {
namespace {

// Kept across a restart, as the libraries keep the handlers.
bool alsaQuiet = false;
bool waylandQuiet = false;

// ALSA's library prints a page of complaints to stderr when the machine has
// no sound card, before SDL moves on; the kit falls back quietly instead.
void NoAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

bool Absolute(const char* path) { return path && path[0] == '/'; }

// Wayland's client library complains on stderr when it has no runtime folder
// to find its display in, before SDL moves on; then it cannot connect at all,
// and nothing is lost by hushing it.
void NoWaylandMessage(const char*, va_list) {}

// Gives a library's message handler the kit's own, once (`done`): the
// library is loaded for good, as it keeps the handler.
template <typename Setter, typename Handler>
void SetHandler(bool& done, const char* library, const char* setter, Handler handler)
{
    if (done)
        return;
    done = true;
    void* opened = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!opened)
        return;
    if (auto set = reinterpret_cast<Setter>(dlsym(opened, setter)))
        set(handler);
}

}  // namespace

void QuietAlsa()
{
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    SetHandler<int (*)(Handler)>(alsaQuiet, "libasound.so.2", "snd_lib_error_set_handler", NoAlsaMessage);
}

void QuietWaylandWithoutRuntimeFolder()
{
    if (Absolute(std::getenv("XDG_RUNTIME_DIR")) || Absolute(std::getenv("WAYLAND_DISPLAY")))
        return;
    using Handler = void (*)(const char*, va_list);
    SetHandler<void (*)(Handler)>(waylandQuiet, "libwayland-client.so.0", "wl_log_set_handler_client",
                                  NoWaylandMessage);
}

}  // namespace kit
