/*
 * Checks the kit's image calls against the 640 by 480 back screen. It covers loading tile sheets
 * from BMP files, the colour key, unscaled and stretched draws with their clipping, filled and
 * outlined rectangles, screen captures, presenting to the window, and the error returns for bad
 * files and handles. Most pictures come from Marked, so any pixel read back through KitTestPixel
 * tells which source position it came from. MakeImage builds images by drawing into them and then
 * selects BackScreen again, so later draws land on the screen. Each test runs in the KitTest
 * fixture, which starts the kit before it and shuts it down after.
 */
#include "KitFixture.h"
#include "Stderr.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

using ImageTest = KitTest;

// Every pixel tells where it stands (for x below 4096 and y below 256 x 16).
std::uint32_t Marked(int x, int y)
{
    // Marked(300, 5): the low x byte 0x2C goes to bits 16 to 23 and the low y byte 0x05 to bits 8
    // to 15. The high part of x, 1, goes to bits 4 to 7 and that of y, 0, to bits 0 to 3, giving
    // 0x2C0510; each field fits its bits, so positions in the stated ranges never share a value.
    return (std::uint32_t(x & 0xFF) << 16) | (std::uint32_t(y & 0xFF) << 8) | std::uint32_t((x >> 8) << 4) |
           std::uint32_t(y >> 8);
}

// An image of the given size filled from pixel(x, y), made by drawing
// single-pixel rectangles into it.
int MakeImage(int width, int height, const std::function<std::uint32_t(int, int)>& pixel)
{
    int image = CreateBlankImage(width, height);
    EXPECT_GT(image, 0);
    // Draws go to the selected target, so the image must be selected before the loop fills it.
    EXPECT_EQ(SelectDrawTarget(image), 0);
    for (int y = 0; y < height; y++) {
        // Right and bottom edges are exclusive, so the filled rectangle from (x, y) to (x + 1, y +
        // 1) covers exactly pixel (x, y).
        for (int x = 0; x < width; x++)
            DrawRectangle(x, y, x + 1, y + 1, pixel(x, y), 1);
    }
    // Selecting BackScreen again is what lets callers draw on the screen right after; without it
    // their draws would land in this image.
    EXPECT_EQ(SelectDrawTarget(BackScreen), 0);
    return image;
}

// Draws to the current target, which must be the screen here; since the right and bottom edges are
// exclusive, 640 and 480 stop just past the last column and row.
void FillScreen(std::uint32_t colour) { DrawRectangle(0, 0, 640, 480, colour, 1); }

TEST_F(ImageTest, TilesAreCutRowByRowAndCuttingStopsAfterTheLastRow)
{
    std::string folder = ScratchFolder();
    // The sheet is 48 wide, exactly three tiles, and 40 high, so its 8 rows below the second tile
    // row belong to no tile.
    WriteBmp(folder + "/sheet.bmp", 48, 40, Marked);  // 3 x 2 tiles of 16 x 16, spare rows below
    // Zeroed so that entries the loader leaves unset read as 0 below.
    int handles[10] = {};
    // The game's separators are backslashes.
    ASSERT_EQ(LoadTileSheet((folder + "\\sheet.bmp").c_str(), 10, 3, 2, 16, 16, handles), 0);
    // Tile n is cut from column n % 3 and row n / 3; tile 4, for instance, comes from the block at
    // (16, 16), so its pixel (x, y) must equal Marked(16 + x, 16 + y).
    for (int n = 0; n < 6; n++) {
        ASSERT_GT(handles[n], 0);
        int width = 0, height = 0;
        ASSERT_EQ(KitTestImageSize(handles[n], &width, &height), 0);
        EXPECT_EQ(width, 16);
        EXPECT_EQ(height, 16);
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++)
                ASSERT_EQ(KitTestPixel(handles[n], x, y), Marked(16 * (n % 3) + x, 16 * (n / 3) + y))
                    << "tile " << n << " at " << x << "," << y;
        }
    }
    // Ten handles were asked for, but 3 columns by 2 rows give only six tiles, so the other four
    // stay 0.
    for (int n = 6; n < 10; n++)
        EXPECT_EQ(handles[n], 0) << "entry " << n << " lies past the last row";
}

