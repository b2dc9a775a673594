// The crow: its flight, its knocks of the egg and its caws.
#include <vector>

#include "Ball.h"
#include "Chip.h"
#include "Crow.h"
#include "Game.h"
#include "MediaKit.h"
#include "Player.h"
#include "ScriptedKit.h"
#include "Tiles.h"

namespace {

constexpr int Kaa = 2;  // the crow's voice as the scripted kit hands it out

// Caws so far, in every frame or in one.
int KaaPlays(int frame = AnyFrame)
{
    int plays = 0;
    for (int sound : Kit.Sounds(frame))
        plays += sound == Kaa ? 1 : 0;
    return plays;
}

class CrowTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        VoiceKaa = Kaa;
    }

    // The player and the egg where set-up puts them.
    CBall* PlaceEgg(float x, float y)
    {
        PlayerIndex = 12;
        BallIndex = 13;
        ChipTable[PlayerIndex] = new CPlayer();
        auto* ball = new CBall();
        ChipTable[BallIndex] = ball;
        ball->x = x;
        ball->y = y;
        ball->keepVX = 0;
        ball->keepVY = 0;
        return ball;
    }
};

TEST_F(CrowTest, FliesAcrossIn481MovesBobbingAndCawingTwice)
{
    Kit.randoms = {0};  // row 64; no egg in play
    CCrow crow;
    EXPECT_EQ(Kit.Named("GetRandomUpTo")[0].args[0], 3);
    EXPECT_EQ(crow.y, 64.0f);
    EXPECT_EQ(KaaPlays(), 1);

    std::vector<float> xs{crow.x}, ys{crow.y};
    std::vector<int> alive{1}, images{crow.image}, plays{1}, turns;
    float accelY = crow.accelY;
    for (int move = 1; move <= 481; move++) {
        crow.Move();
        xs.push_back(crow.x);
        ys.push_back(crow.y);
        alive.push_back(crow.alive);
        images.push_back(crow.image);
        plays.push_back(KaaPlays());
        if (crow.accelY != accelY)
            turns.push_back(move);
        accelY = crow.accelY;
    }

    // The bob, from row 64 (float sums of 0.1: close, not exact).
    const struct {
        int move;
        float y;
    } path[] = {{1, 65}, {2, 66}, {11, 70.5f}, {12, 70.5f}, {21, 66}, {31, 60.5f}, {32, 60.5f}, {41, 65}};
    for (const auto& p : path)
        EXPECT_NEAR(ys[p.move], p.y, 1e-4) << "move " << p.move;
    std::vector<int> wantTurns;
    for (int move = 2; move <= 462; move += 20)
        wantTurns.push_back(move);
    EXPECT_EQ(turns, wantTurns);
    for (int move = 1; move <= 481; move++) {
        ASSERT_GT(ys[move], 60.5f - 1e-4f) << "move " << move;
        ASSERT_LT(ys[move], 70.5f + 1e-4f) << "move " << move;
    }

    // Across: still on after 480 moves, off in the 481st, which runs whole.
    EXPECT_EQ(xs[1], 0.6666667f);
    EXPECT_LT(xs[480], 320.0f);
    EXPECT_EQ(alive[480], 1);
    EXPECT_GT(xs[481], 320.66f);
    EXPECT_EQ(alive[481], 0);
    EXPECT_NE(ys[481], ys[480]);
    EXPECT_EQ(crow.count, 481 % 20);
    EXPECT_EQ(images[481], ImageCode(TileCrowWingsUp) + 1);
    EXPECT_EQ(crow.voiceTimer, 481.0f);

    // Flapping: wings up for nine frames, then down and up by turns of ten.
    const int up = ImageCode(TileCrowWingsUp), down = ImageCode(TileCrowWingsDown);
    EXPECT_EQ(images[1], up + 1);
    EXPECT_EQ(images[9], up + 9);
    EXPECT_EQ(images[10], down);
    EXPECT_EQ(images[19], down + 9);
    EXPECT_EQ(images[20], up);

    // The second caw in the 21st move and never again.
    EXPECT_EQ(plays[20], 1);
    EXPECT_EQ(plays[21], 2);
    EXPECT_EQ(plays[481], 2);
    EXPECT_EQ(Kit.Count("IsSoundPlaying"), 0);
}

