// The egg, its knocks, the score and the score effects.
#include <cstddef>
#include <vector>

#include "Ball.h"
#include "Game.h"
#include "MediaKit.h"
#include "Player.h"
#include "Radish.h"
#include "ScoreEffect.h"
#include "ScriptedKit.h"
#include "Tiles.h"

namespace {

// The player in slot 12 and the egg in slot 13, as set-up leaves them, driven
// frame by frame without the player's own movement.
class BallTest : public GameTest {
protected:
    CPlayer* player = nullptr;
    CBall* ball = nullptr;

    void SetUp() override
    {
        GameTest::SetUp();
        LoadTiles();
        PlayerIndex = 12;
        BallIndex = 13;
        player = new CPlayer();
        ball = new CBall();
        ChipTable[PlayerIndex] = player;
        ChipTable[BallIndex] = ball;
    }

    // The egg at rest after a landing that has had its drop effect.
    void LayEgg(float x)
    {
        ball->x = x;
        ball->y = 160;
        ball->keepVX = 0;
        ball->keepVY = 6;
        ball->landed = 1;
    }

    void PlacePlayer(float x, float y, float keepVY, bool jumping)
    {
        player->x = x;
        player->y = y;
        player->keepVY = keepVY;
        player->jumping = jumping ? 1 : 0;
    }

    // The rest of a frame after the player's move: the egg and every later
    // slot, moved, drawn and removed as the frame loop does it.
    void Frame()
    {
        Kit.frame++;
        for (int i = BallIndex; i < ChipTableSize; i++)
            VisitChip(i);
    }

    static std::vector<CScoreEffect*> Effects(int kind)
    {
        std::vector<CScoreEffect*> found;
        for (int i = 24; i < ChipTableSize; i++) {
            auto* effect = dynamic_cast<CScoreEffect*>(ChipTable[i]);
            if (effect != nullptr && effect->kind == kind)
                found.push_back(effect);
        }
        return found;
    }
};

TEST_F(BallTest, LeftAloneRisesToNear67AndLandsInFrame62WithADropEffect)
{
    ResetGame();  // the real start-up makes the actors
    Kit.randomFallback = [](int) { return 0; };
    std::vector<float> xs{0}, ys{0};
    std::vector<int> scores{0}, dropDraws{0}, scoreDraws{0};
    std::vector<long long> dropY{0};
    Kit.onFrame = [&](int frame) {
        xs.push_back(GetBall()->x);
        ys.push_back(GetBall()->y);
        scores.push_back(Score);
        std::vector<SpriteDraw> drops = Kit.Sprites(frame, TileDropMark);
        dropDraws.push_back(static_cast<int>(drops.size()));
        dropY.push_back(drops.empty() ? -1 : drops[0].y);
        scoreDraws.push_back(static_cast<int>(Kit.Sprites(frame, TileScoreMark).size()));
    };
    ASSERT_EQ(RunGame(82), 0);
    ASSERT_EQ(ys.size(), 83u);

    // Highest after frame 30, where it stays for one frame more.
    EXPECT_NEAR(ys[30], 67.0f, 0.0001f);
    EXPECT_LT(ys[30], ys[29]);
    EXPECT_EQ(ys[31], ys[30]);
    EXPECT_GT(ys[32], ys[31]);
    EXPECT_LT(ys[61], 160.0f);
    EXPECT_EQ(ys[62], 160.0f);
    for (int f = 1; f <= 82; f++) {
        EXPECT_EQ(xs[f], 100.0f) << "frame " << f;
        EXPECT_EQ(scores[f], 0) << "frame " << f;
        EXPECT_EQ(scoreDraws[f], 0) << "frame " << f;
        // The drop effect is drawn in frames 62 to 81, sinking half a pixel a
        // frame from y 159.5 (screen 319) to 150 (screen 300).
        bool drawn = f >= 62 && f <= 81;
        EXPECT_EQ(dropDraws[f], drawn ? 1 : 0) << "frame " << f;
        if (drawn) {
            EXPECT_EQ(dropY[f], static_cast<long long>(2 * (159.5 - 0.5 * (f - 62)))) << "frame " << f;
        }
    }
    std::vector<SpriteDraw> first = Kit.Sprites(62, TileDropMark);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].x, 200);  // at the egg's x, 100
    EXPECT_EQ(HiScore, 0);
}

