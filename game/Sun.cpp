#include "Sun.h"

#include "Tiles.h"

// The sun starts at the left of the sky and crawls right by the float nearest
// 0.01 a frame; once past the right edge it is gone for the rest of the run.
CSun::CSun()
{
    x = 16;
    y = 5;
    vx = 0.01f;
    alive = 1;
    image = ImageCode(TileSun);
}

CSun::~CSun() {}

int CSun::Move()
{
    x = x + vx;
    if (x > PlayfieldWidth)
        alive = 0;
    return 0;
}