TEST_F(ImageTest, TheColourKeyHoldsForImagesMadeAfterItIsSet)
{
    // The same value names the key colour both in the file and in the kit.
    const std::uint32_t key = MakeColorValue(128, 0, 192);
    // Odd x + y takes the key, so half the 4 by 4 tile is key-coloured: (1, 0) is key, (0, 0) is
    // 0x112233.
    auto checker = [&](int x, int y) { return (x + y) % 2 ? key : 0x112233u; };
    std::string folder = ScratchFolder();
    WriteBmp(folder + "/tiles.bmp", 4, 4, checker);

    // before is loaded while no key is set, after once the key is set, both from the same file.
    int before[1] = {};
    ASSERT_EQ(LoadTileSheet((folder + "/tiles.bmp").c_str(), 1, 1, 1, 4, 4, before), 0);
    ASSERT_EQ(SetColorKey(128, 0, 192), 0);
    int after[1] = {};
    ASSERT_EQ(LoadTileSheet((folder + "/tiles.bmp").c_str(), 1, 1, 1, 4, 4, after), 0);

    struct Case {
        int image;
        int transparent;
        bool keySkipped;
    };
    // The image loaded before the key keeps every pixel even when drawn with transparency, and the
    // keyed image drawn opaque keeps them too; only the keyed image drawn with transparency lets
    // the green fill show at key pixels.
    for (Case c : {Case{before[0], 1, false}, Case{after[0], 0, false}, Case{after[0], 1, true}}) {
        // Refilling before each case keeps one case's pixels from showing in the next.
        FillScreen(0x00FF00);
        ASSERT_EQ(DrawImage(100, 50, c.image, c.transparent), 0);
        // The 4 by 4 image is stretched to 8 by 8, a factor of two both ways.
        ASSERT_EQ(DrawImageStretched(200, 50, 208, 58, c.image, c.transparent), 0);
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 4; x++) {
                std::uint32_t expected = checker(x, y) == key && c.keySkipped ? 0x00FF00 : checker(x, y);
                EXPECT_EQ(KitTestPixel(BackScreen, 100 + x, 50 + y), expected);
                // Reads the lower right pixel of each 2 by 2 block: source (1, 0) lands in the
                // block at (202, 50) and is read at (203, 51).
                EXPECT_EQ(KitTestPixel(BackScreen, 200 + 2 * x + 1, 50 + 2 * y + 1), expected);
            }
        }
    }
}

