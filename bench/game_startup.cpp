// Start-up: from the start of a fresh process to its first picture, in
// turns, for the game (its title screen), for a bare SDL program that does
// the same loading and drawing, and for a plainer one that opens the same
// window, loads the sheet and the font and presents once; and the peak
// resident memory of each, the game's after 300 frames of play. Run it from
// the build folder (it needs Media/) on an X display:
//     bench_game_startup [runs]
//
// For the game the moment is the one at which its title screen starts to
// wait for a key (WaitForKeyPress, wrapped at link time, then returns at
// once); play ends after 300 frames (IsKeyHeld, wrapped, reports Escape).
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Bare.h"
#include "Game.h"
#include "Launch.h"
#include "MediaKit.h"

namespace {

int reportFd = -1;  // where a copy reports its moments
int frames = 0;

void Report() { ReportMoment(reportFd); }

// The bare program: what the game loads and draws for its title, in plain SDL.
int Bare()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("Hoplinder", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                          SDL_WINDOW_SHOWN);
    SDL_Surface* shown = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!shown)
        return 1;
    if (!BareOpenAudio())
        return 1;

    SDL_Surface* sheet = SDL_LoadBMP("Media/chara.bmp");
    if (!sheet)
        return 1;
    std::vector<SDL_Surface*> tiles;
    for (int n = 0; n < 60; n++) {
        SDL_Surface* tile = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, shown->format->format);
        SDL_Rect from{n % 15 * 16, n / 15 * 16, 16, 16};
        SDL_BlitSurface(sheet, &from, tile, nullptr);
        SDL_SetColorKey(tile, SDL_TRUE, SDL_MapRGB(tile->format, 128, 0, 192));
        tiles.push_back(tile);
    }
    Mix_Chunk* voices[3] = {Mix_LoadWAV("Media/VoiceTei.wav"), Mix_LoadWAV("Media/VoiceKaa.wav"),
                            Mix_LoadWAV("Media/VoiceOuch.wav")};
    if (!voices[0] || !voices[1] || !voices[2])
        return 1;

    FcInit();
    std::string fontFile = BareFontFile("IPAGothic");
    TTF_Init();
    TTF_Font* big = TTF_OpenFont(fontFile.c_str(), 24);
    TTF_Font* small = TTF_OpenFont(fontFile.c_str(), 16);
    if (!big || !small)
        return 1;

    // The background from tiles, captured and stretched; a light box; ten lines.
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, shown->format->format);
    SDL_Surface* back = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, shown->format->format);
    for (int r = 0; r < 11; r++) {
        for (int c = 0; c < 20; c++) {
            SDL_Rect at{16 * c, 16 * r, 16, 16};
            SDL_BlitSurface(tiles[32], nullptr, back, &at);
        }
    }
    for (int c = 0; c < 20; c++) {
        SDL_Rect top{16 * c, 176, 16, 16}, ground{16 * c, 192, 16, 16};
        SDL_BlitSurface(tiles[30], nullptr, back, &top);
        SDL_BlitSurface(tiles[31], nullptr, back, &ground);
    }
    SDL_BlitScaled(back, nullptr, screen, nullptr);
    SDL_Rect box{10, 5, 591, 315};  // for a rule of 576 pixels
    SDL_FillRect(screen, &box, SDL_MapRGB(screen->format, 240, 240, 240));
    struct Line {
        int y;
        const char* text;
    };
    const char* rule = "────────────────────────";
    const Line lines[] = {{10, "　 Hoplinder        ver 2.0       作者:HD"}, {32, rule},
                          {64, "左右で動き Z でジャンプする黄色い生物を操作。"},
                          {96, "タマゴを連続して頭突きすることで得点になります。"},
                          {128, "でもタマゴを落としたら0点！"}, {160, "ゲームオーバーはないので、"},
                          {192, "気楽にチャレンジしてください。"}, {224, "ゲーム終了はESCキーで。"}, {256, rule}};
    int w = 0;
    TTF_SizeUTF8(big, rule, &w, nullptr);
    for (const Line& line : lines) {
        SDL_Surface* glyphs = TTF_RenderUTF8_Blended(big, line.text, SDL_Color{90, 80, 90, 255});
        SDL_Rect at{20, line.y, 0, 0};
        SDL_BlitSurface(glyphs, nullptr, screen, &at);
        SDL_FreeSurface(glyphs);
    }
    SDL_Surface* credit = TTF_RenderUTF8_Blended(small, "Made in 2026 by the Hoplinder developers.",
                                                 SDL_Color{90, 80, 90, 255});
    int c = 0;
    TTF_SizeUTF8(small, "Made in 2026 by the Hoplinder developers.", &c, nullptr);
    SDL_Rect at{w + 20 - c, 288, 0, 0};
    SDL_BlitSurface(credit, nullptr, screen, &at);
    for (int tile : {5, 34}) {
        SDL_Rect sprite{tile == 5 ? 20 : 560, tile == 5 ? 10 : 224, 32, 32};
        SDL_BlitScaled(tiles[tile], nullptr, screen, &sprite);
    }
    SDL_BlitSurface(screen, nullptr, shown, nullptr);
    SDL_UpdateWindowSurface(window);
    Report();

    SDL_FreeSurface(credit);
    TTF_CloseFont(big);
    TTF_CloseFont(small);
    TTF_Quit();
    for (Mix_Chunk* voice : voices)
        Mix_FreeChunk(voice);
    Mix_CloseAudio();
    for (SDL_Surface* tile : tiles)
        SDL_FreeSurface(tile);
    SDL_FreeSurface(sheet);
    SDL_FreeSurface(screen);
    SDL_FreeSurface(back);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// The plainer program: the window, the sheet, the font, one present.
