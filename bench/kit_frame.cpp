// One typical frame of play through the kit, beside its floor: a full-screen
// copy and a present. Then the pixel loops on their own: the background
// doubled over the whole screen afresh, and keyed sprites.
#include "MediaKit.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

int Background = -1, OtherBackground = -1, FullScreen = -1;
int Tiles[60] = {};

// A sheet of 15 x 4 tiles of 16 x 16 with the colour key around each tile.
std::string MakeSheet()
{
    std::string path = "/tmp/kit_frame_sheet.bmp";
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 240, 64, 24, SDL_PIXELFORMAT_RGB24);
    for (int y = 0; y < 64; y++) {
        auto* row = static_cast<Uint8*>(sheet->pixels) + y * sheet->pitch;
        for (int x = 0; x < 240; x++) {
            bool edge = x % 16 < 3 || x % 16 > 12 || y % 16 < 3 || y % 16 > 12;
            row[3 * x] = edge ? 128 : Uint8(x);
            row[3 * x + 1] = edge ? 0 : Uint8(y * 4);
            row[3 * x + 2] = edge ? 192 : Uint8(x + y);
        }
    }
    SDL_SaveBMP(sheet, path.c_str());
    SDL_FreeSurface(sheet);
    return path;
}

bool Start()
{
    // Headless without a display: SDL's dummy driver, asked for by name.
    auto unset = [](const char* name) { return !std::getenv(name) || !*std::getenv(name); };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (InitMediaKit() != 0)
        return false;
    SelectDrawTarget(BackScreen);
    SetColorKey(128, 0, 192);
    if (LoadTileSheet(MakeSheet().c_str(), 60, 15, 4, 16, 16, Tiles) != 0)
        return false;
    SetWaitForVerticalBlank(0);
    for (int r = 0; r < 15; r++) {
        for (int c = 0; c < 20; c++)
            DrawImage(16 * c, 16 * r, Tiles[(r + c) % 45], 0);
    }
    Background = CreateBlankImage(320, 240);
    CaptureScreenRegion(0, 0, 320, 240, Background, 1);
    OtherBackground = CreateBlankImage(320, 240);
    CaptureScreenRegion(0, 0, 320, 240, OtherBackground, 1);
    FullScreen = CreateBlankImage(640, 480);
    DrawImageStretched(0, 0, 640, 480, Background, 0);
    CaptureScreenRegion(0, 0, 640, 480, FullScreen, 1);
    return MeasureTextWidth("SCORE", 5, 0) > 0;
}

void TypicalFrame(benchmark::State& state)
{
    int frame = 0;
    unsigned white = MakeColorValue(255, 255, 255);
    for (auto _ : state) {
        DrawImageStretched(0, 0, 640, 480, Background, 0);
        for (int i = 0; i < 20; i++) {
            int x = (37 * i + frame) % 620 - 10, y = (53 * i) % 300 + 20;
            DrawImageStretched(x, y, x + 32, y + 32, Tiles[i % 42], 1);
        }
        for (int i = 0; i < 2; i++) {
            int x = (200 * i + frame) % 700 - 64;
            DrawImageStretched(x, 40 + 50 * i, x + 64, 72 + 50 * i, Tiles[40 + i], 1);
        }
        DrawTextFormatted(106, 458, white, "SCORE  %.4d   HI-SCORE %.4d", frame % 100, 123);
        PresentBackBuffer();
        frame++;
    }
}

void Floor(benchmark::State& state)
{
    for (auto _ : state) {
        DrawImage(0, 0, FullScreen, 0);
        PresentBackBuffer();
    }
}

// Two backgrounds in turn, so that each is doubled over the whole screen
// afresh.
void DoubledBackground(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state)
        DrawImageStretched(0, 0, 640, 480, n++ % 2 ? OtherBackground : Background, 0);
}

// Sprites doubled and keyed, and unscaled and keyed.
void KeyedSprites(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 0; i < 100; i++) {
            int x = (37 * i) % 620 - 10, y = (53 * i) % 440 + 3;
            DrawImageStretched(x, y, x + 32, y + 32, Tiles[i % 42], 1);
            DrawImage(x + 5, y + 7, Tiles[(i + 7) % 42], 1);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!Start())
        return 1;
    benchmark::RegisterBenchmark("TypicalFrame", TypicalFrame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Floor/CopyAndPresent", Floor)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Pixels/DoubledBackground", DoubledBackground)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Pixels/KeyedSprites", KeyedSprites)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ShutDownMediaKit();
    return 0;
}
