// A picture in memory, 24-bit colour, top row first, as the sheet and the
// previews are made before they are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tiles.h"

namespace mkmedia {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The colour the game draws transparent.
constexpr Rgb KeyColour{128, 0, 192};

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;

    Picture(int w, int h, Rgb fill) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    Rgb& At(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    const Rgb& At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    void Put(int x, int y, Rgb colour)   // pixels outside the picture are dropped
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            At(x, y) = colour;
    }
    void Fill(int x1, int y1, int x2, int y2, Rgb colour)   // right and bottom exclusive
    {
        for (int y = y1; y < y2; y++)
            for (int x = x1; x < x2; x++)
                Put(x, y, colour);
    }
};

// Where a tile of the sheet begins, in the sheet's pixels: its layout is the
// game's, from Tiles.h.
constexpr int TileLeft(int tile)
{
    return (tile % SheetColumns) * TileSize;
}
constexpr int TileTop(int tile)
{
    return (tile / SheetColumns) * TileSize;
}

}   // namespace mkmedia
