// Set-up, the frame loop and shut-down.
#include "ScriptedKit.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Ball.h"
#include "Chip.h"
#include "CloudEffect.h"
#include "Crow.h"
#include "Game.h"
#include "HiScore.h"
#include "MediaKit.h"
#include "Player.h"
#include "Radish.h"
#include "Sun.h"
#include "Tiles.h"

namespace {

using FrameLoopTest = GameTest;

// Turns a brace list into the vector of long long that KitCall args hold, so EXPECT_EQ compares
// like types.
std::vector<long long> Args(std::initializer_list<long long> values) { return values; }

TEST_F(FrameLoopTest, SetUpLoadsMediaInOrderAndPlacesTheFirstActors)
{
    Kit.onFrame = [](int frame) {
        if (frame != 1)
            return;
        EXPECT_EQ(PlayerIndex, 12);
        EXPECT_EQ(BallIndex, 13);
        EXPECT_NE(dynamic_cast<CPlayer*>(ChipTable[12]), nullptr);
        EXPECT_NE(dynamic_cast<CBall*>(ChipTable[13]), nullptr);
        EXPECT_NE(dynamic_cast<CSun*>(ChipTable[0]), nullptr);
        // With the sun in slot 0, the player in 12 and the egg in 13, the next free slots are 1
        // and 14.
        EXPECT_EQ(GetEmpyIndex(LayerActor), 14);
        EXPECT_EQ(GetEmpyIndex(LayerBack), 1);
    };
    EXPECT_EQ(RunGame(1), 0);

    // Only the calls before the first DrawImage are collected, i.e. the media loads and screen
    // preparation ahead of the background composition. Each name carries the call's text when it
    // has one.
    std::vector<std::string> names;
    for (const KitCall& call : Kit.calls) {
        if (call.name == "DrawImage")
            break;
        names.push_back(call.name + (call.text.empty() ? "" : " " + call.text));
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "SelectDrawTarget", "SetColorKey", "LoadTileSheet Media\\chara.bmp",
                         "LoadSoundEffect Media\\VoiceTei.wav", "SetSoundVolume",
                         "LoadSoundEffect Media\\VoiceKaa.wav", "SetSoundVolume",
                         "LoadSoundEffect Media\\VoiceOuch.wav", "SetSoundVolume",
                         "SetWaitForVerticalBlank", "ClearDrawTarget", "ClearDrawTarget"}));
    EXPECT_EQ(Kit.Named("SelectDrawTarget")[0].args, Args({BackScreen}));
    EXPECT_EQ(Kit.Named("SetColorKey")[0].args, Args({128, 0, 192}));
    EXPECT_EQ(Kit.Named("LoadTileSheet")[0].args, Args({75, 15, 4, 16, 16}));
    // Every sound load passes 3. The volumes below pair 32 with handles 1, 2 and 3 in load order,
    // the same numbers later checked as the voices.
    for (const KitCall& call : Kit.Named("LoadSoundEffect"))
        EXPECT_EQ(call.args, Args({3}));
    auto volumes = Kit.Named("SetSoundVolume");
    ASSERT_EQ(volumes.size(), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(volumes[i].args, Args({32, i + 1}));
    EXPECT_EQ(Kit.Named("SetWaitForVerticalBlank")[0].args, Args({0}));
    EXPECT_EQ(VoiceTei, 1);
    EXPECT_EQ(VoiceKaa, 2);
    EXPECT_EQ(VoiceOuch, 3);
    // Slot 59 holds the sheet's first handle plus 59 and slot 60 stays 0, so exactly the first 60
    // entries are filled.
    EXPECT_EQ(ChipImage[59], FirstTileHandle + 59);
    EXPECT_EQ(ChipImage[60], 0);
}

