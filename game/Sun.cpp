#include "Sun.h"

CSun::CSun()
{
    x = 16;
    y = 5;
    vx = 0.01f;
    alive = 1;
    image = 370;
}

CSun::~CSun() {}
int CSun::Move() { return 0; }
