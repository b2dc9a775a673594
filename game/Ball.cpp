#include "Ball.h"

#include "Game.h"

int Score = 0;
int HiScore = 0;

CBall::CBall() : moving(0), keepVX(0), keepVY(0), landed(0)
{
    x = 100;
    y = 160;
    moving = 1;
    keepVY = -6;
    image = 50;
    keepVX = 0;
    alive = 1;
    landed = 0;
}

CBall::~CBall() {}
int CBall::Move() { return 0; }
void CBall::HitByCrow() {}
