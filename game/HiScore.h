// The best score, kept between runs in "Hoplinder.dat".
#pragma once

#include <array>
#include <cstdint>
#include <span>

int LoadHiScore();
void SaveHiScore(int value);

// The record's bytes, apart from the file. The decoding takes what a file
// gave: positions past its end count as 0, bytes past the eighth are ignored.
constexpr int HiScoreRecordSize = 8;
std::array<std::uint8_t, HiScoreRecordSize> EncodeHiScore(int value);
int DecodeHiScore(std::span<const std::uint8_t> bytes);
