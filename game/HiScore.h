// The best score, kept between runs in "Hoplinder.dat".
#pragma once

int LoadHiScore();
void SaveHiScore(int value);
