// The font that text is drawn in: IPAGothic through fontconfig, or what
// fontconfig offers in its place. Its file is mapped into memory once and
// every size opens from the mapping, so glyphs load without system calls.
#include "KitInternal.h"

#include <fontconfig/fontconfig.h>

#include <climits>
#include <fcntl.h>
#include <map>
#include <string>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {
namespace {

constexpr const char* NoFont = "no font found for text: the package fonts-ipafont-gothic has the default one";

struct State {
    bool ttfStarted = false;
    bool fontLooked = false;
    bool warned = false;  // that IPAGothic is missing, said once
    std::string fontFile;
    void* fontData = nullptr;  // the font file mapped, shared by the fonts below
    size_t fontBytes = 0;
    std::map<int, TTF_Font*> fonts;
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

// The font file mapped into memory, once; left unmapped when that fails,
// and each size then opens the file itself.
void MapFontFile()
{
    if (state.fontData)
        return;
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

}  // namespace

TTF_Font* FontOfSize(int size)
{
    auto found = state.fonts.find(size);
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
    MapFontFile();
    TTF_Font* font = state.fontData && state.fontBytes <= size_t(INT_MAX)
                         ? TTF_OpenFontRW(SDL_RWFromConstMem(state.fontData, int(state.fontBytes)), 1, size)
                         : TTF_OpenFont(state.fontFile.c_str(), size);
    if (!font) {
        Complain("cannot open the font %s: %s", state.fontFile.c_str(), TTF_GetError());
        return nullptr;
    }
    state.fonts[size] = font;
    return font;
}

void StopFonts()
{
    for (auto& [size, font] : state.fonts)
        TTF_CloseFont(font);
    if (state.ttfStarted)
        TTF_Quit();
    if (state.fontData)
        munmap(state.fontData, state.fontBytes);
    state = {};
}

}  // namespace kit
