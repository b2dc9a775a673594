// The back screen and images: software surfaces in one 32-bit format, drawn
// by our own loops so that every pixel is exact.
#include "KitInternal.h"
#include "MediaKit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kit {
namespace {

constexpr int ScreenWidth = 640, ScreenHeight = 480;
constexpr Uint32 RgbMask = 0x00FFFFFF;
// A sheet larger than this is no sprite sheet: it is refused by its header,
// before its pixels are allocated. Its file holds at most 4 bytes a pixel
// and its headers.
constexpr long long MaxSheetPixels = 4096LL * 4096;
constexpr MediaLimit SheetFile{"a sprite sheet", std::size_t(4 * MaxSheetPixels + 65536)};

struct Image {
    SDL_Surface* surface;
    bool keyed;   // whether the colour key was set when the image was made
    Uint32 key;
};

std::vector<Image> images;  // handle n is images[n - 1]
SDL_Surface* backScreen = nullptr;
SDL_Surface* target = nullptr;
bool keySet = false;
Uint32 colourKey = 0;
bool waitForBlank = true;

SDL_Surface* NewSurface(int width, int height)
{
    // SDL hands out its pixels zeroed: black.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, PixelFormat);
    if (surface)
        SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
    return surface;
}

Image* Find(int handle)
{
    if (handle < 1 || handle > int(images.size()))
        return nullptr;
    return &images[handle - 1];
}

int Add(SDL_Surface* surface)
{
    images.push_back({surface, keySet, colourKey});
    return int(images.size());
}

struct Span {
    int from, to;  // a clipped range, end exclusive; empty when from >= to
};

Span Clip(long long from, long long to, int limit)
{
    return {int(std::clamp<long long>(from, 0, limit)), int(std::clamp<long long>(to, 0, limit))};
}

// The width and height that a BMP file's header gives; false when it has no
// header to read, and the decoder says what is wrong.
bool BmpSize(const std::vector<Uint8>& file, long long* width, long long* height)
{
    auto get = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; i--)
            value = value << 8 | file[at + i];
        return value;
    };
    if (file.size() < 26 || file[0] != 'B' || file[1] != 'M')
        return false;
    if (get(14, 4) == 12) {  // the old OS/2 header: 16-bit sizes
        *width = get(18, 2);
        *height = get(20, 2);
    } else {
        *width = std::int32_t(get(18, 4));
        *height = std::int32_t(get(22, 4));
    }
    *width = std::abs(*width);
    *height = std::abs(*height);
    return true;
}

}  // namespace

bool StartImages()
{
    backScreen = NewSurface(ScreenWidth, ScreenHeight);
    if (!backScreen) {
        Complain("cannot make the back screen: %s", SDL_GetError());
        return false;
    }
    target = backScreen;
    return true;
}

void StopImages()
{
    for (Image& image : images)
        SDL_FreeSurface(image.surface);
    images.clear();
    SDL_FreeSurface(backScreen);
    backScreen = nullptr;
    target = nullptr;
    keySet = false;
    colourKey = 0;
    waitForBlank = true;
}

SDL_Surface* DrawTarget() { return target; }

SDL_Surface* SurfaceOf(int handle)
{
    if (handle == BackScreen)
        return backScreen;
    Image* image = Find(handle);
    return image ? image->surface : nullptr;
}

}  // namespace kit

using namespace kit;

int SelectDrawTarget(int handle)
{
    SDL_Surface* surface = SurfaceOf(handle);
    if (!surface)
        return -1;
    target = surface;
    return 0;
}

int ClearDrawTarget()
{
    if (!target)
        return -1;
    SDL_FillRect(target, nullptr, 0);
    return 0;
}

int SetColorKey(int r, int g, int b)
{
    keySet = true;
    colourKey = MakeColorValue(r, g, b);
    return 0;
}

