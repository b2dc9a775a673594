// The work of one frame of play without its wait, beside its floor, in turns
// in one process: run it from the build folder (it needs Media/), headless
// on SDL's dummy driver for the reference figure:
//     SDL_VIDEODRIVER=dummy ./bench/bench_game_frame [turns]
//
// The game's frame, as its loop runs it: the loop test (the pump, Escape),
// the background, the clock readings that end the wait, the input, every
// actor of a busy moment moved and drawn (the creature, the egg, the sun,
// four clouds, a crow, a radish, three score effects, a drop effect, two
// dust puffs), the score line, the present.
// The floor: what any program that shows 640x480 software frames pays each
// frame: the pump, one plain copy of a frame into a window's surface, the
// present.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ActEffect.h"
#include "Ball.h"
#include "Chip.h"
#include "CloudEffect.h"
#include "Crow.h"
#include "Game.h"
#include "MediaKit.h"
#include "Measure.h"
#include "Player.h"
#include "Radish.h"
#include "ScoreEffect.h"
#include "Sun.h"

namespace {

constexpr int FramesPerTurn = 300;

bool StartGame()
{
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
    SetWaitForVerticalBlank(0);
    MakeBackground();
    ScoreTextY = 458;
    ScoreTextX = 2 * MeasureTextWidth("SCORE", 5, 0) + 26;
    return true;
}

void BusyMoment()
{
    DeleteAllChips();
    PlayerIndex = CreateChip<CPlayer>(LayerActor);
    BallIndex = CreateChip<CBall>(LayerActor);
    CreateChip<CSun>(LayerBack);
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

// One frame of the game's loop as GameMain runs it, its wait left out.
void GameFrame()
{
    if (ProcessMessage() != 0 || IsKeyHeld(EscapeKey) != 0)
        std::exit(1);
    DrawImageStretched(0, 0, 640, 480, BackImage, 0);
    static_cast<void>(GetMillisecondCount(0) - LastFrameTime);  // the reading that ends the wait
    LastFrameTime = GetMillisecondCount(0);
    int pad = ReadPadInput(PadWithKeyboard + 1) | PadRight;
    KeyTrigger = pad & ~KeyState;
    KeyState = pad;
    for (int i = 0; i < ChipTableSize; i++)
        VisitChip(i);
    DrawTextFormatted(ScoreTextX, ScoreTextY, MakeColorValue(255, 255, 255), "SCORE  %.4d   HI-SCORE %.4d", Score,
                      HiScore);
    PresentBackBuffer();
}

struct Floor {
    SDL_Window* window = nullptr;
    SDL_Surface* shown = nullptr;
    SDL_Surface* frame = nullptr;
};

// A window of its own, kept hidden so that it never takes the focus from
// the game's, and a frame to copy into it.
bool StartFloor(Floor* floor)
{
    floor->window = SDL_CreateWindow("floor", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    floor->shown = floor->window ? SDL_GetWindowSurface(floor->window) : nullptr;
    if (!floor->shown)
        return false;
    floor->frame = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, floor->shown->format->format);
    if (!floor->frame)
        return false;
    for (int y = 0; y < 480; y++) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(floor->frame->pixels) + y * floor->frame->pitch);
        for (int x = 0; x < 640; x++)
            row[x] = SDL_MapRGB(floor->frame->format, Uint8(x), Uint8(y), Uint8(x + y));
    }
    return true;
}

void FloorFrame(const Floor& floor)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    for (int y = 0; y < 480; y++)
        std::memcpy(static_cast<Uint8*>(floor.shown->pixels) + y * floor.shown->pitch,
                    static_cast<Uint8*>(floor.frame->pixels) + y * floor.frame->pitch, 640 * 4);
    SDL_UpdateWindowSurface(floor.window);
}

// Microseconds per frame over one turn.
template <class Frame>
double Turn(Frame frame, bool busy)
{
    long long spent = 0;
    for (int n = 0; n < FramesPerTurn; n++) {
        // A fresh busy moment every ten frames, before its effects run out.
        if (busy && n % 10 == 0)
            BusyMoment();
        long long start = NowNs();
        frame();
        spent += NowNs() - start;
    }
    return spent / 1e3 / FramesPerTurn;
}

}  // namespace

int main(int argc, char** argv)
{
    int turns = argc > 1 ? std::atoi(argv[1]) : 31;
    Floor floor;
    if (turns < 1 || !StartGame() || !StartFloor(&floor)) {
        std::fprintf(stderr, "the kit, the media or the floor's window did not start\n");
        return 1;
    }
    Turn([&] { FloorFrame(floor); }, false);
    Turn(GameFrame, true);
    std::vector<double> floors, games, ratios;
    for (int t = 0; t < turns; t++) {
        floors.push_back(Turn([&] { FloorFrame(floor); }, false));
        games.push_back(Turn(GameFrame, true));
        ratios.push_back(games.back() / floors.back());
    }
    DeleteAllChips();
    SDL_FreeSurface(floor.frame);
    SDL_DestroyWindow(floor.window);
    ShutDownMediaKit();

    std::printf("one frame's work, %s driver, %d turns of %d frames each, microseconds a frame:\n",
                SDL_getenv("SDL_VIDEODRIVER") ? SDL_getenv("SDL_VIDEODRIVER") : "SDL's own", turns, FramesPerTurn);
    std::printf("  floor (pump, one copy, present)  median %6.1f  least %6.1f\n", Median(floors), Least(floors));
    std::printf("  the game's frame without wait    median %6.1f  least %6.1f\n", Median(games), Least(games));
    std::printf("  ratio: of the medians %.2f, median of the turns' ratios %.2f\n", Median(games) / Median(floors),
                Median(ratios));
    return 0;
}
