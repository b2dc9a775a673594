// Start-up through the kit beside a bare SDL program doing the same work,
// each in fresh processes, in turns: the start, the sheet, three voices at
// their volume, the font's measure of a word, the first present; then the
// stop. Run it from the build folder on an X display (headless, without a
// DISPLAY, it runs on SDL's dummy video driver):  bench_kit_startup [runs]
#include "Bare.h"
#include "Launch.h"
#include "MediaKit.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Stays -1 unless the process is a launched copy, given its pipe's number, so ReportMoment writes
// nothing when it is negative.
int reportFd = -1;

// Filled by FindMedia, which must run before Kit or Bare reads Sheet or Voices.
std::string Sheet;
std::vector<std::string> Voices;

// The build's Media/ when it holds the real files, else fixtures of the
// same sizes, which `make` writes.
void FindMedia(bool make)
{
    char self[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    // Two folders up from the executable, then Media: /b/bench/bench_kit_startup gives /b/Media.
    // If readlink fails, the path is empty.
    std::filesystem::path media = std::filesystem::path(std::string(self, length > 0 ? length : 0)).parent_path().parent_path() / "Media";
    std::error_code error;
    // With an error_code, file_size reports a failure through error and returns the all-ones size,
    // so the size alone cannot show that the file exists.
    if (std::filesystem::file_size(media / "chara.bmp", error) > 0 && !error) {
        Sheet = (media / "chara.bmp").string();
        for (const char* name : {"VoiceTei.wav", "VoiceKaa.wav", "VoiceOuch.wav"})
            Voices.push_back((media / name).string());
        return;
    }
    Sheet = "/tmp/kit_startup_chara.bmp";
    // A copy only names the fixture voices. The launcher names them in the writing loop below, so
    // each path is pushed once either way.
    for (int n = 0; n < 3 && !make; n++)
        Voices.push_back("/tmp/kit_startup_voice" + std::to_string(n) + ".wav");
    if (!make)
        return;
    // A blank 240x64 sheet: 15 x 4 tiles of 16 x 16 pixels.
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 240, 64, 24, SDL_PIXELFORMAT_RGB24);
    SDL_SaveBMP(sheet, Sheet.c_str());
    SDL_FreeSurface(sheet);
    int n = 0;
    // Mono 16-bit frames, two bytes each. For 8800 frames the data chunk is 17600 bytes and the
    // RIFF size is 36 + 17600 = 17636.
    for (int frames : {8800, 22000, 13200}) {
        std::string path = "/tmp/kit_startup_voice" + std::to_string(n++) + ".wav";
        std::ofstream out(path, std::ios::binary);
        // Writes v little-endian, low byte first, in the given number of bytes.
        auto put = [&](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; i++)
                out.put(char((v >> (8 * i)) & 0xFF));
        };
        out << "RIFF";
        put(36 + frames * 2, 4);
        out << "WAVEfmt ";
        // The standard PCM fmt chunk: chunk size 16, PCM format 1, one channel, 44100 Hz, 88200
        // bytes a second (44100 x 2), block align 2, 16 bits.
        put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(88200, 4), put(2, 2), put(16, 2);
        out << "data";
        put(frames * 2, 4);
        for (int i = 0; i < frames; i++)
            put(std::uint32_t((i * 97) % 2000), 2);
        Voices.push_back(path);
    }
}

int Kit()
{
    int tiles[75];
    if (InitMediaKit() != 0)
        return 1;
    SelectDrawTarget(BackScreen);
    SetColorKey(128, 0, 192);
    if (LoadTileSheet(Sheet.c_str(), 75, 15, 4, 16, 16, tiles) != 0)
        return 1;
    for (const std::string& voice : Voices) {
        // A voice that fails to load or to take its volume ends the copy with 1 before any moment,
        // so Launch fails the run.
        if (SetSoundVolume(32, LoadSoundEffect(voice.c_str(), 3)) != 0)
            return 1;
    }
    if (MeasureTextWidth("SCORE", 5, 0) <= 0 || PresentBackBuffer() != 0)
        return 1;
    // Two moments, after the first present and after the stop. The launcher takes their difference
    // as the stop's time.
    ReportMoment(reportFd);
    ShutDownMediaKit();
    ReportMoment(reportFd);
    return 0;
}