unsigned MakeColorValue(int r, int g, int b)
{
    auto channel = [](int value) { return unsigned(std::clamp(value, 0, 255)); };
    return (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

int LoadTileSheet(const char* path, int count, int columns, int rows, int width, int height, int* handles)
{
    if (!path || !handles) {
        Complain("cannot load a tile sheet without a file name or handle table");
        return -1;
    }
    std::string file = NativePath(path);
    if (count <= 0 || columns <= 0 || rows <= 0 || width <= 0 || height <= 0) {
        Complain("cannot cut %s: bad tile counts or sizes", file.c_str());
        return -1;
    }
    std::vector<Uint8> bytes;
    SDL_RWops* rw = OpenMediaFile(file, SheetFile, bytes);
    if (!rw)
        return -1;
    long long sheetWidth = 0, sheetHeight = 0;
    if (BmpSize(bytes, &sheetWidth, &sheetHeight) && sheetWidth * sheetHeight > MaxSheetPixels) {
        Complain("cannot load %s: its header gives %lldx%lld pixels, more than a sprite sheet may have (%lld)",
                 file.c_str(), sheetWidth, sheetHeight, MaxSheetPixels);
        SDL_RWclose(rw);
        return -1;
    }
    SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
    if (!loaded) {
        Complain("cannot load %s: %s", file.c_str(), SDL_GetError());
        return -1;
    }
    SDL_Surface* sheet = SDL_ConvertSurfaceFormat(loaded, PixelFormat, 0);
    SDL_FreeSurface(loaded);
    if (!sheet) {
        Complain("cannot load %s: %s", file.c_str(), SDL_GetError());
        return -1;
    }

    // Tiles go row by row; cutting stops after the last row asked for.
    long long tiles = std::min<long long>(count, (long long)columns * rows);
    long long usedColumns = std::min<long long>(tiles, columns);
    long long usedRows = (tiles + columns - 1) / columns;
    if (usedColumns * width > sheet->w || usedRows * height > sheet->h) {
        Complain("cannot cut %s: it is %dx%d pixels, too small for %lld tiles of %dx%d, %d to a row",
                 file.c_str(), sheet->w, sheet->h, tiles, width, height, columns);
        SDL_FreeSurface(sheet);
        return -1;
    }
    std::vector<SDL_Surface*> cut;
    for (long long n = 0; n < tiles; n++) {
        SDL_Surface* tile = NewSurface(width, height);
        if (!tile) {
            Complain("cannot cut %s: %s", file.c_str(), SDL_GetError());
            for (SDL_Surface* made : cut)
                SDL_FreeSurface(made);
            SDL_FreeSurface(sheet);
            return -1;
        }
        int left = int(width * (n % columns)), top = int(height * (n / columns));
        for (int y = 0; y < height; y++) {
            const Uint32* from = Row(sheet, top + y) + left;
            Uint32* to = Row(tile, y);
            for (int x = 0; x < width; x++)
                to[x] = from[x] & RgbMask;
        }
        cut.push_back(tile);
    }
    SDL_FreeSurface(sheet);
    for (long long n = 0; n < tiles; n++)
        handles[n] = Add(cut[n]);
    return 0;
}

int CreateBlankImage(int width, int height)
{
    if (width <= 0 || height <= 0 || (long long)width * height > (1LL << 26))
        return -1;
    SDL_Surface* surface = NewSurface(width, height);
    if (!surface)
        return -1;
    return Add(surface);
}

int CaptureScreenRegion(int x1, int y1, int x2, int y2, int handle, int)
{
    Image* image = Find(handle);
    if (!image || !target || image->surface == target)
        return -1;
    SDL_Surface* to = image->surface;
    // The region's pixel (x, y) lands at (x - x1, y - y1) in the image.
    Span xs = Clip(std::max<long long>(x1, 0), std::min<long long>(x2, (long long)x1 + to->w), target->w);
    Span ys = Clip(std::max<long long>(y1, 0), std::min<long long>(y2, (long long)y1 + to->h), target->h);
    for (int y = ys.from; y < ys.to; y++) {
        if (xs.from < xs.to)
            std::memcpy(Row(to, y - y1) + (xs.from - x1), Row(target, y) + xs.from,
                        sizeof(Uint32) * (xs.to - xs.from));
    }
    return 0;
}

int DrawImage(int x, int y, int handle, int transparent)
{
    Image* image = Find(handle);
    if (!image || !target || image->surface == target)
        return -1;
    SDL_Surface* from = image->surface;
    Span xs = Clip(x, (long long)x + from->w, target->w);
    Span ys = Clip(y, (long long)y + from->h, target->h);
    if (xs.from >= xs.to)
        return 0;
    bool keyed = transparent && image->keyed;
    for (int Y = ys.from; Y < ys.to; Y++) {
        const Uint32* source = Row(from, Y - y) + (xs.from - x);
        Uint32* dest = Row(target, Y) + xs.from;
        int n = xs.to - xs.from;
        if (!keyed) {
            std::memcpy(dest, source, sizeof(Uint32) * n);
            continue;
        }
        for (int i = 0; i < n; i++) {
            if (source[i] != image->key)
                dest[i] = source[i];
        }
    }
    return 0;
}

// Nearest neighbour: screen pixel X takes source column (X - x1) * w / (x2 - x1),
// counted from the unclipped corner, so a cut edge keeps the same mapping.
int DrawImageStretched(int x1, int y1, int x2, int y2, int handle, int transparent)
{
    Image* image = Find(handle);
    if (!image || !target || image->surface == target)
        return -1;
    SDL_Surface* from = image->surface;
    long long width = (long long)x2 - x1, height = (long long)y2 - y1;
    if (width <= 0 || height <= 0)
        return 0;
    Span xs = Clip(x1, x2, target->w);
    Span ys = Clip(y1, y2, target->h);
    if (xs.from >= xs.to || ys.from >= ys.to)
        return 0;

    bool keyed = transparent && image->keyed;
    int n = xs.to - xs.from;
    // Doubling opaque, as for the background, goes by pairs of pixels.
    const bool doubled = !keyed && width == 2LL * from->w;
    const int skip = int(xs.from - (long long)x1);  // screen columns cut at the left
    static std::vector<int> columns;
    if (!doubled) {
        if (int(columns.size()) < n)
            columns.resize(n);
        for (int i = 0; i < n; i++)
            columns[i] = int((xs.from + i - (long long)x1) * from->w / width);
    }

    Uint32 key = image->key;
    int lastRow = -1;
    for (int Y = ys.from; Y < ys.to; Y++) {
        int sourceRow = int((Y - (long long)y1) * from->h / height);
        Uint32* dest = Row(target, Y) + xs.from;
        if (!keyed && sourceRow == lastRow) {
            std::memcpy(dest, Row(target, Y - 1) + xs.from, sizeof(Uint32) * n);
            continue;
        }
        const Uint32* source = Row(from, sourceRow);
        if (keyed) {
            for (int i = 0; i < n; i++) {
                Uint32 pixel = source[columns[i]];
                if (pixel != key)
                    dest[i] = pixel;
            }
        } else if (doubled) {
            const Uint32* pixel = source + (skip >> 1);
            int i = 0;
            if (skip & 1)
                dest[i++] = *pixel++;
#ifdef __SSE2__
            for (; i + 7 < n; i += 8, pixel += 4) {
                __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), _mm_unpacklo_epi32(four, four));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i + 4), _mm_unpackhi_epi32(four, four));
            }
#endif
            for (; i + 1 < n; i += 2, pixel++)
                dest[i] = dest[i + 1] = *pixel;
            if (i < n)
                dest[i] = *pixel;
        } else {
            for (int i = 0; i < n; i++)
                dest[i] = source[columns[i]];
        }
        lastRow = sourceRow;
    }
    return 0;
}

