// The multimedia kit as the game calls it: window, drawing, text, input,
// timing, random numbers and sound. Images and sounds are integer handles;
// every operation reports failure with -1.
#pragma once

#include <cstdint>

constexpr int BackScreen = -2;
constexpr int PadWithKeyboard = 0x1000;
constexpr int PadDown = 1, PadLeft = 2, PadRight = 4, PadUp = 8, PadButton1 = 16;
constexpr int EscapeKey = 1;
constexpr int PlayBackground = 1;

int EnableLogFile(int enable);
int ChangeWindowMode(int windowed);
int InitMediaKit();
int ChangeWindowCaption(const char* caption);
int ShutDownMediaKit();
int ProcessMessage();
int IsKeyHeld(int keyCode);
int ReadPadInput(int pad);
int WaitForKeyPress();
std::uint32_t GetMillisecondCount(int unused);
int GetRandomUpTo(int max);
int SelectDrawTarget(int target);
int ClearDrawTarget();
int SetColorKey(int r, int g, int b);
int LoadTileSheet(const char* path, int count, int columns, int rows, int width, int height, int* handles);
int CreateBlankImage(int width, int height);
int CaptureScreenRegion(int x1, int y1, int x2, int y2, int image, int unused);
int DrawImage(int x, int y, int image, int transparent);
int DrawImageStretched(int x1, int y1, int x2, int y2, int image, int transparent);
int DrawRectangle(int x1, int y1, int x2, int y2, unsigned colour, int filled);
unsigned MakeColorValue(int r, int g, int b);
int SetTextSize(int size);
int DrawTextLine(int x, int y, const char* text, unsigned colour, unsigned edgeColour);
int DrawTextFormatted(int x, int y, unsigned colour, const char* format, ...);
int MeasureTextWidth(const char* text, int length, int vertical);
int SetWaitForVerticalBlank(int wait);
int PresentBackBuffer();
int LoadSoundEffect(const char* path, int copies);
int PlaySoundEffect(int sound, int playType, int fromStart);
int IsSoundPlaying(int sound);
int SetSoundVolume(int volume, int sound);
int ShowMessageBox(const char* text, const char* caption);   // a modal box with one OK button
