// The test-only view of the kit's inner state (KitTest.h), built into a
// library that only the kit's tests link: the game's executable holds none of it.
#include "KitTest.h"

#include "KitInternal.h"
#include "MediaKit.h"

#include <SDL_mixer.h>

#include <cstddef>

using namespace kit;

void KitTestSetLockName(const char* name) { kit::test::SetLockName(name); }

const char* KitTestLockPath() { return kit::test::LockPath().c_str(); }

void KitTestFailLocks(int folderError, int fileError) { kit::test::FailLocks(folderError, fileError); }

std::uint32_t KitTestPixel(int handle, int x, int y)
{
    SDL_Surface* surface = SurfaceOf(handle);
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h)
        return 0xFF000000;
    return Row(surface, y)[x] & 0x00FFFFFF;
}

int KitTestImageSize(int handle, int* width, int* height)
{
    SDL_Surface* surface = SurfaceOf(handle);
    if (!surface)
        return -1;
    *width = surface->w;
    *height = surface->h;
    return 0;
}

std::uint32_t KitTestSurfacePixel(SDL_Surface* surface, int x, int y)
{
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h)
        return 0xFF000000;
    // The pixel's own bytes, as many as the format has, in the machine's order.
    const Uint8* bytes = static_cast<const Uint8*>(surface->pixels) + std::ptrdiff_t(y) * surface->pitch +
                         std::ptrdiff_t(x) * surface->format->BytesPerPixel;
    Uint32 pixel = 0;
    for (int i = 0; i < surface->format->BytesPerPixel; i++) {
        int shift = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 8 * i : 8 * (surface->format->BytesPerPixel - 1 - i);
        pixel |= Uint32(bytes[i]) << shift;
    }
    Uint8 r, g, b;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return (Uint32(r) << 16) | (Uint32(g) << 8) | b;
}

// The window's surface as presented last: the back screen itself while it
// lies in the window's surface. Otherwise SDL's, which a resize makes anew
// only when it is asked for, as the next present does.
std::uint32_t KitTestWindowPixel(int x, int y)
{
    SDL_Surface* shown = BackScreenInWindow() ? BackScreenSurface()
                         : SdlWindow()        ? SDL_GetWindowSurface(SdlWindow())
                                              : nullptr;
    return KitTestSurfacePixel(shown, x, y);
}

int KitTestPlayingCopies(int handle)
{
    int first, count;
    double seconds;
    if (!SoundForTests(handle, &first, &count, &seconds))
        return -1;
    int bits = 0;
    for (int c = 0; c < count; c++) {
        if (Mix_Playing(first + c))
            bits |= 1 << c;
    }
    return bits;
}

int KitTestCopyVolume(int handle, int copy)
{
    int first, count;
    double seconds;
    if (!SoundForTests(handle, &first, &count, &seconds) || copy < 0 || copy >= count)
        return -1;
    return Mix_Volume(first + copy, -1);
}

double KitTestSoundSeconds(int handle)
{
    int first, count;
    double seconds;
    return SoundForTests(handle, &first, &count, &seconds) ? seconds : -1;
}

SDL_Window* KitTestWindow() { return SdlWindow(); }

bool KitTestWindowActive() { return WindowActive(); }
