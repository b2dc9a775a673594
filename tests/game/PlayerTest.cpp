/*
 * Tests for the player. PlayerTest calls CPlayer::Move directly for one frame at a time, after
 * deriving that frame's new presses (KeyTrigger) and held keys (KeyState) from a pad mask.
 * PlayerLoopTest runs the whole frame loop through RunGame and records things through Kit.onFrame
 * after each frame: the player's position, tile and jump flag, any puff sprites drawn and any jump
 * voices played. The cases cover the walk's tile cycle, the walls, the jump arc, new presses after
 * a landing, puffs every fiftieth walking frame, a full effect layer, the stun flight and slide,
 * and BounceDown.
 */
#include <map>
#include <set>
#include <vector>

#include "ActEffect.h"
#include "Chip.h"
#include "Game.h"
#include "MediaKit.h"
#include "Player.h"
#include "ScriptedKit.h"
#include "Tiles.h"

namespace {

// The player driven directly: one frame of input edges as the frame loop
// makes them, then the player's move.
class PlayerTest : public GameTest {
protected:
    // Points to the player that SetUp places in ChipTable; each call of SetUp replaces it with a
    // new one.
    CPlayer* player = nullptr;

    // Tests that loop over cases call this again at the top of each case, so every case starts
    // from a fresh game and a player at x 60, y 160.
    void SetUp() override
    {
        GameTest::SetUp();
        VoiceTei = 1;
        PlayerIndex = 12;
        player = new CPlayer();
        // The player goes into slot PlayerIndex (12), the slot the globals above point at.
        ChipTable[PlayerIndex] = player;
    }

    void Step(int keys)
    {
        // Keeps only the bits that were not held last frame, so this line must run before KeyState
        // is updated. For example, with KeyState already PadButton1, passing PadButton1 again
        // gives KeyTrigger 0, so a held button is not a new press.
        KeyTrigger = keys & ~KeyState;
        KeyState = keys;
        player->Move();
    }

    int Tile() { return static_cast<int>(player->GetImage()); }

    std::vector<CActEffect*> Puffs()
    {
        std::vector<CActEffect*> puffs;
        // Only slots 24 to 35 are scanned, so a puff counts only if the player put it in that
        // range. FullEffectLayerMakesNoPuffAndTheWalkGoesOn fills exactly these slots.
        for (int i = 24; i < 36; i++) {
            if (auto* puff = dynamic_cast<CActEffect*>(ChipTable[i]))
                puffs.push_back(puff);
        }
        return puffs;
    }
};

// The player in the real frame loop, seen after each frame.
class PlayerLoopTest : public GameTest {
protected:
    struct Seen {
        float x, y, keepVY;
        int tile;
        int jumping;
    };
    // Holds one entry per frame, written after that frame by the onFrame hook.
    std::map<int, Seen> seen;  // by frame
    std::map<int, std::vector<SpriteDraw>> puffDrawings;  // by frame
    std::map<int, int> voices;                         // jump voices by frame

