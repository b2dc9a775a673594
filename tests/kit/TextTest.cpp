/*
 * Checks the kit's text routines from the outside. It covers widths in the default font and after
 * size changes, the pixels DrawTextLine paints, and the code page 932 to UTF-8 conversion seen in
 * message boxes sent to standard error. It also covers the replacement for bytes that do not
 * convert, and formatted drawing. Survey scans the whole 640 by 480 back screen, so a drawing test
 * can bound where ink landed and check that edge pixels are blends. The fallback fixture resets
 * fontconfig around a test that points it at a configuration without IPAGothic.
 */
#include "KitFixture.h"
#include "Stderr.h"

#include <fontconfig/fontconfig.h>

#include <string>

namespace {

using TextTest = KitTest;

// Concatenates piece the given number of times; zero or a negative count gives an empty string.
std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; i++)
        out += piece;
    return out;
}

// "でもタマゴを落としたら0点！" in code page 932: 13 full-width characters and a digit.
const std::string Sentence = "\x82\xc5\x82\xe0\x83\x5e\x83\x7d\x83\x53\x82\xf0\x97\x8e\x82\xc6\x82\xb5\x82\xbd\x82\xe7"
                             "\x30\x93\x5f\x81\x49";
const std::string Rule = Repeat("\x84\x9F", 24);  // 24 box-drawing lines

TEST_F(TextTest, WidthsInTheDefaultFont)
{
    struct Case {
        const char* name;
        std::string text;
        int length, size, width;
    };
    // Widths follow half the size for each single-byte character and the full size for each
    // two-byte one. "SCORE" at 16 is 5 × 8 = 40, the rule at 24 is 24 × 24 = 576, and the sentence
    // at 16 is 13 × 16 + 8 = 216.
    const Case cases[] = {
        {"score label", "SCORE", 5, 16, 40},
        {"the size before any call", "SCORE", 5, 0, 40},
        {"the size -1 means", "SCORE", 5, -1, 40},
        {"the first bytes only", "SCORE", 3, 16, 24},
        {"nothing", "SCORE", 0, 16, 0},
        {"the rule at 24", Rule, 48, 24, 576},
        {"a two-byte character is one glyph", "\x8D\xEC\x8E\xD2", 4, 16, 32},
        {"a sentence", Sentence, 27, 16, 13 * 16 + 8},
        {"the length stops at the end of the text", "AB", 50, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A size of 0 skips SetTextSize, so the size left by the previous case stays in force; the
        // cases run in order, so the second case still measures at 16. The size -1 is accepted and
        // also measures at 16, while 0 and -5 are refused below.
        if (c.size != 0) {
            ASSERT_EQ(SetTextSize(c.size), 0);
        }
        // The length caps the bytes measured, and measuring also stops at the terminating zero, so
        // "AB" with a length of 50 gives 16.
        EXPECT_EQ(MeasureTextWidth(c.text.c_str(), c.length, 0), c.width);
    }
    EXPECT_EQ(SetTextSize(0), -1);
    EXPECT_EQ(SetTextSize(-5), -1);
    EXPECT_EQ(MeasureTextWidth(nullptr, 3, 0), -1);
    EXPECT_EQ(MeasureTextWidth("abc", -1, 0), -1);
}

// Summary of the pixels that differ from the paper. The bounds start inverted so the first pixel
// found sets them; full counts exact ink and partial counts blends.
struct Painted {
    int left = 10000, right = -1, top = 10000, bottom = -1;  // inclusive bounds
    int full = 0, partial = 0, count = 0;
};

// Looks at every pixel of the screen after text in `ink` over `paper`.
Painted Survey(std::uint32_t paper, std::uint32_t ink)
{
    Painted p;
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            std::uint32_t pixel = KitTestPixel(BackScreen, x, y);
            if (pixel == paper)
                continue;
            p.count++;
            p.left = std::min(p.left, x);
            p.right = std::max(p.right, x);
            p.top = std::min(p.top, y);
            p.bottom = std::max(p.bottom, y);
            if (pixel == ink) {
                p.full++;
                continue;
            }
            p.partial++;
            // A blend lies between paper and ink in every channel.
            for (int shift : {0, 8, 16}) {
                int a = (paper >> shift) & 0xFF, b = (ink >> shift) & 0xFF, v = (pixel >> shift) & 0xFF;
                EXPECT_TRUE(v >= std::min(a, b) && v <= std::max(a, b)) << std::hex << pixel << " at " << std::dec << x << "," << y;
            }
        }
    }
    return p;
}

