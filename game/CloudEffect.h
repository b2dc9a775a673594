// A cloud drifting left in one of four rows of the sky.
#pragma once

#include "Chip.h"

// A cloud comes in at logical x CloudStartX in one of CloudLanes lanes,
// CloudLaneHeight rows apart from the top of the sky; lane n drifts left by
// CloudSpeed + n * CloudSpeedStep logical pixels a frame.
constexpr int CloudStartX = 304;
constexpr int CloudLanes = 4;
constexpr int CloudLaneHeight = 16;
constexpr double CloudSpeed = 0.1;
constexpr double CloudSpeedStep = 0.2;

class CCloudEffect : public CChip {
public:
    CCloudEffect();
    ~CCloudEffect() override;
    int Move() override;
    int Draw() override;  // 64x32 on the screen
};

int SpawnCloud();
