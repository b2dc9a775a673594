#include "CloudEffect.h"

CCloudEffect::CCloudEffect()
{
    x = 304;
    image = 360;
    alive = 1;
}

CCloudEffect::~CCloudEffect() {}
int CCloudEffect::Move() { return 0; }
int CCloudEffect::Draw() { return DrawWideChipImage(x, y, static_cast<int>(GetImage())); }

int SpawnCloud() { return 0; }
