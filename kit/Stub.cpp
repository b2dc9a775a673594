// Stand-in for the kit until its modules exist: nothing starts.
#include "MediaKit.h"

#include <cstdio>

int EnableLogFile(int) { return 0; }
int ChangeWindowMode(int) { return 0; }
// Always fails: it writes one line to stderr and returns -1, so no other call here finds anything
// started.
int InitMediaKit()
{
    std::fprintf(stderr, "hoplinder: the media kit is not built yet\n");
    return -1;
}
int ChangeWindowCaption(const char*) { return -1; }
int ShutDownMediaKit() { return 0; }
// Returns -1, as the kit's pump does once the window is closed, so a loop that pumps until failure
// ends at once.
int ProcessMessage() { return -1; }
int IsKeyHeld(int) { return 0; }
int ReadPadInput(int) { return 0; }
int WaitForKeyPress() { return -1; }
// The clock stays at 0, so a difference between two readings is always 0.
std::uint32_t GetMillisecondCount(int) { return 0; }
int GetRandomUpTo(int) { return 0; }
int SelectDrawTarget(int) { return -1; }
int ClearDrawTarget() { return -1; }
int SetColorKey(int, int, int) { return -1; }
int LoadTileSheet(const char*, int, int, int, int, int, int*) { return -1; }
int CreateBlankImage(int, int) { return -1; }
int CaptureScreenRegion(int, int, int, int, int, int) { return -1; }
int DrawImage(int, int, int, int) { return -1; }
int DrawImageStretched(int, int, int, int, int, int) { return -1; }
int DrawRectangle(int, int, int, int, unsigned, int) { return -1; }
// Packs the three values as 0xRRGGBB: (1, 2, 3) gives 0x010203.
unsigned MakeColorValue(int r, int g, int b) { return (unsigned(r) << 16) | (unsigned(g) << 8) | unsigned(b); }
int SetTextSize(int) { return -1; }
int DrawTextLine(int, int, const char*, unsigned, unsigned) { return -1; }
int DrawTextFormatted(int, int, unsigned, const char*, ...) { return -1; }
int MeasureTextWidth(const char*, int, int) { return -1; }
int SetWaitForVerticalBlank(int) { return -1; }
int PresentBackBuffer() { return -1; }
int LoadSoundEffect(const char*, int) { return -1; }
int PlaySoundEffect(int, int, int) { return -1; }
// Reports "not playing" (0) rather than the -1 the other sound calls give.
int IsSoundPlaying(int) { return 0; }
int SetSoundVolume(int, int) { return -1; }
// Writes the caption and text as one stderr line and reports success.
int ShowMessageBox(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return 0;
}