struct HeadButtCase {
    const char* name;
    float eggKeepVX;
    float playerX;
    float playerKeepVX;
    float wantKeepVX;
    bool jumping = true;
};

TEST_F(BallTest, HeadButtScoresAndSendsTheEggUp)
{
    const HeadButtCase cases[] = {
        {"straight, creature to the left", 0, 90, 0, 2},
        {"straight, creature at the egg's x", 0, 100, 0, -2},
        {"running jump adds half its speed", 1, 95, 2, 2},
        {"speeds cancel, creature to the left", 1, 95, -2, 2},
        {"speeds cancel, creature to the right", -1, 105, 2, -2},
        {"speeds cancel, creature at the egg's x", 1, 100, -2, -2},
        // Rising is all it takes: a creature thrown up by a radish is not jumping.
        {"thrown up, not jumping", 0, 90, 1, 0.5f, false},
    };
    for (const HeadButtCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGame();
        SetUp();
        ball->x = 100;
        ball->y = 100;
        ball->keepVX = c.eggKeepVX;
        ball->keepVY = 1;
        ball->landed = 1;
        PlacePlayer(c.playerX, 110, -2.6f, c.jumping);
        player->keepVX = c.playerKeepVX;

        ball->Move();

        EXPECT_EQ(ball->image, ImageCode(TileEggStruck));
        EXPECT_EQ(ball->keepVY, -6.0f);
        EXPECT_EQ(ball->keepVX, c.wantKeepVX);
        EXPECT_EQ(ball->vx, c.wantKeepVX);
        EXPECT_EQ(ball->x, 100 + c.wantKeepVX);  // sideways at once
        EXPECT_EQ(ball->y, 101.0f);              // this frame's fall still taken
        EXPECT_EQ(ball->landed, 0);
        EXPECT_EQ(Score, 1);
        EXPECT_EQ(HiScore, 1);
        std::vector<CScoreEffect*> made = Effects(1);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->x, 100.0f);
        EXPECT_EQ(made[0]->y, 108.0f);
        EXPECT_TRUE(Effects(2).empty());
        EXPECT_EQ(player->keepVY, 2.6f);  // turned into a fall
    }
}