    void Play(int frames, std::function<int(int)> pad)
    {
        Kit.pad = std::move(pad);
        Kit.randomFallback = [](int max) { return max; };  // no radish
        // Captures by reference, so the maps belong to the fixture and fill while RunGame runs.
        // Each test that plays more than once must clear them first.
        Kit.onFrame = [&](int frame) {
            CPlayer* p = GetPlayer();
            seen[frame] = {p->x, p->y, p->keepVY, static_cast<int>(p->GetImage()), p->jumping};
            for (int tile : {TilePuffLeft, TilePuffRight}) {
                for (const SpriteDraw& puff : Kit.Sprites(frame, tile))
                    puffDrawings[frame].push_back(puff);
            }
            for (int sound : Kit.Sounds(frame))
                voices[frame] += sound == 1 ? 1 : 0;
        };
        ASSERT_EQ(RunGame(frames), 0);
    }
};

TEST_F(PlayerTest, WalkingStepsTheTilesEveryOtherFrameAndLeftWins)
{
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::vector<int> tiles;
        float step;  // x change per frame
    };
    // In the cases, a step of 0 means x is not checked, because turning changes the direction
    // partway through.
    const int L = PadLeft, R = PadRight;
    // The walking steps' tiles, left and right, and the standing tile.
    const int l0 = TileWalkLeft, l1 = l0 + 1, l2 = l0 + 2;
    const int r0 = TileWalkRight, r1 = r0 + 1, r2 = r0 + 2;
    const int s = TileStand;
    // The tile advances every other frame, starting one step into the cycle (l1) on the first
    // frame. "both" behaves exactly like left. "turning" goes on from the left phase: after l1,
    // l2, l2, the right walk shows r0, r0, r1, where left would have shown l0, l0, l1.
    const Case cases[] = {
        {"left", {L, L, L, L, L, L, L, L}, {l1, l2, l2, l0, l0, l1, l1, l2}, -2},
        {"right", {R, R, R, R, R, R, R, R}, {r1, r2, r2, r0, r0, r1, r1, r2}, 2},
        {"both", {L | R, L | R, L | R, L | R}, {l1, l2, l2, l0}, -2},
        {"turning keeps the phase", {L, L, L, R, R, R}, {l1, l2, l2, r0, r0, r1}, 0},
        {"standing", {0, 0}, {s, s}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh game and player
        for (size_t i = 0; i < c.keys.size(); i++) {
            float before = player->x;
            Step(c.keys[i]);
            EXPECT_EQ(Tile(), c.tiles[i]) << "frame " << i + 1;
            if (c.step != 0) {
                EXPECT_EQ(player->x - before, c.step);
            }
        }
        // Walking never leaves the ground line at y 160.
        EXPECT_EQ(player->y, 160);
        EXPECT_EQ(player->keepVY, 0);  // never jumped
        EXPECT_EQ(player->jumping, 0);
    }
}

TEST_F(PlayerTest, WallsAtZeroAndThreeHundredFourStopTheWalkNotTheTiles)
{
    struct Case {
        int keys;
        int framesToWall;
        float wall;
    };
    // From x 60 at 2 pixels per frame, the left wall is reached in 60 / 2 = 30 frames. The right
    // wall at 304 is reached in (304 - 60) / 2 = 122 frames.
    for (Case c : {Case{PadLeft, 30, 0}, Case{PadRight, 122, 304}}) {
        SetUp();  // a fresh game and player
        for (int frame = 1; frame <= c.framesToWall; frame++)
            Step(c.keys);
        EXPECT_EQ(player->x, c.wall);
        std::set<int> tiles;
        for (int frame = 0; frame < 10; frame++) {
            Step(c.keys);
            EXPECT_EQ(player->x, c.wall);
            EXPECT_EQ(player->vx, 0);
            tiles.insert(Tile());
        }
        // vx is 0 against the wall, yet all three walking tiles keep appearing.
        EXPECT_EQ(tiles.size(), 3u) << "the walk cycle goes on";
    }
}

TEST_F(PlayerLoopTest, StandingJumpRisesToOneEighteenAndLandsInItsFortySecondFrame)
{
    Play(45, [](int frame) { return frame == 1 ? PadButton1 : 0; });

    // The first frame rises 4, and each later frame rises 0.2 less: 160 - 4 = 156, then 156 - 3.8
    // = 152.2, and so on. Rises 1 to 20 add up to 20 × 4 - 0.2 × 190 = 42, giving 118. Frame 21
    // rises 0, and the fall mirrors the rise back to 160 in frame 41.
    const std::map<int, float> heights = {{1, 156},   {2, 152.2f}, {3, 148.6f}, {4, 145.2f}, {5, 142},
                                          {20, 118},  {21, 118},   {40, 156},   {41, 160}};
    for (auto [frame, y] : heights)
        EXPECT_NEAR(seen[frame].y, y, 1e-4) << "frame " << frame;
    for (int frame = 1; frame <= 42; frame++) {
        EXPECT_EQ(seen[frame].tile, TileJumpLeft) << "frame " << frame;
        EXPECT_EQ(seen[frame].x, 60);
        // The jump flag is cleared in frame 42, one frame after y is back at 160. In that frame
        // keepVY reads 4.
        EXPECT_EQ(seen[frame].jumping, frame < 42 ? 1 : 0) << "frame " << frame;
        if (frame != 20 && frame != 21) {
            EXPECT_GT(seen[frame].y, 118.001f) << "the apex is frames 20 and 21 alone, not " << frame;
        }
    }
    EXPECT_LT(seen[19].y, seen[18].y);
    EXPECT_GT(seen[22].y, seen[21].y);
    EXPECT_EQ(seen[42].y, 160);
    EXPECT_EQ(seen[42].keepVY, 4);
    EXPECT_EQ(seen[43].tile, TileStand);

    // One jump voice, and it plays only in the press frame.
    EXPECT_EQ(voices, (std::map<int, int>{{1, 1}}));
    auto plays = Kit.Named("PlaySoundEffect");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].args, (std::vector<long long>{1, PlayBackground, 1}));
}

