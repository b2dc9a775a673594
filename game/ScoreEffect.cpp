// The effects of the score: a mark rising from each knock that scores, and a
// slower one where the egg lands.
#include "ScoreEffect.h"

#include "Ball.h"
#include "Game.h"
#include "Tiles.h"

constexpr int ScoreKind = 1;
constexpr int DropKind = 2;
constexpr int LifeFrames = 20;

CScoreEffect::CScoreEffect(int kind) : kind(kind)
{
    alive = 1;
    float ballX = 0;
    float ballY = 0;
    if (CBall* ball = GetBall()) {
        ballX = ball->GetX();
        ballY = ball->GetY();
    }
    if (kind == ScoreKind) {
        image = ImageCode(TileScoreMark);
        x = ballX;
        y = ballY + 8;
    } else {
        image = ImageCode(TileDropMark);
        x = ballX;
        y = ballY;
    }
}

CScoreEffect::~CScoreEffect() {}

int CScoreEffect::Move()
{
    alive = alive + 1;
    if (alive > LifeFrames)
        alive = 0;
    if (kind == ScoreKind)
        y = y - 1;
    else
        y = static_cast<float>(y - 0.5);
    return 0;
}

// Called right after a knock raised Score; the high score follows it whether
// or not there was room for the effect.
int SpawnScoreEffect()
{
    CreateChip<CScoreEffect>(LayerEffect, ScoreKind);
    if (Score >= HiScore)
        HiScore = Score;
    return 0;
}

int SpawnDropEffect()
{
    CreateChip<CScoreEffect>(LayerEffect, DropKind);
    return 0;
}
