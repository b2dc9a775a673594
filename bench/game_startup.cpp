// Start-up: from the start of the process to the title screen on the window,
// for the game and for a bare SDL program that does the same loading and
// drawing; and the peak resident memory of each, the game's after 300
// frames of play. Run it from the build folder (it needs Media/) on an X
// display:  bench_game_startup [runs]
//
// The launcher takes the time just before it starts a copy of itself; the
// copy reports the time at which its title picture has been presented. For
// the game that is the moment the title screen starts waiting for a key
// (WaitForKeyPress, wrapped at link time, then returns at once); play then
// ends after 300 frames (IsKeyHeld, wrapped, reports Escape).
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BareFont.h"
#include "Game.h"

extern char** environ;

namespace {

long long Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

int reportFd = -1;  // where a copy reports its time
int frames = 0;

void Report()
{
    std::string line = std::to_string(Now()) + "\n";
    if (write(reportFd, line.data(), line.size()) < 0)
        std::perror("report");
}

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
    // Without a sound device, silent output on SDL's dummy driver, as the game has.
    bool audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!audio || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        if (audio)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0)
            return 1;
    }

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

struct Run {
    double milliseconds;
    long peakKilobytes;
};

bool Launch(const char* self, const char* mode, Run* run)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::string fd = std::to_string(fds[1]);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>(mode), const_cast<char*>(fd.c_str()), nullptr};
    pid_t pid;
    long long start = Now();
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0)
        return false;
    close(fds[1]);
    char buffer[64] = {};
    ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    int status;
    rusage usage;
    wait4(pid, &status, 0, &usage);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    run->milliseconds = (std::atoll(buffer) - start) / 1e6;
    run->peakKilobytes = usage.ru_maxrss;
    return true;
}

void Summary(const char* name, std::vector<Run>& runs)
{
    std::vector<double> times;
    long peak = 0;
    for (const Run& run : runs) {
        times.push_back(run.milliseconds);
        peak = std::max(peak, run.peakKilobytes);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-5s start-up to the title ms: min %.1f  median %.1f  max %.1f   peak resident %.1f MB\n", name,
                times.front(), times[times.size() / 2], times.back(), peak / 1024.0);
}

}  // namespace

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
        return 2;
    }
    int count = argc > 1 ? std::atoi(argv[1]) : 15;
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    self[length] = '\0';
    std::vector<Run> game, bare;
    for (int i = 0; i < count; i++) {
        Run run;
        if (!Launch(self, "--game", &run)) {
            std::fprintf(stderr, "the game did not start\n");
            return 1;
        }
        game.push_back(run);
        if (!Launch(self, "--bare", &run)) {
            std::fprintf(stderr, "the bare program did not start\n");
            return 1;
        }
        bare.push_back(run);
    }
    Summary("game", game);
    Summary("bare", bare);
    std::sort(game.begin(), game.end(), [](const Run& a, const Run& b) { return a.milliseconds < b.milliseconds; });
    std::sort(bare.begin(), bare.end(), [](const Run& a, const Run& b) { return a.milliseconds < b.milliseconds; });
    std::printf("ratio of the medians: %.2f\n", game[count / 2].milliseconds / bare[count / 2].milliseconds);
    return 0;
}
