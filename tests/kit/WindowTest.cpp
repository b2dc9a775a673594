#include "KitFixture.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

namespace {

using WindowTest = KitTest;
using namespace std::chrono_literals;

void PushQuit()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

TEST_F(WindowTest, ClosingEndsThePumpForGood)
{
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"close box", [] { PushWindowEvent(SDL_WINDOWEVENT_CLOSE); }},
        {"quit", PushQuit},
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"SIGINT", [] { std::raise(SIGINT); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitTest::TearDown();
        KitTest::SetUp();
        ASSERT_EQ(ProcessMessage(), 0);
        ASSERT_EQ(ProcessMessage(), 0);
        c.close();
        EXPECT_EQ(ProcessMessage(), -1);
        EXPECT_EQ(ProcessMessage(), -1);
        EXPECT_EQ(ProcessMessage(), -1);
    }
}

double CpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// The pump stands still while the window is in the background, without
// spinning, and goes on when it is active again.
TEST_F(WindowTest, ThePumpWaitsWhileTheWindowIsInactive)
{
    struct Case {
        SDL_WindowEventID away, back;
        int result;
    };
    const Case cases[] = {
        {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, 0},
        {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, 0},
        {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_CLOSE, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.away);
        ASSERT_EQ(ProcessMessage(), 0);
        ASSERT_TRUE(KitTestWindowActive()) << "a new window counts as active";
        PushKey(SDL_SCANCODE_Z, true);
        PushWindowEvent(c.away);
        std::atomic<bool> sentBack{false};
        std::thread other([&] {
            std::this_thread::sleep_for(300ms);
            sentBack = true;
            PushWindowEvent(c.back);
        });
        auto start = std::chrono::steady_clock::now();
        double cpu = CpuSeconds();
        int result = ProcessMessage();
        double used = CpuSeconds() - cpu;
        auto waited = std::chrono::steady_clock::now() - start;
        other.join();
        EXPECT_TRUE(sentBack) << "returned while inactive";
        EXPECT_EQ(result, c.result);
        EXPECT_GE(waited, 250ms);
        EXPECT_LT(used, 0.15) << "the wait spins";
        EXPECT_EQ(IsKeyHeld(44), 0) << "keys held before the pause are forgotten";
        KitTest::TearDown();
        KitTest::SetUp();
    }
}

TEST_F(WindowTest, AMessageBoxThatCannotBeShownGoesToStandardError)
{
    KitTest::TearDown();
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox("something went wrong", "Trouble"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Trouble: something went wrong\n");
    KitTest::SetUp();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox("\x8D\xEC\x8E\xD2", nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ": \xE4\xBD\x9C\xE8\x80\x85\n") << "code page 932 shown as UTF-8";
}

}  // namespace
