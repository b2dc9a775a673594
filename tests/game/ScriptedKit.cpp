/*
 * Implements the kit's functions over the global Kit for the tests: most calls append a KitCall,
 * stamped with the current frame, to Kit.calls and answer from the test's scripts, and the query
 * helpers filter that record afterwards. The frame loop drives time: ProcessMessage decides when
 * the window closes and sets Kit.frame, ReadPadInput advances Kit.frames, and PresentBackBuffer
 * hands each finished frame to onFrame. GameTest's SetUp and TearDown give each test a fresh game
 * state and a temporary working directory that is removed afterwards.
 */
#include "ScriptedKit.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

#include "Chip.h"
#include "Game.h"
#include "MediaKit.h"
#include "Tiles.h"

// The one kit that every function here and every test reads and writes; ResetGame replaces it
// wholesale.
ScriptedKit Kit;

std::vector<KitCall> ScriptedKit::Named(const std::string& name) const
{
    std::vector<KitCall> found;
    for (const KitCall& call : calls) {
        if (call.name == name)
            found.push_back(call);
    }
    return found;
}

int ScriptedKit::Count(const std::string& name) const
{
    // Builds the full filtered copy just to size it, so it costs as much as Named.
    return static_cast<int>(Named(name).size());
}

std::vector<KitCall> ScriptedKit::InFrame(int frame) const
{
    std::vector<KitCall> found;
    for (const KitCall& call : calls) {
        // AnyFrame is -1, which no call's frame takes, so it matches the whole record, set-up
        // calls stamped 0 included.
        if (frame == AnyFrame || call.frame == frame)
            found.push_back(call);
    }
    return found;
}

std::vector<SpriteDraw> ScriptedKit::Sprites(int frame, int tile) const
{
    std::vector<SpriteDraw> found;
    for (const KitCall& call : InFrame(frame)) {
        if (call.name != "DrawImageStretched")
            continue;
        // Only handles that LoadTileSheet or LoadTiles would give out map back to a tile, e.g.
        // handle 103 gives tile 3; any other image is skipped.
        long long n = call.args[4] - FirstTileHandle;
        if (n < 0 || n >= ChipImageCount || (tile != -1 && n != tile))
            continue;
        // Size comes from the two corners: DrawImageStretched(200, 323, 232, 355, 138, 1) yields
        // tile 38 at 200,323, 32 x 32, keyed.
        found.push_back({int(n), int(call.args[0]), int(call.args[1]), int(call.args[2] - call.args[0]),
                         int(call.args[3] - call.args[1]), call.args[5] != 0});
    }
    return found;
}

std::vector<int> ScriptedKit::Sounds(int frame) const
{
    std::vector<int> found;
    for (const KitCall& call : InFrame(frame)) {
        if (call.name == "PlaySoundEffect")
            found.push_back(int(call.args[0]));
    }
    return found;
}

std::string ScriptedKit::ScoreLine(int frame) const
{
    std::string line;
    for (const KitCall& call : InFrame(frame)) {
        // The last formatted text of the frame wins; with none the line stays empty.
        if (call.name == "DrawTextFormatted")
            line = call.text;
    }
    return line;
}

static void Record(const char* name, std::vector<long long> args, std::string text = {})
{
    // The hook runs before the record check, so it sees calls even with recording off, and it may
    // end the program before the call is stored.
    if (Kit.during)
        Kit.during(name);
    if (Kit.record)
        Kit.calls.push_back({name, std::move(args), std::move(text), Kit.frame});
}

void ResetGame()
{
    ResetGameState();
    // Assigning a default kit drops every script, hook and recorded call and sets the clock back
    // to 1000.
    Kit = ScriptedKit();
}

void LoadTiles()
{
    // Same handles LoadTileSheet hands out, so Sprites maps these draws back to tiles.
    for (int n = 0; n < SheetTiles; n++)
        ChipImage[n] = FirstTileHandle + n;
    BackImage = BlankImageHandle;
}

TestChip::TestChip(int lifetime, int* destroyed) : lifetime(lifetime), destroyed(destroyed)
{
    alive = 1;
}

TestChip::~TestChip()
{
    if (destroyed)
        ++*destroyed;
}

int TestChip::Move()
{
    if (onMove)
        onMove(*this);
    // Counted after onMove runs, so onMove sees the number of earlier moves; with lifetime 3 the
    // third Move sets alive to 0.
    if (++moves >= lifetime)
        alive = 0;
    return 0;
}

static std::filesystem::path TestStartDirectory;
static std::filesystem::path TestWorkDirectory;