TEST_F(FrameLoopTest, EachMissingFileEndsSetUpBeforeAnyActorOrFrame)
{
    const char* files[] = {"Media\\chara.bmp", "Media\\VoiceTei.wav", "Media\\VoiceKaa.wav", "Media\\VoiceOuch.wav"};
    for (int failing = 0; failing < 4; failing++) {
        ResetGame();
        Kit.missingFiles = {files[failing]};
        EXPECT_EQ(RunGame(5), -1) << files[failing];
        EXPECT_EQ(Kit.frames, 0);
        EXPECT_EQ(Kit.Count("PresentBackBuffer"), 0);
        // The count includes the failing load itself: 1 when the first voice is missing, 0 when
        // the tile sheet is.
        EXPECT_EQ(Kit.Count("LoadSoundEffect"), failing) << "nothing is loaded after the failing file";
        // No clock reading means pacing never started, and no actor means set-up stopped before
        // placing any.
        EXPECT_EQ(Kit.clockReadings, 0);
        for (CChip* chip : ChipTable)
            EXPECT_EQ(chip, nullptr);
    }
}

// The background picture as set-up leaves it: the draws up to the capture,
// replayed onto the top-left 320 x 240 of the back screen. Each pixel tells
// which pixel of which tile shows there, and what shows through a keyed
// tile's transparent pixels.
std::vector<std::string> CapturedBackground()
{
    std::vector<std::string> screen(320 * 240, "whatever was there");
    std::vector<std::string> captured;
    // Calls replay in log order, so the set-up clears blacken the screen before the tiles land on
    // it.
    for (const KitCall& call : Kit.calls) {
        if (call.name == "ClearDrawTarget")
            std::fill(screen.begin(), screen.end(), "black");
        if (call.name == "DrawImage") {
            // DrawImage args are x, y, handle and a keyed flag. The handle minus FirstTileHandle
            // gives the tile number.
            int tile = int(call.args[2] - FirstTileHandle);
            for (int y = 0; y < 16; y++) {
                for (int x = 0; x < 16; x++) {
                    int X = int(call.args[0]) + x, Y = int(call.args[1]) + y;
                    // Pixels outside 320 x 240 are clipped, so a tile on the edge is drawn only in
                    // part.
                    if (X < 0 || X >= 320 || Y < 0 || Y >= 240)
                        continue;
                    std::string pixel = "tile " + std::to_string(tile) + " (" + std::to_string(x) + "," +
                                        std::to_string(y) + ")";
                    std::string& at = screen[Y * 320 + X];
                    // A keyed draw keeps what lay under it in the string, so transparency shows as
                    // "keyed over". An opaque draw replaces it.
                    at = call.args[3] ? pixel + " keyed over " + at : pixel;
                }
            }
        }
        // Only a capture of the full 320 x 240 into BackImage with flag 1 is taken. Without one
        // the result stays empty, which the size assertion below catches.
        if (call.name == "CaptureScreenRegion" && call.args == Args({0, 0, 320, 240, BackImage, 1}))
            captured = screen;
    }
    return captured;
}

TEST_F(FrameLoopTest, BackgroundIsSkyGroundAndBlackBandCapturedFromTiles)
{
    // RunGame(0) runs set-up but no frame, so the log holds only the composition.
    RunGame(0);
    EXPECT_EQ(BackImage, BlankImageHandle);
    EXPECT_EQ(Kit.Named("CreateBlankImage")[0].args, Args({320, 240}));
    std::vector<std::string> picture = CapturedBackground();
    ASSERT_EQ(picture.size(), 320u * 240u) << "the whole 320 x 240 captured into the background image";
    // Rows by band: the sky, the ground's top keyed over black, the ground, black.
    auto expected = [](int x, int y) -> std::string {
        std::string inTile = " (" + std::to_string(x % 16) + "," + std::to_string(y % 16) + ")";
        // The pixel rows fall into bands: 0-175 sky (11 tile rows), 176-191 grass, 192-207 earth,
        // 208-239 black. Thirteen tile rows of 20 tiles give the 260 draws counted below.
        if (y < 176)
            return "tile " + std::to_string(TileSky) + inTile;
        if (y < 192)
            return "tile " + std::to_string(TileGrass) + inTile + " keyed over black";
        if (y < 208)
            return "tile " + std::to_string(TileEarth) + inTile;
        return "black";
    };
    for (int y = 0; y < 240; y++) {
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(picture[y * 320 + x], expected(x, y)) << "at " << x << "," << y;
    }
    // A few points named outright: the sky's corners, the grass, the earth, the band.
    EXPECT_EQ(picture[0], "tile " + std::to_string(TileSky) + " (0,0)");
    EXPECT_EQ(picture[175 * 320 + 319], "tile " + std::to_string(TileSky) + " (15,15)");
    EXPECT_EQ(picture[176 * 320 + 100], "tile " + std::to_string(TileGrass) + " (4,0) keyed over black");
    EXPECT_EQ(picture[207 * 320 + 5], "tile " + std::to_string(TileEarth) + " (5,15)");
    EXPECT_EQ(picture[208 * 320], "black");
    EXPECT_EQ(Kit.Count("DrawImage"), 260) << "composed once";
}