int Plain()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("Hoplinder", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                          SDL_WINDOW_SHOWN);
    SDL_Surface* shown = window ? SDL_GetWindowSurface(window) : nullptr;
    SDL_Surface* sheet = SDL_LoadBMP("Media/chara.bmp");
    if (!shown || !sheet)
        return 1;
    FcInit();
    std::string fontFile = BareFontFile("IPAGothic");
    TTF_Init();
    TTF_Font* font = TTF_OpenFont(fontFile.c_str(), 16);
    if (!font)
        return 1;
    SDL_BlitSurface(sheet, nullptr, shown, nullptr);
    SDL_UpdateWindowSurface(window);
    Report();
    TTF_CloseFont(font);
    TTF_Quit();
    SDL_FreeSurface(sheet);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace

// The kit calls wrapped at link time (bench/CMakeLists.txt). Each wrapper
// names the real function too, so that a changed signature leaves it
// undefined and fails the link, instead of leaving the game waiting.
static_assert(std::is_same_v<decltype(WaitForKeyPress), int()>);
static_assert(std::is_same_v<decltype(IsKeyHeld), int(int)>);
extern "C" int __real__Z15WaitForKeyPressv();
extern "C" int (*const RealWaitForKeyPress)() = __real__Z15WaitForKeyPressv;

extern "C" int __wrap__Z15WaitForKeyPressv()
{
    Report();
    return 0;
}

extern "C" int __real__Z9IsKeyHeldi(int key);
extern "C" int __wrap__Z9IsKeyHeldi(int key)
{
    if (++frames > 300)
        return 1;
    return __real__Z9IsKeyHeldi(key);
}

int main(int argc, char** argv)
{
    if (argc == 3) {
        reportFd = std::atoi(argv[2]);
        if (std::strcmp(argv[1], "--game") == 0)
            return AppMain();
        if (std::strcmp(argv[1], "--bare") == 0)
            return Bare();
        if (std::strcmp(argv[1], "--plain") == 0)
            return Plain();
        return 2;
    }
    int count = argc > 1 ? std::atoi(argv[1]) : 21;
    std::string self = SelfPath();
    struct Side {
        const char* mode;
        const char* name;
        std::vector<double> times, ratios;  // ratios: the game's time in the same turn over this one
        double peak = 0;
    };
    Side sides[] = {{"--game", "the game", {}, {}, 0}, {"--bare", "bare, same work", {}, {}, 0},
                    {"--plain", "bare, plainer", {}, {}, 0}};
    for (int i = 0; i < count; i++) {
        for (Side& side : sides) {
            Launched run;
            if (!Launch(self, side.mode, 1, &run)) {
                std::fprintf(stderr, "%s did not start\n", side.name);
                return 1;
            }
            side.times.push_back(run.milliseconds[0]);
            side.ratios.push_back(sides[0].times.back() / run.milliseconds[0]);
            side.peak = std::max(side.peak, run.peakMegabytes);
            Rest();
        }
    }
    std::printf("start-up to the first picture, %d fresh processes each, in turns, ms:\n", count);
    for (const Side& side : sides) {
        std::printf("  %-16s median %6.1f  least %6.1f   peak resident %.1f MB", side.name, Median(side.times),
                    Least(side.times), side.peak);
        if (&side != &sides[0])
            std::printf("   the game's ratio: of the medians %.2f, median of the turns' %.2f",
                        Median(sides[0].times) / Median(side.times), Median(side.ratios));
        std::printf("\n");
    }
    return 0;
}
