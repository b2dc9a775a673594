// The effects that rise from a knocked egg (kind 1) and where it lands (kind 2).
#pragma once

#include "Chip.h"

class CScoreEffect : public CChip {
public:
    explicit CScoreEffect(int kind);
    ~CScoreEffect() override;
    int Move() override;

    std::int32_t kind;
};

int SpawnScoreEffect();
int SpawnDropEffect();
