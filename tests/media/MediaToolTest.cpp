// The media tool on sources of its own: the same sources always make the same
// bytes, and a faulty source stops the tool with a message naming the file and
// line, never a crash or a half-made file passed off as good.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string Palette = ". 128 0 192 key\nK 0 0 0 black\nW 255 255 255 white\n";

std::string Tile(char fill)
{
    std::string tile = "tile 0\n";
    for (int row = 0; row < 16; row++)
        tile += std::string(16, fill) + "\n";
    return tile;
}

const std::string Tiles = Tile('K') + "mirror 15 0\n";

const std::string Voices =
    "voice VoiceTest\nseconds 0.1\npitch 0 300\nformants 0 700 1200 2500\n"
    "voiced 0 1\nvoiced 0.1 0\nnoise 0 0.5\nnoise 0.05 0\n";

class MediaTool : public testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() /
                   ("mkmedia-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                    std::to_string(getpid()));

    void SetUp() override
    {
        fs::remove_all(dir);
        fs::create_directories(dir / "in");
    }
    void TearDown() override { fs::remove_all(dir); }

    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir / "in" / name, std::ios::binary) << text;
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs the tool into out/; returns its exit status, its message in *message.
    int Run(const std::string& out, std::string* message = nullptr)
    {
        fs::path tool = fs::path(TEST_MEDIA_DIR).parent_path() / "media" / "mkmedia";
        std::string command = "'" + tool.string() + "' '" + (dir / "in").string() + "' '" + (dir / out).string() +
                              "' 2> '" + (dir / "message").string() + "'";
        int status = std::system(command.c_str());
        if (message)
            *message = Read(dir / "message");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(MediaTool, SameSourcesMakeTheSameBytes)
{
    Write("palette.txt", Palette);
    Write("tiles.txt", Tiles);
    Write("voices.txt", Voices);
    ASSERT_EQ(Run("a"), 0);
    ASSERT_EQ(Run("b"), 0);
    for (const char* name : {"chara.bmp", "VoiceTest.wav"}) {
        std::string first = Read(dir / "a" / name);
        EXPECT_FALSE(first.empty()) << name;
        EXPECT_EQ(first, Read(dir / "b" / name)) << name;
    }
    EXPECT_EQ(Read(dir / "a" / "chara.bmp").size(), 54u + 240u * 64u * 3u);
}

// Each setting reaches the sound: a voice with one setting changed from its
// default sounds different.
TEST_F(MediaTool, EverySettingChangesTheVoice)
{
    Write("palette.txt", Palette);
    Write("tiles.txt", Tiles);
    Write("voices.txt", Voices);
    ASSERT_EQ(Run("plain"), 0);
    const std::string plain = Read(dir / "plain" / "VoiceTest.wav");
    ASSERT_FALSE(plain.empty());
    for (const char* setting : {"seconds 0.2", "seed 7", "fade 20", "peak -6", "tilt 12", "rough 0.5", "jitter 0.01",
                                "vibrato 6 0.05", "bandwidths 50 80 120", "noiseband 1000 500"}) {
        SCOPED_TRACE(setting);
        Write("voices.txt", Voices + setting + "\n");
        ASSERT_EQ(Run("set"), 0);
        const std::string set = Read(dir / "set" / "VoiceTest.wav");
        const bool length = std::string(setting).rfind("seconds", 0) == 0;
        EXPECT_EQ(set.size() != plain.size(), length) << "only the length sets the size";
        EXPECT_NE(set, plain);
    }
}

TEST_F(MediaTool, FaultySourcesStopWithTheirFileAndLine)
{
    struct Case {
        const char* what;
        std::string palette, tiles, voices;
        const char* message;
    };
    std::string cut = Tile('K');
    cut.erase(cut.size() - 2, 1);   // the last row one colour short
    const Case cases[] = {
        {"no key colour", "K 0 0 0 black\n", Tiles, Voices, "palette.txt: no colour is the transparent key"},
        {"a colour given twice", Palette + "K 1 1 1 again\n", Tiles, Voices, "palette.txt:4:"},
        {"a channel out of range", Palette + "Q 256 0 0 bad\n", Tiles, Voices, "palette.txt:4:"},
        {"an unknown colour", Palette, Tile('Z'), Voices, "tiles.txt:2: unknown colour 'Z'"},
        {"a short row", Palette, cut, Voices, "tiles.txt:17:"},
        {"a tile cut short", Palette, "tile 3\nKKKKKKKKKKKKKKKK\n", Voices, "tiles.txt:1:"},
        {"a tile beyond the sheet", Palette, "tile 60\n", Voices, "tiles.txt:1:"},
        {"a tile made twice", Palette, Tiles + "mirror 0 15\n", Voices, "tiles.txt:19:"},
        {"a mirror of nothing", Palette, "mirror 15 4\n", Voices, "tiles.txt:1: tile 4 must be drawn"},
        {"a stray line", Palette, "hello\n", Voices, "tiles.txt:1:"},
        {"a word for a number", Palette, Tiles, Voices + "tilt steep\n", "voices.txt:9: 'steep' is not a number"},
        {"keyframes out of order", Palette, Tiles, Voices + "pitch 0.01 200\npitch 0 250\n", "voices.txt:10:"},
        {"an unknown setting", Palette, Tiles, Voices + "echo 3\n", "voices.txt:9: unknown setting 'echo'"},
        {"a setting short of numbers", Palette, Tiles, Voices + "vibrato 5\n", "voices.txt:9: vibrato takes 2"},
        {"a length over ten seconds", Palette, Tiles, Voices + "seconds 11\n", "voices.txt:9: seconds must lie"},
        {"a peak over full scale", Palette, Tiles, Voices + "peak 1\n", "voices.txt:9: peak must be at most 0"},
        {"a seed that is no whole number", Palette, Tiles, Voices + "seed 1.5\n", "voices.txt:9: '1.5' is not a whole"},
        {"a bandwidth of 0", Palette, Tiles, Voices + "bandwidths 100 0 200\n", "voices.txt:9: bandwidths must"},
        {"a noise band over half the sample rate", Palette, Tiles, Voices + "noiseband 30000 100\n",
         "voices.txt:9: the noise band must lie"},
        {"a pitch of 0", Palette, Tiles, Voices + "pitch 0.05 0\n", "voices.txt:9: a pitch must be above 0"},
        {"a keyframe short of values", Palette, Tiles, Voices + "formants 0.05 700 1200\n",
         "voices.txt:9: formants takes a time and 3"},
        {"a setting before any voice", Palette, Tiles, "seconds 1\n", "voices.txt:1:"},
        {"a voice without a length", Palette, Tiles, Voices.substr(Voices.find("pitch")).insert(0, "voice V\n"),
         "voices.txt:1: voice V has no length"},
        {"a missing track", Palette, Tiles, "voice V\nseconds 0.1\npitch 0 300\n", "voices.txt:1: voice V has no"},
        {"a silent voice", Palette, Tiles, "voice V\nseconds 0.1\npitch 0 300\nformants 0 1 2 3\nvoiced 0 0\nnoise 0 0\n",
         "voice V is silent"},
        {"no voices at all", Palette, Tiles, "", "voices.txt: no voice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "in");
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "in");
        Write("palette.txt", c.palette);
        Write("tiles.txt", c.tiles);
        Write("voices.txt", c.voices);
        std::string message;
        EXPECT_EQ(Run("out", &message), 1);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(dir / "out" / "chara.bmp")) << "nothing is written from faulty sources";
    }
}

TEST_F(MediaTool, MissingSourceFolderIsReported)
{
    fs::remove_all(dir / "in");
    std::string message;
    EXPECT_EQ(Run("out", &message), 1);
    EXPECT_NE(message.find("cannot open"), std::string::npos) << message;
}

}   // namespace
