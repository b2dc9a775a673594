#include "HiScore.h"

int LoadHiScore() { return 0; }
void SaveHiScore(int) {}
