#include "KitFixture.h"

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Runs a start in a child process that holds the kit until it is killed;
// returns its process id once its start has succeeded.
pid_t StartHolder()
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        char result = InitMediaKit() == 0 ? 'y' : 'n';
        if (write(ready[1], &result, 1) != 1)
            _exit(2);
        for (;;)
            pause();
    }
    close(ready[1]);
    char result = 'n';
    if (read(ready[0], &result, 1) != 1 || result != 'y') {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        child = -1;
    }
    close(ready[0]);
    return child;
}

class StartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lockName = "kit-test-" + std::to_string(getpid()) + ".lock";
        KitTestSetLockName(lockName.c_str());
    }
    void TearDown() override
    {
        ShutDownMediaKit();
        unlink(KitTestLockPath());
    }
    std::string lockName;
    QuietDrivers env;
};

TEST_F(StartTest, OneCopyAtATimeAndAKilledHolderBlocksNoOne)
{
    pid_t holder = StartHolder();
    ASSERT_GT(holder, 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(InitMediaKit(), -1);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("another copy"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the lock comes before any window";
    EXPECT_EQ(KitTestWindow(), nullptr);

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_EQ(InitMediaKit(), 0);
}

TEST_F(StartTest, TheLockIsNotHandedToProgramsThatTheKitStarts)
{
    ASSERT_EQ(InitMediaKit(), 0);
    pid_t sleeper = 0;
    const char* argv[] = {"sleep", "30", nullptr};
    ASSERT_EQ(posix_spawnp(&sleeper, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    ShutDownMediaKit();
    EXPECT_EQ(InitMediaKit(), 0);
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
}

TEST_F(StartTest, NoDisplayIsAFailureUnlessTheQuietDriverWasAskedFor)
{
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    // Wayland's client library complains on its own without a runtime folder.
    env.Set("XDG_RUNTIME_DIR", ScratchFolder());
    struct Case {
        const char* driver;  // nullptr: none asked for
        int result;
    };
    for (Case c : {Case{nullptr, -1}, Case{"offscreen", 0}, Case{"dummy", 0}, Case{"nosuchdriver", -1}}) {
        SCOPED_TRACE(c.driver ? c.driver : "none");
        env.Set("SDL_VIDEODRIVER", c.driver);
        testing::internal::CaptureStderr();
        EXPECT_EQ(InitMediaKit(), c.result);
        std::string said = testing::internal::GetCapturedStderr();
        if (c.result == -1) {
            EXPECT_NE(said.find("display"), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_EQ(SDL_WasInit(0), 0u) << "a failed start undoes itself";
        }
        EXPECT_EQ(ShutDownMediaKit(), 0);
    }
}

TEST_F(StartTest, TheWindowIsFixedCentredCaptionedAnd640By480)
{
    EXPECT_EQ(EnableLogFile(0), 0);
    EXPECT_EQ(ChangeWindowMode(1), 0);
    EXPECT_EQ(ChangeWindowMode(0), -1) << "there is no full-screen mode";
    EXPECT_EQ(ChangeWindowCaption("Before"), 0);
    ASSERT_EQ(InitMediaKit(), 0);
    SDL_Window* window = KitTestWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Before");
    EXPECT_EQ(ChangeWindowCaption("Hoplinder"), 0);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Hoplinder");
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_EQ(KitTestImageSize(BackScreen, &width, &height), 0);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(InitMediaKit(), -1) << "a second start while started";
}

TEST_F(StartTest, ShutDownReleasesEverythingAndIsSafeAtAnyTime)
{
    EXPECT_EQ(ShutDownMediaKit(), 0) << "before any start";
    ASSERT_EQ(InitMediaKit(), 0);
    int image = CreateBlankImage(4, 4);
    ASSERT_GT(image, 0);
    std::string wav = ScratchFolder() + "/beep.wav";
    WriteWav(wav, std::vector<std::int16_t>(2000, 1000));
    int sound = LoadSoundEffect(wav.c_str(), 2);
    ASSERT_GT(sound, 0);
    ASSERT_EQ(MeasureTextWidth("A", 1, 0), 8);
    EXPECT_EQ(ShutDownMediaKit(), 0);
    EXPECT_EQ(ShutDownMediaKit(), 0);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_EQ(DrawImage(0, 0, image, 0), -1);
    EXPECT_EQ(IsSoundPlaying(sound), -1);
    EXPECT_EQ(PresentBackBuffer(), -1);
    EXPECT_EQ(ProcessMessage(), -1);
    // And it starts again after that.
    ASSERT_EQ(InitMediaKit(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
}

}  // namespace
