// The back screen and images: software surfaces in one 32-bit format, drawn
// by our own loops so that every pixel is exact.
#include "KitInternal.h"
#include "MediaKit.h"

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kit {
namespace {

constexpr Uint32 RgbMask = 0x00FFFFFF;
// A sheet larger than this is no sprite sheet: it is refused by its header,
// before its pixels are allocated. Its file holds at most 4 bytes a pixel
// and its headers.
constexpr long long MaxSheetPixels = 4096LL * 4096;
constexpr MediaLimit SheetFile{"a sprite sheet", std::size_t(4 * MaxSheetPixels + 65536)};

struct Image {
    SDL_Surface* surface;
    bool keyed;  // whether the colour key was set when the image was made
    Uint32 key;
    unsigned version = 0;  // counts the writes into the image
};

struct Span {
    int from = 0, to = 0;  // a clipped range, end exclusive; empty when from >= to
};

Span Clip(long long from, long long to, int limit)
{
    return {int(std::clamp<long long>(from, 0, limit)), int(std::clamp<long long>(to, 0, limit))};
}

struct State {
    std::vector<Image> images;  // handle FirstImage + n is images[n]
    // The back screen lives in the window's own surface when that has the
    // kit's size and format, so presenting copies nothing; otherwise in
    // `own`, copied into the window's surface at each present.
    SDL_Surface* screen = nullptr;
    SDL_Surface* own = nullptr;
    int target = BackScreen;
    bool keySet = false;
    Uint32 colourKey = 0;
    // A stretch's source column for each screen column, and a source row
    // stretched across.
    std::vector<int> columns;
    std::vector<Uint32> line;
    // Outside `written`, the back screen shows `backdrop`, an image laid
    // doubled and opaque over all of it (as the background is, every
    // frame), as the image was at `backdropVersion`: laying the same again
    // copies only what has been written since.
    int backdrop = 0;  // no image
    unsigned backdropVersion = 0;
    int backdropX = 0, backdropY = 0;
    std::array<Span, ScreenHeight> written;  // for each row, the columns written
};
State state;

// Notes what drawing into the target has changed.
void Written(Span xs, Span ys)
{
    if (state.target != BackScreen || !state.backdrop || xs.from >= xs.to)
        return;
    for (int y = ys.from; y < ys.to && y < ScreenHeight; y++) {
        Span& row = state.written[y];
        row = row.from < row.to ? Span{std::min(row.from, xs.from), std::max(row.to, xs.to)} : xs;
    }
}

SDL_Surface* NewSurface(int width, int height)
{
    // SDL hands out its pixels zeroed: black.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, PixelFormat);
    if (surface)
        SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
    return surface;
}

void CopyPixels(SDL_Surface* from, SDL_Surface* to)
{
    for (int y = 0; y < from->h; y++)
        std::memcpy(Row(to, y), Row(from, y), sizeof(Uint32) * from->w);
}

Image* Find(int handle)
{
    long long n = (long long)handle - FirstImage;
    if (n < 0 || n >= (long long)state.images.size())
        return nullptr;
    return &state.images[size_t(n)];
}

int Add(SDL_Surface* surface)
{
    if (state.images.size() >= size_t(LastImage - FirstImage + 1)) {
        SDL_FreeSurface(surface);
        return -1;
    }
    state.images.push_back({surface, state.keySet, state.colourKey});
    return FirstImage + int(state.images.size()) - 1;
}

bool InWindow() { return state.screen && state.screen != state.own; }

bool FitsTheScreen(SDL_Surface* surface)
{
    return surface && surface->w == ScreenWidth && surface->h == ScreenHeight &&
           surface->format->format == PixelFormat;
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
            state.backdrop = 0;  // the content is lost: nothing is known of it
        }
        state.screen = shown;
    }
}

// n pixels of a source row at twice its width, from doubled column `first` on.
void DoubleRow(const Uint32* source, int first, Uint32* dest, int n)
{
    const Uint32* pixel = source + (first >> 1);
    int i = 0;
    if (first & 1)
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
}

// n pixels, but those of the colour key, which leave the destination as it is.
void PutKeyed(const Uint32* from, Uint32* to, int n, Uint32 key)
{
    int i = 0;
#ifdef __SSE2__
    const __m128i keys = _mm_set1_epi32(int(key));
    for (; i + 3 < n; i += 4) {
        __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        __m128i kept = _mm_cmpeq_epi32(value, keys);
        __m128i* dest = reinterpret_cast<__m128i*>(to + i);
        _mm_storeu_si128(dest, _mm_or_si128(_mm_and_si128(kept, _mm_loadu_si128(dest)), _mm_andnot_si128(kept, value)));
    }
#endif
    for (; i < n; i++) {
        if (from[i] != key)
            to[i] = from[i];
    }
}