// Whole frames with a radish standing under the creature: it throws the
// creature up (not jumping) in frame 1, and in frame 2 the rising creature
// meets the egg hanging above it, and butts it.
TEST_F(BallTest, ACreatureThrownUpByARadishHeadButtsTheEgg)
{
    Kit.randoms = {0};
    Kit.randomFallback = [](int) { return 5; };  // the sinking radish's wobble: none
    auto* radish = new CRadish();
    radish->x = 60;
    radish->y = 159.8f;
    radish->phase = PhaseStand;
    ChipTable[14] = radish;
    ball->x = 60;
    ball->y = 142;
    ball->keepVY = 0;
    ball->landed = 1;
    std::vector<int> scores;
    std::vector<float> eggY, playerKeepVY;
    for (int frame = 1; frame <= 3; frame++) {
        Kit.frame = frame;
        for (int i = 0; i < ChipTableSize; i++)
            VisitChip(i);
        scores.push_back(Score);
        eggY.push_back(ball->y);
        playerKeepVY.push_back(player->keepVY);
        if (frame == 1) {
            ASSERT_EQ(player->stunned, 1);
            ASSERT_EQ(player->jumping, 0);
        }
    }
    EXPECT_EQ(scores, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(HiScore, 1);
    EXPECT_EQ(Kit.Sprites(2, TileEggStruck).size(), 1u) << "the struck egg";
    EXPECT_EQ(Kit.Sprites(2, TileScoreMark).size(), 1u);
    EXPECT_EQ(ball->keepVX, 0.5f) << "half the thrown creature's 1";
    EXPECT_FLOAT_EQ(eggY[2], eggY[1] - 6) << "straight up at 6 from the next frame";
    EXPECT_EQ(playerKeepVY[0], -4.0f) << "thrown up at 4";
    EXPECT_FLOAT_EQ(playerKeepVY[1], 3.7f) << "its rise turned into a fall";
}

// The stored fall speed stops growing at 6: an egg falling from high up
// steps 6 a frame, drawn 12 screen pixels lower each frame.
TEST_F(BallTest, FallSpeedIsCappedAtSix)
{
    struct Case {
        float keepVY;
        std::vector<int> screenY;  // in frames 1 to 5
    };
    const Case cases[] = {
        {5.9f, {11, 23, 35, 47, 59}},
        {6, {12, 24, 36, 48, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keepVY);
        ResetGame();
        SetUp();
        ball->x = 200;
        ball->y = 0;
        ball->keepVY = c.keepVY;
        std::vector<int> drawnY;
        for (int frame = 1; frame <= 5; frame++) {
            Frame();
            for (const SpriteDraw& egg : Kit.Sprites(frame, TileEgg))
                drawnY.push_back(egg.y);
        }
        EXPECT_EQ(drawnY, c.screenY);
        EXPECT_EQ(ball->keepVY, 6.0f);
    }
}

TEST_F(BallTest, FallingJumperPassesThrough)
{
    for (float keepVY : {0.0f, 2.6f}) {
        SCOPED_TRACE(keepVY);
        ResetGame();
        SetUp();
        ball->x = 100;
        ball->y = 100;
        ball->keepVX = 1;
        ball->keepVY = 1;
        ball->landed = 1;
        Score = 3;
        PlacePlayer(100, 100, keepVY, true);

        ball->Move();

        EXPECT_EQ(ball->image, ImageCode(TileEgg));
        EXPECT_EQ(ball->keepVX, 1.0f);
        EXPECT_EQ(ball->keepVY, 1.2f);
        EXPECT_EQ(ball->x, 101.0f);
        EXPECT_EQ(ball->y, 101.0f);
        EXPECT_EQ(ball->landed, 1);
        EXPECT_EQ(Score, 3);
        EXPECT_EQ(Kit.randomDraws, 0);
        EXPECT_TRUE(Effects(1).empty());
    }
}

struct BounceCase {
    const char* name;
    float eggY;
    float playerX;
    float wantX;
    float wantKeepVX;  // after the frame (a landing zeroes it)
    int wantLanded;
};

TEST_F(BallTest, LightBounceHopsAwayWithoutScoring)
{
    const BounceCase cases[] = {
        {"creature on the ground to the left", 160, 85, 102, 0, 1},
        {"creature on the ground at the egg's x", 160, 100, 98, 0, 1},
        {"creature lower than the egg", 150, 110, 98, -2, 0},
    };
    for (const BounceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGame();
        SetUp();
        LayEgg(100);
        ball->y = c.eggY;
        ball->keepVY = 0;
        Score = 2;
        PlacePlayer(c.playerX, 160, 4, false);

        ball->Move();

        EXPECT_EQ(ball->image, ImageCode(TileEggStruck));
        EXPECT_EQ(ball->keepVY, -3.0f);
        EXPECT_EQ(ball->x, c.wantX);
        EXPECT_EQ(ball->keepVX, c.wantKeepVX);
        EXPECT_EQ(ball->landed, c.wantLanded);
        EXPECT_EQ(Score, c.eggY == 160 ? 0 : 2);
        EXPECT_TRUE(Effects(1).empty());
        EXPECT_TRUE(Effects(2).empty());
    }
}

TEST_F(BallTest, WalkingIntoTheRestingEggMakesItHop24Pixels)
{
    LayEgg(100);
    PlacePlayer(85, 160, 4, false);  // first frame of contact
    Frame();
    EXPECT_EQ(ball->x, 102.0f);
    EXPECT_EQ(ball->y, 160.0f);
    EXPECT_EQ(Score, 0);

    player->x = 0;  // nothing touches it again
    float top = ball->y;
    int frames = 0;
    do {
        Frame();
        frames++;
        top = ball->y < top ? ball->y : top;
        EXPECT_EQ(ball->x, 102.0f);
    } while (ball->y < 160 && frames < 100);
    EXPECT_EQ(ball->y, 160.0f);
    EXPECT_NEAR(top, 136.0f, 0.0001f);
    EXPECT_EQ(Score, 0);
    EXPECT_TRUE(Effects(1).empty());
    EXPECT_TRUE(Effects(2).empty());  // the landing after the hop makes none
    EXPECT_EQ(ball->landed, 1);
}

TEST_F(BallTest, HeadButtInTheFrameOfFirstTouchOnTheGround)
{
    LayEgg(100);
    Score = 0;
    HiScore = 0;
    // The first frame of a standing jump: up 4 from the ground.
    PlacePlayer(90, 156, -3.8f, true);

    ball->Move();

    EXPECT_EQ(Score, 0);
    EXPECT_EQ(HiScore, 1);
    ASSERT_EQ(Effects(1).size(), 1u);
    ASSERT_EQ(Effects(2).size(), 1u);
    EXPECT_EQ(Effects(1)[0]->y, 168.0f);
    EXPECT_EQ(Effects(2)[0]->y, 160.0f);
    EXPECT_EQ(ball->x, 102.0f);  // once sideways
    EXPECT_EQ(ball->y, 160.0f);
    EXPECT_EQ(ball->keepVX, 0.0f);
    EXPECT_EQ(ball->keepVY, -6.0f);
    EXPECT_EQ(ball->landed, 1);

    EXPECT_EQ(player->keepVY, 3.8f);  // now falling
    player->y = 152.2f;
    ball->Move();
    EXPECT_EQ(ball->x, 102.0f);  // then straight up at 6
    EXPECT_EQ(ball->y, 154.0f);
    EXPECT_EQ(Score, 0);
    EXPECT_EQ(Effects(1).size(), 1u);
}

struct WallCase {
    const char* name;
    float x;
    float keepVX;
    int random;  // -1: no knock, so no draw
    float wantX;
    float wantKeepVX;
};

TEST_F(BallTest, WallKnocksOnlyBeyondTheBounds)
{
    const WallCase cases[] = {
        {"step ending at 304", 302, 2, -1, 304, 2},
        {"step ending at 0", 2, -2, -1, 0, -2},
        // The wall test reads the 32-bit sum: 302 + 2.0000002 rounds to 304.
        {"step ending at 304 once rounded", 302, 2.0000002f, -1, 304, 2.0000002f},
        {"just beyond 304, back at 30 %", 302.00003f, 2, 3, 302.00003f, -0.6f},
        {"just beyond 0, back at 70 %", 1.9999999f, -2, 7, 1.9999999f, 1.4f},
        {"beyond 304, r 0 stops it", 303, 2, 0, 303, 0},
        {"beyond 0, r 10 sends it back whole", 1, -2, 10, 1, 2},
    };
    for (const WallCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGame();
        SetUp();
        ball->x = c.x;
        ball->y = 100;
        ball->keepVX = c.keepVX;
        ball->keepVY = 0;
        ball->landed = 1;
        Score = 4;
        if (c.random >= 0)
            Kit.randoms = {c.random};

        ball->Move();

        bool knock = c.random >= 0;
        EXPECT_EQ(ball->x, c.wantX);
        EXPECT_EQ(ball->keepVX, c.wantKeepVX);
        EXPECT_EQ(Kit.randomDraws, knock ? 1 : 0);
        if (knock) {
            EXPECT_EQ(Kit.Named("GetRandomUpTo")[0].args[0], 10);
            EXPECT_EQ(ball->vx, 0.0f);
        }
        EXPECT_EQ(Score, knock ? 5 : 4);
        EXPECT_EQ(HiScore, knock ? 5 : 0);
        EXPECT_EQ(ball->landed, knock ? 0 : 1);
        EXPECT_EQ(Effects(1).size(), knock ? 1u : 0u);
    }
}

// Play until the egg has come to rest (frame 62), then put the egg against a
// wall with the standing creature beside it.
TEST_F(BallTest, StandingCreaturePushingTheEggAgainstAWallScoresUpTo6)
{
    struct Wall {
        const char* name;
        float eggX;
        float playerX;
        float finalX;  // sent back at half its speed
    };
    for (const Wall& w : {Wall{"right wall", 304, 290, 303}, Wall{"left wall", 0, 14, 1}}) {
        SCOPED_TRACE(w.name);
        ResetGame();
        Kit.randomFallback = [](int) { return 0; };
        std::vector<int> scores;
        int scoreEffects = 0, dropEffects = 0;
        float eggX = 0, eggY = 0, playerX = 0;
        Kit.onFrame = [&](int frame) {
            eggX = GetBall()->x;
            eggY = GetBall()->y;
            playerX = GetPlayer()->x;
            if (frame == 62) {
                ASSERT_EQ(GetBall()->y, 160.0f);
                GetBall()->x = w.eggX;
                GetPlayer()->x = w.playerX;
                Kit.randoms = {5, 5, 5, 5, 5, 5, 5};
                Kit.randomDraws = 0;
            } else if (frame > 62) {
                scores.push_back(Score);
                scoreEffects += static_cast<int>(Kit.Sprites(frame, TileScoreMark).size());
                dropEffects += static_cast<int>(Kit.Sprites(frame, TileDropMark).size());
            }
        };
        ASSERT_EQ(RunGame(70), 0);

        // The first knock is undone by the landing of the same frame; after
        // that the egg rises 3 a frame and is knocked until out of reach.
        EXPECT_EQ(scores, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 6}));
        EXPECT_EQ(HiScore, 6);
        EXPECT_EQ(Kit.randomDraws, 7);
        // Drawn once a frame each: 7 score effects made in frames 63 to 69
        // (7 + 6 + ... + 1 draws, and 7 in frame 70), one drop effect from 63
        // on (8 draws); the one from the rest in frame 62 is drawn too.
        EXPECT_EQ(scoreEffects, 28 + 7);
        EXPECT_EQ(dropEffects, 8 + 8);
        EXPECT_EQ(eggY, 139.0f);  // 142 after the last knock, then -3
        EXPECT_EQ(eggX, w.finalX);
        EXPECT_EQ(playerX, w.playerX);
    }
}

