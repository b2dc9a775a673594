// Text in the default font (Font.cpp), from code page 932 bytes
// (CodePage.cpp). Glyphs are rendered once per size and blended from a cache.
#include "KitInternal.h"
#include "MediaKit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kit {
namespace {

constexpr int DefaultSize = 16;
constexpr char32_t Replacement = 0xFFFD;

struct Glyph {
    int advance = 0;
    bool drawn = false;           // whether the picture below has been made
    std::vector<Uint8> coverage;  // width × height, 0 = nothing painted
    std::vector<std::pair<int, int>> painted;  // each row's painted columns, end exclusive
    int width = 0, height = 0;
    int left = 0;                 // where the picture starts, from the pen
};

struct State {
    int textSize = DefaultSize;
    std::unordered_map<std::uint64_t, Glyph> glyphs;
};
State state;

TTF_Font* Font() { return FontOfSize(state.textSize); }

// The character whose glyph shows `ch`: a font without U+FFFD shows '?' for it.
char32_t Shown(TTF_Font* font, char32_t ch)
{
    return ch == Replacement && !TTF_GlyphIsProvided32(font, Replacement) ? U'?' : ch;
}

// A glyph's advance and where its picture starts, made once per size.
Glyph& GlyphOf(TTF_Font* font, char32_t ch)
{
    ch = Shown(font, ch);
    std::uint64_t key = (std::uint64_t(state.textSize) << 32) | ch;
    auto found = state.glyphs.find(key);
    if (found != state.glyphs.end())
        return found->second;
    Glyph glyph;
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    if (TTF_GlyphMetrics32(font, ch, &minX, &maxX, &minY, &maxY, &advance) == 0)
        glyph.advance = advance;
    glyph.left = minX < 0 ? minX : 0;
    return state.glyphs.emplace(key, std::move(glyph)).first->second;
}

// The glyph with its picture, rendered the first time it is asked for.
const Glyph& PictureOf(TTF_Font* font, char32_t ch)
{
    ch = Shown(font, ch);
    Glyph& glyph = GlyphOf(font, ch);
    if (glyph.drawn)
        return glyph;
    glyph.drawn = true;
    SDL_Surface* rendered = TTF_RenderGlyph32_Blended(font, ch, SDL_Color{255, 255, 255, 255});
    // SDL_ttf renders in ARGB8888 already; anything else is converted.
    SDL_Surface* argb = rendered;
    if (rendered && rendered->format->format != SDL_PIXELFORMAT_ARGB8888) {
        argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(rendered);
    }
    if (!argb)
        return glyph;
    glyph.width = argb->w;
    glyph.height = argb->h;
    glyph.coverage.resize(size_t(argb->w) * argb->h);
    for (int y = 0; y < argb->h; y++) {
        int from = argb->w, to = 0;
        for (int x = 0; x < argb->w; x++) {
            Uint8 a = Uint8(Row(argb, y)[x] >> 24);
            glyph.coverage[size_t(y) * argb->w + x] = a;
            if (a != 0) {
                from = std::min(from, x);
                to = x + 1;
            }
        }
        glyph.painted.push_back({from, to});
    }
    SDL_FreeSurface(argb);
    return glyph;
}

// Blends the glyph's picture, its corner at (x, y), within the area.
void Blend(const Area& area, long long x, long long y, const Glyph& glyph, Uint32 colour)
{
    for (int Y = area.top; Y < area.bottom; Y++) {
        int gy = int(Y - y);
        const auto [first, end] = glyph.painted[gy];
        int from = int(std::max<long long>(x + first, area.left)), to = int(std::min<long long>(x + end, area.right));
        if (from < to)
            BlendRow(glyph.coverage.data() + size_t(gy) * glyph.width + (from - x), Row(area.surface, Y) + from,
                     to - from, colour);
    }
}

}  // namespace

// Without text the title and the score cannot be read: the font is found
// and opened at its first size before anything else starts.
bool StartText()
{
    return Font() != nullptr;
}

void StopText()
{
    StopFonts();
    StopCodePage();
    state = {};
}

}  // namespace kit

using namespace kit;

int SetTextSize(int size)
{
    if (size == -1)
        size = DefaultSize;
    if (size <= 0 || size > 1000)
        return -1;
    state.textSize = size;
    return 0;
}

int DrawTextLine(int x, int y, const char* text, unsigned colour, unsigned)
{
    if (!text)
        return -1;
    TTF_Font* font = Font();
    Canvas target = DrawingTarget();
    if (!font || !target)
        return -1;
    long long pen = x;
    for (char32_t ch : DecodeCp932(text, std::strlen(text))) {
        const Glyph& glyph = PictureOf(font, ch);
        if (pen > target.Width())
            break;
        long long left = pen + glyph.left;
        if (left + glyph.width > 0)
            Blend(target.Write(left, y, left + glyph.width, (long long)y + glyph.height), left, y, glyph,
                  colour & 0xFFFFFF);
        pen += glyph.advance;
    }
    return 0;
}

int DrawTextFormatted(int x, int y, unsigned colour, const char* format, ...)
{
    if (!format)
        return -1;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return DrawTextLine(x, y, line, colour, 0);
}

int MeasureTextWidth(const char* text, int length, int vertical)
{
    if (!text || length < 0 || vertical != 0)
        return -1;
    TTF_Font* font = Font();
    if (!font)
        return -1;
    int width = 0;
    for (char32_t ch : DecodeCp932(text, size_t(length)))
        width += GlyphOf(font, ch).advance;
    return width;
}