// The same work written straight on SDL.
int Bare()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    SDL_Surface* shown = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!shown || !BareOpenAudio())
        return 1;
    // Left blank. Only its copy into the window matters, as the first present.
    SDL_Surface* back = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Surface* loaded = SDL_LoadBMP(Sheet.c_str());
    SDL_Surface* sheet = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0) : nullptr;
    if (!back || !sheet)
        return 1;
    Mix_AllocateChannels(9);
    std::vector<Mix_Chunk*> chunks;
    for (const std::string& voice : Voices) {
        chunks.push_back(Mix_LoadWAV(voice.c_str()));
        if (!chunks.back())
            return 1;
        Mix_VolumeChunk(chunks.back(), 45);
    }
    std::string fontFile = BareFontFile("IPAGothic");
    TTF_Init();
    TTF_Font* font = TTF_OpenFont(fontFile.c_str(), 16);
    int width = 0;
    // A missing font or a zero width for "SCORE" fails the copy the way a failed kit measure does.
    if (!font || TTF_SizeUTF8(font, "SCORE", &width, nullptr) != 0 || width <= 0)
        return 1;
    SDL_BlitSurface(back, nullptr, shown, nullptr);
    SDL_UpdateWindowSurface(window);
    ReportMoment(reportFd);

    TTF_CloseFont(font);
    TTF_Quit();
    for (Mix_Chunk* chunk : chunks)
        Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_FreeSurface(sheet);
    SDL_FreeSurface(loaded);
    SDL_FreeSurface(back);
    SDL_DestroyWindow(window);
    SDL_Quit();
    // Reported only after SDL_Quit, so the stop time covers the whole teardown.
    ReportMoment(reportFd);
    return 0;
}

struct Side {
    const char* name;
    std::vector<double> start, stop;  // ms to the first present; ms the stop took
};

}  // namespace

int main(int argc, char** argv)
{
    // Headless without a display: SDL's dummy driver, asked for by name.
    auto unset = [](const char* name) { return !std::getenv(name) || !*std::getenv(name); };
    // Set before the mode is chosen, so the copies inherit it through environ. Overwrite 0 keeps
    // any SDL_VIDEODRIVER already set.
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (argc == 3) {
        // The launcher has already written any fixtures, so a copy only needs their paths.
        FindMedia(false);
        reportFd = std::atoi(argv[2]);
        if (std::strcmp(argv[1], "--kit") == 0)
            return Kit();
        if (std::strcmp(argv[1], "--bare") == 0)
            return Bare();
        return 2;
    }
    FindMedia(true);
    int count = argc > 1 ? std::atoi(argv[1]) : 21;
    std::string self = SelfPath();
    Side sides[2] = {{"kit", {}, {}}, {"bare", {}, {}}};
    for (int i = 0; i < count; i++) {
        for (Side& side : sides) {
            Launched run;
            // Picks the mode from the name's first letter, "kit" or "bare". Each copy must report
            // both moments.
            if (!Launch(self, side.name[0] == 'k' ? "--kit" : "--bare", 2, &run)) {
                std::fprintf(stderr, "the %s side did not run\n", side.name);
                return 1;
            }
            side.start.push_back(run.milliseconds[0]);
            // The stop is the second moment minus the first.
            side.stop.push_back(run.milliseconds[1] - run.milliseconds[0]);
            Rest();
        }
    }
    std::printf("%d fresh processes each, in turns, ms:\n", count);
    for (const Side& side : sides)
        std::printf("  %-4s start to the first present: median %6.1f  least %6.1f   stop: median %6.1f\n", side.name,
                    Median(side.start), Least(side.start), Median(side.stop));
    // The kit's median over the bare program's. Above 1 means the kit is slower.
    std::printf("  ratio of the medians: start %.2f, stop %.2f\n", Median(sides[0].start) / Median(sides[1].start),
                Median(sides[0].stop) / Median(sides[1].stop));
    return 0;
}
