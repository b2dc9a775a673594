#include "Radish.h"

#include "Game.h"
#include "MediaKit.h"
#include "Player.h"
#include "Tiles.h"

// The radish rises 18 moves, stands 501 and sinks 17; y moves by this step.
constexpr float RadishStep = 0.1f;
constexpr int RiseMoves = 16;    // the rise ends when count passes this
constexpr int StandMoves = 500;  // the stand ends when count passes this
constexpr int SinkMoves = 16;    // the radish is gone when count passes this

CRadish::CRadish()
{
    x = static_cast<float>(GetRandomUpTo(160) + 80);
    y = 161.6f;  // 1.6 below the line the creatures stand on
    vx = 0;
    vy = 0;
    image = ImageCode(TileRadish);
    alive = 1;
    count = 0;
    phase = PhaseSprout;
}

CRadish::~CRadish() {}

// A small sideways wobble of -0.5 to +0.5 in tenths while it rises or sinks.
static void Jitter(CRadish& radish)
{
    int r = GetRandomUpTo(10);
    radish.x = static_cast<float>(radish.x + (r - 5) * 0.1);
}

// A creature that is not already stunned and comes within 16 pixels on each
// axis (its top against the radish's middle) is thrown up, and the radish
// sinks at once.
static void TouchPlayer(CRadish& radish)
{
    CPlayer* player = GetPlayer();
    if (player == nullptr || player->stunned)
        return;
    double dx = static_cast<double>(player->GetX()) - radish.x;
    double dy = static_cast<double>(player->GetY()) - (static_cast<double>(radish.y) + 8);
    if (!Touches(dx, dy))
        return;
    PlaySoundEffect(VoiceOuch, PlayBackground, 1);
    player->Stun();
    radish.phase = PhaseSink;
    radish.count = 0;
}

int CRadish::Move()
{
    switch (phase) {
    case PhaseSprout:
        y = y - RadishStep;
        Jitter(*this);
        if (count > RiseMoves) {
            phase = PhaseStand;
            count = 0;
        }
        break;
    case PhaseStand:
        if (count > StandMoves) {
            phase = PhaseSink;
            count = 0;
        }
        // The last standing move can still hit.
        TouchPlayer(*this);
        break;
    case PhaseSink:
        y = y + RadishStep;
        Jitter(*this);
        if (count > SinkMoves)
            alive = 0;
        break;
    }
    count++;
    return 0;
}

int SpawnRadish()
{
    CreateChip<CRadish>(LayerActor);
    return 0;
}
