#include "Crow.h"

CCrow::CCrow() : accelY(0.1f), voiceTimer(0)
{
    vx = 0.6666667f;
    vy = 1;
    image = 240;
    alive = 1;
}

CCrow::~CCrow() {}
int CCrow::Move() { return 0; }

int SpawnCrow() { return 0; }
