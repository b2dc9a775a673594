/*
 * Exercises the window side of the kit. ProcessMessage must end for good after a close, a quit or
 * a termination signal, and must block while the window is inactive. The file also checks that
 * message boxes fall back to standard error and that pixels are read from surfaces of several
 * formats. Most tests rebuild the fixture with TearDown and SetUp, so each case starts with a new
 * window and a running pump.
 */
#include "KitFixture.h"
#include "Stderr.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

namespace {

using WindowTest = KitTest;
using namespace std::chrono_literals;

// Queues an SDL_QUIT event; the event is zeroed first, so no other field holds leftover values.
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
        // The kit is rebuilt for each case because a closed pump stays closed. Two calls returning
        // 0 show that it runs, and three calls returning -1 after the close show that the close is
        // not forgotten.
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

// CPU time of the whole process, counting every thread, in seconds.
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
        // Z is pressed before the window goes away, so that afterwards the test can check held
        // keys were dropped.
        PushKey(SDL_SCANCODE_Z, true);
        PushWindowEvent(c.away);
        std::atomic<bool> sentBack{false};
        // The helper thread sends the return event after 300 ms, so ProcessMessage must block at
        // least that long. The 250 ms check leaves slack for timing, and under 0.15 s of CPU over
        // the wait shows it sleeps rather than polls.
        std::thread other([&] {
            std::this_thread::sleep_for(300ms);
            sentBack = true;
            PushWindowEvent(c.back);
        });
        auto start = std::chrono::steady_clock::now();
        double cpu = CpuSeconds();
        // In the last case a close arrives while the window is inactive, which ends the wait with
        // -1.
        int result = ProcessMessage();
        double used = CpuSeconds() - cpu;
        auto waited = std::chrono::steady_clock::now() - start;
        other.join();
        EXPECT_TRUE(sentBack) << "returned while inactive";
        EXPECT_EQ(result, c.result);
        EXPECT_GE(waited, 250ms);
        EXPECT_LT(used, 0.15) << "the wait spins";
        EXPECT_EQ(IsKeyHeld(44), 0) << "keys held before the pause are forgotten";
        // A fresh window for the next case, since the last case leaves the pump closed.
        KitTest::TearDown();
        KitTest::SetUp();
    }
}

TEST_F(WindowTest, AMessageBoxThatCannotBeShownGoesToStandardError)
{
    // With no fixture and no display, ShowMessageBox still returns 0 and writes to standard error.
    // After SetUp, a null title leaves the part before the colon empty.
    KitTest::TearDown();
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    EXPECT_EQ(StderrOf([] { EXPECT_EQ(ShowMessageBox("something went wrong", "Trouble"), 0); }),
              "Trouble: something went wrong\n");
    KitTest::SetUp();
    EXPECT_EQ(StderrOf([] { EXPECT_EQ(ShowMessageBox("\x8D\xEC\x8E\xD2", nullptr), 0); }),
              ": \xE4\xBD\x9C\xE8\x80\x85\n")
        << "code page 932 shown as UTF-8";
}

// The window's surface has whatever format the display gives: each pixel is
// read from its own bytes, up to the last one of a surface that ends there.
TEST(WindowPixelTest, PixelsAreReadInTheSurfacesOwnFormat)
{
    // Each channel is 0x00 or 0xFF, the extremes that even RGB565 holds exactly.
    const std::uint32_t colours[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                      0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
    // The formats cover 16, 24 and 32 bits per pixel, with differing channel orders.
    for (Uint32 format : {SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_BGR24,
                          SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ABGR8888}) {
        SCOPED_TRACE(SDL_GetPixelFormatName(format));
        const int width = 4, height = 2, bytes = SDL_BYTESPERPIXEL(format);
        std::vector<Uint8> pixels(std::size_t(width * bytes * height));  // no padding after the last pixel
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 8 * bytes, width * bytes, format);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        for (int i = 0; i < width * height; i++) {
            SDL_Rect pixel{i % width, i / width, 1, 1};
            std::uint32_t c = colours[i];
            SDL_FillRect(surface, &pixel, SDL_MapRGB(surface->format, Uint8(c >> 16), Uint8(c >> 8), Uint8(c)));
        }
        for (int i = 0; i < width * height; i++)
            EXPECT_EQ(KitTestSurfacePixel(surface, i % width, i / width), colours[i]) << i;
        // Reads past the right edge or above the top return 0xFF000000.
        EXPECT_EQ(KitTestSurfacePixel(surface, width, 0), 0xFF000000u);
        EXPECT_EQ(KitTestSurfacePixel(surface, 0, -1), 0xFF000000u);
        SDL_FreeSurface(surface);
    }
}

}  // namespace
