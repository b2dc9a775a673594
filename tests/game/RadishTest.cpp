#include <vector>

#include "Chip.h"
#include "Game.h"
#include "MediaKit.h"
#include "Player.h"
#include "Radish.h"
#include "ScriptedKit.h"
#include "Tiles.h"

namespace {

using RadishTest = GameTest;

constexpr double StandingY = 159.799896240234375;  // y of a standing radish
constexpr int OuchHandle = 3;

CPlayer* PlacePlayer()
{
    auto* player = new CPlayer();
    ChipTable[12] = player;
    PlayerIndex = 12;
    VoiceOuch = OuchHandle;
    return player;
}

// The frames in which the knock voice sounded.
std::vector<int> OuchFrames()
{
    std::vector<int> frames;
    for (const KitCall& call : Kit.Named("PlaySoundEffect")) {
        EXPECT_EQ(call.args, (std::vector<long long>{OuchHandle, PlayBackground, 1}));
        frames.push_back(call.frame);
    }
    return frames;
}

TEST_F(RadishTest, StartsBelowTheGroundLineAtARandomWholeX)
{
    struct Case {
        int draw;
        float x;
    };
    for (Case c : {Case{0, 80}, Case{77, 157}, Case{160, 240}}) {
        SCOPED_TRACE(c.draw);
        Kit.calls.clear();
        Kit.randoms = {c.draw};
        CRadish radish;
        ASSERT_EQ(Kit.Count("GetRandomUpTo"), 1);
        EXPECT_EQ(Kit.Named("GetRandomUpTo")[0].args[0], 160);
        EXPECT_EQ(radish.x, c.x);
        EXPECT_EQ(radish.y, 161.600006103515625);
        EXPECT_EQ(radish.GetVX(), 0);
        EXPECT_EQ(radish.GetVY(), 0);
        EXPECT_EQ(radish.image, ImageCode(TileRadish));
        EXPECT_EQ(radish.GetImage(), TileRadish);
        EXPECT_EQ(radish.alive, 1);
        EXPECT_EQ(radish.count, 0);
        EXPECT_EQ(radish.phase, PhaseSprout);
    }
}

TEST_F(RadishTest, SpawnTakesTheFirstFreeActorSlotAndNothingWhenTheLayerIsFull)
{
    PlacePlayer();
    Kit.randoms = {20};
    EXPECT_EQ(SpawnRadish(), 0);
    auto* radish = dynamic_cast<CRadish*>(ChipTable[13]);
    ASSERT_NE(radish, nullptr);
    EXPECT_EQ(radish->x, 100);

    for (int slot = 14; slot < 24; slot++) {
        Kit.randoms = {0};
        SpawnRadish();
    }
    ASSERT_NE(ChipTable[23], nullptr);
    int draws = Kit.randomDraws;
    EXPECT_EQ(SpawnRadish(), 0);  // an unscripted draw would fail here
    EXPECT_EQ(Kit.randomDraws, draws);
    EXPECT_EQ(GetEmpyIndex(LayerActor), -1);
}

// Without a player the radish lives its whole life: 18 rising moves, 501
// standing ones and 17 sinking ones. Every random draw is scripted, so a
// draw while standing would leave the last sinking move unscripted.
TEST_F(RadishTest, RisesStandsAndSinksInTheirFrames)
{
    struct Case {
        int start;   // GetRandomUpTo(160)
        int jitter;  // every GetRandomUpTo(10)
        double risenX;
        double endX;
    };
    for (Case c : {Case{160, 10, 249, 257.5}, Case{0, 0, 71, 62.5}}) {
        SCOPED_TRACE(c.start);
        ResetGame();
        Kit.randoms = {c.start};
        Kit.randoms.insert(Kit.randoms.end(), 35, c.jitter);
        CRadish radish;
        int lastFrame = 0;
        for (int frame = 1; frame <= 540 && lastFrame == 0; frame++) {
            SCOPED_TRACE(frame);
            radish.Move();
            int expectedPhase = frame < 18 ? PhaseSprout : frame < 519 ? PhaseStand : PhaseSink;
            ASSERT_EQ(radish.phase, expectedPhase);
            ASSERT_EQ(radish.GetVX(), 0);
            ASSERT_EQ(radish.GetVY(), 0);
            ASSERT_EQ(radish.image, ImageCode(TileRadish));
            if (frame == 1) {
                EXPECT_EQ(radish.y, 161.5);
            }
            if (frame >= 18 && frame <= 519) {
                ASSERT_EQ(radish.y, StandingY);
                ASSERT_EQ(radish.x, c.risenX);
                ASSERT_EQ(Kit.randomDraws, 19);
            }
            if (radish.GetAlive() == 0)
                lastFrame = frame;
        }
        EXPECT_EQ(lastFrame, 536);
        EXPECT_EQ(radish.y, 161.5);
        EXPECT_EQ(radish.x, c.endX);
        EXPECT_EQ(Kit.randomDraws, 36);
        EXPECT_EQ(Kit.Count("PlaySoundEffect"), 0);
    }
}

// A radish at x 100 with no wobble, the player placed before each move in the
// frames given, and far away in the others. The player is not moved.
TEST_F(RadishTest, HitsOnlyAStandingRadishWithinSixteenOnEachAxis)
{
    struct Case {
        const char* name;
        float x, y;
        bool stunned;
        int from, to;  // frames in which the player is there
        int hitFrame;  // 0: never hit
        float vx = 0;  // the player's speed in this frame
        float thrownVX = 1;
    };
    const Case cases[] = {
        {"on it while it rises", 100, 160, false, 1, 18, 0},
        {"on it while it sinks", 100, 160, false, 520, 536, 0},
        {"on it from the start", 100, 160, false, 1, 536, 19},
        {"arriving in the last standing frame", 100, 160, false, 519, 536, 519},
        {"arriving later on", 100, 160, false, 200, 536, 200},
        {"already stunned", 100, 160, true, 1, 536, 0},
        {"high at the upper bound", 100, 151.799896240234375f, false, 1, 536, 0},
        {"just below the upper bound", 100, 151.8f, false, 1, 536, 19},
        {"low at the lower bound", 100, 183.799896240234375f, false, 1, 536, 0},
        {"just above the lower bound", 100, 183.79f, false, 1, 536, 19},
        {"16 to the right", 116, 160, false, 1, 536, 0},
        {"16 to the left", 84, 160, false, 1, 536, 0},
        {"15.99 to the right", 115.99f, 160, false, 1, 536, 19},
        {"15.99 to the left", 84.01f, 160, false, 1, 536, 19},
        {"walking right onto it", 100, 160, false, 1, 536, 19, 2, 1},
        {"walking left onto it", 100, 160, false, 1, 536, 19, -2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGame();
        CPlayer* player = PlacePlayer();
        player->stunned = c.stunned;
        player->vx = c.vx;
        Kit.randoms = {20};
        Kit.randomFallback = [](int) { return 5; };
        CRadish radish;
        int lastFrame = 0;
        for (int frame = 1; frame <= 540 && lastFrame == 0; frame++) {
            Kit.frame = frame;
            bool there = frame >= c.from && frame <= c.to;
            player->x = there ? c.x : 300;
            player->y = c.y;
            radish.Move();
            if (radish.GetAlive() == 0)
                lastFrame = frame;
        }
        std::vector<int> hits = OuchFrames();
        if (c.hitFrame == 0) {
            EXPECT_TRUE(hits.empty());
            EXPECT_EQ(lastFrame, 536);
        } else {
            EXPECT_EQ(hits, std::vector<int>{c.hitFrame});
            EXPECT_EQ(lastFrame, c.hitFrame + 17);
        }
        bool thrown = c.hitFrame != 0;
        EXPECT_EQ(player->stunned, thrown || c.stunned ? 1 : 0);
        EXPECT_EQ(player->keepVX, thrown ? c.thrownVX : 0);
        EXPECT_EQ(player->keepVY, thrown ? -4 : 0);
    }
}

// A creature that recovers at once and stays on the radish is still hit only
// once: the radish sinks from the hit on.
TEST_F(RadishTest, StunsAtMostOnce)
{
    CPlayer* player = PlacePlayer();
    player->x = 100;
    player->y = 160;
    Kit.randoms = {20};
    Kit.randomFallback = [](int) { return 5; };
    CRadish radish;
    int lastFrame = 0;
    for (int frame = 1; frame <= 540 && lastFrame == 0; frame++) {
        Kit.frame = frame;
        player->stunned = 0;
        radish.Move();
        if (radish.GetAlive() == 0)
            lastFrame = frame;
        EXPECT_EQ(player->stunned, frame == 19 ? 1 : 0) << frame;
    }
    EXPECT_EQ(OuchFrames(), std::vector<int>{19});
    EXPECT_EQ(lastFrame, 36);
}

// Through the frame loop: in frame 300 a draw below 3 makes a radish, which
// moves and is drawn in that frame and is gone from frame 835 on.
TEST_F(RadishTest, TheLoopOffersARadishInFrame300)
{
    for (int offer = 0; offer <= 4; offer++) {
        SCOPED_TRACE(offer);
        ResetGame();
        Kit.randomFallback = [offer](int max) {
            if (Kit.frames == 300 && max == 4)
                return offer;
            if (Kit.frames == 300 && max == 160)
                return 20;
            return max / 2;
        };
        int first = 0, last = 0, radishDraws = 0;
        double firstY = 0;
        Kit.onFrame = [&](int frame) {
            radishDraws += static_cast<int>(Kit.Sprites(frame, TileRadish).size());
            for (int slot = 12; slot < 24; slot++) {
                if (auto* radish = dynamic_cast<CRadish*>(ChipTable[slot])) {
                    if (first == 0) {
                        first = frame;
                        firstY = radish->y;
                    }
                    last = frame;
                }
            }
        };
        ASSERT_EQ(RunGame(840), 0);

        if (offer < 3) {
            EXPECT_EQ(first, 300);
            EXPECT_EQ(firstY, 161.5);
            EXPECT_EQ(last, 834);
            EXPECT_EQ(radishDraws, 536);  // drawn in the frame of its removal too
        } else {
            EXPECT_EQ(first, 0);
            EXPECT_EQ(radishDraws, 0);
        }
    }
}

// Through the frame loop: the creature walks right from x 60 onto a radish at
// x 80. At 64 it is exactly 16 away; at 66 it is thrown with half its speed.
TEST_F(RadishTest, ACreatureWalkingOntoItInPlayIsThrownOnce)
{
    Kit.randomFallback = [](int max) {
        if (Kit.frames == 300 && max == 160)
            return 0;
        return max == 4 ? 0 : max / 2;
    };
    Kit.pad = [](int frame) { return frame >= 318 ? PadRight : 0; };
    int gone = 0;
    Kit.onFrame = [&](int frame) {
        auto* player = GetPlayer();
        if (frame == 319) {
            EXPECT_EQ(player->x, 64);
            EXPECT_EQ(player->stunned, 0);
        }
        if (frame == 320) {
            EXPECT_EQ(player->x, 66);
            EXPECT_EQ(player->stunned, 1);
            EXPECT_EQ(player->keepVX, 1);
            EXPECT_EQ(player->keepVY, -4);
        }
        bool radish = false;
        for (int slot = 12; slot < 24; slot++)
            radish = radish || dynamic_cast<CRadish*>(ChipTable[slot]) != nullptr;
        if (!radish && frame > 300 && gone == 0)
            gone = frame;
    };
    ASSERT_EQ(RunGame(360), 0);
    std::vector<KitCall> ouches;
    for (const KitCall& call : Kit.Named("PlaySoundEffect")) {
        if (call.args[0] == OuchHandle)
            ouches.push_back(call);
    }
    EXPECT_EQ(ouches.size(), 1u);
    EXPECT_EQ(gone, 337);  // removed 17 frames after the hit
}

// The radish is drawn as its tile at twice its position.
TEST_F(RadishTest, IsDrawnAsTile38AtTwiceItsPosition)
{
    LoadTiles();
    Kit.randoms = {20, 5};
    CRadish radish;
    radish.Move();
    radish.Draw();
    EXPECT_EQ(Kit.Sprites(AnyFrame), (std::vector<SpriteDraw>{{TileRadish, 200, 323, 32, 32}}));
}

}  // namespace
