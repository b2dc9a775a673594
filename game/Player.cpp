#include "Player.h"

CPlayer::CPlayer() : jumping(0), keepVX(0), keepVY(0), stunned(0), sliding(0)
{
    x = 60;
    y = 160;
    image = 340;
    alive = 1;
}

CPlayer::~CPlayer() {}

int CPlayer::Move() { return 0; }
int CPlayer::MoveStunned() { return 0; }
void CPlayer::BounceDown() {}
void CPlayer::Stun() {}
