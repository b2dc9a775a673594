#include "ActEffect.h"

#include "Player.h"
#include "Tiles.h"

constexpr float PuffDrift = 0.2f;   // downwards, per frame
constexpr float PuffSpeed = 0.5f;   // share of the walking speed, backwards
constexpr int PuffFrames = 10;      // removed after its 11th move
constexpr int ImagePuffLeft = ImageCode(TilePuffLeft);
constexpr int ImagePuffRight = ImageCode(TilePuffRight);

// The puff starts where the player stands and drifts the other way.
CActEffect::CActEffect()
{
    CPlayer* player = GetPlayer();
    if (player != nullptr) {
        x = player->GetX();
        y = player->GetY();
        vx = -player->GetVX() * PuffSpeed;
    }
    alive = 1;
    count = 0;
    image = vx >= 0 ? ImagePuffRight : ImagePuffLeft;
    vy = PuffDrift;
}

CActEffect::~CActEffect() {}

int CActEffect::Move()
{
    x = x + vx;
    y = y + vy;
    count = count + 1;
    if (count > PuffFrames)
        alive = 0;
    return 0;
}

int SpawnActEffect()
{
    CreateChip<CActEffect>(LayerEffect);
    return 0;
}