// The press frame stores keepVX 2 from the held right. After that, left held in the air changes
// neither the tile nor the speed.
TEST_F(PlayerTest, RunningJumpKeepsItsSpeedAndTileWhateverIsHeld)
{
    // Right at the press, then left held in the air.
    Step(PadRight | PadButton1);
    EXPECT_EQ(player->keepVX, 2);
    int frames = 1;
    while (player->jumping) {
        EXPECT_EQ(Tile(), TileJumpRight);
        Step(PadLeft);
        frames++;
    }
    EXPECT_EQ(frames, 42);
    // 42 frames at the stored 2 pixels per frame take the player from 60 to 144.
    EXPECT_EQ(player->x, 60 + 84);
    // The walk count goes up each frame a direction is held, in the air as well as on the ground.
    EXPECT_EQ(player->count, 42) << "a held direction keeps the walk count running";
}

TEST_F(PlayerTest, DirectionHeldInTheAirStillMakesPuffsWithTheHeldSpeed)
{
    for (int frame = 1; frame <= 20; frame++)
        Step(PadRight);
    Step(PadRight | PadButton1);  // frame 21
    for (int frame = 22; frame <= 49; frame++)
        Step(PadLeft);
    ASSERT_TRUE(Puffs().empty());
    float before = player->x;
    // Frames 1 to 49 held a direction, so this is the fiftieth frame of the walk count.
    Step(PadLeft);  // frame 50: the 50th walking frame from the first
    ASSERT_TRUE(player->jumping);
    auto puffs = Puffs();
    ASSERT_EQ(puffs.size(), 1u);
    // The puff starts at the player's x from before this frame's move. It drifts opposite to the
    // held key, while the player still moves by the jump's +2.
    EXPECT_EQ(puffs[0]->x, before);
    EXPECT_EQ(puffs[0]->vx, 1) << "away from the held left, not the jump's right";
    EXPECT_EQ(puffs[0]->image, ImageCode(TilePuffRight));
    EXPECT_EQ(player->x, before + 2);
}

TEST_F(PlayerTest, JumpIntoTheWallKeepsItsStoredSpeed)
{
    player->x = 10;
    Step(PadLeft | PadButton1);
    // Only the empty pad from here on; the jump's stored speed alone carries the player to the
    // wall at 0.
    while (player->jumping)
        Step(0);
    EXPECT_EQ(player->x, 0);
    // The wall stops x but leaves the stored speed at -2.
    EXPECT_EQ(player->keepVX, -2);
    EXPECT_EQ(Tile(), TileJumpLeft);
}

