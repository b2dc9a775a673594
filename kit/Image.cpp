// Images and their handles: the sprite sheet's tiles and blank images, each
// a software surface in the kit's one format.
#include "KitInternal.h"
#include "MediaKit.h"

#include <algorithm>
#include <vector>

namespace kit {
namespace {

// Each sheet pixel is copied into its tile with its top byte cleared, so the top byte of every
// tile pixel is zero whatever the sheet held there.
constexpr Uint32 RgbMask = 0x00FFFFFF;
// A sheet larger than this is no sprite sheet: it is refused by its header,
// before its pixels are allocated. Its file holds at most 4 bytes a pixel
// and its headers.
constexpr long long MaxSheetPixels = 4096LL * 4096;
// This is the limit OpenMediaFile is given for a sheet: 4 × 16,777,216 + 65,536 = 67,174,400
// bytes.
constexpr MediaLimit SheetFile{"a sprite sheet", std::size_t(4 * MaxSheetPixels + 65536)};
// A blank image of more pixels (256 MB) is refused rather than allocated.
constexpr long long MaxBlankPixels = 1LL << 26;

// The colour key in force when an image is added is copied into it, so a later SetColorKey leaves
// earlier images as they were.
struct State {
    std::vector<Image> images;  // handle FirstImage + n is images[n]
    bool keySet = false;
    Uint32 colourKey = 0;
};
State state;

// Add takes the surface: when every handle is used, it frees the surface and returns -1. Otherwise
// the handle is the new index plus FirstImage, so the third image added gets FirstImage + 2.
int Add(SDL_Surface* surface)
{
    if (state.images.size() >= size_t(LastImage - FirstImage + 1)) {
        SDL_FreeSurface(surface);
        return -1;
    }
    state.images.push_back({surface, state.keySet, state.colourKey});
    return FirstImage + int(state.images.size()) - 1;
}

}  // namespace

Image* FindImage(int handle)
{
    // The subtraction is done in long long, so that a handle far below FirstImage cannot overflow.
    long long n = (long long)handle - FirstImage;
    if (n < 0 || n >= (long long)state.images.size())
        return nullptr;
    return &state.images[size_t(n)];
}

SDL_Surface* SurfaceOf(int handle)
{
    // The back screen is not in the table and is found apart.
    if (handle == BackScreen)
        return BackScreenSurface();
    Image* image = FindImage(handle);
    return image ? image->surface : nullptr;
}

SDL_Surface* NewSurface(int width, int height)
{
    // SDL hands out its pixels zeroed: black.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, PixelFormat);
    if (surface)
        SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
    return surface;
}

void FreeImages()
{
    for (Image& image : state.images)
        SDL_FreeSurface(image.surface);
    // The colour key is forgotten too, and handles start again from FirstImage.
    state = {};
}

}  // namespace kit

using namespace kit;

// The key is not applied to images already made; it is copied into each image added after this
// call, and the call always returns 0.
int SetColorKey(int r, int g, int b)
{
    state.keySet = true;
    state.colourKey = MakeColorValue(r, g, b);
    return 0;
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
    // When BmpSize cannot read the header, this check is skipped, and only the file's size limit
    // stands. The product is in long long, so a large width times height cannot overflow.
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
    // The sheet is converted to the kit's format, so that Row reads each pixel as one Uint32.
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
    // The room for handles is checked before any tile is cut, so each Add below succeeds and the
    // sheet is loaded whole or not at all.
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
        // For example, tile 5 with 4 columns is cut from column 1 of row 1: left is width and top
        // is height.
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
    // The handles table must hold one entry for each tile cut, which can be fewer than count.
    for (long long n = 0; n < tiles; n++)
        handles[n] = Add(cut[n]);
    return 0;
}

int CreateBlankImage(int width, int height)
{
    // For example, 8192 × 8192 is exactly 2^26 pixels and is allowed; 8193 × 8192 is refused.
    if (width <= 0 || height <= 0 || (long long)width * height > MaxBlankPixels)
        return -1;
    SDL_Surface* surface = NewSurface(width, height);
    if (!surface)
        return -1;
    return Add(surface);
}
