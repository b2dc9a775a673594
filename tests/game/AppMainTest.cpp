#include "ScriptedKit.h"

#include "Game.h"
#include "HiScore.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using AppMainTest = GameTest;

// Runs `program` in a child process, which then exits with 0; gives the
// status it exited with (-1 when it did not exit).
int ExitStatusOf(const std::function<void()>& program)
{
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        program();
        std::exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(AppMainTest, KitThatCannotStartEndsTheProgramAtOnce)
{
    Kit.initResult = -1;
    EXPECT_EQ(AppMain(), -1);
    EXPECT_EQ(Kit.Count("ChangeWindowCaption"), 0);
    EXPECT_EQ(Kit.Count("LoadTileSheet"), 0);
    EXPECT_EQ(Kit.Count("ShutDownMediaKit"), 0);
}

TEST_F(AppMainTest, StartsWindowedWithoutLogAndCaptionsTheWindow)
{
    Kit.stopAfterFrames = 0;
    EXPECT_EQ(AppMain(), 0);
    ASSERT_GE(Kit.calls.size(), 4u);
    EXPECT_EQ(Kit.calls[0].name, "EnableLogFile");
    EXPECT_EQ(Kit.calls[0].args[0], 0);
    EXPECT_EQ(Kit.calls[1].name, "ChangeWindowMode");
    EXPECT_EQ(Kit.calls[1].args[0], 1);
    EXPECT_EQ(Kit.calls[2].name, "InitMediaKit");
    EXPECT_EQ(Kit.calls[3].name, "ChangeWindowCaption");
    EXPECT_EQ(Kit.calls[3].text, "Hoplinder");
    EXPECT_EQ(Kit.calls.back().name, "ShutDownMediaKit");
}

TEST_F(AppMainTest, FailedSetUpIsTheProgramsFailureAfterShutDown)
{
    Kit.missingFiles = {"Media\\chara.bmp"};
    EXPECT_EQ(AppMain(), -1);
    EXPECT_EQ(Kit.calls.back().name, "ShutDownMediaKit");
}

// The program may be ended through exit from inside a kit call, as Xlib ends
// it when the display goes away: a run whose set-up succeeded has its record
// written all the same, once, and a set-up that failed writes none.
TEST_F(AppMainTest, AnExitFromInsideTheKitWritesTheRecordOnce)
{
    constexpr int NoRecord = -1;
    struct Case {
        const char* name;
        const char* call;     // the kit call that ends the program
        int frames;           // once this many frames have been played
        const char* missing;  // a file that fails to load
        int record;           // what the record holds afterwards
    };
    const Case cases[] = {
        {"in play, from the pump", "ProcessMessage", 3, nullptr, 345},
        {"in play, from a present", "PresentBackBuffer", 3, nullptr, 345},
        {"on the title screen", "WaitForKeyPress", 0, nullptr, 0},
        {"in the kit's stop, after the save", "ShutDownMediaKit", 5, nullptr, 345},
        {"in the kit's start", "InitMediaKit", 0, nullptr, NoRecord},
        {"in set-up, loading the sheet", "LoadTileSheet", 0, nullptr, NoRecord},
        {"in the kit's stop after a failed set-up", "ShutDownMediaKit", 0, "Media\\VoiceOuch.wav", NoRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh game in a fresh folder: no record to begin with
        int status = ExitStatusOf([&] {
            Kit.stopAfterFrames = 5;
            if (c.missing)
                Kit.missingFiles = {c.missing};
            // The run's first knocks raise the high score; anything the
            // game does after its save is not written.
            Kit.onFrame = [](int frame) {
                if (frame == 1)
                    HiScore = 345;
            };
            Kit.during = [&c](const std::string& call) {
                if (call == "ShutDownMediaKit")
                    HiScore = 999;
                if (call == c.call && Kit.frames >= c.frames)
                    std::exit(3);
            };
            AppMain();
        });
        EXPECT_EQ(status, 3);
        if (c.record == NoRecord) {
            EXPECT_FALSE(std::filesystem::exists("Hoplinder.dat"));
        } else {
            EXPECT_EQ(std::filesystem::file_size("Hoplinder.dat"), 8u);
            EXPECT_EQ(LoadHiScore(), c.record);
        }
    }
}

}  // namespace