// Walk right to x 86 under the rising egg, then jump so as to meet it falling.
TEST_F(BallTest, AJumpHeadButtsTheEggAndTheCreatureFallsBack)
{
    ResetGame();
    Kit.randomFallback = [](int) { return 0; };
    Kit.pad = [](int frame) { return frame <= 13 ? PadRight : frame == 50 ? PadButton1 : 0; };
    struct Seen {
        float eggX, eggY, playerY, playerKeepVY;
        int score;
        long long eggTile;  // as drawn this frame
    };
    std::vector<Seen> seen(1);
    Kit.onFrame = [&](int frame) {
        long long tile = !Kit.Sprites(frame, TileEggStruck).empty() ? TileEggStruck
                         : !Kit.Sprites(frame, TileEgg).empty()     ? TileEgg
                                                                    : -1;
        seen.push_back({GetBall()->x, GetBall()->y, GetPlayer()->y, GetPlayer()->keepVY, Score, tile});
    };
    ASSERT_EQ(RunGame(57), 0);

    for (int f = 1; f < 56; f++)
        ASSERT_EQ(seen[f].score, 0) << "frame " << f;
    // Frame 56, the jump's 7th: the creature rises at 2.6 into the falling egg.
    const Seen& butt = seen[56];
    EXPECT_EQ(butt.score, 1);
    EXPECT_EQ(HiScore, 1);
    EXPECT_EQ(butt.eggTile, TileEggStruck);
    EXPECT_EQ(seen[55].eggTile, TileEgg);
    EXPECT_EQ(seen[57].eggTile, TileEgg);
    EXPECT_FLOAT_EQ(butt.playerKeepVY, 2.6f);  // turned down, at its rising speed
    EXPECT_FLOAT_EQ(seen[57].playerY, butt.playerY + 2.6f);
    EXPECT_EQ(butt.eggX, 102.0f);                   // away from the creature at once
    EXPECT_GT(butt.eggY, seen[55].eggY);            // still falling in this frame
    EXPECT_EQ(seen[57].eggY, butt.eggY - 6);        // straight up from the next
    EXPECT_EQ(seen[57].score, 1);
    std::vector<SpriteDraw> effects = Kit.Sprites(AnyFrame, TileScoreMark);
    ASSERT_EQ(effects.size(), 2u);  // frames 56 and 57
    EXPECT_EQ(Kit.Sprites(56, TileScoreMark).size(), 1u);
    EXPECT_EQ(effects[0].x, 200);  // the egg's x before its step
    EXPECT_EQ(effects[0].y, static_cast<int>(2 * (seen[55].eggY + 8 - 1)));
}