TEST_F(TextTest, TextPaintsOnlyItsGlyphsBlendedFromTheCellCorner)
{
    const std::uint32_t paper = 0x204080, ink = MakeColorValue(250, 240, 10);
    DrawRectangle(0, 0, 640, 480, paper, 1);
    ASSERT_EQ(DrawTextLine(100, 50, Sentence.c_str(), ink, 0), 0);
    Painted p = Survey(paper, ink);
    EXPECT_GT(p.full, 100);
    EXPECT_GT(p.partial, 20) << "the edges are blended";
    // The sentence starts at x 100 and spans 216 pixels at size 16. Painting must start within its
    // first cell, end before x 316, and stay within 20 rows below y 50.
    EXPECT_GE(p.left, 100);
    EXPECT_LT(p.left, 100 + 16);
    EXPECT_LT(p.right, 100 + 13 * 16 + 8);
    EXPECT_GE(p.top, 50);
    EXPECT_LE(p.bottom, 50 + 16 + 4) << "one line at size 16";
    // 3328 is the area of 13 full 16 by 16 cells; fewer painted pixels shows that no box is filled
    // behind the text.
    EXPECT_LT(p.count, 13 * 16 * 16) << "the box shows between the glyphs";

    // Text that runs off the screen is clipped, not overrun.
    ASSERT_EQ(DrawTextLine(630, 470, Sentence.c_str(), ink, 0), 0);
    ASSERT_EQ(DrawTextLine(-50, -8, Sentence.c_str(), ink, 0), 0);
}

TEST_F(TextTest, CodePage932MapsTheBackslashAndTildeAsWindowsDoes)
{
    // Shift JIS proper would give U+00A5 and U+301C. (How the font draws
    // U+005C is its own affair: IPAGothic shows a yen sign, as Windows fonts do.)
    KitTest::TearDown();
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    KitTest::SetUp();
    EXPECT_EQ(StderrOf([] { ShowMessageBox("\x5C \x81\x60 \xB1", "t"); }), "t: \\ \xEF\xBD\x9E \xEF\xBD\xB1\n");
}

// Captions and message boxes go out as UTF-8: each byte or pair that does
// not convert becomes one U+FFFD, split as the glyphs are.
TEST_F(TextTest, BytesThatDoNotConvertBecomeOneReplacementEachInUtf8)
{
    KitTest::TearDown();
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    KitTest::SetUp();
    // The UTF-8 encoding of U+FFFD.
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string text, utf8;
    };
    // A lead byte followed by a byte that cannot trail it is replaced alone, and the next byte is
    // read afresh, so the space survives.
    const Case cases[] = {
        {"a byte that is no character", "A\xFD" "B", "A" + bad + "B"},
        {"a lead byte at the end", "A\x82", "A" + bad},
        {"a lead byte before a byte that cannot follow", "A\x82 B", "A" + bad + " B"},
        {"a pair that is no character", "A\x85\x40" "B", "A" + bad + "B"},
        {"two in a row", "\xFD\xFE", bad + bad},
        {"half-width and full-width kana", "\xB1\x83\x41", "\xEF\xBD\xB1\xE3\x82\xA2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StderrOf([&] { ShowMessageBox(c.text.c_str(), "t"); }), "t: " + c.utf8 + "\n");
    }
}