// Back to where the test started, removing the test's own directory.
static void LeaveWorkDirectory()
{
    // Empty means no directory was entered, so a second call, or TearDown after a failed SetUp,
    // does nothing.
    if (TestWorkDirectory.empty())
        return;
    // Steps out first so the directory being removed is no longer the current one; removal errors
    // are ignored so teardown never fails a test.
    std::filesystem::current_path(TestStartDirectory);
    std::error_code ignored;
    std::filesystem::remove_all(TestWorkDirectory, ignored);
    TestWorkDirectory.clear();
}

// A test may call SetUp again for a fresh game: it gets a fresh directory too.
void GameTest::SetUp()
{
    LeaveWorkDirectory();
    TestStartDirectory = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "hoplinder-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place and creates the directory; on failure the assertion
    // returns from SetUp before the directory changes or the game is reset.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    TestWorkDirectory = pattern;
    std::filesystem::current_path(TestWorkDirectory);
    ResetGame();
}

void GameTest::TearDown()
{
    DeleteAllChips();
    LeaveWorkDirectory();
}

int RunGame(int frames)
{
    Kit.stopAfterFrames = frames;
    return GameMain();
}

int EnableLogFile(int enable)
{
    Record("EnableLogFile", {enable});
    return 0;
}

int ChangeWindowMode(int windowed)
{
    Record("ChangeWindowMode", {windowed});
    return 0;
}

int InitMediaKit()
{
    Record("InitMediaKit", {});
    return Kit.initResult;
}

int ChangeWindowCaption(const char* caption)
{
    Record("ChangeWindowCaption", {}, caption);
    return 0;
}

int ShutDownMediaKit()
{
    Record("ShutDownMediaKit", {});
    return 0;
}

// Servicing the window brings the keyboard's news, as in the real kit: the
// Escape key reads as the last call here left it.
int ProcessMessage()
{
    if (Kit.during)
        Kit.during("ProcessMessage");
    // Closing latches: with RunGame(840), once ReadPadInput has counted 840 frames the next call
    // returns -1. Escape is still read before that check.
    if (Kit.frames >= Kit.stopAfterFrames)
        Kit.closed = true;
    Kit.escapeHeld = Kit.escape && Kit.escape(Kit.frames);
    if (Kit.closed)
        return -1;
    // Names the frame about to be played, one past those counted, so calls made during it carry
    // that number.
    Kit.frame = Kit.frames + 1;
    return 0;
}

int IsKeyHeld(int keyCode)
{
    return keyCode == EscapeKey && Kit.escapeHeld ? 1 : 0;
}

int ReadPadInput(int pad)
{
    EXPECT_EQ(pad, PadWithKeyboard + 1);
    // Counted here, before the pad script is asked, so the script receives 1-based frame numbers.
    Kit.frames++;
    return Kit.pad ? Kit.pad(Kit.frames) : 0;
}

int WaitForKeyPress()
{
    Record("WaitForKeyPress", {});
    // The title wait advances the virtual clock by the scripted time in one step.
    Kit.clock += Kit.titleMilliseconds;
    if (Kit.closeOnTitle)
        Kit.closed = true;
    return Kit.closed ? -1 : 0;
}

std::uint32_t GetMillisecondCount(int)
{
    Kit.clockReadings++;
    std::uint32_t now = Kit.clock;
    // Each reading advances the clock, so two readings in a row differ by tick even without any
    // wait.
    Kit.clock += Kit.tick;
    return now;
}

int GetRandomUpTo(int max)
{
    Kit.randomDraws++;
    Record("GetRandomUpTo", {max});
    int value;
    // Scripted values come first, in order: randoms {20} with a fallback returning 5 gives 20,
    // then 5 on every later draw.
    if (!Kit.randoms.empty()) {
        value = Kit.randoms.front();
        Kit.randoms.pop_front();
    } else if (Kit.randomFallback) {
        value = Kit.randomFallback(max);
    } else {
        // Fails the test yet returns 0 so play can go on.
        ADD_FAILURE() << "unscripted GetRandomUpTo(" << max << ") in frame " << Kit.frames;
        return 0;
    }
    // The range includes max, so GetRandomUpTo(160) may return 160.
    EXPECT_TRUE(value >= 0 && value <= max) << "scripted " << value << " for GetRandomUpTo(" << max << ")";
    return value;
}

int SelectDrawTarget(int target)
{
    Record("SelectDrawTarget", {target});
    return 0;
}

int ClearDrawTarget()
{
    Record("ClearDrawTarget", {});
    return 0;
}

int SetColorKey(int r, int g, int b)
{
    Record("SetColorKey", {r, g, b});
    return 0;
}

