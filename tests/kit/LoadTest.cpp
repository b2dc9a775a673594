// Media files that are no files, or far larger than their kind can be: each
// is refused at once, with one line that begins with the program's name and names
// the file, before it is read or decoded.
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
        {"a voice that claims 1 frame a second", false, [](auto& p) { WriteBytes(p, Wav(1, 100000)); },
         "100000 seconds of sound"},
        {"a sheet linked to /dev/zero", true, [](auto& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         "not a regular file"},
        {"a sheet that is a FIFO", true, [](auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"a sheet of 80 MB", true, [](auto& p) { Sparse(p, 80 << 20); }, "too large for a sprite sheet"},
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

TEST_F(LoadTest, AShortVoiceAtALowRateStillLoads)
{
    std::string path = ScratchFolder() + "/low.wav";
    WriteBytes(path, Wav(8000, 8000));
    int sound = LoadSoundEffect(path.c_str(), 1);
    EXPECT_GT(sound, 0);
}

}  // namespace
