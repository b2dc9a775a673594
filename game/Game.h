// The game's globals and its entry points: media handles, input bits, the
// frame clock, the score line and the score.
#pragma once

#include <cstdint>

#include "Tiles.h"

constexpr int ChipImageCount = 75;

// The background picture covers the playfield, one pixel a logical pixel:
// sky above the ground's two rows of tiles, black below them where the score
// line goes.
constexpr int SkyRows = 11;
constexpr int GrassY = SkyRows * TileSize;
constexpr int EarthY = GrassY + TileSize;

extern int ChipImage[ChipImageCount];  // tile n of the sprite sheet
extern int BackImage;                  // the 320x240 background picture
extern int VoiceTei;                   // the jump
extern int VoiceKaa;                   // the crow
extern int VoiceOuch;                  // the radish's knock

extern int KeyState;    // input bits held this frame
extern int KeyTrigger;  // held this frame and not in the previous one
extern std::uint32_t LastFrameTime;
extern int ScoreTextX;
extern int ScoreTextY;

extern int Score;    // knocks since the egg last landed
extern int HiScore;

int AppMain();
int GameMain();
int MakeBackground();
void ResetGameState();  // every global back to its value at the program's start
