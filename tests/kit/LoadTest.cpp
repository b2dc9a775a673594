// Media files that are no files, empty, or far larger than their kind can
// be: each is refused at once, with one line that begins with the program's
// name and names the file, before it is read or decoded.
#include "KitFixture.h"
#include "Stderr.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using LoadTest = KitTest;

std::string Little(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; i++)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// A mono 8-bit PCM WAV file of `frames` frames at `rate` frames a second.
std::string Wav(std::uint32_t rate, std::uint32_t frames)
{
    return "RIFF" + Little(36 + frames, 4) + "WAVEfmt " + Little(16, 4) + Little(1, 2) + Little(1, 2) +
           Little(rate, 4) + Little(rate, 4) + Little(1, 2) + Little(8, 2) + "data" + Little(frames, 4) +
           std::string(frames, '\x80');
}

// The start of a 24-bit BMP file whose header gives the size; no pixels.
std::string BmpHeader(std::int32_t width, std::int32_t height)
{
    return "BM" + Little(54, 4) + Little(0, 4) + Little(54, 4) + Little(40, 4) + Little(std::uint32_t(width), 4) +
           Little(std::uint32_t(height), 4) + Little(1, 2) + Little(24, 2) + std::string(24, '\0');
}

// The same in the old OS/2 header, whose sizes have 16 bits.
std::string OldBmpHeader(std::uint16_t width, std::uint16_t height)
{
    return "BM" + Little(26, 4) + Little(0, 4) + Little(26, 4) + Little(12, 4) + Little(width, 2) + Little(height, 2) +
           Little(1, 2) + Little(24, 2);
}

void Sparse(const std::string& path, off_t size)
{
    WriteBytes(path, "");
    ASSERT_EQ(truncate(path.c_str(), size), 0);
}

