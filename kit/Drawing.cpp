// The drawing calls: images, stretches, rectangles and captures, by our own
// loops so that every pixel is exact. Every write goes through a canvas's
// Write, which keeps the record of what has been drawn over the background.
#include "KitInternal.h"
#include "MediaKit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kit {
namespace {

struct Span {
    int from = 0, to = 0;  // a clipped range, end exclusive; empty when from >= to
};

Span Clip(long long from, long long to, int limit)
{
    return {int(std::clamp<long long>(from, 0, limit)), int(std::clamp<long long>(to, 0, limit))};
}

// An image laid doubled and opaque over all of the back screen, as the
// background is every frame.
struct Backdrop {
    int image = 0;  // no image
    unsigned version = 0;
    int x = 0, y = 0;
    unsigned losses = 0;  // the back screen's, when it was laid
};

struct State {
    int target = BackScreen;
    // A stretch's source column for each screen column, and a source row
    // stretched across.
    std::vector<int> columns;
    std::vector<Uint32> line;
    // Outside `written`, the back screen shows `backdrop` as its image was
    // then: laying the same again copies only what has been written since.
    Backdrop backdrop;
    std::array<Span, ScreenHeight> written;  // for each row, the columns written
};
State state;

void NoteWritten(Span xs, Span ys)
{
    if (!state.backdrop.image || xs.from >= xs.to)
        return;
    for (int y = ys.from; y < ys.to && y < ScreenHeight; y++) {
        Span& row = state.written[y];
        row = row.from < row.to ? Span{std::min(row.from, xs.from), std::max(row.to, xs.to)} : xs;
    }
}

// Whether the back screen shows the image at (x, y) as it is now, but for
// what was written since.
bool ShowsBackdrop(int handle, const Image& image, int x, int y)
{
    const Backdrop& laid = state.backdrop;
    return laid.image == handle && laid.version == image.version && laid.x == x && laid.y == y &&
           laid.losses == BackScreenLosses();
}

void LaidBackdrop(int handle, const Image& image, int x, int y)
{
    state.backdrop = {handle, image.version, x, y, BackScreenLosses()};
    state.written.fill({});
}

void Fill(const Area& area, Uint32 pixel)
{
    for (int y = area.top; y < area.bottom; y++)
        std::fill(Row(area.surface, y) + area.left, Row(area.surface, y) + area.right, pixel);
}

}  // namespace

bool StartImages() { return StartScreen(); }

void StopImages()
{
    FreeImages();
    StopScreen();
    state = {};
}

Canvas::Canvas(int handle) : handle(handle), surface(SurfaceOf(handle)) {}

Area Canvas::Write(long long x1, long long y1, long long x2, long long y2)
{
    Span xs = Clip(x1, x2, surface->w), ys = Clip(y1, y2, surface->h);
    Area area{surface, xs.from, ys.from, xs.to, ys.to};
    if (area.Empty())
        return area;
    if (Image* image = FindImage(handle))
        image->version++;
    else
        NoteWritten(xs, ys);
    return area;
}

Canvas DrawingTarget() { return Canvas(state.target); }

// An image to draw from or capture into: any but the one drawing goes to.
Image* OtherImage(int handle) { return handle == state.target ? nullptr : FindImage(handle); }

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
    Canvas target = DrawingTarget();
    if (!target)
        return -1;
    Fill(target.Write(0, 0, target.Width(), target.Height()), 0);
    return 0;
}

