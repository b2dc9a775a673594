// The media tool on sources of its own: the same sources always make the same
// bytes, every setting reaches the sound, and a faulty source or an unusable
// folder stops the tool with one line naming the file (and the line), never a
// crash or a half-made file passed off as good.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Stderr.h"
#include "Unprivileged.h"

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
    // Runs the tool with these arguments, what it says on stderr into
    // *message, as the unprivileged user when asked; gives its exit status,
    // or -1 when it did not exit.
    int RunWith(const std::vector<std::string>& args, std::string* message = nullptr, bool unprivileged = false)
    {
        std::vector<std::string> words{MKMEDIA_PATH};
        if (unprivileged) {
            // That user may not reach the build folder (a checkout in a private
            // folder), so it runs a copy of the tool in the scratch folder.
            fs::copy_file(MKMEDIA_PATH, dir / "mkmedia", fs::copy_options::overwrite_existing);
            fs::permissions(dir / "mkmedia", fs::perms(0755));
            words[0] = (dir / "mkmedia").string();
        }
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string said = (dir / "message").string();
        const Unprivileged user = TheUnprivilegedUser();
        pid_t child = fork();
        if (child == 0) {
            int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 2) < 0 || (unprivileged && !BecomeUnprivileged(user)))
                _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) {
            ADD_FAILURE() << "the tool cannot be started";
            return -1;
        }
        if (message)
            *message = Read(dir / "message");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Runs the tool on in/ into out/.
    int Run(const std::string& out, std::string* message = nullptr, bool unprivileged = false)
    {
        return RunWith({(dir / "in").string(), (dir / out).string()}, message, unprivileged);
    }
    void WriteSources(const std::string& palette, const std::string& tiles, const std::string& voices)
    {
        Write("palette.txt", palette);
        Write("tiles.txt", tiles);
        Write("voices.txt", voices);
    }
    // What the tool says of a fault: one line, in its name.
    static testing::AssertionResult SaysInItsName(const std::string& message, const std::string& words)
    {
        if (message.rfind("mkmedia: ", 0) != 0)
            return testing::AssertionFailure() << "\"" << message << "\" does not start with \"mkmedia: \"";
        return OneLineSaying(message, words);
    }
};

// The media that a run makes, each file's name with its bytes.
const char* const Made[] = {"chara.bmp", "chara-preview.bmp", "scene-preview.bmp", "VoiceTest.wav"};

TEST_F(MediaTool, SameSourcesMakeTheSameBytes)
{
    WriteSources(Palette, Tiles, Voices);
    std::string message = "unread";
    ASSERT_EQ(Run("a", &message), 0);
    EXPECT_EQ(message, "") << "a good run says nothing";
    ASSERT_EQ(Run("b"), 0);
    for (const char* name : Made) {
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
    WriteSources(Palette, Tiles, Voices);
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

// A faulty source stops the tool before it writes anything: a fresh output
// folder is not even made, and the media of an earlier run stay as they were.
TEST_F(MediaTool, FaultySourcesStopWithTheirFileAndLine)
{
    WriteSources(Palette, Tiles, Voices);
    ASSERT_EQ(Run("earlier"), 0);
    std::vector<std::string> earlier;
    for (const char* name : Made)
        earlier.push_back(Read(dir / "earlier" / name));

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
        WriteSources(c.palette, c.tiles, c.voices);
        std::string message;
        EXPECT_EQ(Run("fresh", &message), 1);
        EXPECT_TRUE(SaysInItsName(message, c.message));
        EXPECT_FALSE(fs::exists(dir / "fresh")) << "nothing is made from faulty sources";
        EXPECT_EQ(Run("earlier"), 1);
        for (std::size_t i = 0; i < earlier.size(); i++)
            EXPECT_EQ(Read(dir / "earlier" / Made[i]), earlier[i]) << Made[i] << " is touched";
    }
}

// Folders the tool cannot read from or write to, and a wrong command line,
// each get one line; a good source folder is never the worse for it.
TEST_F(MediaTool, UnusableFoldersAndCommandLinesAreReported)
{
    std::string message;
    EXPECT_EQ(Run("out", &message), 1) << "no sources";
    EXPECT_TRUE(SaysInItsName(message, "cannot open " + (dir / "in" / "palette.txt").string()));

    WriteSources(Palette, Tiles, Voices);
    std::ofstream(dir / "file") << "a file, not a folder";
    EXPECT_EQ(Run("file", &message), 1) << "an output that is a file";
    EXPECT_TRUE(SaysInItsName(message, (dir / "file").string()));
    EXPECT_EQ(Read(dir / "file"), "a file, not a folder");

    // Permission cases as a user whom the folder's modes stop.
    for (const fs::path& readable : {dir, dir / "in"})
        fs::permissions(readable, fs::perms(0755));
    for (const char* name : {"palette.txt", "tiles.txt", "voices.txt"})
        fs::permissions(dir / "in" / name, fs::perms(0644));
    fs::create_directories(dir / "shut");
    fs::permissions(dir / "shut", fs::perms(0555));
    EXPECT_EQ(Run("shut", &message, true), 1) << "an output folder that cannot be written";
    EXPECT_TRUE(SaysInItsName(message, "cannot write " + (dir / "shut" / "chara.bmp").string()));
    fs::permissions(dir / "shut", fs::perms(0755));
    EXPECT_TRUE(fs::is_empty(dir / "shut"));

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {(dir / "in").string()}, {(dir / "in").string(), (dir / "out").string(), "more"}}) {
        SCOPED_TRACE(std::to_string(args.size()) + " arguments");
        EXPECT_EQ(RunWith(args, &message), 2);
        EXPECT_TRUE(SaysInItsName(message, "usage: mkmedia SOURCE_DIR OUTPUT_DIR"));
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

}   // namespace
