// Text in the default font (IPAGothic through fontconfig), from code page
// 932 bytes. Glyphs are rendered once per size and blended from a cache.
#include "KitInternal.h"
#include "MediaKit.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <iconv.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>
#include <unordered_map>
#include <vector>

namespace kit {
namespace {

constexpr int DefaultSize = 16;
constexpr char32_t Unknown = 0xFFFFFFFF, Bad = 0xFFFFFFFE;
constexpr char32_t Replacement = 0xFFFD;
constexpr const char* NoFont = "no font found for text: the package fonts-ipafont-gothic has the default one";

struct Glyph {
    bool drawn = false;           // whether the picture below has been made
    std::vector<Uint8> coverage;  // width × height, 0 = nothing painted
    int width = 0, height = 0;
    int left = 0;                 // where the picture starts, from the pen
    int advance = 0;
};

int textSize = DefaultSize;
bool ttfStarted = false;
bool fontLooked = false;
std::string fontFile;
std::map<int, TTF_Font*> fonts;
std::unordered_map<std::uint64_t, Glyph> glyphs;

iconv_t converter = iconv_t(-1);
// What iconv made of each byte, or lead byte × 256 + trail byte; it depends
// on nothing else, so it outlives a stop.
std::vector<char32_t> decoded;

// Picks the font file once: IPAGothic, else what fontconfig offers instead.
bool FindFont()
{
    if (fontLooked)
        return !fontFile.empty();
    fontLooked = true;
    static bool warned = false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
    if (!pattern) {
        Complain("cannot look up a font");
        return false;
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        Complain("%s", NoFont);
        return false;
    }
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        fontFile = reinterpret_cast<const char*>(file);
    bool ipa = false;
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; i++) {
        if (strcasecmp(reinterpret_cast<const char*>(family), "IPAGothic") == 0)
            ipa = true;
    }
    if (!ipa && !fontFile.empty() && !warned) {
        FcPatternGetString(match, FC_FAMILY, 0, &family);
        Complain("the font IPAGothic is missing; using %s instead", family ? (const char*)family : fontFile.c_str());
        warned = true;
    }
    FcPatternDestroy(match);
    if (fontFile.empty())
        Complain("%s", NoFont);
    return !fontFile.empty();
}

TTF_Font* Font()
{
    auto found = fonts.find(textSize);
    if (found != fonts.end())
        return found->second;
    if (!FindFont())
        return nullptr;
    if (!ttfStarted) {
        if (TTF_Init() != 0) {
            Complain("cannot start text: %s", TTF_GetError());
            return nullptr;
        }
        ttfStarted = true;
    }
    TTF_Font* font = TTF_OpenFont(fontFile.c_str(), textSize);
    if (!font) {
        Complain("cannot open the font %s: %s", fontFile.c_str(), TTF_GetError());
        return nullptr;
    }
    fonts[textSize] = font;
    return font;
}

char32_t Convert(const unsigned char* bytes, size_t count)
{
    if (decoded.empty())
        decoded.assign(65536, Unknown);
    unsigned index = count == 1 ? bytes[0] : (unsigned(bytes[0]) << 8) | bytes[1];
    if (decoded[index] != Unknown)
        return decoded[index];
    if (converter == iconv_t(-1)) {
        converter = iconv_open("UTF-32LE", "CP932");
        if (converter == iconv_t(-1)) {
            Complain("cannot convert code page 932 text: %s", std::strerror(errno));
            return Bad;
        }
    }
    char in[2] = {char(bytes[0]), count > 1 ? char(bytes[1]) : '\0'};
    char32_t out[2] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = count, outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    char32_t result = (done == size_t(-1) || inLeft != 0 || outLeft != sizeof out - sizeof(char32_t)) ? Bad : out[0];
    decoded[index] = result;
    return result;
}

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The characters of the first `length` bytes (up to a zero byte); a pair of
// bytes that does not convert, or a lone byte, becomes Bad.
std::vector<char32_t> Decode(const char* text, size_t length)
{
    std::vector<char32_t> out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length && bytes[i] != 0;) {
        if (IsLead(bytes[i])) {
            if (i + 1 < length && IsTrail(bytes[i + 1])) {
                out.push_back(Convert(bytes + i, 2));
                i += 2;
            } else {
                out.push_back(Bad);
                i += 1;
            }
        } else {
            out.push_back(Convert(bytes + i, 1));
            i += 1;
        }
    }
    return out;
}