unsigned MakeColorValue(int r, int g, int b)
{
    auto channel = [](int value) { return unsigned(std::clamp(value, 0, 255)); };
    return (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

int CaptureScreenRegion(int x1, int y1, int x2, int y2, int handle, int)
{
    Image* image = OtherImage(handle);
    Canvas from = DrawingTarget();
    if (!image || !from)
        return -1;
    Canvas into(handle);
    // The region's pixel (x, y) lands at (x - x1, y - y1) in the image.
    Area area = into.Write(std::max<long long>(0, -(long long)x1), std::max<long long>(0, -(long long)y1),
                           std::min<long long>((long long)x2, from.Width()) - x1,
                           std::min<long long>((long long)y2, from.Height()) - y1);
    for (int y = area.top; y < area.bottom; y++)
        std::memcpy(Row(area.surface, y) + area.left, from.Pixels(y + y1) + (area.left + x1),
                    sizeof(Uint32) * (area.right - area.left));
    return 0;
}

int DrawImage(int x, int y, int handle, int transparent)
{
    Image* image = OtherImage(handle);
    Canvas target = DrawingTarget();
    if (!image || !target)
        return -1;
    SDL_Surface* from = image->surface;
    Area area = target.Write(x, y, (long long)x + from->w, (long long)y + from->h);
    bool keyed = transparent && image->keyed;
    int n = area.right - area.left;
    for (int Y = area.top; Y < area.bottom; Y++) {
        const Uint32* source = Row(from, Y - y) + (area.left - x);
        Uint32* dest = Row(area.surface, Y) + area.left;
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
    Image* image = OtherImage(handle);
    Canvas target = DrawingTarget();
    if (!image || !target)
        return -1;
    SDL_Surface* from = image->surface;
    long long width = (long long)x2 - x1, height = (long long)y2 - y1;
    if (width <= 0 || height <= 0)
        return 0;

    bool keyed = transparent && image->keyed;
    // Doubled opaque, as the background is every frame. Laid over the whole
    // back screen once more, unchanged, it redraws only what has been drawn
    // over it since.
    if (!keyed && width == 2LL * from->w && height == 2LL * from->h) {
        const bool whole = state.target == BackScreen && x1 <= 0 && y1 <= 0 && x2 >= target.Width() &&
                           y2 >= target.Height();
        if (whole && ShowsBackdrop(handle, *image, x1, y1)) {
            // The record's own write: just what it holds, which then starts afresh.
            SDL_Surface* screen = BackScreenSurface();
            for (int Y = 0; Y < screen->h; Y++) {
                Span columns = state.written[Y];
                if (columns.from < columns.to)
                    DoubleRow(Row(from, (Y - y1) >> 1), columns.from - x1, Row(screen, Y) + columns.from,
                              columns.to - columns.from);
            }
        } else {
            Area area = target.Write(x1, y1, x2, y2);
            for (int Y = area.top; Y < area.bottom; Y++)
                DoubleRow(Row(from, (Y - y1) >> 1), area.left - x1, Row(area.surface, Y) + area.left,
                          area.right - area.left);
        }
        if (whole)
            LaidBackdrop(handle, *image, x1, y1);
        return 0;
    }

    Area area = target.Write(x1, y1, x2, y2);
    if (area.Empty())
        return 0;
    // Each source row is stretched once into `line`, which then goes to
    // every screen row that shows it.
    int n = area.right - area.left;
    const long long first = area.left - (long long)x1;  // the first screen column drawn, from the corner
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
    for (int Y = area.top; Y < area.bottom; Y++) {
        int sourceRow = int((Y - (long long)y1) * from->h / height);
        if (sourceRow != lastRow) {
            const Uint32* source = Row(from, sourceRow);
            if (doubledAcross)
                DoubleRow(source, int(first), line.data(), n);
            else
                PickColumns(source, columns.data(), line.data(), n);
            lastRow = sourceRow;
        }
        Uint32* dest = Row(area.surface, Y) + area.left;
        if (keyed)
            PutKeyed(line.data(), dest, n, image->key);
        else
            std::memcpy(dest, line.data(), sizeof(Uint32) * n);
    }
    return 0;
}

int DrawRectangle(int x1, int y1, int x2, int y2, unsigned colour, int filled)
{
    Canvas target = DrawingTarget();
    if (!target)
        return -1;
    if (x2 <= x1 || y2 <= y1)
        return 0;
    Uint32 pixel = colour & 0x00FFFFFF;
    if (filled) {
        Fill(target.Write(x1, y1, x2, y2), pixel);
    } else {
        Fill(target.Write(x1, y1, x2, (long long)y1 + 1), pixel);
        Fill(target.Write(x1, (long long)y2 - 1, x2, y2), pixel);
        Fill(target.Write(x1, y1, (long long)x1 + 1, y2), pixel);
        Fill(target.Write((long long)x2 - 1, y1, x2, y2), pixel);
    }
    return 0;
}
