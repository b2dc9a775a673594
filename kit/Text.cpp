// Text in the default font (IPAGothic through fontconfig), from code page
// 932 bytes. Glyphs are rendered once per size and blended from a cache.
#include "KitInternal.h"
#include "MediaKit.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <iconv.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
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
    std::vector<std::pair<int, int>> painted;  // each row's painted columns, end exclusive
    int width = 0, height = 0;
    int left = 0;                 // where the picture starts, from the pen
    int advance = 0;
};

struct State {
    int textSize = DefaultSize;
    bool ttfStarted = false;
    bool fontLooked = false;
    bool warned = false;  // that IPAGothic is missing, said once
    std::string fontFile;
    void* fontData = nullptr;  // the font file mapped, shared by the fonts below
    size_t fontBytes = 0;
    std::map<int, TTF_Font*> fonts;
    std::unordered_map<std::uint64_t, Glyph> glyphs;
    iconv_t toUtf32 = iconv_t(-1);
    iconv_t toUtf8 = iconv_t(-1);
    // What iconv made of each byte, or lead byte × 256 + trail byte.
    std::vector<char32_t> decoded;
};
State state;

// Picks the font file once: IPAGothic, else what fontconfig offers instead.
bool FindFont()
{
    if (state.fontLooked)
        return !state.fontFile.empty();
    state.fontLooked = true;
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
        state.fontFile = reinterpret_cast<const char*>(file);
    bool ipa = false;
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; i++) {
        if (strcasecmp(reinterpret_cast<const char*>(family), "IPAGothic") == 0)
            ipa = true;
    }
    if (!ipa && !state.fontFile.empty() && !state.warned) {
        FcPatternGetString(match, FC_FAMILY, 0, &family);
        Complain("the font IPAGothic is missing; using %s instead",
                 family ? (const char*)family : state.fontFile.c_str());
        state.warned = true;
    }
    FcPatternDestroy(match);
    if (state.fontFile.empty())
        Complain("%s", NoFont);
    return !state.fontFile.empty();
}

TTF_Font* Font()
{
    auto found = state.fonts.find(state.textSize);
    if (found != state.fonts.end())
        return found->second;
    if (!FindFont())
        return nullptr;
    if (!state.ttfStarted) {
        if (TTF_Init() != 0) {
            Complain("cannot start text: %s", TTF_GetError());
            return nullptr;
        }
        state.ttfStarted = true;
    }
    // From the file mapped into memory, every size from the same mapping:
    // glyphs then load without a system call each.
    if (!state.fontData) {
        int fd = open(state.fontFile.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (fd >= 0 && fstat(fd, &info) == 0 && info.st_size > 0) {
            void* mapped = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                state.fontData = mapped;
                state.fontBytes = size_t(info.st_size);
            }
        }
        if (fd >= 0)
            close(fd);
    }
    TTF_Font* font = state.fontData && state.fontBytes <= size_t(INT_MAX)
                         ? TTF_OpenFontRW(SDL_RWFromConstMem(state.fontData, int(state.fontBytes)), 1, state.textSize)
                         : TTF_OpenFont(state.fontFile.c_str(), state.textSize);
    if (!font) {
        Complain("cannot open the font %s: %s", state.fontFile.c_str(), TTF_GetError());
        return nullptr;
    }
    state.fonts[state.textSize] = font;
    return font;
}

// A converter from code page 932, opened when first needed.
iconv_t Converter(iconv_t& converter, const char* to)
{
    if (converter == iconv_t(-1)) {
        converter = iconv_open(to, "CP932");
        if (converter == iconv_t(-1))
            Complain("cannot convert code page 932 text: %s", std::strerror(errno));
    }
    return converter;
}

char32_t Convert(const unsigned char* bytes, size_t count)
{
    std::vector<char32_t>& decoded = state.decoded;
    if (decoded.empty())
        decoded.assign(65536, Unknown);
    unsigned index = count == 1 ? bytes[0] : (unsigned(bytes[0]) << 8) | bytes[1];
    if (decoded[index] != Unknown)
        return decoded[index];
    iconv_t converter = Converter(state.toUtf32, "UTF-32LE");
    if (converter == iconv_t(-1))
        return Bad;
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
    std::uint64_t key = (std::uint64_t(state.textSize) << 32) | ch;
    auto found = state.glyphs.find(key);
    if (found == state.glyphs.end()) {
        Glyph glyph;
        int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
        if (TTF_GlyphMetrics32(font, ch, &minX, &maxX, &minY, &maxY, &advance) == 0)
            glyph.advance = advance;
        glyph.left = minX < 0 ? minX : 0;
        found = state.glyphs.emplace(key, std::move(glyph)).first;
    }
    Glyph& glyph = found->second;
    if (!picture || glyph.drawn)
        return &glyph;
    glyph.drawn = true;
    SDL_Surface* rendered = TTF_RenderGlyph32_Blended(font, ch, SDL_Color{255, 255, 255, 255});
    // SDL_ttf renders in ARGB8888 already; anything else is converted.
    SDL_Surface* argb = rendered;
    if (rendered && rendered->format->format != SDL_PIXELFORMAT_ARGB8888) {
        argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(rendered);
    }
    if (argb) {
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
    }
    return &glyph;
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

// Whole text through iconv; a byte or pair that does not convert becomes
// U+FFFD, split as the glyphs are.
std::string Cp932ToUtf8(const char* text)
{
    const std::string replacement = "\xEF\xBF\xBD";
    iconv_t converter = Converter(state.toUtf8, "UTF-8");
    size_t length = std::strlen(text);
    if (converter == iconv_t(-1))
        return text;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string out(4 * length + 4, '\0');
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    char* to = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &to, &outLeft) != size_t(-1))
            break;
        // Four bytes of UTF-8 at most for a character, three for U+FFFD: room enough.
        const auto* bytes = reinterpret_cast<const unsigned char*>(in);
        size_t skip = IsLead(bytes[0]) && inLeft > 1 && IsTrail(bytes[1]) ? 2 : 1;
        std::memcpy(to, replacement.data(), replacement.size());
        to += replacement.size();
        outLeft -= replacement.size();
        in += skip;
        inLeft -= skip;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(out.size() - outLeft);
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
    for (auto& [size, font] : state.fonts)
        TTF_CloseFont(font);
    if (state.ttfStarted)
        TTF_Quit();
    if (state.fontData)
        munmap(state.fontData, state.fontBytes);
    for (iconv_t converter : {state.toUtf32, state.toUtf8}) {
        if (converter != iconv_t(-1))
            iconv_close(converter);
    }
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
    for (char32_t ch : Decode(text, std::strlen(text))) {
        const Glyph* glyph = GlyphOf(font, ch, true);
        if (pen > target.Width())
            break;
        long long left = pen + glyph->left;
        if (left + glyph->width > 0)
            Blend(target.Write(left, y, left + glyph->width, (long long)y + glyph->height), left, y, *glyph,
                  colour & 0xFFFFFF);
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