int DrawRectangle(int x1, int y1, int x2, int y2, unsigned colour, int filled)
{
    if (!target)
        return -1;
    Uint32 pixel = colour & RgbMask;
    auto fill = [&](long long left, long long top, long long right, long long bottom) {
        Span xs = Clip(left, right, target->w);
        Span ys = Clip(top, bottom, target->h);
        for (int y = ys.from; y < ys.to; y++)
            std::fill(Row(target, y) + xs.from, Row(target, y) + xs.to, pixel);
    };
    if (x2 <= x1 || y2 <= y1)
        return 0;
    if (filled) {
        fill(x1, y1, x2, y2);
    } else {
        fill(x1, y1, x2, (long long)y1 + 1);
        fill(x1, (long long)y2 - 1, x2, y2);
        fill(x1, y1, (long long)x1 + 1, y2);
        fill((long long)x2 - 1, y1, x2, y2);
    }
    return 0;
}

// There is no way to wait for the display's blank on the window surface:
// presenting never waits, and the setting is only kept.
int SetWaitForVerticalBlank(int wait)
{
    waitForBlank = wait != 0;
    return 0;
}

int PresentBackBuffer()
{
    SDL_Window* window = Window();
    if (!backScreen || !window)
        return -1;
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    if (!shown)
        return -1;
    if (SDL_BlitSurface(backScreen, nullptr, shown, nullptr) != 0)
        return -1;
    return SDL_UpdateWindowSurface(window) == 0 ? 0 : -1;
}
