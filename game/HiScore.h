// The best score, kept between runs in "Hoplinder.dat".
#pragma once

#include <array>
#include <cstdint>
#include <span>

int LoadHiScore();
void SaveHiScore(int value);

// Set-up: holds the record against other copies of the game until the
// process ends. -1 when another copy holds it, with a line on stderr.
int LockHiScore();

// The record's bytes, apart from the file. The decoding takes what a file
// gave: positions past its end count as 0, bytes past the eighth are ignored.
constexpr int HiScoreRecordSize = 8;
std::array<std::uint8_t, HiScoreRecordSize> EncodeHiScore(int value);
int DecodeHiScore(std::span<const std::uint8_t> bytes);

// For the tests: one step of the save's route through a fresh file, or the
// lock, fails with `error`, the next `times` times it is taken (-1: every
// time; HiScoreStep::None: no step fails).
enum class HiScoreStep { None, Create, Write, Sync, Close, Rename, Lock };
void FailHiScoreStep(HiScoreStep step, int error, int times = -1);
// As the program starts: the lock released, no step made to fail.
void ResetHiScore();