// The stretch maps every source pixel to one block of the factor's size,
// also where the screen's edge cuts the picture at an odd column or row;
// drawn keyed, the blocks of key-coloured pixels keep what lies beneath.
TEST_F(ImageTest, StretchesMakeExactBlocksAlsoWhereTheEdgeCutsThem)
{
    struct Case {
        const char* name;
        int width, height;  // the source
        int x1, y1;         // the screen corner
        int fx, fy;         // the factors
        // Drawn with transparency, so key pixels must show the fill beneath.
        bool keyed;
    };
    const Case cases[] = {
        {"2x inside", 16, 16, 10, 20, 2, 2, false},
        {"4x2 inside", 16, 16, 100, 30, 4, 2, false},
        {"2x cut at the left and top by an odd count", 16, 16, -3, -5, 2, 2, false},
        {"2x cut at the right with 33 columns left", 20, 10, 640 - 33, 100, 2, 2, false},
        {"4x2 cut at the right and bottom, odd", 16, 16, 640 - 37, 480 - 13, 4, 2, false},
        {"the background over the screen", 320, 240, 0, 0, 2, 2, false},
        {"2x keyed inside", 16, 16, 10, 20, 2, 2, true},
        {"2x keyed cut at the left and top by an odd count", 16, 16, -3, -5, 2, 2, true},
        {"2x keyed cut at the right with 33 columns left", 20, 10, 640 - 33, 100, 2, 2, true},
        {"4x2 keyed cut at the right and bottom, odd", 16, 16, 640 - 37, 480 - 13, 4, 2, true},
    };
    const std::uint32_t key = MakeColorValue(128, 0, 192), fill = 0x0000FF;
    // Positions where 7i + 3j is a multiple of 5 take the key, such as (0, 0), (1, 1) and (5, 0);
    // the rest stay Marked, so each unkeyed pixel still shows its place.
    auto source = [&](int i, int j) { return (i * 7 + j * 3) % 5 == 0 ? key : Marked(i, j); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again before each MakeImage, since the key holds only for images made after it is
        // set.
        ASSERT_EQ(SetColorKey(128, 0, 192), 0);
        int image = MakeImage(c.width, c.height, source);
        FillScreen(fill);
        // The rectangle is fx times and fy times the source, which sets the factors: 16 wide at 2
        // from 10 gives x2 = 42, exclusive.
        int x2 = c.x1 + c.fx * c.width, y2 = c.y1 + c.fy * c.height;
        ASSERT_EQ(DrawImageStretched(c.x1, c.y1, x2, y2, image, c.keyed), 0);
        for (int j = 0; j < c.height; j++) {
            for (int i = 0; i < c.width; i++) {
                // Unkeyed draws copy key pixels like any other; keyed draws leave the fill there.
                std::uint32_t expected = c.keyed && source(i, j) == key ? fill : source(i, j);
                for (int b = 0; b < c.fy; b++) {
                    for (int a = 0; a < c.fx; a++) {
                        // Source (i, j) covers fx columns from x1 + fx * i and fy rows likewise;
                        // with x1 = 10 and fx = 2, source column 3 covers screen columns 16 and
                        // 17.
                        int X = c.x1 + c.fx * i + a, Y = c.y1 + c.fy * j + b;
                        // Only pixels on the screen are read; the cut-off parts of blocks are
                        // skipped.
                        if (X >= 0 && X < 640 && Y >= 0 && Y < 480) {
                            ASSERT_EQ(KitTestPixel(BackScreen, X, Y), expected)
                                << "source " << i << "," << j << " at screen " << X << "," << Y;
                        }
                    }
                }
            }
        }
        // The rectangle's right and bottom edges are exclusive: the column and
        // the row beyond it, and those before it, keep the fill.
        auto outside = [](int X, int Y) { return X < 0 || X >= 640 || Y < 0 || Y >= 480; };
        // The rows y1 - 1 and y2 are walked from x1 - 1 to x2, corners included.
        for (int X = c.x1 - 1; X <= x2; X++) {
            for (int Y : {c.y1 - 1, y2}) {
                if (!outside(X, Y)) {
                    EXPECT_EQ(KitTestPixel(BackScreen, X, Y), fill) << X << "," << Y;
                }
            }
        }
        // The columns x1 - 1 and x2 are walked down the rows between, whose corners the loop above
        // already read.
        for (int Y = c.y1; Y < y2; Y++) {
            for (int X : {c.x1 - 1, x2}) {
                if (!outside(X, Y)) {
                    EXPECT_EQ(KitTestPixel(BackScreen, X, Y), fill) << X << "," << Y;
                }
            }
        }
    }
}