int LoadTileSheet(const char* path, int count, int columns, int rows, int width, int height, int* handles)
{
    Record("LoadTileSheet", {count, columns, rows, width, height}, path);
    // Checked after recording, so a failed load still shows in the record.
    if (Kit.missingFiles.count(path))
        return -1;
    // Fills at most count handles and never more than the sheet's cells.
    for (int n = 0; n < count && n < columns * rows; n++)
        handles[n] = FirstTileHandle + n;
    return 0;
}

int CreateBlankImage(int width, int height)
{
    Record("CreateBlankImage", {width, height});
    return Kit.blankImageFails ? -1 : BlankImageHandle;
}

int CaptureScreenRegion(int x1, int y1, int x2, int y2, int image, int unused)
{
    Record("CaptureScreenRegion", {x1, y1, x2, y2, image, unused});
    return image == -1 ? -1 : 0;
}

int DrawImage(int x, int y, int image, int transparent)
{
    Record("DrawImage", {x, y, image, transparent});
    return 0;
}

int DrawImageStretched(int x1, int y1, int x2, int y2, int image, int transparent)
{
    Record("DrawImageStretched", {x1, y1, x2, y2, image, transparent});
    return image == -1 ? -1 : 0;
}

int DrawRectangle(int x1, int y1, int x2, int y2, unsigned colour, int filled)
{
    Record("DrawRectangle", {x1, y1, x2, y2, colour, filled});
    return 0;
}

unsigned MakeColorValue(int r, int g, int b)
{
    // Packs red, green and blue into one value, e.g. 255, 0, 0 gives 0xFF0000.
    return (unsigned(r) << 16) | (unsigned(g) << 8) | unsigned(b);
}

int SetTextSize(int size)
{
    Record("SetTextSize", {size});
    // -1 restores the default size of 16 used for measuring.
    Kit.textSize = size == -1 ? 16 : size;
    return 0;
}

int DrawTextLine(int x, int y, const char* text, unsigned colour, unsigned edgeColour)
{
    Record("DrawTextLine", {x, y, colour, edgeColour, Kit.textSize}, text);
    return 0;
}

int DrawTextFormatted(int x, int y, unsigned colour, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 1023 characters.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Record("DrawTextFormatted", {x, y, colour, Kit.textSize}, buffer);
    return 0;
}

// Code page 932: a lead byte starts a two-byte, full-width glyph.
int MeasureTextWidth(const char* text, int length, int vertical)
{
    // Records the whole string up to its terminator, not just the measured length.
    Record("MeasureTextWidth", {length, vertical, Kit.textSize}, std::string(text, std::strlen(text)));
    if (Kit.measure)
        return Kit.measure(text, length);
    int width = 0;
    for (int i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte counts a full textSize and skips its second byte; any other byte counts
        // half. At size 16, two single-byte characters measure 16, as does one two-byte glyph.
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            width += Kit.textSize;
            i++;
        } else {
            width += Kit.textSize / 2;
        }
    }
    return width;
}

int SetWaitForVerticalBlank(int wait)
{
    Record("SetWaitForVerticalBlank", {wait});
    return 0;
}

int PresentBackBuffer()
{
    Record("PresentBackBuffer", {});
    // Nothing is reported before the first frame is counted, so title presents do not reach
    // onFrame.
    if (Kit.onFrame && Kit.frames > 0)
        Kit.onFrame(Kit.frames);
    return 0;
}

int LoadSoundEffect(const char* path, int copies)
{
    Record("LoadSoundEffect", {copies}, path);
    if (Kit.missingFiles.count(path))
        return -1;
    // These voices get handles 1, 2 and 3 in this order; every other loaded path gets 9.
    static const char* const voices[] = {"Media\\VoiceTei.wav", "Media\\VoiceKaa.wav", "Media\\VoiceOuch.wav"};
    for (int i = 0; i < 3; i++) {
        if (std::strcmp(path, voices[i]) == 0)
            return i + 1;
    }
    return 9;
}

int PlaySoundEffect(int sound, int playType, int fromStart)
{
    Record("PlaySoundEffect", {sound, playType, fromStart});
    // The game always starts a sound in the background, from its beginning.
    EXPECT_EQ(playType, PlayBackground);
    EXPECT_EQ(fromStart, 1);
    return 0;
}

int IsSoundPlaying(int sound)
{
    Record("IsSoundPlaying", {sound});
    // Without a script no sound ever reports playing.
    return Kit.soundPlaying ? Kit.soundPlaying(sound) : 0;
}

int SetSoundVolume(int volume, int sound)
{
    Record("SetSoundVolume", {volume, sound});
    return 0;
}

int ShowMessageBox(const char* text, const char* caption)
{
    Record("ShowMessageBox", {}, std::string(text) + "|" + caption);
    return 0;
}
