// The egg.
#pragma once

#include "Chip.h"

class CBall : public CChip {
public:
    CBall();
    ~CBall() override;
    int Move() override;
    void HitByCrow();

    std::uint8_t moving;
    float keepVX;
    float keepVY;
    std::uint8_t landed;  // this stay on the ground has had its drop effect

private:
    void ScoreKnock();
};