// The width and height that a BMP file's header gives; false when it has no
// header to read, and the decoder says what is wrong.
bool BmpSize(const std::vector<Uint8>& file, long long* width, long long* height)
{
    auto get = [&](std::size_t at, int bytes) { return LittleEndian(file, at, bytes); };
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

// The window's surface is fresh memory that the first picture touches
// throughout: the system maps it all at once, quicker than page by page as
// it is first written (Linux 5.14 and later; elsewhere nothing changes).
void MapInWhole(SDL_Surface* surface)
{
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t from = uintptr_t(surface->pixels) & ~(page - 1);
    uintptr_t to = uintptr_t(surface->pixels) + uintptr_t(surface->pitch) * uintptr_t(surface->h);
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace

bool StartImages()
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

void StopImages()
{
    for (Image& image : state.images)
        SDL_FreeSurface(image.surface);
    SDL_FreeSurface(state.own);
    state = {};
}

SDL_Surface* DrawingTarget()
{
    if (Image* image = Find(state.target))
        image->version++;
    return SurfaceOf(state.target);
}

void Drawn(long long x1, long long y1, long long x2, long long y2)
{
    if (SDL_Surface* target = SurfaceOf(state.target))
        Written(Clip(x1, x2, target->w), Clip(y1, y2, target->h));
}

SDL_Surface* SurfaceOf(int handle)
{
    if (handle == BackScreen)
        return state.screen;
    Image* image = Find(handle);
    return image ? image->surface : nullptr;
}

SDL_Surface* ShownSurface()
{
    if (InWindow())
        return state.screen;
    return SdlWindow() ? SDL_GetWindowSurface(SdlWindow()) : nullptr;
}

}  // namespace kit

using namespace kit;

int SelectDrawTarget(int handle)
{
    if (!SurfaceOf(handle))
        return -1;
    state.target = handle;
    return 0;
}

int ClearDrawTarget()
{
    SDL_Surface* target = DrawingTarget();
    if (!target)
        return -1;
    SDL_FillRect(target, nullptr, 0);
    Written({0, target->w}, {0, target->h});
    return 0;
}

int SetColorKey(int r, int g, int b)
{
    state.keySet = true;
    state.colourKey = MakeColorValue(r, g, b);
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
    if (tiles > (long long)(LastImage - FirstImage + 1) - (long long)state.images.size()) {
        Complain("cannot cut %s: too many images", file.c_str());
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
    SDL_Surface* target = SurfaceOf(state.target);
    if (!image || !target || handle == state.target)
        return -1;
    image->version++;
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
    if (!image || handle == state.target)
        return -1;
    SDL_Surface* target = DrawingTarget();
    if (!target)
        return -1;
    SDL_Surface* from = image->surface;
    Span xs = Clip(x, (long long)x + from->w, target->w);
    Span ys = Clip(y, (long long)y + from->h, target->h);
    if (xs.from >= xs.to)
        return 0;
    Written(xs, ys);
    bool keyed = transparent && image->keyed;
    for (int Y = ys.from; Y < ys.to; Y++) {
        const Uint32* source = Row(from, Y - y) + (xs.from - x);
        Uint32* dest = Row(target, Y) + xs.from;
        int n = xs.to - xs.from;
        if (keyed)
            PutKeyed(source, dest, n, image->key);
        else
            std::memcpy(dest, source, sizeof(Uint32) * n);
    }
    return 0;
}

// Nearest neighbour: screen pixel X takes source column (X - x1) * w / (x2 - x1),
// counted from the unclipped corner, so a cut edge keeps the same mapping.
int DrawImageStretched(int x1, int y1, int x2, int y2, int handle, int transparent)
{
    Image* image = Find(handle);
    if (!image || handle == state.target)
        return -1;
    SDL_Surface* target = DrawingTarget();
    if (!target)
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
    const long long first = xs.from - (long long)x1;  // the first screen column drawn, from the corner
    // Doubled opaque, as the background is every frame. Laid over the whole
    // back screen once more, unchanged, it redraws only what has been drawn
    // over it since.
    if (!keyed && width == 2LL * from->w && height == 2LL * from->h) {
        const bool whole = state.target == BackScreen && x1 <= 0 && y1 <= 0 && x2 >= target->w && y2 >= target->h;
        const bool again = whole && state.backdrop == handle && state.backdropVersion == image->version &&
                           state.backdropX == x1 && state.backdropY == y1;
        for (int Y = ys.from; Y < ys.to; Y++) {
            Span columns = again ? state.written[Y] : xs;
            if (columns.from < columns.to)
                DoubleRow(Row(from, (Y - y1) >> 1), columns.from - x1, Row(target, Y) + columns.from,
                          columns.to - columns.from);
        }
        if (whole) {
            state.backdrop = handle;
            state.backdropVersion = image->version;
            state.backdropX = x1;
            state.backdropY = y1;
            state.written.fill({});
        } else {
            Written(xs, ys);
        }
        return 0;
    }
    Written(xs, ys);

    // Each source row is stretched once into `line`, which then goes to
    // every screen row that shows it.
    std::vector<int>& columns = state.columns;
    std::vector<Uint32>& line = state.line;
    if (int(line.size()) < n) {
        columns.resize(n);
        line.resize(n);
    }
    const bool doubledAcross = width == 2LL * from->w;
    if (!doubledAcross) {
        for (int i = 0; i < n; i++)
            columns[i] = int((first + i) * from->w / width);  // below from->w
    }
    int lastRow = -1;
    for (int Y = ys.from; Y < ys.to; Y++) {
        int sourceRow = int((Y - (long long)y1) * from->h / height);
        if (sourceRow != lastRow) {
            const Uint32* source = Row(from, sourceRow);
            if (doubledAcross) {
                DoubleRow(source, int(first), line.data(), n);
            } else {
                for (int i = 0; i < n; i++)
                    line[i] = source[columns[i]];
            }
            lastRow = sourceRow;
        }
        Uint32* dest = Row(target, Y) + xs.from;
        if (keyed)
            PutKeyed(line.data(), dest, n, image->key);
        else
            std::memcpy(dest, line.data(), sizeof(Uint32) * n);
    }
    return 0;
}

int DrawRectangle(int x1, int y1, int x2, int y2, unsigned colour, int filled)
{
    SDL_Surface* target = DrawingTarget();
    if (!target)
        return -1;
    Uint32 pixel = colour & RgbMask;
    auto fill = [&](long long left, long long top, long long right, long long bottom) {
        Span xs = Clip(left, right, target->w);
        Span ys = Clip(top, bottom, target->h);
        Written(xs, ys);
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
