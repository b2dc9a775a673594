// The yellow creature that the player steers.
#pragma once

#include "Chip.h"

class CPlayer : public CChip {
public:
    CPlayer();
    ~CPlayer() override;
    int Move() override;
    int MoveStunned();
    void BounceDown();  // a rise turns into a fall at the same speed
    void Stun();        // thrown up by the radish

    std::uint8_t jumping;
    float keepVX;
    float keepVY;  // next frame's vertical speed, gravity already added
    std::uint8_t stunned;
    std::uint8_t sliding;
};
