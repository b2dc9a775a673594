#include "Chip.h"

#include <cstdlib>

#include "Game.h"
#include "MediaKit.h"

CChip* ChipTable[ChipTableSize] = {};
int PlayerIndex = -1;
int BallIndex = -1;

CChip::CChip() : x(0), y(0), vx(0), vy(0), alive(0), image(0), count(0) {}
CChip::~CChip() {}

int CChip::Draw()
{
    return DrawChipImage(x, y, static_cast<int>(GetImage()));
}

float CChip::GetX() { return x; }
float CChip::GetY() { return y; }
float CChip::GetVX() { return vx; }
float CChip::GetVY() { return vy; }
float CChip::GetAlive() { return static_cast<float>(alive); }
float CChip::GetImage() { return static_cast<float>(image / 10); }

int GetEmpyIndex(int layer)
{
    int first;
    switch (layer) {
    case LayerEffect: first = 24; break;
    case LayerActor: first = 12; break;
    case LayerBack: first = 0; break;
    default:
        ShowMessageBox("no index", "GetEmpyIndex");
        return -1;
    }
    for (int i = first; i < first + 12; i++) {
        if (ChipTable[i] == nullptr)
            return i;
    }
    return -1;
}

int DeleteAllChips()
{
    for (CChip*& chip : ChipTable) {
        if (chip != nullptr) {
            delete chip;
            chip = nullptr;
        }
    }
    return 0;
}

bool Touches(double dx, double dy)
{
    return std::abs(static_cast<int>(dx)) < TileSize && std::abs(static_cast<int>(dy)) < TileSize;
}

// Each step takes the actor from its slot afresh; an actor that reports
// itself dead has still moved and been drawn in this frame.
int VisitChip(int index)
{
    if (ChipTable[index] == nullptr)
        return 0;
    ChipTable[index]->Move();
    ChipTable[index]->Draw();
    if (ChipTable[index]->GetAlive() == 0) {
        delete ChipTable[index];
        ChipTable[index] = nullptr;
    }
    return 0;
}

// The player's and the egg's indices are set once at set-up; before that (or
// with a bad index) there is no such actor rather than a read outside the table.
CChip* ChipAt(int index)
{
    return (index >= 0 && index < ChipTableSize) ? ChipTable[index] : nullptr;
}

// Doubling is exact; the conversion truncates toward zero, and the far corner
// is the truncated corner plus the size, so the square is always 32 pixels.
int DrawChipImage(float x, float y, int tile)
{
    int X = static_cast<int>(2 * x);
    int Y = static_cast<int>(2 * y);
    return DrawImageStretched(X, Y, X + 2 * TileSize, Y + 2 * TileSize, ChipImage[tile], 1);
}

int DrawWideChipImage(float x, float y, int tile)
{
    int X = static_cast<int>(2 * x);
    int Y = static_cast<int>(2 * y);
    return DrawImageStretched(X, Y, X + 4 * TileSize, Y + 2 * TileSize, ChipImage[tile], 1);
}
