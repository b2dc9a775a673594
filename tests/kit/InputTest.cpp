/*
 * Checks how the kit reads input: ReadPadInput turns keyboard keys and a virtual SDL game
 * controller into pad bits, IsKeyHeld reports key state, and WaitForKeyPress needs a release, then
 * a press and a release. A closed window ends the wait at once. Events are pushed into SDL's queue
 * with the fixture's helpers and count only once ProcessMessage handles them. WaitForKeyPress is
 * driven from a second thread that plays events in 60 millisecond steps.
 */
#include "KitFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using InputTest = KitTest;
using namespace std::chrono_literals;

// As these tests use them, ReadPadInput(Keyboard) gives the keyboard merged with the first pad,
// ReadPadInput(PadWithKeyboard) the keyboard alone and ReadPadInput(1) the first pad alone.
constexpr int Keyboard = PadWithKeyboard + 1;

TEST_F(InputTest, KeysGivePadBitsByTheirPlaceOnTheKeyboard)
{
    struct Case {
        SDL_Scancode key;
        int bits;
    };
    // Arrows and the keypad's 2, 4, 6 and 8 give directions and Z the first button; X and Escape
    // give no pad bit.
    const Case cases[] = {
        {SDL_SCANCODE_LEFT, PadLeft},   {SDL_SCANCODE_KP_4, PadLeft},   {SDL_SCANCODE_RIGHT, PadRight},
        {SDL_SCANCODE_KP_6, PadRight},  {SDL_SCANCODE_UP, PadUp},       {SDL_SCANCODE_KP_8, PadUp},
        {SDL_SCANCODE_DOWN, PadDown},   {SDL_SCANCODE_KP_2, PadDown},   {SDL_SCANCODE_Z, PadButton1},
        {SDL_SCANCODE_X, 0},            {SDL_SCANCODE_ESCAPE, 0},
    };
    for (Case c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        PushKey(c.key, true);
        // Pushed events take effect only once ProcessMessage has handled them.
        ASSERT_EQ(ProcessMessage(), 0);
        EXPECT_EQ(ReadPadInput(Keyboard), c.bits);
        EXPECT_EQ(ReadPadInput(1), 0) << "the first pad alone, and there is none";
        PushKey(c.key, false);
        ASSERT_EQ(ProcessMessage(), 0);
        EXPECT_EQ(ReadPadInput(Keyboard), 0);
    }
    // Three keys held at once: their pad bits are merged, while Escape shows only through
    // IsKeyHeld.
    PushKey(SDL_SCANCODE_LEFT, true);
    PushKey(SDL_SCANCODE_Z, true);
    PushKey(SDL_SCANCODE_ESCAPE, true);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(ReadPadInput(Keyboard), PadLeft | PadButton1);
    EXPECT_EQ(IsKeyHeld(EscapeKey), 1);
    EXPECT_EQ(IsKeyHeld(0x2C), 1) << "Z";
    EXPECT_EQ(IsKeyHeld(0x2D), 0) << "X";
    // Codes out of range read as not held rather than failing.
    EXPECT_EQ(IsKeyHeld(-1), 0);
    EXPECT_EQ(IsKeyHeld(100000), 0);
}

TEST_F(InputTest, ATapWithinOnePumpCountsAsHeldUntilTheNextPump)
{
    // Both presses and both releases are queued before a single pump.
    PushKey(SDL_SCANCODE_ESCAPE, true);
    PushKey(SDL_SCANCODE_ESCAPE, false);
    PushKey(SDL_SCANCODE_Z, true);
    PushKey(SDL_SCANCODE_Z, false);
    ASSERT_EQ(ProcessMessage(), 0);
    // Though released within that pump, each key still reads as held; the next pump clears it.
    EXPECT_EQ(IsKeyHeld(EscapeKey), 1);
    EXPECT_EQ(ReadPadInput(Keyboard), PadButton1);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(IsKeyHeld(EscapeKey), 0);
    EXPECT_EQ(ReadPadInput(Keyboard), 0);
}

// A virtual game controller with every button and axis that SDL maps.
class PadTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // The device reports itself as a game controller with as many axes and buttons as SDL's
        // controller mapping knows, so each constant used below exists on it.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        ASSERT_EQ(ProcessMessage(), 0);  // the kit opens it as it is plugged in
        // The test opens its own handle to the same device to set its virtual buttons and axes.
        stick = SDL_JoystickOpen(device);
        ASSERT_NE(stick, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        // The pulled-out test closes and nulls stick itself, so it is closed here only if still
        // open.
        if (stick)
            SDL_JoystickClose(stick);
        KitTest::TearDown();
    }
    // Runs the change, then pumps so the kit sees the resulting events before the pad is read.
    void Set(std::function<void()> change)
    {
        change();
        ASSERT_EQ(ProcessMessage(), 0);
    }
    int device = -1;
    SDL_Joystick* stick = nullptr;
};

