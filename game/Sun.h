// The sun, crawling across the sky once per run.
#pragma once

#include "Chip.h"

class CSun : public CChip {
public:
    CSun();
    ~CSun() override;
    int Move() override;
};
