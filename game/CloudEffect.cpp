#include "CloudEffect.h"

#include "MediaKit.h"
#include "Tiles.h"

// A cloud starts at the right edge in one of four rows at the top of the sky;
// the lower the row, the faster it drifts left.
CCloudEffect::CCloudEffect()
{
    x = CloudStartX;
    y = static_cast<float>(CloudLaneHeight * GetRandomUpTo(CloudLanes - 1));
    image = ImageCode(TileCloud);
    alive = 1;
    // Worked out in double and rounded once: 0.1, 0.3, 0.5 or 0.7.
    vx = static_cast<float>(y / CloudLaneHeight * CloudSpeedStep + CloudSpeed);
}

CCloudEffect::~CCloudEffect() {}

int CCloudEffect::Move()
{
    x = x - vx;
    if (x < -16)
        alive = 0;
    return 0;
}

// The 16x16 tile stretched to 64x32 on the screen.
int CCloudEffect::Draw() { return DrawWideChipImage(x, y, static_cast<int>(GetImage())); }

int SpawnCloud()
{
    CreateChip<CCloudEffect>(LayerBack);
    return 0;
}