TEST_F(FrameLoopTest, EveryFrameStartsWithTheBackgroundAndEndsWithScoreLineAndPresent)
{
    Kit.randomFallback = [](int) { return 0; };
    RunGame(3);
    // 2 * 40 + 26 is 106, the x at which the score text is drawn below.
    EXPECT_EQ(ScoreTextX, 2 * 40 + 26);
    EXPECT_EQ(ScoreTextY, 458);
    for (int frame = 1; frame <= 3; frame++) {
        SCOPED_TRACE(frame);
        std::vector<KitCall> calls = Kit.InFrame(frame);
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls.front().name, "DrawImageStretched");
        // The 320 x 240 background is stretched to the full 640 x 480, and flag 0 draws it opaque.
        EXPECT_EQ(calls.front().args, Args({0, 0, 640, 480, BlankImageHandle, 0})) << "the whole screen, opaque";
        // The score line is the next-to-last call of each frame, just before the present.
        const KitCall& line = calls[calls.size() - 2];
        EXPECT_EQ(line.name, "DrawTextFormatted");
        EXPECT_EQ(line.args, Args({106, 458, 0xFFFFFF, 16})) << "white, at the size it was measured at";
        EXPECT_EQ(calls.back().name, "PresentBackBuffer");
    }
    EXPECT_EQ(Kit.Count("DrawTextFormatted"), 3);
}

TEST_F(FrameLoopTest, ScoreLineShowsAtLeastFourDigits)
{
    struct { int score, hiScore; const char* text; } cases[] = {
        {7, 123, "SCORE  0007   HI-SCORE 0123"},
        {12345, 12345, "SCORE  12345   HI-SCORE 12345"},
        {0, -5, "SCORE  0000   HI-SCORE -0005"},
    };
    for (auto c : cases) {
        ResetGame();
        // Values set by the frame-1 hook first show in frame 2's line, the second of the two
        // drawn. Padding reaches four digits but longer numbers stay whole, and -5 shows as -0005.
        Kit.onFrame = [&](int frame) {
            if (frame == 1) {
                Score = c.score;
                HiScore = c.hiScore;
            }
        };
        RunGame(2);
        auto lines = Kit.Named("DrawTextFormatted");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].text, c.text);
    }
}

TEST_F(FrameLoopTest, FramesStartAtLeastSixteenMillisecondsApart)
{
    std::vector<std::uint32_t> starts;
    Kit.onFrame = [&](int) { starts.push_back(LastFrameTime); };
    Kit.tick = 1;
    RunGame(4);
    ASSERT_EQ(starts.size(), 4u);
    // Frame starts differ by 17: the wait reads the clock until 16 ms have passed, then the frame
    // takes one more reading for its start.
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(starts[i] - starts[i - 1], 17u) << "16 ms elapsed, then a fresh reading";

    // A slow frame does not wait at all: two readings per frame.
    ResetGame();
    // With tick 40 the first check already exceeds 16 ms, so each frame costs one wait reading
    // plus the start reading. Frame 1 is skipped because its count includes set-up's readings.
    Kit.tick = 40;
    int readingsBefore = 0;
    std::vector<int> readings;
    Kit.onFrame = [&](int) {
        readings.push_back(Kit.clockReadings - readingsBefore);
        readingsBefore = Kit.clockReadings;
    };
    RunGame(3);
    EXPECT_EQ(readings[1], 2);
    EXPECT_EQ(readings[2], 2);
}

