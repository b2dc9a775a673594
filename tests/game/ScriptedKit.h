// A scripted stand-in for the multimedia kit, for the game's tests: a virtual
// clock, input and random numbers given per test, and a record of every call
// that draws, plays or shows something.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Chip.h"

struct KitCall {
    std::string name;
    std::vector<long long> args;
    std::string text;  // the text of text, file and message calls
    int frame = 0;     // the frame of play it came in; 0 for set-up and the title
};

// A sprite as drawn on the screen: its tile and its screen rectangle.
struct SpriteDraw {
    int tile;
    int x, y;           // top-left corner, screen pixels
    int width, height;  // 32 x 32, or 64 x 32 for the cloud
    bool keyed = true;  // the colour key's pixels skipped
    bool operator==(const SpriteDraw&) const = default;
};

constexpr int AnyFrame = -1;

struct ScriptedKit {
    // Every reading of the millisecond counter returns `clock`, then adds `tick`.
    std::uint32_t clock = 1000;
    std::uint32_t tick = 1;
    int clockReadings = 0;

    // Input. `frames` counts the frames played (calls of ReadPadInput).
    std::function<int(int frame)> pad;        // bits for that frame (1-based)
    std::function<bool(int frame)> escape;    // Escape held before frame + 1
    int frames = 0;
    int frame = 0;  // the frame in progress, set by the loop test that lets it run
    int stopAfterFrames = 0;  // ProcessMessage reports a closed window from then on
    bool closed = false;
    bool closeOnTitle = false;  // the window is closed while WaitForKeyPress waits (it returns -1)
    std::uint32_t titleMilliseconds = 0;  // how long WaitForKeyPress waits

    // Random numbers: each draw takes the next scripted value; with none left
    // the fallback answers, and without a fallback the test fails.
    std::deque<int> randoms;
    std::function<int(int max)> randomFallback;
    int randomDraws = 0;

    // Start-up and media.
    int initResult = 0;
    std::set<std::string> missingFiles;  // paths that fail to load
    bool blankImageFails = false;

    // Sound: whether a sound reports playing.
    std::function<int(int sound)> soundPlaying;

    // Text: the current size, as SetTextSize leaves it. `measure`, when set,
    // answers MeasureTextWidth in place of the glyph count below.
    int textSize = 16;
    std::function<int(const std::string& text, int length)> measure;

    // The record, and a look at the game after each frame's present.
    bool record = true;
    std::vector<KitCall> calls;
    std::function<void(int frame)> onFrame;
    // Runs as each recorded call, and each ProcessMessage, begins: a kit that
    // ends the program from inside a call, as Xlib does.
    std::function<void(const std::string& call)> during;

    std::vector<KitCall> Named(const std::string& name) const;
    int Count(const std::string& name) const;

    // What the record shows of one frame (or of AnyFrame).
    std::vector<KitCall> InFrame(int frame) const;
    std::vector<SpriteDraw> Sprites(int frame, int tile = -1) const;  // -1: every tile
    std::vector<int> Sounds(int frame) const;                          // sound handles played
    std::string ScoreLine(int frame) const;                            // "" when none was drawn

    // Escape as the window's messages last brought it: read in the loop test.
    bool escapeHeld = false;
};

extern ScriptedKit Kit;

// Handles that the scripted kit gives out.
constexpr int FirstTileHandle = 100;  // tile n is FirstTileHandle + n
constexpr int BlankImageHandle = 500;

// Puts the kit and every game global back to the state of a fresh program.
void ResetGame();

// The sprite tiles and the background as set-up leaves them, for tests that
// drive actors or the title screen without set-up.
void LoadTiles();

// An actor that holds its slot, shows `image`, runs `onMove` (if any) in
// each move, dies after `lifetime` moves and counts its destruction.
struct TestChip : CChip {
    explicit TestChip(int lifetime = 1000, int* destroyed = nullptr);
    ~TestChip() override;
    int Move() override;
    int lifetime;
    int* destroyed;
    int moves = 0;
    std::function<void(TestChip&)> onMove;
};

// Runs GameMain for `frames` frames of play; returns its result.
int RunGame(int frames);

// Resets the kit and the game before each test and frees what a test left.
// Each test runs in a fresh empty working directory of its own, removed after
// it, so that the high-score file of one test never reaches another.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