// The egg rests at x 100 from frame 62 (its drop effect gone after frame 81);
// the creature walks up to x 84 and in frame 95 takes its last step and jumps
// at once.
TEST_F(BallTest, AJumpStartingInTheFrameOfFirstTouchScoresOnceAndLands)
{
    ResetGame();
    Kit.randomFallback = [](int) { return 0; };
    Kit.pad = [](int frame) {
        if (frame >= 83 && frame <= 94)
            return PadRight;
        return frame == 95 ? PadRight | PadButton1 : 0;
    };
    std::vector<float> eggX(1), eggY(1);
    std::vector<int> scores(1);
    Kit.onFrame = [&](int frame) {
        eggX.push_back(GetBall()->x);
        eggY.push_back(GetBall()->y);
        scores.push_back(Score);
        if (frame == 94) {
            EXPECT_EQ(GetPlayer()->x, 84.0f);
            EXPECT_EQ(HiScore, 0);
        }
    };
    ASSERT_EQ(RunGame(96), 0);

    EXPECT_EQ(scores[95], 0);
    EXPECT_EQ(HiScore, 1);
    // One of each effect, both first drawn in frame 95.
    std::vector<SpriteDraw> scoreDraws = Kit.Sprites(95, TileScoreMark);
    std::vector<SpriteDraw> dropDraws = Kit.Sprites(95, TileDropMark);
    ASSERT_EQ(scoreDraws.size(), 1u);
    ASSERT_EQ(dropDraws.size(), 1u);
    EXPECT_EQ(Kit.Sprites(96, TileScoreMark).size(), 1u);
    EXPECT_EQ(Kit.Sprites(96, TileDropMark).size(), 1u);
    EXPECT_EQ(scoreDraws[0].y, 2 * (160 + 8 - 1));
    EXPECT_EQ(dropDraws[0].y, 319);
    EXPECT_EQ(eggX[95], 101.0f);  // once sideways by half the running jump's 2
    EXPECT_EQ(eggY[95], 160.0f);
    EXPECT_EQ(eggX[96], 101.0f);  // then straight up at 6
    EXPECT_EQ(eggY[96], 154.0f);
    EXPECT_EQ(scores[96], 0);
}

