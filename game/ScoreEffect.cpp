#include "ScoreEffect.h"

CScoreEffect::CScoreEffect(int kind) : kind(kind) { alive = 1; }
CScoreEffect::~CScoreEffect() {}
int CScoreEffect::Move() { return 0; }

int SpawnScoreEffect() { return 0; }
int SpawnDropEffect() { return 0; }