TEST_F(ImageTest, UnscaledDrawsAndRectanglesClipToTheTarget)
{
    int image = MakeImage(10, 10, Marked);
    FillScreen(0);
    // The 10 by 10 image starts 5 columns left of the screen and 5 rows above its bottom. Only its
    // source columns 5 to 9 and rows 0 to 4 show, in the screen's bottom left 5 by 5 corner.
    ASSERT_EQ(DrawImage(-5, 475, image, 0), 0);
    for (int y = 0; y < 5; y++) {
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(KitTestPixel(BackScreen, x, 475 + y), Marked(5 + x, y));
    }
    // Screen column 5 lies past the image's right edge at column 4, so it keeps the black fill.
    EXPECT_EQ(KitTestPixel(BackScreen, 5, 475), 0u);
    // Drawing wholly off the screen still succeeds.
    EXPECT_EQ(DrawImage(5000, -5000, image, 0), 0);

    FillScreen(0);
    // Filled, it covers columns 10 to 19 and rows 5 to 8; the loop reads two pixels further on
    // each side to show nothing beyond them changes.
    ASSERT_EQ(DrawRectangle(10, 5, 20, 9, 0xABCDEF, 1), 0);
    for (int y = 3; y < 11; y++) {
        for (int x = 8; x < 22; x++)
            EXPECT_EQ(KitTestPixel(BackScreen, x, y), x >= 10 && x < 20 && y >= 5 && y < 9 ? 0xABCDEFu : 0u)
                << x << "," << y;
    }
    // An outline paints only the border, and huge corners do not overrun.
    FillScreen(0);
    // An outline from (2, 2) to (6, 6) lies on columns and rows 2 and 5, so (5, 5) is lit while
    // (3, 3) inside and (6, 6) beyond stay black.
    ASSERT_EQ(DrawRectangle(2, 2, 6, 6, 0xFFFFFF, 0), 0);
    EXPECT_EQ(KitTestPixel(BackScreen, 2, 2), 0xFFFFFFu);
    EXPECT_EQ(KitTestPixel(BackScreen, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(KitTestPixel(BackScreen, 3, 3), 0u);
    EXPECT_EQ(KitTestPixel(BackScreen, 6, 6), 0u);
    // These corners are 4,000,000,000 apart, more than an int can hold, yet the fill must still
    // reach and stop at the screen's last pixel.
    ASSERT_EQ(DrawRectangle(-2000000000, -2000000000, 2000000000, 2000000000, 0x123456, 1), 0);
    EXPECT_EQ(KitTestPixel(BackScreen, 639, 479), 0x123456u);
    // ClearDrawTarget blacks out the selected target, here the screen, so its middle reads 0.
    EXPECT_EQ(ClearDrawTarget(), 0);
    EXPECT_EQ(KitTestPixel(BackScreen, 320, 240), 0u);
}

TEST_F(ImageTest, CaptureCopiesTheRegionIntoTheImage)
{
    // The whole screen is covered with Marked, so each captured pixel tells where it was taken
    // from.
    int pattern = MakeImage(640, 480, Marked);
    ASSERT_EQ(DrawImage(0, 0, pattern, 0), 0);
    int image = CreateBlankImage(32, 16);
    // The region from (8, 4) to (40, 20) is 32 by 16, the image's size, so image pixel (x, y) must
    // come from screen (8 + x, 4 + y).
    ASSERT_EQ(CaptureScreenRegion(8, 4, 40, 20, image, 1), 0);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(KitTestPixel(image, x, y), Marked(8 + x, 4 + y));
    }
    // A region beyond the screen copies what lies on it and leaves the rest.
    int corner = CreateBlankImage(20, 20);
    // The region starts 10 in from the right and bottom edges, so only the image's top left 10 by
    // 10 is filled: (9, 9) takes the screen's last pixel, while (10, 9) and (9, 10) keep the blank
    // image's 0.
    ASSERT_EQ(CaptureScreenRegion(630, 470, 650, 490, corner, 1), 0);
    EXPECT_EQ(KitTestPixel(corner, 9, 9), Marked(639, 479));
    EXPECT_EQ(KitTestPixel(corner, 10, 9), 0u);
    EXPECT_EQ(KitTestPixel(corner, 9, 10), 0u);
    // The background's way: drawn at the logical scale, captured, stretched.
    ASSERT_EQ(CaptureScreenRegion(0, 0, 320, 240, CreateBlankImage(320, 240), 1), 0);
}

TEST_F(ImageTest, PresentShowsTheBackScreenAndKeepsIt)
{
    FillScreen(0x204060);
    // The one-pixel rectangle marks the far corner, so the window must show the back screen's full
    // extent.
    DrawRectangle(639, 479, 640, 480, 0xFF8000, 1);
    ASSERT_EQ(PresentBackBuffer(), 0);
    // After presenting, the window shows what was drawn, and the back screen still holds it, so
    // the next frame can draw on top.
    EXPECT_EQ(KitTestWindowPixel(0, 0), 0x204060u);
    EXPECT_EQ(KitTestWindowPixel(639, 479), 0xFF8000u);
    EXPECT_EQ(KitTestPixel(BackScreen, 639, 479), 0xFF8000u);
    EXPECT_EQ(SetWaitForVerticalBlank(0), 0);
    EXPECT_EQ(SetWaitForVerticalBlank(1), -1) << "presenting never waits for the blank";
    EXPECT_EQ(PresentBackBuffer(), 0);
}

// The pixel (x, y) of what the window's surface holds now, as SDL has it.
std::uint32_t WindowSurfacePixel(int x, int y)
{
    return KitTestSurfacePixel(SDL_GetWindowSurface(KitTestWindow()), x, y);
}

// SDL makes the window's surface anew when the window's size changes: the
// back screen keeps its content through that, and presents still show it,
// whether the kit has seen the window's event before the present or not.
TEST_F(ImageTest, TheBackScreenKeepsItsContentWhenTheWindowsSurfaceIsMadeAnew)
{
    struct Case {
        int width, height;  // the window's new size
        bool pumped;        // the window's events handled before the present
    };
    // 320 by 200 is smaller than the back screen and 800 by 600 larger; returning to 640 by 480
    // makes the surface anew once more.
    const Case cases[] = {{320, 200, false}, {640, 480, false}, {800, 600, true}, {640, 480, true}};
    int pattern = MakeImage(640, 480, Marked);
    ASSERT_EQ(DrawImage(0, 0, pattern, 0), 0);
    // Presented once before any resize, so the first case replaces a surface that already showed
    // the pattern.
    ASSERT_EQ(PresentBackBuffer(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.pumped ? " pumped" : ""));
        SDL_SetWindowSize(KitTestWindow(), c.width, c.height);
        if (c.pumped) {
            ASSERT_EQ(ProcessMessage(), 0);
        }
        // A changed pixel makes each present carry fresh content, not only what the previous
        // surface held.
        DrawRectangle(0, 0, 1, 1, 0xABCDEF, 1);
        ASSERT_EQ(PresentBackBuffer(), 0);
        // (319, 199) is the last pixel of the smallest window; (639, 479) lies beyond it there and
        // is then read only on the back screen.
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {319, 199}, {639, 479}}) {
            std::uint32_t expected = x == 0 && y == 0 ? 0xABCDEF : Marked(x, y);
            EXPECT_EQ(KitTestPixel(BackScreen, x, y), expected) << x << "," << y;
            // Pixels past the window's new size do not exist on its surface.
            if (x < c.width && y < c.height) {
                EXPECT_EQ(WindowSurfacePixel(x, y), expected) << x << "," << y;
            }
        }
        // Restoring (0, 0) keeps the back screen equal to Marked everywhere for the next case.
        DrawRectangle(0, 0, 1, 1, Marked(0, 0), 1);
    }
}