TEST_F(BallTest, CrowKnocksInThreeFramesRunning)
{
    ball->x = 150;
    ball->y = 80;
    ball->keepVX = 1.5f;
    ball->keepVY = 2;
    ball->landed = 1;
    const float wantKeepVX[] = {-1.5f, 1.5f, -1.5f};
    const float wantY[] = {82, 79, 76};  // each knock's rise starts next frame
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        ball->Move();
        float x = ball->x, y = ball->y, vx = ball->vx, vy = ball->vy;
        ball->HitByCrow();
        EXPECT_EQ(ball->y, wantY[k]);
        EXPECT_EQ(ball->keepVX, wantKeepVX[k]);
        EXPECT_EQ(ball->keepVY, -3.0f);
        EXPECT_EQ(ball->landed, 0);
        EXPECT_EQ(ball->moving, 1);
        EXPECT_EQ(Score, k + 1);
        EXPECT_EQ(HiScore, k + 1);
        // The knock leaves position, step and picture alone.
        EXPECT_EQ(ball->x, x);
        EXPECT_EQ(ball->vx, vx);
        EXPECT_EQ(ball->vy, vy);
        EXPECT_EQ(ball->image, ImageCode(TileEgg));
        std::vector<CScoreEffect*> made = Effects(1);
        ASSERT_EQ(made.size(), static_cast<std::size_t>(k + 1));
        EXPECT_EQ(made.back()->x, x);
        EXPECT_EQ(made.back()->y, y + 8);
    }
}

