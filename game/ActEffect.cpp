#include "ActEffect.h"

CActEffect::CActEffect() { alive = 1; }
CActEffect::~CActEffect() {}
int CActEffect::Move() { return 0; }

int SpawnActEffect() { return 0; }
