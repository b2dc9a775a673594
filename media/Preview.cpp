#include "Preview.h"

#include <array>
#include <string>

#include "Chip.h"
#include "Game.h"

namespace mkmedia {

namespace {

// Digits 0-9 in a 3x5 font, one row of three bits a digit row.
constexpr std::array<std::array<int, 5>, 10> Digits{{
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
}};

void DrawNumber(Picture& picture, int x, int y, int number, int scale, Rgb colour)
{
    std::string text = std::to_string(number);
    for (char digit : text) {
        for (int row = 0; row < 5; row++)
            for (int column = 0; column < 3; column++)
                if (Digits[digit - '0'][row] & (4 >> column))
                    picture.Fill(x + column * scale, y + row * scale, x + (column + 1) * scale,
                                 y + (row + 1) * scale, colour);
        x += 4 * scale;
    }
}

// Draws one tile stretched into the rectangle (x, y, w, h), skipping key
// pixels when keyed, as the game's drawing does.
void DrawTile(Picture& target, const Picture& sheet, int tile, int x, int y, int w, int h, bool keyed)
{
    for (int ty = 0; ty < h; ty++) {
        for (int tx = 0; tx < w; tx++) {
            Rgb colour = sheet.At(TileLeft(tile) + tx * TileSize / w, TileTop(tile) + ty * TileSize / h);
            if (!keyed || !(colour == KeyColour))
                target.Put(x + tx, y + ty, colour);
        }
    }
}

}   // namespace

Picture MakeSheetPreview(const Picture& sheet)
{
    constexpr int Scale = 4, Gap = 2, Label = 12;
    constexpr int CellWidth = TileSize * Scale + Gap, CellHeight = TileSize * Scale + Label + Gap;
    Picture preview(SheetColumns * CellWidth + Gap, SheetRows * CellHeight + Gap, Rgb{40, 40, 48});
    for (int tile = 0; tile < SheetTiles; tile++) {
        int left = Gap + (tile % SheetColumns) * CellWidth;
        int top = Gap + (tile / SheetColumns) * CellHeight;
        DrawNumber(preview, left + 1, top + 1, tile, 2, Rgb{220, 220, 220});
        top += Label;
        for (int y = 0; y < TileSize; y++) {
            for (int x = 0; x < TileSize; x++) {
                Rgb colour = sheet.At(TileLeft(tile) + x, TileTop(tile) + y);
                if (colour == KeyColour)
                    colour = (x + y) % 2 ? Rgb{150, 150, 150} : Rgb{110, 110, 110};
                preview.Fill(left + x * Scale, top + y * Scale, left + (x + 1) * Scale, top + (y + 1) * Scale,
                             colour);
            }
        }
    }
    return preview;
}

Picture MakeScenePreview(const Picture& sheet)
{
    // The background as the game composes it, one pixel a logical pixel...
    constexpr int T = TileSize;
    Picture back(PlayfieldWidth, PlayfieldHeight, Rgb{0, 0, 0});
    for (int row = 0; row < SkyRows; row++)
        for (int column = 0; column < PlayfieldWidth / T; column++)
            DrawTile(back, sheet, TileSky, T * column, T * row, T, T, false);
    for (int column = 0; column < PlayfieldWidth / T; column++) {
        DrawTile(back, sheet, TileGrass, T * column, GrassY, T, T, true);
        DrawTile(back, sheet, TileEarth, T * column, EarthY, T, T, false);
    }
    // ...shown doubled, as every sprite over it.
    constexpr int Scale = 2;
    Picture screen(Scale * PlayfieldWidth, Scale * PlayfieldHeight, Rgb{0, 0, 0});
    for (int y = 0; y < screen.height; y++)
        for (int x = 0; x < screen.width; x++)
            screen.At(x, y) = back.At(x / Scale, y / Scale);

    // Actors at playfield positions, drawn as the game draws them: the tile
    // at twice the position truncated, the cloud twice as wide.
    struct Actor {
        int tile;
        double x, y;
        bool wide;
    };
    const Actor actors[] = {
        {TileSun, 16, 5, false},
        {TileCloud, 236, 0, true},
        {TileCloud, 120, 16, true},
        {TileCloud, 20, 32, true},
        {TileCloud, 262, 48, true},
        {TileCrowWingsUp, 150, 68, false},
        {TileCrowWingsDown, 180, 76, false},
        {TileEgg, 100, 96, false},
        {TileScoreMark, 100, 88, false},
        {TileEggStruck, 132, 128, false},
        {TileStand, 60, Ground, false},
        {TileWalkLeft + 1, 12, Ground, false},
        {TileWalkRight + 1, 236, Ground, false},
        {TilePuffLeft, 224, Ground + 0.8, false},
        {TileJumpRight, 196, 122, false},
        {TileStunRight, 160, 138, false},
        {TileRadish, 280, Ground - 0.2, false},
        {TileDropMark, 132, Ground, false},
        {TileJumpLeft, 36, 140, false},
        {TileStunLeft, 110, 150, false},
    };
    for (const Actor& actor : actors)
        DrawTile(screen, sheet, actor.tile, int(actor.x * Scale), int(actor.y * Scale),
                 (actor.wide ? 2 : 1) * Scale * T, Scale * T, true);

    // In the black band below the ground, where the game draws its score
    // line, the title screen's sprites on a light box.
    constexpr int Band = Scale * (EarthY + T);
    constexpr int Top = Band + 14, Size = Scale * T;
    screen.Fill(10, Band + 4, 330, Band + 60, Rgb{240, 240, 240});
    DrawTile(screen, sheet, TileEgg, 20, Top, Size, Size, true);
    DrawTile(screen, sheet, TileStand, 60, Top, Size, Size, true);
    for (int i = 0; i < WalkSteps; i++)
        DrawTile(screen, sheet, TileWalkLeft + i, 100 + 36 * i, Top, Size, Size, true);
    DrawTile(screen, sheet, TileRadish, 208, Top, Size, Size, true);
    DrawTile(screen, sheet, TileCrowWingsUp, 244, Top, Size, Size, true);
    DrawTile(screen, sheet, TileScoreMark, 280, Top, Size, Size, true);
    return screen;
}

}   // namespace mkmedia
