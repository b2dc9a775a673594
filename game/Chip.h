// The actor base, the actor table and sprite drawing.
#pragma once

#include <cstdint>

#include "Tiles.h"

// The playfield, in logical pixels, drawn doubled on the 640x480 screen. An
// actor on the ground has the top of its tile at Ground, and a tile's left
// edge stays from 0 to RightWall.
constexpr int PlayfieldWidth = 320;
constexpr int PlayfieldHeight = 240;
constexpr float Ground = 160;
constexpr float RightWall = PlayfieldWidth - TileSize;

// Every thing that moves or animates is a CChip, its position in logical
// playfield pixels.
class CChip {
public:
    CChip();
    virtual ~CChip();
    virtual int Move() = 0;   // one frame of movement and state
    virtual int Draw();       // the tile GetImage() at twice (x, y), 32x32
    virtual float GetX();
    virtual float GetY();
    virtual float GetVX();
    virtual float GetVY();
    virtual float GetAlive();
    virtual float GetImage(); // image / 10: the tile number

    float x;
    float y;
    float vx;
    float vy;
    std::int32_t alive;  // 0: removed at the end of its visit
    std::int32_t image;  // ImageCode of its tile
    std::int32_t count;
};

class CPlayer;
class CBall;

// Layers: slot ranges of ChipTable, drawn back to front.
constexpr int LayerEffect = 0;  // slots 24-35
constexpr int LayerActor = 1;   // slots 12-23
constexpr int LayerBack = 2;    // slots 0-11
constexpr int ChipTableSize = 36;

extern CChip* ChipTable[ChipTableSize];
extern int PlayerIndex;
extern int BallIndex;

int GetEmpyIndex(int layer);  // lowest free slot of the layer, or -1

// Creating an actor: it goes into the lowest free slot of its layer, which
// owns it from then on; a full layer makes nothing. Gives the slot, or -1.
template <class Chip, class... Args>
int CreateChip(int layer, Args... args)
{
    int index = GetEmpyIndex(layer);
    if (index != -1)
        ChipTable[index] = new Chip(args...);
    return index;
}

// Two actors touch when both differences of their coordinates, truncated
// toward zero, lie strictly within 16. The caller forms the differences.
bool Touches(double dx, double dy);
int DeleteAllChips();
int VisitChip(int index);  // one slot's turn in a frame: move, draw, remove if dead
CChip* ChipAt(int index);  // the actor in a slot; none for an empty slot or a bad index

// The player and the egg, in the slots set-up remembers; each is defined
// beside its class.
CPlayer* GetPlayer();
CBall* GetBall();

int DrawChipImage(float x, float y, int tile);
int DrawWideChipImage(float x, float y, int tile);
