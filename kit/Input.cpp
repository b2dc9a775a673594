// Keyboard, mouse buttons and game pads. Keys are read by physical position
// (scancodes), so they stand where they stand on any keyboard layout.
#include "KitInternal.h"
#include "MediaKit.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kit {
namespace {

// A stick axis within ±8000 counts as centred, so a stick that rests slightly off centre gives no
// direction.
constexpr int StickDeadZone = 8000;  // of 32767

struct State {
    // What is held now, and what went down since the pump began: a tap
    // shorter than one pump still counts as held until the next pump.
    std::array<bool, SDL_NUM_SCANCODES> keys{};
    // Only a key going down sets its tap, and only BeginPump clears it, so a key pressed and
    // released between two pumps still reads as held.
    std::array<bool, SDL_NUM_SCANCODES> tapped{};
    // Bit n stands for SDL mouse button n, held now; mouseTapped marks the same bits for buttons
    // that went down since the pump began.
    Uint32 mouseButtons = 0;
    Uint32 mouseTapped = 0;
    std::vector<SDL_GameController*> pads;  // in the order they were plugged in
};
State state;

// A key counts when it is held now or went down since BeginPump.
bool Key(SDL_Scancode code) { return state.keys[code] || state.tapped[code]; }

// The key numbers that IsKeyHeld takes (the PC keyboard's set-1 scan codes,
// extended keys with bit 7 set), as SDL scancodes.
SDL_Scancode FromKeyNumber(int number)
{
    // The table is built once, on the first call. Entries left unset are zero, which is
    // SDL_SCANCODE_UNKNOWN, so unknown numbers read as no key.
    static const std::array<SDL_Scancode, 256> table = [] {
        std::array<SDL_Scancode, 256> t{};
        const SDL_Scancode row1[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4,
                                     SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7, SDL_SCANCODE_8,
                                     SDL_SCANCODE_9, SDL_SCANCODE_0, SDL_SCANCODE_MINUS, SDL_SCANCODE_EQUALS,
                                     SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_TAB, SDL_SCANCODE_Q, SDL_SCANCODE_W,
                                     SDL_SCANCODE_E, SDL_SCANCODE_R, SDL_SCANCODE_T, SDL_SCANCODE_Y,
                                     SDL_SCANCODE_U, SDL_SCANCODE_I, SDL_SCANCODE_O, SDL_SCANCODE_P,
                                     SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_RETURN,
                                     SDL_SCANCODE_LCTRL, SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D,
                                     SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H, SDL_SCANCODE_J,
                                     SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_SEMICOLON,
                                     SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_GRAVE, SDL_SCANCODE_LSHIFT,
                                     SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C,
                                     SDL_SCANCODE_V, SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M,
                                     SDL_SCANCODE_COMMA, SDL_SCANCODE_PERIOD, SDL_SCANCODE_SLASH,
                                     SDL_SCANCODE_RSHIFT, SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_LALT,
                                     SDL_SCANCODE_SPACE, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_F1,
                                     SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4, SDL_SCANCODE_F5,
                                     SDL_SCANCODE_F6, SDL_SCANCODE_F7, SDL_SCANCODE_F8, SDL_SCANCODE_F9,
                                     SDL_SCANCODE_F10, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_SCROLLLOCK,
                                     SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9,
                                     SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5,
                                     SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_KP_1,
                                     SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_0,
                                     SDL_SCANCODE_KP_PERIOD};
        t[0x01] = SDL_SCANCODE_ESCAPE;
        // The 82 entries of row1 fill the numbers 0x02 to 0x53 in order; for example, 0x10 is Q
        // and 0x48 is keypad 8.
        for (int i = 0; i < int(std::size(row1)); i++)
            t[0x02 + i] = row1[i];
        t[0x57] = SDL_SCANCODE_F11;
        t[0x58] = SDL_SCANCODE_F12;
        // These extended numbers are base codes with bit 7 set: 0xC8 is 0x48 | 0x80, so it gives
        // the up arrow, not keypad 8.
        t[0x9C] = SDL_SCANCODE_KP_ENTER;
        t[0x9D] = SDL_SCANCODE_RCTRL;
        t[0xB5] = SDL_SCANCODE_KP_DIVIDE;
        t[0xB8] = SDL_SCANCODE_RALT;
        t[0xC7] = SDL_SCANCODE_HOME;
        t[0xC8] = SDL_SCANCODE_UP;
        t[0xC9] = SDL_SCANCODE_PAGEUP;
        t[0xCB] = SDL_SCANCODE_LEFT;
        t[0xCD] = SDL_SCANCODE_RIGHT;
        t[0xCF] = SDL_SCANCODE_END;
        t[0xD0] = SDL_SCANCODE_DOWN;
        t[0xD1] = SDL_SCANCODE_PAGEDOWN;
        t[0xD2] = SDL_SCANCODE_INSERT;
        t[0xD3] = SDL_SCANCODE_DELETE;
        return t;
    }();
    // A number outside 0 to 255 gives SDL_SCANCODE_UNKNOWN, which IsKeyHeld reports as not held.
    return number >= 0 && number < 256 ? table[number] : SDL_SCANCODE_UNKNOWN;
}

int KeyboardBits()
{
    int bits = 0;
    // The arrows and the keypad's 2, 4, 6 and 8 give the same directions, and Z acts as button 1.
    if (Key(SDL_SCANCODE_DOWN) || Key(SDL_SCANCODE_KP_2))
        bits |= PadDown;
    if (Key(SDL_SCANCODE_LEFT) || Key(SDL_SCANCODE_KP_4))
        bits |= PadLeft;
    if (Key(SDL_SCANCODE_RIGHT) || Key(SDL_SCANCODE_KP_6))
        bits |= PadRight;
    if (Key(SDL_SCANCODE_UP) || Key(SDL_SCANCODE_KP_8))
        bits |= PadUp;
    if (Key(SDL_SCANCODE_Z))
        bits |= PadButton1;
    return bits;
}

int PadBits(SDL_GameController* pad)
{
    int bits = 0;
    int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    // SDL counts a positive Y as down. For example, y = 9000 sets PadDown, while y = -5000 lies in
    // the dead zone and sets nothing.
    if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y > StickDeadZone)
        bits |= PadDown;
    if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x < -StickDeadZone)
        bits |= PadLeft;
    if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x > StickDeadZone)
        bits |= PadRight;
    if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP) || y < -StickDeadZone)
        bits |= PadUp;
    if (SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A))
        bits |= PadButton1;
    return bits;
}

