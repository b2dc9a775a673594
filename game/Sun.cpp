#include "Sun.h"

// The sun starts at the left of the sky and crawls right by the float nearest
// 0.01 a frame; once past the right edge it is gone for the rest of the run.
CSun::CSun()
{
    x = 16;
    y = 5;
    vx = 0.01f;
    alive = 1;
    image = 370;
}

CSun::~CSun() {}

int CSun::Move()
{
    x = x + vx;
    if (x > 320)
        alive = 0;
    return 0;
}
