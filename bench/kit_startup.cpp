// Start-up through the kit (start, the sheet, three voices, the font, the
// first present) beside a bare SDL program loading the same; then both again
// with the stop timed, where closing SDL's audio device alone waits ~65 ms.
#include "BareFont.h"
#include "MediaKit.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Xvfb drops some of the connections made in quick succession: a pause
// between rounds, left out of the timing, keeps every round honest.
void Rest(benchmark::State& state)
{
    state.PauseTiming();
    usleep(50000);
    state.ResumeTiming();
}

std::string Sheet;
std::vector<std::string> Voices;

// The build's Media/ when it holds the real files, else fixtures of the
// same sizes.
void FindMedia()
{
    char self[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::filesystem::path media = std::filesystem::path(std::string(self, length > 0 ? length : 0)).parent_path().parent_path() / "Media";
    std::error_code error;
    if (std::filesystem::file_size(media / "chara.bmp", error) > 0 && !error) {
        Sheet = (media / "chara.bmp").string();
        for (const char* name : {"VoiceTei.wav", "VoiceKaa.wav", "VoiceOuch.wav"})
            Voices.push_back((media / name).string());
        return;
    }
    Sheet = "/tmp/kit_startup_chara.bmp";
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 240, 64, 24, SDL_PIXELFORMAT_RGB24);
    SDL_SaveBMP(sheet, Sheet.c_str());
    SDL_FreeSurface(sheet);
    int n = 0;
    for (int frames : {8800, 22000, 13200}) {
        std::string path = "/tmp/kit_startup_voice" + std::to_string(n++) + ".wav";
        std::ofstream out(path, std::ios::binary);
        auto put = [&](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; i++)
                out.put(char((v >> (8 * i)) & 0xFF));
        };
        out << "RIFF";
        put(36 + frames * 2, 4);
        out << "WAVEfmt ";
        put(16, 4), put(1, 2), put(1, 2), put(44100, 4), put(88200, 4), put(2, 2), put(16, 2);
        out << "data";
        put(frames * 2, 4);
        for (int i = 0; i < frames; i++)
            put(std::uint32_t((i * 97) % 2000), 2);
        Voices.push_back(path);
    }
}

// With argument 1 the stop is timed too.
void KitStartUp(benchmark::State& state)
{
    const bool stopTimed = state.range(0) != 0;
    int tiles[75];
    for (auto _ : state) {
        if (InitMediaKit() != 0) {
            state.SkipWithError("the kit does not start");
            return;
        }
        SelectDrawTarget(BackScreen);
        SetColorKey(128, 0, 192);
        if (LoadTileSheet(Sheet.c_str(), 75, 15, 4, 16, 16, tiles) != 0) {
            state.SkipWithError("no sheet");
            return;
        }
        for (const std::string& voice : Voices)
            SetSoundVolume(32, LoadSoundEffect(voice.c_str(), 3));
        MeasureTextWidth("SCORE", 5, 0);
        PresentBackBuffer();
        if (!stopTimed)
            state.PauseTiming();
        ShutDownMediaKit();
        if (!stopTimed)
            state.ResumeTiming();
        Rest(state);
    }
}

// The same loading written straight on SDL.
void BareSdlStartUp(benchmark::State& state)
{
    const bool stopTimed = state.range(0) != 0;
    for (auto _ : state) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_AUDIO);
        SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
        SDL_Surface* back = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_RGB888);
        SDL_Surface* loaded = SDL_LoadBMP(Sheet.c_str());
        SDL_Surface* sheet = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
        Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024);
        Mix_AllocateChannels(9);
        std::vector<Mix_Chunk*> chunks;
        for (const std::string& voice : Voices)
            chunks.push_back(Mix_LoadWAV(voice.c_str()));
        std::string fontFile = BareFontFile("IPAGothic");
        TTF_Init();
        TTF_Font* font = TTF_OpenFont(fontFile.c_str(), 16);
        int width = 0;
        TTF_SizeUTF8(font, "SCORE", &width, nullptr);
        benchmark::DoNotOptimize(width);
        SDL_BlitSurface(back, nullptr, SDL_GetWindowSurface(window), nullptr);
        SDL_UpdateWindowSurface(window);

        if (!stopTimed)
            state.PauseTiming();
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
        if (!stopTimed)
            state.ResumeTiming();
        Rest(state);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Headless without a display: SDL's dummy driver, asked for by name.
    auto unset = [](const char* name) { return !std::getenv(name) || !*std::getenv(name); };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    FindMedia();
    // One untimed round of each first: fontconfig reads its caches once per
    // process, and neither side should pay for that.
    {
        int tiles[75];
        InitMediaKit();
        LoadTileSheet(Sheet.c_str(), 75, 15, 4, 16, 16, tiles);
        MeasureTextWidth("SCORE", 5, 0);
        ShutDownMediaKit();
    }
    // The machine may be busy: the fastest of several runs is the figure.
    auto fastest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    for (int stop : {0, 1}) {
        benchmark::RegisterBenchmark(stop ? "KitStartUpAndStop" : "KitStartUp", KitStartUp)
            ->Arg(stop)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)
            ->ComputeStatistics("min", fastest)->ReportAggregatesOnly();
        benchmark::RegisterBenchmark(stop ? "BareSdlStartUpAndStop" : "BareSdlStartUp", BareSdlStartUp)
            ->Arg(stop)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)
            ->ComputeStatistics("min", fastest)->ReportAggregatesOnly();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
