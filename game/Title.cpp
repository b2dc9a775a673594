// The title and instructions screen: the background under a light box with
// the title, the instructions between two rules, the egg and the creature,
// and the credit line, shown until a key is pressed and released.
#include "Title.h"

#include <cstring>

#include "Chip.h"
#include "Game.h"
#include "MediaKit.h"
#include "Tiles.h"

// The texts are code page 932, the kit's text encoding: one byte for each
// ASCII character, two for each Japanese glyph. Each line's text stands in
// the comment above its bytes.

// 　 Hoplinder        ver 2.0       作者:HD
static const char TitleLine[] =
    "\x81\x40 Hoplinder        ver 2.0       \x8d\xec\x8e\xd2:HD";

// ──────────────────────── (24 box-drawing rules)
static const char RuleLine[] =
    "\x84\x9f\x84\x9f\x84\x9f\x84\x9f\x84\x9f\x84\x9f\x84\x9f\x84\x9f"
    "\x84\x9f\x84\x9f\x84\x9f\x84\x9f\x84\x9f\x84\x9f\x84\x9f\x84\x9f"
    "\x84\x9f\x84\x9f\x84\x9f\x84\x9f\x84\x9f\x84\x9f\x84\x9f\x84\x9f";

static const char* const InstructionLines[6] = {
    // 左右で動き Z でジャンプする黄色い生物を操作。
    "\x8d\xb6\x89\x45\x82\xc5\x93\xae\x82\xab Z \x82\xc5\x83\x57\x83\x83\x83\x93\x83\x76"
    "\x82\xb7\x82\xe9\x89\xa9\x90\x46\x82\xa2\x90\xb6\x95\xa8\x82\xf0\x91\x80\x8d\xec\x81\x42",
    // タマゴを連続して頭突きすることで得点になります。
    "\x83\x5e\x83\x7d\x83\x53\x82\xf0\x98\x41\x91\xb1\x82\xb5\x82\xc4\x93\xaa\x93\xcb"
    "\x82\xab\x82\xb7\x82\xe9\x82\xb1\x82\xc6\x82\xc5\x93\xbe\x93\x5f\x82\xc9\x82\xc8"
    "\x82\xe8\x82\xdc\x82\xb7\x81\x42",
    // でもタマゴを落としたら0点！
    "\x82\xc5\x82\xe0\x83\x5e\x83\x7d\x83\x53\x82\xf0\x97\x8e\x82\xc6\x82\xb5\x82\xbd"
    "\x82\xe7" "0\x93\x5f\x81\x49",
    // ゲームオーバーはないので、
    "\x83\x51\x81\x5b\x83\x80\x83\x49\x81\x5b\x83\x6f\x81\x5b\x82\xcd\x82\xc8\x82\xa2"
    "\x82\xcc\x82\xc5\x81\x41",
    // 気楽にチャレンジしてください。
    "\x8b\x43\x8a\x79\x82\xc9\x83\x60\x83\x83\x83\x8c\x83\x93\x83\x57\x82\xb5\x82\xc4"
    "\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42",
    // ゲーム終了はESCキーで。
    "\x83\x51\x81\x5b\x83\x80\x8f\x49\x97\xb9\x82\xcd" "ESC\x83\x4c\x81\x5b\x82\xc5\x81\x42",
};

// "Made in 2026 by the Hoplinder developers.", each byte XORed with the key.
// The text is ASCII, so no byte of it equals the key and the enciphered line
// holds no zero before its end.
constexpr char CreditKey = '\xa5';
static char CreditLine[] =
    "\xe8\xc4\xc1\xc0\x85\xcc\xcb\x85\x97\x95\x97\x93\x85\xc7\xdc\x85\xd1\xcd\xc0\x85"
    "\xed\xca\xd5\xc9\xcc\xcb\xc1\xc0\xd7\x85\xc1\xc0\xd3\xc0\xc9\xca\xd5\xc0\xd7\xd6"
    "\x8b";
static bool creditDeciphered = false;

// Turns the credit line into plain text where it lies, up to its zero byte.
// Done once: a second pass would encipher it again.
static void DecipherCredit()
{
    if (creditDeciphered)
        return;
    for (char* p = CreditLine; *p != '\0'; p++)
        *p ^= CreditKey;
    creditDeciphered = true;
}

void ResetTitle()
{
    if (creditDeciphered) {
        creditDeciphered = false;
        for (char* p = CreditLine; *p != '\0'; p++)
            *p ^= CreditKey;
    }
}

int ShowTitle()
{
    DrawImageStretched(0, 0, 640, 480, BackImage, 0);
    SetTextSize(24);
    unsigned textColour = MakeColorValue(90, 80, 90);
    unsigned titleColour = MakeColorValue(50, 120, 50);
    unsigned ruleColour = MakeColorValue(10, 10, 200);
    unsigned boxColour = MakeColorValue(240, 240, 240);

    // The layout follows the rule line's measured width at size 24.
    int w = MeasureTextWidth(RuleLine, 48, 0);
    DrawRectangle(10, 5, w + 25, 320, boxColour, 1);
    DrawTextLine(20, 10, TitleLine, titleColour, 0);
    DrawTextLine(20, 32, RuleLine, ruleColour, 0);
    for (int n = 0; n < 6; n++)
        DrawTextLine(20, 64 + 32 * n, InstructionLines[n], textColour, 0);
    DrawTextLine(20, 256, RuleLine, ruleColour, 0);

    // The egg over the blank start of the title line, the creature at the
    // right end of the last instruction.
    DrawChipImage(10, 5, TileEgg);
    DrawChipImage((w - 16) / 2, 112, TileStand);

    // The credit line at size 16, ending where the rules end.
    SetTextSize(16);
    DecipherCredit();
    int c = MeasureTextWidth(CreditLine, static_cast<int>(std::strlen(CreditLine)), 0);
    DrawTextLine(w + 20 - c, 288, CreditLine, textColour, 0);

    PresentBackBuffer();
    WaitForKeyPress();
    SetTextSize(16);
    return 0;
}