// Any button at all counts here, not only those PadBits reads, and so does a stick pushed past the
// dead zone.
bool AnyPadButton(SDL_GameController* pad)
{
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++) {
        if (SDL_GameControllerGetButton(pad, SDL_GameControllerButton(b)))
            return true;
    }
    return PadBits(pad) != 0;
}

void ClosePad(SDL_JoystickID id)
{
    // An id that matches no open pad is ignored. Returning right after the erase keeps the loop
    // from using the invalidated iterator.
    for (auto it = state.pads.begin(); it != state.pads.end(); ++it) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == id) {
            SDL_GameControllerClose(*it);
            state.pads.erase(it);
            return;
        }
    }
}

}  // namespace

void InputEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Scancodes outside the table are dropped, so the arrays are never indexed out of range.
        if (event.key.keysym.scancode >= 0 && event.key.keysym.scancode < SDL_NUM_SCANCODES) {
            state.keys[event.key.keysym.scancode] = event.type == SDL_KEYDOWN;
            if (event.type == SDL_KEYDOWN)
                state.tapped[event.key.keysym.scancode] = true;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        // Buttons numbered 32 and up are ignored, since their bit would not fit in the mask.
        if (event.button.button < 32) {
            state.mouseButtons |= 1u << event.button.button;
            state.mouseTapped |= 1u << event.button.button;
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button < 32)
            state.mouseButtons &= ~(1u << event.button.button);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // Also sent at start for the pads already plugged in.
        if (!SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(event.cdevice.which))) {
            if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which))
                state.pads.push_back(pad);
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        ClosePad(event.cdevice.which);
        break;
    }
}

// This must be called at the start of each pump, before its events reach InputEvent; otherwise
// taps pile up across pumps.
void BeginPump()
{
    state.tapped.fill(false);
    state.mouseTapped = 0;
}

// Pads are read live from SDL, so only the keys and mouse buttons are cleared here.
void ForgetHeldInput()
{
    state.keys.fill(false);
    state.mouseButtons = 0;
    BeginPump();
}

bool AnyInputHeld()
{
    const auto& keys = state.keys;
    const auto& tapped = state.tapped;
    if ((state.mouseButtons | state.mouseTapped) != 0 || std::find(keys.begin(), keys.end(), true) != keys.end() ||
        std::find(tapped.begin(), tapped.end(), true) != tapped.end())
        return true;
    return std::any_of(state.pads.begin(), state.pads.end(), AnyPadButton);
}

void StopInput()
{
    for (SDL_GameController* pad : state.pads)
        SDL_GameControllerClose(pad);
    // Every pad is closed before the state is reset, so no controller is left open.
    state = {};
}

}  // namespace kit

using namespace kit;

int IsKeyHeld(int keyNumber)
{
    // For example, 0xC8 reads the up arrow; a number that maps to no key is never held.
    SDL_Scancode code = FromKeyNumber(keyNumber);
    return code != SDL_SCANCODE_UNKNOWN && Key(code) ? 1 : 0;
}

// pad: PadWithKeyboard for the keyboard, plus 1 for the first pad, 2 for the
// second and so on.
int ReadPadInput(int pad)
{
    int bits = 0;
    if (pad & PadWithKeyboard)
        bits |= KeyboardBits();
    // The low 12 bits give the pad number. For example, PadWithKeyboard | 2 reads the keyboard
    // together with the second pad, and a number of 0 or past the last pad adds nothing.
    int number = pad & 0xFFF;
    if (number >= 1 && number <= int(state.pads.size()))
        bits |= PadBits(state.pads[number - 1]);
    return bits;
}

// Three phases, each poll after servicing the window: nothing held, then
// something held, then nothing held again. A pause in the background starts
// over, so input from before it does not count.
int WaitForKeyPress()
{
    int phase = 0;
    unsigned pauses = PauseCount();
    for (;;) {
        // A nonzero result from ProcessMessage ends the wait with -1.
        if (ProcessMessage() != 0)
            return -1;
        // A change in the pause count sends the wait back to phase 0, so a key held across the
        // pause must be released first.
        if (PauseCount() != pauses) {
            pauses = PauseCount();
            phase = 0;
        }
        bool held = AnyInputHeld();
        if (phase == 0 && !held)
            phase = 1;
        else if (phase == 1 && held)
            phase = 2;
        else if (phase == 2 && !held)
            return 0;
        // A one-millisecond sleep between polls keeps the loop from spinning at full speed.
        SDL_Delay(1);
    }
}