TEST_F(PlayerTest, NewJumpNeedsANewPressAfterTheLanding)
{
    struct Case {
        const char* name;
        std::set<int> held;  // frames with the button held
        std::vector<int> jumps;
    };
    // The landing frame is 42 and the first free frame is 43. A press that is new in frame 42 is
    // used up without a jump, while a press that is new in frame 43 starts one.
    std::set<int> heldThrough, pressedAtLanding = {1}, pressedAfter = {1, 43};
    for (int frame = 1; frame <= 100; frame++)
        heldThrough.insert(frame);
    for (int frame = 42; frame <= 100; frame++)
        pressedAtLanding.insert(frame);
    const Case cases[] = {
        {"held from the first frame", heldThrough, {1}},
        {"pressed in the landing frame and held", pressedAtLanding, {1}},
        {"pressed in the frame after the landing", pressedAfter, {1, 43}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh game and player
        std::vector<int> jumps;
        for (int frame = 1; frame <= 100; frame++) {
            bool wasJumping = player->jumping;
            Step(c.held.count(frame) ? PadButton1 : 0);
            if (!wasJumping && player->jumping)
                jumps.push_back(frame);
        }
        EXPECT_EQ(jumps, c.jumps);
        // Each jump plays exactly one sound effect.
        EXPECT_EQ(Kit.Count("PlaySoundEffect"), static_cast<int>(c.jumps.size()));
    }
}

TEST_F(PlayerLoopTest, PuffEveryFiftiethWalkingFrameDriftsBackForElevenDrawings)
{
    struct Case {
        const char* name;
        int walkFrom;
        int keys;
        int tile;                    // the puff's tile
        std::vector<int> madeIn;     // frames
        std::vector<int> firstX1;    // screen x of each puff's first drawing
        int drift;                   // screen pixels per frame
    };
    // The two tile numbers are the literal tile values for a right walk and a left walk.
    const Case cases[] = {
        // count is 0 from the start, so the first puff waits one frame more.
        {"right from the first frame", 1, PadRight, 7, {50, 100, 150}, {314, 514, 606}, -2},
        // Left after standing: the first puff in the 49th walking frame, at
        // the wall from there on, drifting right.
        {"left after ten standing frames", 11, PadLeft, 22, {59, 109, 159}, {2, 2, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGame();
        seen.clear();
        puffDrawings.clear();
        voices.clear();
        // This fixture's SetUp does not run between cases, so ResetGame and the clears above reset
        // the state instead.
        Play(175, [&](int frame) { return frame >= c.walkFrom ? c.keys : 0; });

        // Expects each puff to be drawn in its making frame and the ten frames after it. Puffs
        // must never overlap, and nothing may be drawn in any other frame.
        std::set<int> framesExpected;  // each puff is drawn in 11 frames running
        for (size_t i = 0; i < c.madeIn.size(); i++) {
            int made = c.madeIn[i];
            for (int k = 0; k < 11; k++)
                framesExpected.insert(made + k);
            ASSERT_EQ(puffDrawings.count(made), 1u) << "puff " << i << " made in " << made;
            ASSERT_EQ(puffDrawings[made].size(), 1u);
            const SpriteDraw& first = puffDrawings[made][0];
            EXPECT_EQ(first.x, c.firstX1[i]);
            EXPECT_EQ(first.y, 320);  // 2 x 160.2
            EXPECT_EQ(first.tile, c.tile);
            ASSERT_EQ(puffDrawings.count(made + 10), 1u);
            const SpriteDraw& last = puffDrawings[made + 10][0];
            // Ten frames of drift move the puff 10 × drift screen pixels, for example 314 - 20 =
            // 294.
            EXPECT_EQ(last.x, c.firstX1[i] + 10 * c.drift);
            EXPECT_EQ(last.y, 324);  // 2 x about 162.2
        }
        std::set<int> framesDrawn;
        for (auto& [frame, drawings] : puffDrawings) {
            EXPECT_EQ(drawings.size(), 1u) << "frame " << frame;
            framesDrawn.insert(frame);
        }
        EXPECT_EQ(framesDrawn, framesExpected);
    }
}

TEST_F(PlayerTest, FullEffectLayerMakesNoPuffAndTheWalkGoesOn)
{
    for (int i = 24; i < 36; i++)
        ChipTable[i] = new CActEffect();
    std::vector<CChip*> before(ChipTable + 24, ChipTable + 36);
    for (int frame = 1; frame <= 60; frame++)
        Step(PadRight);
    // Every slot still holds the same effect, so no puff replaced anything in the layer.
    EXPECT_EQ(std::vector<CChip*>(ChipTable + 24, ChipTable + 36), before);
    // 60 frames at 2 pixels per frame; a missing puff does not interrupt the walk.
    EXPECT_EQ(player->x, 60 + 120);
}

TEST_F(PlayerTest, StunFromStandingFliesTwentyEightFramesSlidesAHundredTwoAndIgnoresInput)
{
    Step(0);
    player->Stun();
    EXPECT_EQ(player->stunned, 1);
    // From standing, the throw goes right at 1, with an upward speed of -4.
    EXPECT_EQ(player->keepVX, 1);
    EXPECT_EQ(player->keepVY, -4);
    EXPECT_EQ(player->image, ImageCode(TileStand)) << "the tile changes with the next move";

    // Every key, the jump newly pressed every other frame.
    const int mash[] = {PadLeft | PadButton1, PadRight};
    int frame = 0, landedIn = 0, apexIn = 0;
    float apex = 160;
    while (player->stunned) {
        frame++;
        ASSERT_LE(frame, 200);
        bool wasSliding = player->sliding;
        Step(mash[frame % 2]);
        EXPECT_EQ(Tile(), TileStunRight) << "frame " << frame;
        if (player->y < apex) {
            apex = player->y;
            apexIn = frame;
        }
        if (!wasSliding && player->sliding)
            landedIn = frame;
    }
    // The flight lands in frame 28 with its apex in frame 14, exactly halfway.
    EXPECT_EQ(landedIn, 28);
    EXPECT_EQ(apexIn, 14);
    EXPECT_NEAR(apex, 131.3, 1e-4);
    // Sliding starts in frame 28, and stunned clears at frame 130: 102 frames of slide.
    EXPECT_EQ(frame, 130) << "102 frames of slide";
    EXPECT_NEAR(player->x - 60, 38, 0.01);
    EXPECT_EQ(player->y, 160);
    EXPECT_EQ(player->jumping, 0);
    // No key is read during the stun, so no jump voice plays and no puff appears.
    EXPECT_EQ(Kit.Count("PlaySoundEffect"), 0);
    EXPECT_TRUE(Puffs().empty());

    float x = player->x;
    Step(PadLeft);
    EXPECT_EQ(player->x, x - 2) << "the next frame is an ordinary one";
}

TEST_F(PlayerTest, StunThrowsAtHalfTheFinalSpeedOrRightAtOne)
{
    struct Case {
        const char* name;
        float x;
        int keys;
        float keepVX;
        int tile;
    };
    // keepVX is half the walking speed, 2 / 2 = 1 with the sign of the walk. When vx is 0, as
    // against the wall, the throw goes right at 1.
    const Case cases[] = {
        {"walking left", 60, PadLeft, -1, TileStunLeft},
        {"walking right", 60, PadRight, 1, TileStunRight},
        {"stopped by the wall", 0, PadLeft, 1, TileStunRight},
        {"in a running jump", 60, PadRight | PadButton1, 1, TileStunRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh game and player
        player->x = c.x;
        Step(c.keys);
        // A copy taken just before Stun, so the checks below confirm that Stun changes only
        // keepVX, keepVY and stunned.
        CPlayer was = *player;
        player->Stun();
        EXPECT_EQ(player->keepVX, c.keepVX);
        EXPECT_EQ(player->keepVY, -4);
        EXPECT_EQ(player->stunned, 1);
        EXPECT_EQ(player->jumping, was.jumping);
        EXPECT_EQ(player->sliding, was.sliding);
        EXPECT_EQ(player->count, was.count);
        EXPECT_EQ(player->image, was.image);
        EXPECT_EQ(player->x, was.x);
        EXPECT_EQ(player->vx, was.vx);
        Step(c.keys);
        EXPECT_EQ(Tile(), c.tile);
        while (!player->sliding)
            Step(0);
        // Landing from the stun flight clears jumping as well.
        EXPECT_EQ(player->jumping, 0) << "the flight's landing ends a jump too";
        EXPECT_EQ(Tile(), c.tile);
    }
}

TEST_F(PlayerTest, BounceDownTurnsOnlyARiseIntoAFall)
{
    struct Case {
        float keepVY;
        float after;
    };
    // Only a negative keepVY, which is a rise, flips: -2.6 becomes 2.6. Zero and a fall of 1.5
    // stay as they are.
    for (Case c : {Case{-2.6f, 2.6f}, Case{0, 0}, Case{1.5f, 1.5f}}) {
        SCOPED_TRACE(c.keepVY);
        SetUp();  // a fresh game and player
        player->y = 100;
        player->x = 80;
        player->vx = 2;
        player->vy = -3;
        player->jumping = 1;
        player->keepVX = 2;
        player->keepVY = c.keepVY;
        player->count = 7;
        player->image = ImageCode(TileJumpRight);
        player->BounceDown();
        EXPECT_EQ(player->keepVY, c.after);
        EXPECT_EQ(player->x, 80);
        EXPECT_EQ(player->y, 100);
        EXPECT_EQ(player->vx, 2);
        EXPECT_EQ(player->vy, -3);
        EXPECT_EQ(player->jumping, 1);
        EXPECT_EQ(player->keepVX, 2);
        EXPECT_EQ(player->count, 7);
        EXPECT_EQ(player->image, ImageCode(TileJumpRight));
        Step(0);
        // The next move changes y by exactly the new keepVY, for example 100 + 2.6 = 102.6.
        EXPECT_EQ(player->y, 100 + c.after);
    }
}

}  // namespace
