#include "Radish.h"

CRadish::CRadish() : phase(PhaseSprout)
{
    y = 161.6f;
    image = 380;
    alive = 1;
}

CRadish::~CRadish() {}
int CRadish::Move() { return 0; }

int SpawnRadish() { return 0; }