TEST_F(PadTest, TheFirstPadAddsItsDirectionsAndFirstButton)
{
    struct Case {
        const char* name;
        int button;               // -1: none
        int axis, value;          // -1: none
        int bits;
    };
    // The left stick at 20000 either way gives a direction, while -5000 lies in the dead zone; the
    // right stick and the second face button give nothing.
    const Case cases[] = {
        {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0, PadLeft},
        {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1, 0, PadRight},
        {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, -1, 0, PadUp},
        {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, 0, PadDown},
        {"first face button", SDL_CONTROLLER_BUTTON_A, -1, 0, PadButton1},
        {"second face button", SDL_CONTROLLER_BUTTON_B, -1, 0, 0},
        {"stick left", -1, SDL_CONTROLLER_AXIS_LEFTX, -20000, PadLeft},
        {"stick right", -1, SDL_CONTROLLER_AXIS_LEFTX, 20000, PadRight},
        {"stick up", -1, SDL_CONTROLLER_AXIS_LEFTY, -20000, PadUp},
        {"stick down", -1, SDL_CONTROLLER_AXIS_LEFTY, 20000, PadDown},
        {"stick inside the dead zone", -1, SDL_CONTROLLER_AXIS_LEFTX, -5000, 0},
        {"right stick", -1, SDL_CONTROLLER_AXIS_RIGHTX, -20000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set([&] {
            if (c.button >= 0)
                SDL_JoystickSetVirtualButton(stick, c.button, 1);
            if (c.axis >= 0)
                SDL_JoystickSetVirtualAxis(stick, c.axis, Sint16(c.value));
        });
        // Pressed on the pad, the bit shows in the merged read and the first pad's read but not in
        // the keyboard's.
        EXPECT_EQ(ReadPadInput(Keyboard), c.bits);
        EXPECT_EQ(ReadPadInput(1), c.bits);
        EXPECT_EQ(ReadPadInput(PadWithKeyboard), 0) << "the keyboard alone";
        // Each input is undone and pumped before the next case, so no bit carries over.
        Set([&] {
            if (c.button >= 0)
                SDL_JoystickSetVirtualButton(stick, c.button, 0);
            if (c.axis >= 0)
                SDL_JoystickSetVirtualAxis(stick, c.axis, 0);
        });
        EXPECT_EQ(ReadPadInput(Keyboard), 0);
    }
    // Merged with the keyboard.
    PushKey(SDL_SCANCODE_RIGHT, true);
    Set([&] { SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1); });
    EXPECT_EQ(ReadPadInput(Keyboard), PadRight | PadButton1);
    EXPECT_EQ(ReadPadInput(2), 0) << "there is no second pad";
}

TEST_F(PadTest, APadPulledOutLeavesTheKeyboard)
{
    Set([&] { SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1); });
    ASSERT_EQ(ReadPadInput(Keyboard), PadButton1);
    // The test's handle is closed before detaching, and nulled so TearDown skips it; after the
    // pump the pad's bit is gone and the keyboard alone still works.
    SDL_JoystickClose(stick);
    stick = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(ReadPadInput(Keyboard), 0);
    PushKey(SDL_SCANCODE_Z, true);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(ReadPadInput(Keyboard), PadButton1);
}

// Runs WaitForKeyPress while another thread plays the steps; each step's
// check runs before the step and says whether the wait must still go on.
void ExpectWaitThrough(const std::vector<std::function<void()>>& steps, int expected)
{
    // returned tells the player thread the wait has ended; early records the first step that would
    // have been played after that, or stays -1.
    std::atomic<bool> returned{false};
    std::atomic<int> early{-1};
    std::thread player([&] {
        for (size_t i = 0; i < steps.size(); i++) {
            // Each step waits 60 ms first, giving WaitForKeyPress time to poll between steps.
            std::this_thread::sleep_for(60ms);
            // If the wait ended before step i, it ended too soon: it must last until the final
            // step has been played.
            if (returned && early < 0)
                early = int(i);
            steps[i]();
        }
    });
    int result = WaitForKeyPress();
    returned = true;
    // Joined before the checks so every step has been played and early is final.
    player.join();
    EXPECT_EQ(early, -1) << "returned before step " << early;
    EXPECT_EQ(result, expected);
}

TEST_F(InputTest, WaitingForAKeyNeedsItReleasedThenPressedAndReleased)
{
    struct Case {
        const char* name;
        std::function<void(bool)> input;
    };
    const Case cases[] = {
        {"key", [](bool down) { PushKey(SDL_SCANCODE_ESCAPE, down); }},
        {"mouse button", [](bool down) { PushMouseButton(SDL_BUTTON_LEFT, down); }},
    };
    // A tap, pressed and released between two polls.
    ExpectWaitThrough({[] {
                           PushMouseButton(SDL_BUTTON_RIGHT, true);
                           PushMouseButton(SDL_BUTTON_RIGHT, false);
                       }},
                      0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held when the wait begins: it must be let go first.
        c.input(true);
        ASSERT_EQ(ProcessMessage(), 0);
        ExpectWaitThrough({[&] { c.input(false); }, [&] { c.input(true); }, [&] { c.input(false); }}, 0);
    }
}

TEST_F(PadTest, APadButtonEndsTheWaitToo)
{
    auto button = [&](bool down) { SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_X, down); };
    // The empty middle step keeps the button held across at least one 60 ms gap before it is let
    // go.
    ExpectWaitThrough({[&] { button(true); }, [] {}, [&] { button(false); }}, 0);
}

TEST_F(InputTest, InputWhileTheWindowIsInactiveDoesNotCount)
{
    // The Z tap while focus is lost must not end the wait; only the tap after focus returns does.
    ExpectWaitThrough({[] { PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); },
                       [] { PushKey(SDL_SCANCODE_Z, true); }, [] { PushKey(SDL_SCANCODE_Z, false); },
                       [] { PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); },
                       [] { PushKey(SDL_SCANCODE_Z, true); }, [] { PushKey(SDL_SCANCODE_Z, false); }},
                      0);
}

TEST_F(InputTest, ClosingTheWindowEndsTheWaitAtOnce)
{
    // Closing ends the wait with -1 while Z is still held, before any release.
    ExpectWaitThrough({[] { PushKey(SDL_SCANCODE_Z, true); }, [] { PushWindowEvent(SDL_WINDOWEVENT_CLOSE); }},
                      -1);
    EXPECT_EQ(WaitForKeyPress(), -1) << "and every later wait";
}

}  // namespace