TEST_F(BallTest, KnocksWithTheEffectLayerFullStillCountAndRaiseTheHighScore)
{
    for (int i = 24; i < ChipTableSize; i++)
        ChipTable[i] = new CScoreEffect(1);
    std::vector<CChip*> before(ChipTable + 24, ChipTable + ChipTableSize);

    Score = 3;
    HiScore = 4;
    ball->HitByCrow();  // level with the high score
    EXPECT_EQ(Score, 4);
    EXPECT_EQ(HiScore, 4);
    ball->HitByCrow();
    EXPECT_EQ(Score, 5);
    EXPECT_EQ(HiScore, 5);

    ball->x = 100;
    ball->y = 100;
    ball->keepVY = 0;
    PlacePlayer(100, 110, -2, true);
    ball->Move();  // head-butt
    EXPECT_EQ(Score, 6);
    EXPECT_EQ(HiScore, 6);

    ball->x = 304;
    ball->keepVX = 2;
    PlacePlayer(0, 160, 4, false);
    Kit.randoms = {5};
    ball->Move();  // wall knock
    EXPECT_EQ(Score, 7);
    EXPECT_EQ(HiScore, 7);

    Score = 1;
    ball->HitByCrow();  // below the high score: it stays
    EXPECT_EQ(HiScore, 7);

    ball->x = 100;
    ball->y = 160;
    ball->landed = 0;
    ball->keepVY = 6;
    ball->Move();  // a landing with no room for its drop effect
    EXPECT_EQ(Score, 0);
    EXPECT_EQ(ball->landed, 1);
    EXPECT_EQ(std::vector<CChip*>(ChipTable + 24, ChipTable + ChipTableSize), before);
}

TEST_F(BallTest, EffectsAreDrawnTwentyTimesRisingFromWhereTheyWereMade)
{
    struct Life {
        int kind;
        float eggY;
        int tile;
        float firstY;
        float lastY;
    };
    for (const Life& l : {Life{1, 100, TileScoreMark, 107, 88}, Life{2, 160, TileDropMark, 159.5f, 150}}) {
        SCOPED_TRACE(l.kind);
        ResetGame();
        SetUp();
        ball->x = 40;
        ball->y = l.eggY;
        if (l.kind == 1)
            SpawnScoreEffect();
        else
            SpawnDropEffect();
        ASSERT_NE(ChipTable[24], nullptr);
        auto* effect = static_cast<CScoreEffect*>(ChipTable[24]);
        EXPECT_EQ(effect->alive, 1);

        // Moved, drawn and asked as the frame loop does, until it reports 0.
        std::vector<float> ys;
        for (int frame = 1; frame <= 20; frame++) {
            effect->Move();
            effect->Draw();
            ys.push_back(effect->y);
            EXPECT_EQ(effect->GetAlive() == 0, frame == 20) << "frame " << frame;
        }
        EXPECT_EQ(ys.front(), l.firstY);
        EXPECT_EQ(ys.back(), l.lastY);
        std::vector<SpriteDraw> draws = Kit.Sprites(AnyFrame, l.tile);
        ASSERT_EQ(draws.size(), 20u);
        for (std::size_t k = 0; k < draws.size(); k++) {
            EXPECT_EQ(draws[k].x, 80);  // x never changes
            EXPECT_EQ(draws[k].y, static_cast<int>(2 * ys[k]));
            EXPECT_EQ(draws[k].height, 32);
        }
    }
}

}  // namespace