TEST_F(LoadTest, FilesThatAreNoMediaOrTooLargeAreRefusedAtOnce)
{
    std::string folder = ScratchFolder();
    struct Case {
        const char* name;
        bool sheet;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a voice linked to /dev/zero", false, [](auto& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         "not a regular file"},
        {"a voice that is a FIFO", false, [](auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"a voice that is a folder", false, [](auto& p) { std::filesystem::create_directory(p); },
         "not a regular file"},
        {"a voice that says it is empty and holds gigabytes", false,
         [](auto& p) { ASSERT_EQ(symlink("/proc/self/pagemap", p.c_str()), 0); }, "more than 4194304 bytes"},
        {"a voice of 5 MB", false, [](auto& p) { Sparse(p, 5 << 20); }, "too large for a voice"},
        {"an empty voice", false, [](auto& p) { WriteBytes(p, ""); }, "the file is empty"},
        {"a voice that claims 1 frame a second", false, [](auto& p) { WriteBytes(p, Wav(1, 100000)); },
         "100000 seconds of sound"},
        {"a sheet linked to /dev/zero", true, [](auto& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         "not a regular file"},
        {"a sheet that is a FIFO", true, [](auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"a sheet of 80 MB", true, [](auto& p) { Sparse(p, 80 << 20); }, "too large for a sprite sheet"},
        {"an empty sheet", true, [](auto& p) { WriteBytes(p, ""); }, "the file is empty"},
        {"a sheet whose header claims 20000x20000", true, [](auto& p) { WriteBytes(p, BmpHeader(20000, 20000)); },
         "20000x20000 pixels"},
        {"a sheet whose header claims 40000x40000", true, [](auto& p) { WriteBytes(p, BmpHeader(40000, -40000)); },
         "40000x40000 pixels"},
        {"an old sheet whose header claims 65535x65535", true,
         [](auto& p) { WriteBytes(p, OldBmpHeader(65535, 65535)); }, "65535x65535 pixels"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder + "/" + std::to_string(n++) + (c.sheet ? ".bmp" : ".wav");
        c.make(path);
        Deadline deadline(5, c.name);
        int handles[4] = {};
        auto start = std::chrono::steady_clock::now();
        int result = 0;
        std::string said = StderrOf([&] {
            result = c.sheet ? LoadTileSheet(path.c_str(), 4, 2, 2, 16, 16, handles) : LoadSoundEffect(path.c_str(), 3);
        });
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(OneLineSaying(said, path));
        EXPECT_TRUE(OneLineSaying(said, c.reason));
        EXPECT_EQ(said.rfind(std::string(program_invocation_short_name) + ": ", 0), 0u) << said;
        EXPECT_TRUE(std::all_of(std::begin(handles), std::end(handles), [](int h) { return h == 0; }));
    }
}

// WAV files put together chunk by chunk; each chunk's body is padded to an
// even length, as the format has it.
std::string Chunk(const std::string& id, const std::string& body)
{
    return id + Little(std::uint32_t(body.size()), 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// A PCM format: `align` bytes a block, a frame's bytes when negative.
std::string Format(std::uint32_t rate, int channels = 1, int bits = 8, int align = -1)
{
    if (align < 0)
        align = channels * bits / 8;
    return Chunk("fmt ", Little(1, 2) + Little(channels, 2) + Little(rate, 4) + Little(rate * align, 4) +
                             Little(align, 2) + Little(bits, 2));
}

std::string Data(std::uint32_t bytes) { return Chunk("data", std::string(bytes, '\x80')); }

std::string Riff(const std::string& chunks) { return "RIFF" + Little(std::uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks; }

// A data chunk whose size claims nearly 4 GB, followed by 400 bytes.
const std::string HugeData = "data" + Little(0xFFFFFFF0, 4) + std::string(400, '\x80');

// An AIFF file: 1000 8-bit frames at 100 Hz, which SDL_mixer decodes too.
std::string Aiff()
{
    auto big = [](std::uint32_t value, int bytes) {
        std::string out = Little(value, bytes);
        return std::string(out.rbegin(), out.rend());
    };
    std::string rate100 = "\x40\x05\xC8" + std::string(7, '\0');  // 100 as an 80-bit float
    std::string common = "COMM" + big(18, 4) + big(1, 2) + big(1000, 4) + big(8, 2) + rate100;
    std::string sound = "SSND" + big(1008, 4) + big(0, 4) + big(0, 4) + std::string(1000, '\x10');
    return "FORM" + big(std::uint32_t(4 + common.size() + sound.size()), 4) + "AIFF" + common + sound;
}

// The decoder plays the first data chunk in the format of the first fmt
// chunk, and converts it whole to the mixer's rate: the length in time is
// judged by those very chunks, so that no small file makes a long sound.
// A voice that loads holds what the check judged; a refusal comes at once.
TEST_F(LoadTest, AVoiceIsJudgedByTheChunksThatTheDecoderPlays)
{
    std::string folder = ScratchFolder();
    struct Case {
        const char* name;
        std::string bytes;
        double seconds;      // what a voice that loads holds
        const char* reason;  // for a refusal: what the line says; "" where the decoder refuses it itself
    };
    const Case cases[] = {
        {"a slow pair first, an honest-looking one last",
         Riff(Format(1) + Data(400) + Format(44100) + Data(400)), 0, "400 seconds of sound"},
        {"an honest-looking pair first, a slow one last",
         Riff(Format(44100) + Data(400) + Format(1) + Data(400)), 400 / 44100.0, nullptr},
        {"two formats, the slow one first", Riff(Format(1) + Format(44100) + Data(400)), 0,
         "400 seconds of sound"},
        {"two formats, the slow one last", Riff(Format(44100) + Format(1) + Data(400)), 400 / 44100.0, nullptr},
        {"a short data chunk first, a long one last", Riff(Format(200) + Data(400) + Data(36400)), 2, nullptr},
        {"a format after the data", Riff(Data(400) + Format(1)), 0, ""},
        {"a first format too short, a slow one after",
         Riff(Chunk("fmt ", Little(1, 2) + Little(1, 2) + Little(1, 4) + Little(1, 4)) + Format(1) + Data(400)), 0,
         ""},
        {"an odd-sized chunk before a slow pair", Riff(Chunk("LIST", "abc") + Format(1) + Data(400)), 0,
         "400 seconds of sound"},
        {"an odd-sized data chunk", Riff(Chunk("LIST", "abc") + Format(100) + Data(401)), 4.01, nullptr},
        {"a rate of 1, a second over the limit", Riff(Format(1) + Data(181)), 0, "181 seconds of sound"},
        {"a rate of 0", Riff(Format(0) + Data(400)), 0, ""},
        {"blocks of no bytes", Riff(Format(100, 1, 8, 0) + Data(400)), 0, ""},
        {"a huge data size claim, at a slow rate", Riff(Format(1) + HugeData), 0, "400 seconds of sound"},
        {"a huge data size claim, at an honest rate", Riff(Format(100) + HugeData), 4, nullptr},
        {"24-bit samples in blocks of a byte", Riff(Format(2, 1, 24, 1) + Data(402)), 0, "201 seconds of sound"},
        {"a short voice at a low rate", Wav(8000, 8000), 1, nullptr},
        {"an AIFF file", Aiff(), 0, "not a WAV file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder + "/chunks" + std::to_string(n++) + ".wav";
        WriteBytes(path, c.bytes);
        Deadline deadline(5, c.name);
        auto start = std::chrono::steady_clock::now();
        int sound = 0;
        std::string said = StderrOf([&] { sound = LoadSoundEffect(path.c_str(), 1); });
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        if (!c.reason) {
            EXPECT_GT(sound, 0);
            EXPECT_EQ(said, "");
            if (sound > 0) {
                EXPECT_NEAR(KitTestSoundSeconds(sound), c.seconds, c.seconds / 100);
            }
        } else {
            EXPECT_EQ(sound, -1);
            EXPECT_TRUE(OneLineSaying(said, path));
            EXPECT_TRUE(OneLineSaying(said, c.reason));
        }
    }
}

// The largest block that SDL's allocator was asked for while a call ran:
// SDL's own functions are wrapped, so that every block still goes to them.
template <typename Call>
std::size_t LargestAllocation(Call&& call)
{
    static SDL_malloc_func realMalloc;
    static SDL_calloc_func realCalloc;
    static SDL_realloc_func realRealloc;
    static SDL_free_func realFree;
    static std::size_t largest;
    SDL_GetMemoryFunctions(&realMalloc, &realCalloc, &realRealloc, &realFree);
    largest = 0;
    SDL_SetMemoryFunctions(
        [](std::size_t size) { return largest = std::max(largest, size), realMalloc(size); },
        [](std::size_t count, std::size_t size) { return largest = std::max(largest, count * size), realCalloc(count, size); },
        [](void* block, std::size_t size) { return largest = std::max(largest, size), realRealloc(block, size); },
        [](void* block) { realFree(block); });
    call();
    SDL_SetMemoryFunctions(realMalloc, realCalloc, realRealloc, realFree);
    return largest;
}

// SDL's reader takes memory for all that a data chunk's size claims before
// it reads what the file holds: a 1 KB voice must not ask for 4 GB.
TEST_F(LoadTest, AVoiceWhoseDataSizeClaimsGigabytesTakesWhatItHolds)
{
    std::string path = ScratchFolder() + "/claim.wav";
    WriteBytes(path, Riff(Format(44100) + HugeData));
    int sound = 0;
    std::size_t largest = LargestAllocation([&] { sound = LoadSoundEffect(path.c_str(), 1); });
    ASSERT_GT(sound, 0);
    EXPECT_NEAR(KitTestSoundSeconds(sound), 400 / 44100.0, 0.0001);
    EXPECT_LT(largest, std::size_t(1) << 20);
}

}  // namespace
