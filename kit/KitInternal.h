// Shared by the kit's modules: each module owns its SDL objects and releases
// them in its Stop function, which is safe to call after a partial start.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// Messages (Report.cpp).
// The program's name, for the start of every message on stderr.
const char* ProgramName();
// Writes one line "<program>: <message>" to stderr.
void Complain(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Media files (MediaFile.cpp).
// The most bytes that a kind of media file may sensibly hold.
struct MediaLimit {
    const char* kind;  // for the message: "a voice"
    std::size_t bytes;
};
// Reads a media file whole into `bytes` and gives a stream over them, which
// the caller closes before `bytes` go. Only a regular file within the limit
// is read, and an empty one is refused; on failure says why (the system's
// reason, not the decoder's) and gives null.
SDL_RWops* OpenMediaFile(const std::string& file, const MediaLimit& limit, std::vector<Uint8>& bytes);
// Paths as the game writes them, with '\' between folders.
std::string NativePath(const char* path);
// The little-endian number of `count` bytes at `at` in a file's bytes, as
// media headers hold their sizes; the caller has checked the file is that long.
std::uint32_t LittleEndian(const std::vector<Uint8>& bytes, std::size_t at, int count);
// The width and height that a BMP file's header gives; false when it has no
// header to read, and the decoder says what is wrong.
bool BmpSize(const std::vector<Uint8>& file, long long* width, long long* height);
// Whether a file is a RIFF file of the WAVE form.
bool IsWav(const std::vector<Uint8>& file);
// The most seconds of sound that the decoder makes of a WAV file, judged by
// the very chunks that it plays; -1 when those give no format and data that
// it can play, and it refuses the file itself.
double WavSeconds(const std::vector<Uint8>& file);
// Cuts the size of the data chunk that the decoder plays to what the file
// holds of it, which is all that the decoder reads.
void FitWavDataSize(std::vector<Uint8>& file);

// Other libraries' own messages on stderr (Quiet.cpp), each set aside once
// and for good where the kit says it otherwise or needs not say it. ALSA's,
// which it prints when there is no sound card.
void QuietAlsa();
// Wayland's, where there is no runtime folder to find a display in.
void QuietWaylandWithoutRuntimeFolder();

// Start and stop (Kit.cpp).
bool Started();

// The single-instance locks (Lock.cpp): the user's lock file and the
// working folder's. Only another copy holding one refuses the start; where
// they cannot be taken the kit starts all the same, and says so.
bool TakeLock();
void ReleaseLock();

// Ends from outside (Ending.cpp). Before SDL starts: SIGPIPE and SIGXFSZ are
// ignored, so that writing to a dead display, or past a file-size limit,
// fails instead of killing the program.
bool StartSignals();
void StopSignals();
// Once SDL has started: a hang-up ends the game as a closed window does,
// passed on to SDL's SIGTERM handler where it has one, and otherwise seen by
// the pump in HungUp().
bool StartHangUp();
void StopHangUp();
bool HungUp();
// While SDL's video runs on X. A lost display ends the program in Xlib,
// through exit, with one line on stderr in place of Xlib's paragraph; a
// window that another program destroys ends the game as a closed window
// does. StartXlib comes once SDL's video has started, WatchWindow once the
// window is made; StopXlib after the window's end, before the video's.
void StartXlib();
void WatchWindow(SDL_Window* window);
bool WindowDestroyed(const SDL_Event& event);
// Waits until the display's connection has something to read, once SDL's
// events have all been taken, or until a hang-up; false, at once, where
// there is no display's connection.
bool WaitOnTheDisplay();
void StopXlib();

// Window (Window.cpp). Its client area and the back screen are this size.
constexpr int ScreenWidth = 640, ScreenHeight = 480;
bool StartWindow();
void StopWindow();
SDL_Window* SdlWindow();
// Whether ProcessMessage would now go on without waiting.
bool WindowActive();
// How many times ProcessMessage has waited for the window to become active;
// input seen across such a wait is stale.
unsigned PauseCount();

// Each kind of handle has a range of its own, so that a handle of the other
// kind is no handle.
constexpr int FirstImage = 1, LastImage = (1 << 24) - 1;
constexpr int FirstSound = 1 << 24, LastSound = (1 << 25) - 1;

// Every surface of the kit holds pixels 0x00RRGGBB in this format.
constexpr Uint32 PixelFormat = SDL_PIXELFORMAT_RGB888;
inline Uint32* Row(SDL_Surface* surface, int y)
{
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + std::ptrdiff_t(y) * surface->pitch);
}

