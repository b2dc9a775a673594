// The egg: gravity, the knocks that score, the light bounce off a creature on
// the ground, and the landing that puts the score back to 0.
#include "Ball.h"

#include "Game.h"
#include "MediaKit.h"
#include "Player.h"
#include "ScoreEffect.h"
#include "Tiles.h"

int Score = 0;
int HiScore = 0;

constexpr float MaxFallSpeed = 6;
constexpr float ButtSpeed = -6;    // straight up after a head-butt
constexpr float BounceSpeed = -3;  // after a light bounce or a crow's knock
constexpr float SideSpeed = 2;
constexpr int EggImage = ImageCode(TileEgg);
constexpr int StruckImage = ImageCode(TileEggStruck);

CBall::CBall() : moving(0), keepVX(0), keepVY(0), landed(0)
{
    x = 100;
    y = Ground;
    moving = 1;
    keepVY = ButtSpeed;
    image = EggImage;
    keepVX = 0;
    alive = 1;
    landed = 0;
}

CBall::~CBall() {}

CBall* GetBall() { return static_cast<CBall*>(ChipAt(BallIndex)); }

// A knock that scores: the score rises with its mark, and the egg's next
// landing makes a drop mark again.
void CBall::ScoreKnock()
{
    Score = Score + 1;
    SpawnScoreEffect();
    landed = 0;
}

int CBall::Move()
{
    vx = keepVX;
    vy = 0;
    image = EggImage;

    if (moving) {
        vy = keepVY;
        // One rounding of the double sum into the stored speed.
        keepVY = static_cast<float>(keepVY + 0.2);
        if (keepVY > MaxFallSpeed)
            keepVY = MaxFallSpeed;
    }

    CPlayer* player = GetPlayer();
    if (player != nullptr) {
        float px = player->GetX();
        float py = player->GetY();
        // The differences are formed in 32-bit floats.
        float dx = x - px;
        float dy = y - py;
        if (Touches(dx, dy)) {
            if (player->keepVY < 0) {
                // Head-butt by a rising creature.
                image = StruckImage;
                moving = 1;
                keepVY = ButtSpeed;
                keepVX = static_cast<float>(keepVX + player->keepVX * 0.5);
                if (keepVX == 0)
                    keepVX = px >= x ? -SideSpeed : SideSpeed;
                vx = keepVX;
                player->BounceDown();
                ScoreKnock();
            } else if (!player->jumping) {
                // Light bounce off a creature standing or walking into it.
                image = StruckImage;
                moving = 1;
                keepVY = BounceSpeed;
                keepVX = px >= x ? -SideSpeed : SideSpeed;
                vx = keepVX;
                if (py > y)
                    landed = 0;
            }
            // A falling jumper passes through.
        }
    }

    // The sums tested against the walls and the ground are the 32-bit sums
    // that the step below stores.
    float nextX = x + vx;
    if (nextX < 0 || nextX > RightWall) {
        vx = 0;
        int r = GetRandomUpTo(10);
        float f = static_cast<float>(r / 10.0);
        keepVX = -(keepVX * f);
        ScoreKnock();
    }

    float nextY = y + vy;
    if (nextY >= Ground) {
        vy = 0;
        y = Ground;
        keepVX = 0;
        if (landed == 0) {
            landed = 1;
            SpawnDropEffect();
        }
        Score = 0;
    }

    x = x + vx;
    y = y + vy;
    return 0;
}

void CBall::HitByCrow()
{
    moving = 1;
    keepVY = BounceSpeed;
    keepVX = -keepVX;
    ScoreKnock();
}
