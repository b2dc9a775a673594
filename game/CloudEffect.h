// A cloud drifting left in one of four rows of the sky.
#pragma once

#include "Chip.h"

class CCloudEffect : public CChip {
public:
    CCloudEffect();
    ~CCloudEffect() override;
    int Move() override;
    int Draw() override;  // 64x32 on the screen
};

int SpawnCloud();
