// Start-up, the frame loop, the background and shut-down.
#include "Ball.h"
#include "Chip.h"
#include "CloudEffect.h"
#include "Crow.h"
#include "Game.h"
#include "HiScore.h"
#include "MediaKit.h"
#include "Player.h"
#include "Radish.h"
#include "Sun.h"
#include "Tiles.h"
#include "Title.h"

#include <cstdlib>

int ChipImage[ChipImageCount] = {};
int BackImage = 0;
int VoiceTei = 0;
int VoiceKaa = 0;
int VoiceOuch = 0;

int KeyState = 0;
int KeyTrigger = 0;
std::uint32_t LastFrameTime = 0;
int ScoreTextX = 0;
int ScoreTextY = 0;

// The record is written once a run, when play ends; a set-up that failed
// writes none. Should the program be ended through exit from inside a kit
// call (as Xlib ends it when the display goes away), the exit hook writes it.
static bool RecordPending = false;

static void SaveRecordOnce()
{
    if (!RecordPending)
        return;
    RecordPending = false;
    SaveHiScore(HiScore);
}

static void SaveRecordAtExit()
{
    static bool hooked = false;  // once a process, for every run in it
    if (!hooked)
        hooked = std::atexit(SaveRecordOnce) == 0;
    RecordPending = true;
}

// Everything the game keeps from one call to the next, back as the program
// starts with it: a test's fresh run.
void ResetGameState()
{
    DeleteAllChips();
    PlayerIndex = -1;
    BallIndex = -1;
    for (int& handle : ChipImage)
        handle = 0;
    BackImage = VoiceTei = VoiceKaa = VoiceOuch = 0;
    KeyState = KeyTrigger = 0;
    LastFrameTime = 0;
    ScoreTextX = ScoreTextY = 0;
    Score = HiScore = 0;
    RecordPending = false;
    ResetTitle();
    ResetHiScore();
}

constexpr std::uint32_t FrameMilliseconds = 16;

// Each spawn has its frame in a cycle of 600; a radish comes only 3 times in 5.
constexpr int SpawnCycle = 600;
constexpr int CloudFrame = 10;
constexpr int RadishFrame = 300;
constexpr int CrowFrame = 500;

int AppMain()
{
    EnableLogFile(0);
    ChangeWindowMode(1);
    if (InitMediaKit() == -1)
        return -1;
    ChangeWindowCaption("Hoplinder");
    // A set-up failure (the kit has said which file) is the program's failure.
    int result = GameMain();
    ShutDownMediaKit();
    return result == -1 ? -1 : 0;
}

static int LoadVoice(const char* path)
{
    int voice = LoadSoundEffect(path, 3);
    if (voice != -1)
        SetSoundVolume(32, voice);
    return voice;
}

int MakeBackground()
{
    ClearDrawTarget();
    constexpr int columns = PlayfieldWidth / TileSize;
    for (int r = 0; r < SkyRows; r++) {
        for (int c = 0; c < columns; c++)
            DrawImage(TileSize * c, TileSize * r, ChipImage[TileSky], 0);
    }
    for (int c = 0; c < columns; c++) {
        DrawImage(TileSize * c, GrassY, ChipImage[TileGrass], 1);
        DrawImage(TileSize * c, EarthY, ChipImage[TileEarth], 0);
    }
    BackImage = CreateBlankImage(PlayfieldWidth, PlayfieldHeight);
    CaptureScreenRegion(0, 0, PlayfieldWidth, PlayfieldHeight, BackImage, 1);
    return 0;
}

int GameMain()
{
    SelectDrawTarget(BackScreen);
    SetColorKey(128, 0, 192);
    if (LoadTileSheet("Media\\chara.bmp", ChipImageCount, SheetColumns, SheetRows, TileSize, TileSize,
                      ChipImage) == -1)
        return -1;
    if ((VoiceTei = LoadVoice("Media\\VoiceTei.wav")) == -1)
        return -1;
    if ((VoiceKaa = LoadVoice("Media\\VoiceKaa.wav")) == -1)
        return -1;
    if ((VoiceOuch = LoadVoice("Media\\VoiceOuch.wav")) == -1)
        return -1;
    SetWaitForVerticalBlank(0);
    LastFrameTime = GetMillisecondCount(0);
    // Two copies on one record would each write theirs at the end, the
    // last one's over the other's.
    if (LockHiScore() == -1)
        return -1;
    HiScore = LoadHiScore();
    KeyState = 0;
    KeyTrigger = 0;

    if ((PlayerIndex = CreateChip<CPlayer>(LayerActor)) == -1)
        return -1;
    if ((BallIndex = CreateChip<CBall>(LayerActor)) == -1)
        return -1;
    if (CreateChip<CSun>(LayerBack) == -1)
        return -1;
    SaveRecordAtExit();

    ClearDrawTarget();
    MakeBackground();
    // Measured at the kit's starting text size, 16, at which the line is drawn.
    ScoreTextY = 458;
    ScoreTextX = 2 * MeasureTextWidth("SCORE", 5, 0) + 26;
    ShowTitle();

    int frame = 0;
    while (ProcessMessage() == 0 && IsKeyHeld(EscapeKey) == 0) {
        DrawImageStretched(0, 0, 640, 480, BackImage, 0);

        // Busy-poll to at least 16 ms after the previous frame began; the
        // difference is taken modulo 2^32, so the counter may wrap.
        while (GetMillisecondCount(0) - LastFrameTime < FrameMilliseconds) {
        }
        LastFrameTime = GetMillisecondCount(0);

        int pad = ReadPadInput(PadWithKeyboard + 1);
        KeyTrigger = pad & ~KeyState;
        KeyState = pad;

        frame = (frame + 1) % SpawnCycle;
        if (frame == CloudFrame)
            SpawnCloud();
        if (frame == RadishFrame && GetRandomUpTo(4) < 3)
            SpawnRadish();
        if (frame == CrowFrame)
            SpawnCrow();

        for (int i = 0; i < ChipTableSize; i++)
            VisitChip(i);

        DrawTextFormatted(ScoreTextX, ScoreTextY, MakeColorValue(255, 255, 255),
                          "SCORE  %.4d   HI-SCORE %.4d", Score, HiScore);
        PresentBackBuffer();
    }

    DeleteAllChips();
    SaveRecordOnce();
    return 0;
}
