#include "Player.h"

#include "ActEffect.h"
#include "Game.h"
#include "MediaKit.h"
#include "Tiles.h"

// Speeds are 32-bit floats, and so are these constants: the jump's and the
// flight's frame counts follow from rounding every step to a float.
constexpr float JumpGravity = 0.2f;
constexpr float StunGravity = 0.3f;
constexpr float StunThrow = 0.5f;     // share of the walking speed kept when thrown
constexpr float SlideFriction = 0.9f;
constexpr float FallCap = 4;
constexpr float WalkSpeed = 2;
constexpr float LeapSpeed = -4;       // upward speed of a jump or a throw
constexpr int PuffEvery = 50;
constexpr int SlideFrames = 100;      // the slide ends once count passes this

// Walking steps the image code by half a tile, so each step shows for two
// frames; the right-hand steps are the left-hand ones a sheet row further on.
constexpr int WalkStep = ImageCode(1) / 2;
constexpr int WalkCycle = ImageCode(WalkSteps);
constexpr int RightHand = ImageCode(SheetColumns);
constexpr int ImageStand = ImageCode(TileStand);
constexpr int ImageJumpLeft = ImageCode(TileJumpLeft);
constexpr int ImageJumpRight = ImageCode(TileJumpRight);
constexpr int ImageStunLeft = ImageCode(TileStunLeft);
constexpr int ImageStunRight = ImageCode(TileStunRight);
static_assert(TileWalkLeft == 0, "the walk cycle runs from image code 0");

CPlayer::CPlayer() : jumping(0), keepVX(0), keepVY(0), stunned(0), sliding(0)
{
    x = 60;
    y = Ground;
    image = ImageStand;
    alive = 1;
}

CPlayer::~CPlayer() {}

CPlayer* GetPlayer() { return static_cast<CPlayer*>(ChipAt(PlayerIndex)); }

int CPlayer::Move()
{
    vx = 0;
    vy = 0;

    if (stunned) {
        // Thrown or sliding: the input of this frame is lost.
        MoveStunned();
    } else {
        // Left is tested first, so it wins when both are held.
        if (KeyState & PadLeft) {
            vx = -WalkSpeed;
            image = (image + WalkStep) % WalkCycle;
        } else if (KeyState & PadRight) {
            vx = WalkSpeed;
            image = (image + WalkStep) % WalkCycle + RightHand;
        } else {
            image = ImageStand;
            count = 0;
        }

        // A puff every 50 frames of walking, where the creature stands now.
        if (vx != 0 && count % PuffEvery == PuffEvery - 1)
            SpawnActEffect();

        if (!jumping && (KeyTrigger & PadButton1)) {
            jumping = 1;
            keepVY = LeapSpeed;
            keepVX = vx;
            PlaySoundEffect(VoiceTei, PlayBackground, 1);
        }

        // In the air the speed taken at the press steers, not the keys.
        if (jumping) {
            vy = keepVY;
            vx = keepVX;
            keepVY = keepVY + JumpGravity;
            image = keepVX > 0 ? ImageJumpRight : ImageJumpLeft;
            if (keepVY > FallCap)
                keepVY = FallCap;
        }
    }

    count = count + 1;

    if (x + vx < 0 || x + vx > RightWall)
        vx = 0;

    if (y + vy > Ground) {
        vy = 0;
        jumping = 0;
        y = Ground;
        if (stunned) {
            sliding = 1;
            count = 0;
        }
    }

    x = x + vx;
    y = y + vy;
    return 0;
}

int CPlayer::MoveStunned()
{
    if (!sliding) {
        vy = keepVY;
        vx = keepVX;
        keepVY = keepVY + StunGravity;
        if (keepVY > FallCap)
            keepVY = FallCap;
    } else {
        vx = keepVX;
        keepVX = keepVX * SlideFriction;
        if (count > SlideFrames) {
            sliding = 0;
            stunned = 0;
        }
    }
    image = keepVX > 0 ? ImageStunRight : ImageStunLeft;
    return 0;
}

void CPlayer::BounceDown()
{
    if (keepVY < 0)
        keepVY = -keepVY;
}

void CPlayer::Stun()
{
    stunned = 1;
    keepVY = LeapSpeed;
    keepVX = vx * StunThrow;
    // Standing still or stopped by a wall: thrown to the right.
    if (keepVX == 0)
        keepVX = 1;
}