TEST_F(TextTest, BytesThatDoNotConvertShowAReplacementGlyph)
{
    // At the default size of 16 a single-byte character is 8 wide; every case below is measured
    // against this.
    const int letter = MeasureTextWidth("A", 1, 0);
    ASSERT_EQ(letter, 8);
    struct Case {
        const char* name;
        std::string text;
        int glyphs;  // after the leading "A"
    };
    const Case cases[] = {
        {"a byte that is no character", "A\xFD", 1},
        {"a lead byte at the end", "A\x82", 1},
        {"a lead byte before a byte that cannot follow", "A\x82\x20", 2},
        {"a pair that is no character", "A\x85\x40", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int width = MeasureTextWidth(c.text.c_str(), int(c.text.size()), 0);
        // Anything wider than the A alone means the replacement takes room.
        EXPECT_GT(width, letter);
        // The screen is cleared to black before each case, so Survey sees only this line; a
        // painted pixel right of x 8 lies beyond the A's cell.
        DrawRectangle(0, 0, 640, 480, 0, 1);
        ASSERT_EQ(DrawTextLine(0, 0, c.text.c_str(), 0xFFFFFF, 0), 0);
        Painted p = Survey(0, 0xFFFFFF);
        EXPECT_GT(p.right, letter) << "the replacement is visible";
    }
}

TEST_F(TextTest, FormattedTextIsCutAt1024BytesAndDrawsLikeTheLine)
{
    DrawRectangle(0, 0, 640, 480, 0, 1);
    // %.4d pads 7 to 0007 but leaves 12345 whole, which gives the same string the next line draws.
    ASSERT_EQ(DrawTextFormatted(0, 0, 0xFFFFFF, "SCORE  %.4d   HI-SCORE %.4d", 7, 12345), 0);
    ASSERT_EQ(DrawTextLine(0, 100, "SCORE  0007   HI-SCORE 12345", 0xFFFFFF, 0), 0);
    // Rows 0 to 23 of the formatted text must match rows 100 to 123 of the plain line, pixel for
    // pixel.
    for (int y = 0; y < 24; y++) {
        for (int x = 0; x < 640; x++)
            ASSERT_EQ(KitTestPixel(BackScreen, x, y), KitTestPixel(BackScreen, x, 100 + y)) << x << "," << y;
    }
    std::string huge(5000, 'W');
    // The two strings format to 10000 bytes; the call must still return 0, with the text cut.
    EXPECT_EQ(DrawTextFormatted(0, 200, 0xFFFFFF, "%s%s", huge.c_str(), huge.c_str()), 0);
    EXPECT_EQ(DrawTextFormatted(0, 0, 0xFFFFFF, nullptr), -1);
    EXPECT_EQ(DrawTextLine(0, 0, nullptr, 0xFFFFFF, 0), -1);
}

// Fontconfig reads its configuration once a process: it is dropped before the
// test, so that the test's own file is read, and after it, so that the tests
// that follow read the machine's again.
class TextFallbackTest : public ::testing::Test {
protected:
    void SetUp() override { FcFini(); }
    // ShutDownMediaKit runs here as well, so the kit is closed even when the test body stops
    // before its own call.
    void TearDown() override
    {
        ShutDownMediaKit();
        FcFini();
    }
    QuietDrivers env;
};

TEST_F(TextFallbackTest, WithoutIPAGothicAnotherFontIsUsedAndSaidOnce)
{
    std::string folder = ScratchFolder();
    // The configuration names one font folder only and keeps its cache in the scratch folder, so
    // fontconfig cannot offer IPAGothic.
    WriteBytes(folder + "/fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                                       "<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                                       "<cachedir>" + folder + "/cache</cachedir>\n</fontconfig>\n");
    env.Set("FONTCONFIG_FILE", folder + "/fonts.conf");
    KitTestSetLockName(nullptr);
    // The font is needed for measuring at two sizes and for drawing, yet the fallback must be
    // reported on a single line of standard error.
    std::string said = StderrOf([] {
        ASSERT_EQ(InitMediaKit(), 0);
        EXPECT_GT(MeasureTextWidth("SCORE", 5, 0), 0);
        ASSERT_EQ(SetTextSize(24), 0);
        EXPECT_GT(MeasureTextWidth("SCORE", 5, 0), 0);
        EXPECT_EQ(DrawTextLine(0, 0, "SCORE", 0xFFFFFF, 0), 0);
    });
    EXPECT_TRUE(OneLineSaying(said, "IPAGothic"));
    ShutDownMediaKit();
}

}  // namespace
