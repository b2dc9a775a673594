// The radish that sprouts from the ground and stuns the creature.
#pragma once

#include "Chip.h"

constexpr int PhaseSprout = 0;
constexpr int PhaseStand = 1;
constexpr int PhaseSink = 2;

class CRadish : public CChip {
public:
    CRadish();
    ~CRadish() override;
    int Move() override;

    std::int32_t phase;
};

int SpawnRadish();