TEST_F(FrameLoopTest, PacingCarriesOnAcrossTheCounterWrap)
{
    Kit.onFrame = [](int frame) {
        if (frame == 1) {
            // The hook overwrites the start after frame 1 began. The clock then runs past the wrap
            // to 10, and 10 - 0xFFFFFFFA in unsigned 32-bit arithmetic is 16, which ends the wait;
            // 11 becomes frame 2's start.
            LastFrameTime = 0xFFFFFFFAu;  // 6 ms before the wrap
            Kit.clock = 0xFFFFFFFBu;
        }
        if (frame == 2) {
            EXPECT_EQ(LastFrameTime, 11u) << "the reading 10 counted as 16 ms and ended the wait";
        }
    };
    RunGame(2);
}

TEST_F(FrameLoopTest, KeyTriggerIsSetOnlyInTheFirstFrameAKeyIsHeld)
{
    // Frame: bits read.       1     2     3  4     5     6
    const int pad[] = {0, PadButton1, PadButton1, 0, PadLeft, PadLeft | PadButton1, PadButton1};
    // Trigger holds only the bits not set in the previous frame's state. In frame 5 Left was
    // already held, so only Button1 triggers; in frame 2 Button1 is merely held again and gives 0.
    const int trigger[] = {0, PadButton1, 0, 0, PadLeft, PadButton1, 0};
    Kit.pad = [&](int frame) { return pad[frame]; };
    Kit.onFrame = [&](int frame) {
        EXPECT_EQ(KeyState, pad[frame]) << frame;
        EXPECT_EQ(KeyTrigger, trigger[frame]) << frame;
    };
    RunGame(6);
}

// Escape reaches the game with the window's messages: the loop test services
// the window first, so a press that came during frame n ends play before
// frame n + 1, and frame n is still completed and presented.
TEST_F(FrameLoopTest, EscapeEndsPlayAfterTheFrameInProgress)
{
    for (int pressedIn : {0, 1, 3}) {
        SCOPED_TRACE(pressedIn);
        SetUp();
        Kit.randomFallback = [](int) { return 0; };
        // Escape reports true once pressedIn frames have been played. With 0 no frame runs, and
        // the present count still includes the title screen's.
        Kit.escape = [&](int framesPlayed) { return framesPlayed >= pressedIn; };
        EXPECT_EQ(RunGame(100), 0);
        EXPECT_EQ(Kit.frames, pressedIn);
        EXPECT_EQ(Kit.Count("DrawTextFormatted"), pressedIn);
        EXPECT_EQ(Kit.Count("PresentBackBuffer"), pressedIn + 1) << "the title, then each frame";
        for (CChip* chip : ChipTable)
            EXPECT_EQ(chip, nullptr) << "every actor is destroyed at the end";
    }
}