// The back screen (Screen.cpp). It lies in the window's own surface when
// that has the kit's size and format, so that presenting copies nothing.
bool StartScreen();
void StopScreen();
// The back screen's surface, or nullptr.
SDL_Surface* BackScreenSurface();
// Whether the back screen is the window's own surface.
bool BackScreenInWindow();
// How many times the back screen's content has been lost: nothing is known
// of what it shows since.
unsigned BackScreenLosses();

// Images (Image.cpp): the handle table, and the colour key that an image
// takes when it is made.
struct Image {
    SDL_Surface* surface;
    bool keyed;  // whether the colour key was set when the image was made
    Uint32 key;
    unsigned version = 0;  // counts the writes into the image
};
Image* FindImage(int handle);
// The back screen (BackScreen) or an image's surface, or nullptr: to read,
// or to make a Canvas of, through which alone drawing writes.
SDL_Surface* SurfaceOf(int handle);
// A black surface of the kit's format, or nullptr.
SDL_Surface* NewSurface(int width, int height);
void FreeImages();

// Drawing (Drawing.cpp), with the back screen and the images it draws on:
// started after the window, stopped before it.
bool StartImages();
void StopImages();
// A rectangle of a surface that a drawing call writes, clipped to the
// surface: columns left to right and rows top to bottom, ends exclusive.
struct Area {
    SDL_Surface* surface = nullptr;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return left >= right || top >= bottom; }
};
// The back screen or an image as drawing sees it. Its pixels are written
// only within the areas that Write gives, and Write notes each, so that the
// background laid again over the back screen covers all that was drawn.
class Canvas {
public:
    // No canvas (false) for a handle that is neither.
    explicit Canvas(int handle);
    explicit operator bool() const { return surface != nullptr; }
    int Width() const { return surface->w; }
    int Height() const { return surface->h; }
    const Uint32* Pixels(int y) const { return Row(surface, y); }
    Area Write(long long x1, long long y1, long long x2, long long y2);

private:
    int handle;
    SDL_Surface* surface;
};
// The target that the drawing calls write to.
Canvas DrawingTarget();

// Pixel loops (Pixels.cpp), over rows that never overlap.
// n pixels of a source row at twice its width, from doubled column `first` on.
void DoubleRow(const Uint32* source, int first, Uint32* dest, int n);
// n pixels, but those of the colour key, which leave the destination as it is.
void PutKeyed(const Uint32* from, Uint32* to, int n, Uint32 key);
// n pixels, each from the source column that `columns` gives.
void PickColumns(const Uint32* source, const int* columns, Uint32* dest, int n);
// n pixels of colour blended over the destination by their coverage (0-255).
void BlendRow(const Uint8* coverage, Uint32* dest, int n, Uint32 colour);

// Text (Text.cpp), in the font of Font.cpp, from code page 932 (CodePage.cpp).
bool StartText();
void StopText();
// The default font at a size, opened the first time; nullptr (said on
// stderr) when there is none.
TTF_Font* FontOfSize(int size);
void StopFonts();
// The characters of the first `length` bytes of code page 932 text (up to a
// zero byte); a byte or pair of bytes that is no character becomes U+FFFD.
std::u32string DecodeCp932(const char* text, std::size_t length);
// The same characters in UTF-8.
std::string Cp932ToUtf8(const char* text);
void StopCodePage();

// Input (Input.cpp): nothing to start; the pads that the pumps open are
// closed at the stop.
void StopInput();
void InputEvent(const SDL_Event& event);
// Called as each pump begins: taps seen by the last pump are over.
void BeginPump();
void ForgetHeldInput();
bool AnyInputHeld();

// Clock and chance (Clock.cpp).
void SeedRandom();

// Sound (Sound.cpp).
bool StartSound();
void StopSound();
// For the test hooks (kit/test) alone, which read back what a sound is: its
// mixer channels, the first and how many, and the seconds of sound it holds
// at the mixer's rate; false for no sound.
bool SoundForTests(int handle, int* first, int* count, double* seconds);

}  // namespace kit

// For the kit's tests alone (kit/test/KitTest.cpp); the game never calls them.
namespace kit::test {

// The user's lock file's name in the runtime or temporary folder; nullptr
// runs without either lock. Takes effect at the next start.
void SetLockName(const char* name);
// Where the user's lock is held; empty while none is.
const std::string& LockPath();
// Makes the locks of the working folder and of the lock files fail with
// these errors (0: as the file system answers). Takes effect at the next start.
void FailLocks(int folderError, int fileError);

}  // namespace kit::test