// The background is laid doubled over the whole screen every frame, and
// only what was drawn over it is redrawn; every way of changing its picture
// shows in the next frame all the same.
TEST_F(ImageTest, TheBackgroundLaidAgainShowsEveryChangeOfItsPicture)
{
    struct Case {
        const char* name;
        std::function<void(int image)> change;  // leaves (1, 2) of the image at 0xABCDEF
        bool keepsTheRest;                       // or leaves it black
    };
    const Case cases[] = {
        {"a rectangle drawn into it", [](int image) {
             // Drawing into the image needs it selected; the loop selects BackScreen again after
             // the change.
             SelectDrawTarget(image);
             DrawRectangle(1, 2, 2, 3, 0xABCDEF, 1);
         }, true},
        {"an image drawn into it", [](int image) {
             // MakeImage leaves BackScreen selected, so the image is selected only after the dot
             // is made.
             int dot = MakeImage(1, 1, [](int, int) { return 0xABCDEFu; });
             SelectDrawTarget(image);
             DrawImage(1, 2, dot, 0);
         }, true},
        {"an image drawn stretched into it", [](int image) {
             int dot = MakeImage(1, 1, [](int, int) { return 0xABCDEFu; });
             SelectDrawTarget(image);
             DrawImageStretched(1, 2, 2, 3, dot, 0);
         }, true},
        {"a capture into it", [](int image) {
             // With the screen selected, the fill and rectangle land on the screen, which is then
             // captured over the image's top left 20 by 10, blacking (2, 2) with the rest of that
             // region.
             FillScreen(0);
             DrawRectangle(1, 2, 2, 3, 0xABCDEF, 1);
             CaptureScreenRegion(0, 0, 20, 10, image, 1);
         }, false},
        {"cleared, then a rectangle", [](int image) {
             SelectDrawTarget(image);
             // Clearing blacks the whole image, so only the rectangle's pixel differs from 0.
             ClearDrawTarget();
             DrawRectangle(1, 2, 2, 3, 0xABCDEF, 1);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int image = MakeImage(320, 240, Marked);
        // The same image is laid twice with nothing changed between; screen (3, 5) halves to
        // source (1, 2).
        for (int round = 0; round < 2; round++) {
            ASSERT_EQ(DrawImageStretched(0, 0, 640, 480, image, 0), 0);
            EXPECT_EQ(KitTestPixel(BackScreen, 3, 5), Marked(1, 2));
        }
        c.change(image);
        // The change may leave the image selected, so the screen is selected again before the next
        // lay.
        ASSERT_EQ(SelectDrawTarget(BackScreen), 0);
        ASSERT_EQ(DrawImageStretched(0, 0, 640, 480, image, 0), 0);
        // Source (1, 2) doubled covers screen columns 2 and 3 and rows 4 and 5; two corners of
        // that block are read.
        for (auto [x, y] : {std::pair{2, 4}, {3, 5}}) {
            EXPECT_EQ(KitTestPixel(BackScreen, x, y), 0xABCDEFu) << x << "," << y;
        }
        // Screen (4, 4) shows source (2, 2), next to the changed pixel: it keeps the pattern
        // unless the change blacked the rest.
        EXPECT_EQ(KitTestPixel(BackScreen, 4, 4), c.keepsTheRest ? Marked(2, 2) : 0u);
    }
}

// Laying the background over the whole screen again, as every frame does,
// covers everything drawn since, however it was drawn.
TEST_F(ImageTest, LayingTheBackgroundAgainCoversAllThatWasDrawnSince)
{
    // Set before the sprite is made, so its diagonal of key-coloured pixels is skipped when drawn
    // keyed.
    ASSERT_EQ(SetColorKey(128, 0, 192), 0);
    const int background = MakeImage(320, 240, Marked);
    const int sprite = MakeImage(16, 16, [](int x, int y) { return x == y ? MakeColorValue(128, 0, 192) : 0xFFFF00u; });
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"a filled rectangle", [] { DrawRectangle(100, 50, 300, 70, 0xFFFFFF, 1); }},
        {"an outline", [] { DrawRectangle(10, 10, 630, 470, 0xFFFFFF, 0); }},
        {"sprites doubled and keyed, some cut by the edges",
         [&] {
             // (-7, 100) and (300, -9) are cut by the left and top edges at odd counts, (625, 470)
             // by the right and bottom.
             for (auto [x, y] : {std::pair{20, 30}, {-7, 100}, {625, 470}, {300, -9}})
                 DrawImageStretched(x, y, x + 32, y + 32, sprite, 1);
         }},
        {"a cloud's stretch", [&] { DrawImageStretched(601, 40, 665, 72, sprite, 1); }},
        {"images unscaled", [&] {
             DrawImage(5, 475, sprite, 0);
             DrawImage(633, 3, sprite, 1);
         }},
        {"the score line", [] { DrawTextFormatted(106, 458, 0xFFFFFF, "SCORE  %.4d   HI-SCORE %.4d", 37, 1234); }},
        {"text run off the right edge", [] { DrawTextLine(600, 200, "SCORE SCORE", 0xFFFFFF, 0); }},
        {"the background itself, shifted", [&] { DrawImageStretched(3, 1, 643, 481, background, 0); }},
        {"the background in a corner", [&] { DrawImageStretched(0, 0, 320, 240, background, 0); }},
        {"a clear", [] { ClearDrawTarget(); }},
        {"a present between", [] {
             DrawRectangle(0, 0, 640, 1, 0x00FF00, 1);
             PresentBackBuffer();
         }},
        {"the window's surface made anew", [] {
             DrawRectangle(0, 479, 640, 480, 0x00FF00, 1);
             SDL_SetWindowSize(KitTestWindow(), 320, 200);
             PresentBackBuffer();
             SDL_SetWindowSize(KitTestWindow(), 640, 480);
             PresentBackBuffer();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case lays the background, draws, and lays it again; after the second lay every
        // pixel must show Marked(x / 2, y / 2), whatever the draw touched.
        ASSERT_EQ(DrawImageStretched(0, 0, 640, 480, background, 0), 0);
        c.draw();
        ASSERT_EQ(DrawImageStretched(0, 0, 640, 480, background, 0), 0);
        // Counting mismatches gives one failure per case instead of one for each of the 307,200
        // pixels.
        int wrong = 0;
        for (int y = 0; y < 480; y++) {
            for (int x = 0; x < 640; x++)
                wrong += KitTestPixel(BackScreen, x, y) != Marked(x / 2, y / 2);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ImageTest, TextDrawnIntoAnImageShowsInItsNextDoubledDraw)
{
    int image = MakeImage(40, 20, [](int, int) { return 0u; });
    // This first doubled draw means the second draw of the same image follows a change made by
    // text.
    ASSERT_EQ(DrawImageStretched(0, 0, 80, 40, image, 0), 0);
    ASSERT_EQ(SelectDrawTarget(image), 0);
    ASSERT_EQ(DrawTextLine(0, 0, "A", 0xFFFFFF, 0), 0);
    ASSERT_EQ(SelectDrawTarget(BackScreen), 0);
    ASSERT_EQ(DrawImageStretched(0, 0, 80, 40, image, 0), 0);
    int lit = 0;
    for (int y = 0; y < 40; y++) {
        for (int x = 0; x < 80; x++) {
            // Each screen pixel must equal the image pixel it doubles, so the text shows in the
            // same places scaled by two.
            EXPECT_EQ(KitTestPixel(BackScreen, x, y), KitTestPixel(image, x / 2, y / 2));
            lit += KitTestPixel(BackScreen, x, y) != 0;
        }
    }
    // An all-black image and screen would also match above, so at least one lit pixel must show
    // the letter was drawn.
    EXPECT_GT(lit, 0);
}

TEST_F(ImageTest, BadSheetsFailWithOneLineNamingTheFile)
{
    std::string folder = ScratchFolder();
    // 32 by 16 holds exactly two 16 by 16 tiles side by side.
    WriteBmp(folder + "/good.bmp", 32, 16, Marked);
    std::string good = ReadBytes(folder + "/good.bmp");
    // A valid file cut after its first 60 bytes.
    WriteBytes(folder + "/truncated.bmp", good.substr(0, 60));
    WriteBytes(folder + "/text.bmp", "this is not a picture\n");
    // A valid WAV file under a .bmp name.
    WriteWav(folder + "/sound.bmp", std::vector<std::int16_t>(64, 100));

    struct Case {
        const char* file;
        int count, columns, rows;
    };
    // The good sheet fails when 3 columns of 16 need 48 columns, when 2 rows need 32 rows, or when
    // count, columns or rows is 0.
    const Case cases[] = {
        {"missing.bmp", 2, 2, 1}, {"truncated.bmp", 2, 2, 1}, {"text.bmp", 2, 2, 1},
        {"sound.bmp", 2, 2, 1},   {"good.bmp", 3, 3, 1},      {"good.bmp", 4, 2, 2},
        {"good.bmp", 0, 2, 1},    {"good.bmp", 2, 0, 1},      {"good.bmp", 2, 2, 0},
    };
    for (const Case& c : cases) {
        std::string path = folder + "/" + c.file;
        SCOPED_TRACE(path + " " + std::to_string(c.count) + " " + std::to_string(c.columns));
        int handles[4] = {};
        std::string said =
            StderrOf([&] { EXPECT_EQ(LoadTileSheet(path.c_str(), c.count, c.columns, c.rows, 16, 16, handles), -1); });
        // StderrOf captures what the failing load writes to standard error, which must name the
        // full path.
        EXPECT_TRUE(OneLineSaying(said, path));
        // For the file that does not exist, the message must also give the system's reason.
        if (path.find("missing") != std::string::npos) {
            EXPECT_TRUE(OneLineSaying(said, "No such file or directory"));
        }
        // A failed load sets no handle, not even for tiles that would fit, as with 3 columns where
        // two fit.
        for (int h : handles)
            EXPECT_EQ(h, 0);
    }
    int handles[2] = {};
    // A null path or a null handle array fails too; the last call shows the same file and counts
    // succeed when both are given.
    EXPECT_EQ(LoadTileSheet(nullptr, 2, 2, 1, 16, 16, handles), -1);
    EXPECT_EQ(LoadTileSheet((folder + "/good.bmp").c_str(), 2, 2, 1, 16, 16, nullptr), -1);
    EXPECT_EQ(LoadTileSheet((folder + "/good.bmp").c_str(), 2, 2, 1, 16, 16, handles), 0);
}

TEST_F(ImageTest, HandlesThatAreNoImageGiveMinusOne)
{
    int image = CreateBlankImage(8, 8);
    ASSERT_GT(image, 0);
    // Each of these must be rejected: 0, -1, image + 1, which names no image made here, and 1 <<
    // 30.
    for (int bad : {0, -1, image + 1, 1 << 30}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DrawImage(0, 0, bad, 0), -1);
        EXPECT_EQ(DrawImageStretched(0, 0, 640, 480, bad, 1), -1);
        EXPECT_EQ(CaptureScreenRegion(0, 0, 8, 8, bad, 1), -1);
        EXPECT_EQ(SelectDrawTarget(bad), -1);
    }
    // Zero or negative sizes fail, as does 2^20 by 2^20, which would be 2^40 pixels.
    EXPECT_EQ(CreateBlankImage(0, 10), -1);
    EXPECT_EQ(CreateBlankImage(10, -1), -1);
    EXPECT_EQ(CreateBlankImage(1 << 20, 1 << 20), -1);
    // An image cannot be drawn or captured onto itself.
    ASSERT_EQ(SelectDrawTarget(image), 0);
    // With the image selected as target, drawing or capturing it onto itself fails.
    EXPECT_EQ(DrawImage(0, 0, image, 0), -1);
    EXPECT_EQ(CaptureScreenRegion(0, 0, 8, 8, image, 1), -1);
    ASSERT_EQ(SelectDrawTarget(BackScreen), 0);
    // Components are clamped to 0 to 255 and packed red, green, blue from the top byte down: 300
    // gives 0xFF, -4 gives 0 and 7 stays 7.
    EXPECT_EQ(MakeColorValue(300, -4, 7), 0xFF0007u);
}

}  // namespace