// Dummy actors in each layer, each playing its own sound as it moves and
// showing its own tile: within a frame every actor moves and is drawn before
// the next slot's actor moves.
TEST_F(FrameLoopTest, EachSlotMovesAndIsDrawnBeforeTheNext)
{
    Kit.randomFallback = [](int) { return 0; };
    const struct {
        int slot, tile;
    } dummies[] = {{1, 46}, {14, 47}, {25, 48}, {35, 49}};  // tiles the game never shows
    Kit.onFrame = [&](int frame) {
        if (frame != 1)
            return;
        for (auto [slot, tile] : dummies) {
            auto* chip = new TestChip();
            chip->image = 10 * tile;
            // Sound ids from 900 up mark each move in the log, apart from the game's voices 1 to
            // 3.
            chip->onMove = [slot](TestChip&) { PlaySoundEffect(900 + slot, PlayBackground, 1); };
            ChipTable[slot] = chip;
        }
    };
    RunGame(2);
    std::vector<std::string> seen;
    for (const KitCall& call : Kit.InFrame(2)) {
        if (call.name == "PlaySoundEffect" && call.args[0] >= 900)
            seen.push_back("move " + std::to_string(call.args[0] - 900));
        // Draws are filtered to the handles of tiles 46 to 49, so the game's own sprites are
        // ignored.
        if (call.name == "DrawImageStretched" && call.args[4] >= FirstTileHandle + 46 && call.args[4] < FirstTileHandle + 50)
            seen.push_back("draw " + std::to_string(call.args[4] - FirstTileHandle));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"move 1", "draw 46", "move 14", "draw 47", "move 25", "draw 48",
                                              "move 35", "draw 49"}));
}

