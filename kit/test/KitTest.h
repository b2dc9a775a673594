// Test-only access to the kit's inner state: what a test must read back or
// arrange that the game's view of the kit does not offer.
#pragma once

#include <cstdint>

struct SDL_Surface;
struct SDL_Window;

// The single-instance lock file's name (in the runtime or temporary folder),
// "" for the kit's own; nullptr runs without it and without the working
// folder's lock. Takes effect at the next InitMediaKit.
void KitTestSetLockName(const char* name);
// The lock file's full path where the started kit holds it; empty when it
// holds none.
const char* KitTestLockPath();
// Makes the flock of the working folder, and of every lock file, fail with
// these errors in place of the file system's answer (0: no error feigned),
// for the errors that no file system here gives. Takes effect at the next
// InitMediaKit, and stays until changed.
void KitTestFailLocks(int folderError, int fileError);

// The pixel at (x, y) of the back screen (BackScreen) or of an image, as
// 0xRRGGBB; 0xFF000000 when there is no such pixel.
std::uint32_t KitTestPixel(int image, int x, int y);
// The size of the back screen or of an image; -1 when there is none.
int KitTestImageSize(int image, int* width, int* height);
// The pixel at (x, y) of the window's surface as last presented, as 0xRRGGBB;
// 0xFF000000 when there is no such pixel.
std::uint32_t KitTestWindowPixel(int x, int y);
// The pixel at (x, y) of any surface, read in the surface's own format, as
// 0xRRGGBB; 0xFF000000 when there is no such pixel.
std::uint32_t KitTestSurfacePixel(SDL_Surface* surface, int x, int y);

// The playback copies of a sound that are playing now, one bit per copy.
int KitTestPlayingCopies(int sound);
// The mixer volume (0-128) of each copy of a sound; -1 for no sound.
int KitTestCopyVolume(int sound, int copy);

// The seconds of sound that a sound holds as the mixer plays it; -1 for no
// sound.
double KitTestSoundSeconds(int sound);

// The kit's window, or nullptr before the start.
SDL_Window* KitTestWindow();

// Whether ProcessMessage would now wait for the window to become active.
bool KitTestWindowActive();
