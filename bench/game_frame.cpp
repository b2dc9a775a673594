// The work of one frame without its wait, beside the floor that bare SDL
// sets: one 320x240 picture stretched over a 640x480 window surface and
// presented. Both run in the same process on the same X display. Run it
// from the build folder (it needs Media/).
//
// The game's frame: the background, every actor of a busy moment moved and
// drawn (the creature, the egg, the sun, four clouds, a crow, a radish, score
// and drop effects, dust puffs), the score line, the present.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>

#include "ActEffect.h"
#include "Ball.h"
#include "Chip.h"
#include "CloudEffect.h"
#include "Crow.h"
#include "Game.h"
#include "MediaKit.h"
#include "Player.h"
#include "Radish.h"
#include "ScoreEffect.h"
#include "Sun.h"

namespace {

bool ready = false;

bool StartGame()
{
    if (ready)
        return true;
    EnableLogFile(0);
    ChangeWindowMode(1);
    if (InitMediaKit() == -1)
        return false;
    ChangeWindowCaption("Hoplinder");
    SelectDrawTarget(BackScreen);
    SetColorKey(128, 0, 192);
    if (LoadTileSheet("Media\\chara.bmp", ChipImageCount, 15, 4, 16, 16, ChipImage) == -1)
        return false;
    VoiceTei = LoadSoundEffect("Media\\VoiceTei.wav", 3);
    VoiceKaa = LoadSoundEffect("Media\\VoiceKaa.wav", 3);
    VoiceOuch = LoadSoundEffect("Media\\VoiceOuch.wav", 3);
    MakeBackground();
    ScoreTextY = 458;
    ScoreTextX = 2 * MeasureTextWidth("SCORE", 5, 0) + 26;
    ready = true;
    return true;
}

void BusyMoment()
{
    DeleteAllChips();
    PlayerIndex = GetEmpyIndex(LayerActor);
    ChipTable[PlayerIndex] = new CPlayer();
    BallIndex = GetEmpyIndex(LayerActor);
    ChipTable[BallIndex] = new CBall();
    ChipTable[GetEmpyIndex(LayerBack)] = new CSun();
    for (int i = 0; i < 4; i++)
        SpawnCloud();
    SpawnCrow();
    SpawnRadish();
    for (int i = 0; i < 3; i++)
        SpawnScoreEffect();
    SpawnDropEffect();
    for (int i = 0; i < 2; i++)
        SpawnActEffect();
    Score = 37;
    HiScore = 1234;
}

void GameFrame(benchmark::State& state)
{
    if (!StartGame()) {
        state.SkipWithError("the kit or the media did not start");
        return;
    }
    KeyState = PadRight;
    int frame = 0;
    for (auto _ : state) {
        // A fresh busy moment every ten frames, before its effects run out.
        if (frame++ % 10 == 0) {
            state.PauseTiming();
            BusyMoment();
            state.ResumeTiming();
        }
        DrawImageStretched(0, 0, 640, 480, BackImage, 0);
        for (int i = 0; i < ChipTableSize; i++) {
            if (ChipTable[i] == nullptr)
                continue;
            ChipTable[i]->Move();
            ChipTable[i]->Draw();
            if (ChipTable[i]->GetAlive() == 0) {
                delete ChipTable[i];
                ChipTable[i] = nullptr;
            }
        }
        DrawTextFormatted(ScoreTextX, ScoreTextY, MakeColorValue(255, 255, 255), "SCORE  %.4d   HI-SCORE %.4d",
                          Score, HiScore);
        PresentBackBuffer();
    }
    DeleteAllChips();
}

void BareSdlFloor(benchmark::State& state)
{
    if (!StartGame()) {
        state.SkipWithError("the kit did not start");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                          SDL_WINDOW_SHOWN);
    SDL_Surface* shown = window ? SDL_GetWindowSurface(window) : nullptr;
    SDL_Surface* picture = shown ? SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, shown->format->format) : nullptr;
    if (!picture) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_FillRect(picture, nullptr, SDL_MapRGB(picture->format, 100, 160, 230));
    for (auto _ : state) {
        SDL_BlitScaled(picture, nullptr, shown, nullptr);
        SDL_UpdateWindowSurface(window);
    }
    SDL_FreeSurface(picture);
    SDL_DestroyWindow(window);
}

}  // namespace

BENCHMARK(BareSdlFloor)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(GameFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ShutDownMediaKit();
    return 0;
}
