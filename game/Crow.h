// The crow that crosses the sky and knocks the egg.
#pragma once

#include "Chip.h"

class CCrow : public CChip {
public:
    CCrow();
    ~CCrow() override;
    int Move() override;

    float accelY;
    float voiceTimer;
};

int SpawnCrow();