// A glyph's advance, and with `picture` its coverage, made once per size.
const Glyph* GlyphOf(TTF_Font* font, char32_t ch, bool picture)
{
    if (ch == Bad)
        ch = TTF_GlyphIsProvided32(font, Replacement) ? Replacement : U'?';
    std::uint64_t key = (std::uint64_t(textSize) << 32) | ch;
    auto found = glyphs.find(key);
    if (found == glyphs.end()) {
        Glyph glyph;
        int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
        if (TTF_GlyphMetrics32(font, ch, &minX, &maxX, &minY, &maxY, &advance) == 0)
            glyph.advance = advance;
        glyph.left = minX < 0 ? minX : 0;
        found = glyphs.emplace(key, std::move(glyph)).first;
    }
    Glyph& glyph = found->second;
    if (!picture || glyph.drawn)
        return &glyph;
    glyph.drawn = true;
    SDL_Surface* rendered = TTF_RenderGlyph32_Blended(font, ch, SDL_Color{255, 255, 255, 255});
    SDL_Surface* argb = rendered ? SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    SDL_FreeSurface(rendered);
    if (argb) {
        glyph.width = argb->w;
        glyph.height = argb->h;
        glyph.coverage.resize(size_t(argb->w) * argb->h);
        for (int y = 0; y < argb->h; y++) {
            for (int x = 0; x < argb->w; x++)
                glyph.coverage[size_t(y) * argb->w + x] = Uint8(Row(argb, y)[x] >> 24);
        }
        SDL_FreeSurface(argb);
    }
    return &glyph;
}

void Blend(SDL_Surface* target, int x, int y, const Glyph& glyph, Uint32 colour)
{
    const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    for (int gy = 0; gy < glyph.height; gy++) {
        int Y = y + gy;
        if (Y < 0 || Y >= target->h)
            continue;
        Uint32* row = Row(target, Y);
        const Uint8* coverage = glyph.coverage.data() + size_t(gy) * glyph.width;
        for (int gx = 0; gx < glyph.width; gx++) {
            int a = coverage[gx];
            int X = x + gx;
            if (a == 0 || X < 0 || X >= target->w)
                continue;
            Uint32 d = row[X];
            int dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
            dr += ((r - dr) * a + (r >= dr ? 127 : -127)) / 255;
            dg += ((g - dg) * a + (g >= dg ? 127 : -127)) / 255;
            db += ((b - db) * a + (b >= db ? 127 : -127)) / 255;
            row[X] = (Uint32(dr) << 16) | (Uint32(dg) << 8) | Uint32(db);
        }
    }
}

}  // namespace

std::string Cp932ToUtf8(const char* text)
{
    std::string out;
    for (char32_t ch : Decode(text, std::strlen(text))) {
        if (ch == Bad)
            ch = Replacement;
        if (ch < 0x80) {
            out += char(ch);
        } else if (ch < 0x800) {
            out += char(0xC0 | (ch >> 6));
            out += char(0x80 | (ch & 0x3F));
        } else if (ch < 0x10000) {
            out += char(0xE0 | (ch >> 12));
            out += char(0x80 | ((ch >> 6) & 0x3F));
            out += char(0x80 | (ch & 0x3F));
        } else {
            out += char(0xF0 | (ch >> 18));
            out += char(0x80 | ((ch >> 12) & 0x3F));
            out += char(0x80 | ((ch >> 6) & 0x3F));
            out += char(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

// Without text the title and the score cannot be read: the font is found
// and opened at its first size before anything else starts.
bool StartText()
{
    return Font() != nullptr;
}

void StopText()
{
    glyphs.clear();
    for (auto& [size, font] : fonts)
        TTF_CloseFont(font);
    fonts.clear();
    if (ttfStarted) {
        TTF_Quit();
        ttfStarted = false;
    }
    if (converter != iconv_t(-1)) {
        iconv_close(converter);
        converter = iconv_t(-1);
    }
    fontLooked = false;
    fontFile.clear();
    textSize = DefaultSize;
}

}  // namespace kit

using namespace kit;

int SetTextSize(int size)
{
    if (size == -1)
        size = DefaultSize;
    if (size <= 0 || size > 1000)
        return -1;
    textSize = size;
    return 0;
}

int DrawTextLine(int x, int y, const char* text, unsigned colour, unsigned)
{
    if (!text)
        return -1;
    TTF_Font* font = Font();
    SDL_Surface* target = font ? DrawingTarget() : nullptr;
    if (!target)
        return -1;
    long long pen = x;
    for (char32_t ch : Decode(text, std::strlen(text))) {
        const Glyph* glyph = GlyphOf(font, ch, true);
        if (pen > target->w)
            break;
        if (pen + glyph->left + glyph->width > 0)
            Blend(target, int(pen + glyph->left), y, *glyph, colour & 0xFFFFFF);
        pen += glyph->advance;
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
    for (char32_t ch : Decode(text, size_t(length)))
        width += GlyphOf(font, ch, false)->advance;
    return width;
}
