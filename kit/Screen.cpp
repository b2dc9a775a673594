// The back screen, and presenting it in the window.
#include "KitInternal.h"
#include "MediaKit.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace kit {
namespace {

struct State {
    // The back screen lives in the window's own surface when that has the
    // kit's size and format, so presenting copies nothing; otherwise in
    // `own`, copied into the window's surface at each present.
    SDL_Surface* screen = nullptr;
    SDL_Surface* own = nullptr;
    unsigned losses = 0;
};
State state;

bool InWindow() { return state.screen && state.screen != state.own; }

bool FitsTheScreen(SDL_Surface* surface)
{
    return surface && surface->w == ScreenWidth && surface->h == ScreenHeight &&
           surface->format->format == PixelFormat;
}

void CopyPixels(SDL_Surface* from, SDL_Surface* to)
{
    for (int y = 0; y < from->h; y++)
        std::memcpy(Row(to, y), Row(from, y), sizeof(Uint32) * from->w);
}

// The window's surface is made anew after a resize, and SDL frees the old
// one only when it is asked for the new one: first the back screen's
// content moves out of the old one, then into the new one if it fits.
void Rehome()
{
    if (InWindow()) {
        if (!state.own)
            state.own = NewSurface(ScreenWidth, ScreenHeight);
        if (state.own)
            CopyPixels(state.screen, state.own);
        state.screen = state.own;
    }
    SDL_Surface* shown = SdlWindow() ? SDL_GetWindowSurface(SdlWindow()) : nullptr;
    if (FitsTheScreen(shown)) {
        if (state.own) {
            CopyPixels(state.own, shown);
            SDL_FreeSurface(state.own);
            state.own = nullptr;
        } else {
            state.losses++;
        }
        state.screen = shown;
    }
}

// The window's surface is fresh memory that the first picture touches
// throughout: the system maps it all at once, quicker than page by page as
// it is first written (Linux 5.14 and later; elsewhere nothing changes).
void MapInWhole(SDL_Surface* surface)
{
#ifdef MADV_POPULATE_WRITE
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t from = uintptr_t(surface->pixels) & ~(page - 1);
    uintptr_t to = uintptr_t(surface->pixels) + uintptr_t(surface->pitch) * uintptr_t(surface->h);
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    static_cast<void>(surface);
#endif
}

}  // namespace

bool StartScreen()
{
    SDL_Surface* shown = SDL_GetWindowSurface(SdlWindow());
    if (FitsTheScreen(shown)) {
        MapInWhole(shown);
        SDL_FillRect(shown, nullptr, 0);
        state.screen = shown;
        return true;
    }
    state.screen = state.own = NewSurface(ScreenWidth, ScreenHeight);
    if (!state.own) {
        Complain("cannot make the back screen: %s", SDL_GetError());
        return false;
    }
    return true;
}

void StopScreen()
{
    SDL_FreeSurface(state.own);
    state = {};
}

SDL_Surface* BackScreenSurface() { return state.screen; }
bool BackScreenInWindow() { return InWindow(); }
unsigned BackScreenLosses() { return state.losses; }

}  // namespace kit

using namespace kit;

// There is no way to wait for the display's blank on the window surface:
// presenting never waits, and only that is accepted.
int SetWaitForVerticalBlank(int wait) { return wait == 0 ? 0 : -1; }

// The back screen keeps its content: in the window's surface SDL shows it
// as it stands, from a surface of the kit's own it is copied.
int PresentBackBuffer()
{
    SDL_Window* window = SdlWindow();
    if (!state.screen || !window)
        return -1;
    if (InWindow() && SDL_UpdateWindowSurface(window) == 0)
        return 0;
    // The window's surface is not what it was (a resize), or not of the kit's kind.
    Rehome();
    if (!InWindow()) {
        SDL_Surface* shown = SDL_GetWindowSurface(window);
        if (!shown || !state.screen || SDL_BlitSurface(state.screen, nullptr, shown, nullptr) != 0)
            return -1;
    }
    return SDL_UpdateWindowSurface(window) == 0 ? 0 : -1;
}