// The score line comes after every actor's turn: it shows the knock of this
// very frame, and a knock of the egg lying on the ground shows only in the
// high score, since the landing of the same frame puts the score back to 0.
TEST_F(FrameLoopTest, ScoreLineShowsTheScoresAtTheEndOfTheFrame)
{
    struct Case {
        const char* name;
        float eggY;
        const char* line;
    };
    const Case cases[] = {
        {"wall knock in the air", 100, "SCORE  0001   HI-SCORE 0001"},
        {"wall knock of the egg on the ground", 160, "SCORE  0000   HI-SCORE 0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh folder: no high score from the case before
        Kit.onFrame = [&](int frame) {
            if (frame != 1)
                return;
            CBall* ball = GetBall();
            ball->x = 303;  // its next step of 2 passes the right wall
            ball->y = c.eggY;
            ball->keepVX = 2;
            // In the ground case, the vertical step of 6 lands the egg in the same frame as the
            // wall knock. The landing resets Score to 0 while HiScore keeps 1.
            ball->keepVY = c.eggY == 160 ? 6 : 0;
            ball->landed = 1;
            Kit.randoms = {5};
        };
        RunGame(2);
        // Frame 1's line is drawn before the hook places the egg, so it still shows zeros.
        EXPECT_EQ(Kit.ScoreLine(1), "SCORE  0000   HI-SCORE 0000");
        EXPECT_EQ(Kit.ScoreLine(2), c.line);
    }
}

TEST_F(FrameLoopTest, WindowClosedOnTheTitleScreenPlaysNoFrame)
{
    Kit.closeOnTitle = true;
    Kit.stopAfterFrames = 100;
    // GameMain is called directly. Closing on the title returns 0, with no frame played and no
    // actor left in the table.
    EXPECT_EQ(GameMain(), 0);
    EXPECT_EQ(Kit.frames, 0);
    for (CChip* chip : ChipTable)
        EXPECT_EQ(chip, nullptr);
}

TEST_F(FrameLoopTest, FirstFrameAfterTheTitleDoesNotWait)
{
    Kit.titleMilliseconds = 5000;
    int readings = 0;
    Kit.onFrame = [&](int frame) {
        if (frame == 1)
            readings = Kit.clockReadings;
    };
    RunGame(1);
    // Despite the 5000 ms title, the first wait takes a single reading and returns at once, so the
    // frame start is only the third reading.
    EXPECT_EQ(readings, 3) << "set-up's reading, the wait's single reading, the frame start";
}

TEST_F(FrameLoopTest, SpawnsComeOnTheirFramesOfEachCycle)
{
    // Radish chances draw GetRandomUpTo(4); the actors draw their own numbers.
    std::vector<int> chanceFrames;
    Kit.randomFallback = [&](int max) {
        if (max == 4) {
            chanceFrames.push_back(Kit.frames);
            // Radish chances come in frames 300 and 900, 600 apart. The first draw of 2 sprouts a
            // radish in frame 300, and the 3 in frame 900 gives none.
            return chanceFrames.size() == 1 ? 2 : 3;  // the first chance sprouts, the second does not
        }
        return 0;
    };
    Kit.record = false;
    std::vector<std::pair<int, std::string>> spawns;
    // An actor made in this frame has made exactly one move.
    Kit.onFrame = [&](int frame) {
        for (CChip* chip : ChipTable) {
            // Each kind is recognised by its state after exactly one move: a cloud made at x 304
            // has moved by vx once, a new crow's voiceTimer is 1, and a new sprout's count is 1.
            if (auto* cloud = dynamic_cast<CCloudEffect*>(chip); cloud && cloud->x == 304 - cloud->vx)
                spawns.push_back({frame, "cloud"});
            else if (auto* crow = dynamic_cast<CCrow*>(chip); crow && crow->voiceTimer == 1)
                spawns.push_back({frame, "crow"});
            else if (auto* radish = dynamic_cast<CRadish*>(chip); radish && radish->phase == PhaseSprout && radish->count == 1)
                spawns.push_back({frame, "radish"});
        }
    };
    RunGame(1300);
    EXPECT_EQ(chanceFrames, (std::vector<int>{300, 900}));
    // Clouds in 10, 610 and 1210, and crows in 500 and 1100, repeat every 600 frames.
    EXPECT_EQ(spawns, (std::vector<std::pair<int, std::string>>{
                          {10, "cloud"}, {300, "radish"}, {500, "crow"}, {610, "cloud"}, {1100, "crow"}, {1210, "cloud"}}));
}

TEST_F(FrameLoopTest, HighScoreIsReadAtSetUpAndWrittenWhenPlayEnds)
{
    SaveHiScore(42);
    Kit.escape = [](int framesPlayed) { return framesPlayed >= 2; };
    Kit.onFrame = [](int frame) {
        // The 42 saved before the run is what set-up loads and every frame sees, until frame 2
        // raises it to 77, the value written when escape ends play.
        EXPECT_EQ(HiScore, 42);
        if (frame == 2)
            HiScore = 77;
    };
    EXPECT_EQ(RunGame(100), 0);
    EXPECT_EQ(LoadHiScore(), 77);

    // Closed on the title screen: no frame, the loaded value written back.
    ResetGame();
    std::filesystem::remove("Hoplinder.dat");
    SaveHiScore(9);
    Kit.closeOnTitle = true;
    // Closing on the title still writes the loaded 9 back, in the same 8-byte file.
    EXPECT_EQ(RunGame(100), 0);
    EXPECT_EQ(Kit.frames, 0);
    EXPECT_EQ(std::filesystem::file_size("Hoplinder.dat"), 8u);
    EXPECT_EQ(LoadHiScore(), 9);
}

TEST_F(FrameLoopTest, FailedSetUpLeavesTheHighScoreFileAlone)
{
    SaveHiScore(5);
    // This write time must survive set-up failures at either end of the media list.
    auto before = std::filesystem::last_write_time("Hoplinder.dat");
    for (const char* file : {"Media\\chara.bmp", "Media\\VoiceOuch.wav"}) {
        ResetGame();
        Kit.missingFiles = {file};
        EXPECT_EQ(RunGame(10), -1);
        EXPECT_EQ(LoadHiScore(), 5);
        EXPECT_EQ(std::filesystem::last_write_time("Hoplinder.dat"), before);
    }
    ResetGame();
    std::filesystem::remove("Hoplinder.dat");
    Kit.missingFiles = {"Media\\VoiceTei.wav"};
    RunGame(10);
    // With no file present, a failed set-up creates none.
    EXPECT_FALSE(std::filesystem::exists("Hoplinder.dat"));
}

TEST_F(FrameLoopTest, FailedBackgroundImageLeavesPlayGoing)
{
    // A failed blank image leaves BackImage at -1, yet RunGame returns 0 and all three frames
    // play.
    Kit.blankImageFails = true;
    Kit.randomFallback = [](int) { return 0; };
    EXPECT_EQ(RunGame(3), 0);
    EXPECT_EQ(BackImage, -1);
    EXPECT_EQ(Kit.frames, 3);
}

}  // namespace
