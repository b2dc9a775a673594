// The crow: crosses the sky left to right, bobbing and flapping, cawing as it
// sets off and 20 frames later, and knocking the egg whenever they touch.
#include "Crow.h"

#include "Ball.h"
#include "Game.h"
#include "MediaKit.h"
#include "Tiles.h"

// All of the crow's arithmetic is in 32-bit floats: summed that way, the
// flight takes 481 moves and the bob turns every 20 moves.
constexpr float FlightSpeed = 0.6666667f;
constexpr float BobAccel = 0.1f;
constexpr float BobLimit = 1;
constexpr int FlapFrames = 20;  // wings up for the first half, then down
constexpr float CawMove = 20;   // moves made before the second caw
constexpr int CrowImage = ImageCode(TileCrowWingsUp);
static_assert(CrowImage + FlapFrames - 1 < ImageCode(TileCrowWingsDown + 1));

CCrow::CCrow() : accelY(0), voiceTimer(0)
{
    x = 0;
    y = static_cast<float>(16 * GetRandomUpTo(3) + 64);
    image = CrowImage;
    alive = 1;
    vx = FlightSpeed;
    vy = 1;
    accelY = BobAccel;
    count = 0;
    PlaySoundEffect(VoiceKaa, PlayBackground, 1);
    voiceTimer = 0;
}

CCrow::~CCrow() {}

int CCrow::Move()
{
    x = x + vx;
    if (x > PlayfieldWidth)
        alive = 0;  // this move still runs to its end

    if (vy > BobLimit) {
        accelY = -accelY;
        vy = BobLimit;
    } else if (vy < -BobLimit) {
        accelY = -accelY;
        vy = -BobLimit;
    }
    y = y + vy;
    vy = vy + accelY;

    // The egg has already made its move of this frame.
    if (CBall* ball = GetBall()) {
        float dx = x - ball->GetX();
        float dy = y - ball->GetY();
        if (Touches(dx, dy)) {
            ball->HitByCrow();
            if (IsSoundPlaying(VoiceKaa) == 0)
                PlaySoundEffect(VoiceKaa, PlayBackground, 1);
        }
    }

    count = (count + 1) % FlapFrames;
    image = CrowImage + count;

    if (voiceTimer == CawMove)
        PlaySoundEffect(VoiceKaa, PlayBackground, 1);
    voiceTimer = voiceTimer + 1;
    return 0;
}

int SpawnCrow()
{
    CreateChip<CCrow>(LayerActor);
    return 0;
}
