// The dust puff that a walking creature leaves behind.
#pragma once

#include "Chip.h"

class CActEffect : public CChip {
public:
    CActEffect();
    ~CActEffect() override;
    int Move() override;
};

int SpawnActEffect();