TEST_F(CrowTest, StartsOnOneOfFourRows)
{
    for (int r = 0; r <= 3; r++) {
        Kit.randoms = {r};
        CCrow crow;
        EXPECT_EQ(crow.y, 16.0f * r + 64);
        EXPECT_EQ(crow.x, 0.0f);
        EXPECT_EQ(crow.alive, 1);
        EXPECT_EQ(crow.image, ImageCode(TileCrowWingsUp));
    }
}

TEST_F(CrowTest, OnlyAStepBeyond320EndsTheFlight)
{
    const struct {
        float x, vx;
        int alive;
    } cases[] = {{320, 0, 1}, {319.5f, 0.5f, 1}, {320, 0.0001f, 0}, {319.9f, 0.6666667f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        Kit.randoms = {0};
        CCrow crow;
        crow.x = c.x;
        crow.vx = c.vx;
        crow.Move();
        EXPECT_EQ(crow.alive, c.alive);
    }
}

// The crow held still at (100, 100), the egg at the given difference (crow
// minus egg), and only the crow moved.
TEST_F(CrowTest, TouchesTheEggOnlyWithinSixteenOnEachAxis)
{
    const struct {
        float dx, dy;
        bool contact;
    } cases[] = {
        {15.9f, 0, true}, {-15.9f, 0, true}, {16, 0, false}, {-16, 0, false},
        {0, 15.9f, true}, {0, -15.9f, true}, {0, 16, false}, {0, -16, false},
        {15.9f, -15.9f, true}, {16, 15.9f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
        ResetGame();
        SetUp();
        CBall* ball = PlaceEgg(100 - c.dx, 100 - c.dy);
        ball->keepVX = 1;
        Kit.randoms = {0};
        CCrow crow;
        crow.x = 100;
        crow.y = 100;
        crow.vx = 0;
        crow.vy = 0;
        crow.accelY = 0;

        crow.Move();

        EXPECT_EQ(Score, c.contact ? 1 : 0);
        EXPECT_EQ(ball->keepVX, c.contact ? -1.0f : 1.0f);
        EXPECT_EQ(ball->keepVY, c.contact ? -3.0f : 0.0f);
        EXPECT_EQ(KaaPlays(), c.contact ? 2 : 1);
        EXPECT_EQ(Kit.Count("IsSoundPlaying"), c.contact ? 1 : 0);
    }
}

// An egg hanging at (20.5, 75) in the way of a crow from row 64, moved before
// the crow in every frame as in play. The crow comes within reach in its 7th
// move (x 4.67, 15.8 to the left of the egg; 4.0 after its 6th is 16.5 off),
// when the egg has fallen to 79.2. From then on every frame knocks the egg 3
// up, and the crow, bobbing down to 70.5 and back, keeps it in reach until
// the 15th (crow 69.9, egg 55.2); in the 16th the egg at 52.2 is 17.3 above
// it. Nine knocks, and a single caw for them, as the voice sounds from the
// first knock's caw on.
TEST_F(CrowTest, EachFrameOfOverlapScoresWithOneContactCawWhileTheVoicePlays)
{
    CBall* ball = PlaceEgg(20.5f, 75);
    Kit.randoms = {0};
    auto* crow = new CCrow();
    ChipTable[14] = crow;
    const int startPlays = KaaPlays();
    Kit.soundPlaying = [&](int sound) { return sound == Kaa && KaaPlays() > startPlays ? 1 : 0; };

    std::vector<int> knockFrames;
    std::vector<float> eggY(1);
    for (int frame = 1; frame <= 20; frame++) {
        Kit.frame = frame;
        int before = Score;
        ball->Move();
        crow->Move();
        if (Score > before)
            knockFrames.push_back(frame);
        eggY.push_back(ball->y);
    }
    EXPECT_EQ(knockFrames, (std::vector<int>{7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(Score, 9);
    EXPECT_EQ(HiScore, 9);
    EXPECT_NEAR(eggY[7], 79.2f, 1e-4);
    EXPECT_NEAR(eggY[15], 55.2f, 1e-4);
    EXPECT_EQ(ball->x, 20.5f) << "a knock negates no sideways speed";
    EXPECT_EQ(KaaPlays(7), 1) << "the contact caw";
    EXPECT_EQ(KaaPlays(), startPlays + 1);
    EXPECT_EQ(Kit.Count("IsSoundPlaying"), 9);
    for (const KitCall& call : Kit.Named("IsSoundPlaying"))
        EXPECT_EQ(call.args[0], Kaa);
}

// In play, with the egg set moving at the end of frame 499: in frame 500 the
// egg makes its step first, and the new crow, after its first move at
// (0.67, 65), tests the egg where that step has put it. Each case is one
// pixel inside reach after the step and one outside before it, or the other
// way round.
TEST_F(CrowTest, MeetsTheEggWhereItsOwnMoveOfTheFrameLeftIt)
{
    struct Case {
        const char* name;
        float x, y, keepVX, keepVY;  // the egg, before its step of frame 500
        int score;
    };
    const Case cases[] = {
        {"moving left into reach", 17, 65, -1, 0, 1},      // 17 -> 16: x difference -15.3
        {"moving right out of reach", 16, 65, 1, 0, 0},    // 16 -> 17: -16.3
        {"rising into reach", 5, 82, 0, -2, 1},            // 82 -> 80: y difference -15
        {"falling out of reach", 5, 80, 0, 2, 0},          // 80 -> 82: -17
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Kit.randomFallback = [](int max) { return max == 4 ? 4 : 0; };  // no radish; crow row 64
        Kit.onFrame = [&](int frame) {
            if (frame != 499)
                return;
            CBall* ball = GetBall();
            ball->x = c.x;
            ball->y = c.y;
            ball->keepVX = c.keepVX;
            ball->keepVY = c.keepVY;
        };
        ASSERT_EQ(RunGame(500), 0);
        EXPECT_EQ(Score, c.score);
        EXPECT_EQ(KaaPlays(500), 1 + c.score) << "the first caw, and one for the knock";
        EXPECT_EQ(Kit.ScoreLine(500).substr(0, 11), c.score ? "SCORE  0001" : "SCORE  0000");
    }
}

TEST_F(CrowTest, ComesInFrame500UnlessTheActorLayerIsFull)
{
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "layer full" : "free slot");
        ResetGame();
        SetUp();
        if (full) {
            for (int i = 14; i < 24; i++)
                ChipTable[i] = new TestChip();  // set-up still finds 12 and 13
        }
        Kit.randomFallback = [](int max) { return max == 4 ? 4 : 1; };  // no radish; row 80
        bool crowBefore = false;
        float crowX = 0, crowY = 0;
        int playsBefore = 0;
        Kit.onFrame = [&](int frame) {
            if (frame == 499) {
                playsBefore = KaaPlays();
                for (int i = 12; i < 24; i++)
                    crowBefore = crowBefore || dynamic_cast<CCrow*>(ChipTable[i]) != nullptr;
            }
            if (frame == 500) {
                if (auto* crow = dynamic_cast<CCrow*>(ChipTable[14])) {
                    crowX = crow->x;
                    crowY = crow->y;
                }
            }
        };
        ASSERT_EQ(RunGame(500), 0);

        EXPECT_FALSE(crowBefore);
        EXPECT_EQ(playsBefore, 0);
        EXPECT_EQ(KaaPlays(), full ? 0 : 1);
        // Made and moved in frame 500: one step in from the left edge.
        EXPECT_EQ(crowX, full ? 0.0f : 0.6666667f);
        EXPECT_EQ(crowY, full ? 0.0f : 81.0f);
    }
}

}  // namespace
