// Reading the generated media files byte by byte, as their formats lay them
// out, for the media tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tiles.h"

namespace media_files {

inline std::vector<std::uint8_t> ReadFile(const std::string& name)
{
    // An unreadable or missing file gives an empty vector, which LoadSheet reports as missing.
    std::ifstream in(std::string(TEST_MEDIA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t Read32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // Little-endian, lowest byte first; the top byte is widened before the 24-bit shift so it
    // cannot overflow a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

inline unsigned Read16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb Key{128, 0, 192};

// The sheet as rows of pixels, top row first.
struct Sheet {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;

    Rgb At(int tile, int x, int y) const
    {
        // Tiles are numbered row by row across the sheet; with 15 columns of 16-pixel tiles, tile
        // 17 lies in tile row 1, column 2, so its pixel (0,0) is sheet row 16, column 32.
        return pixels[std::size_t((tile / SheetColumns) * TileSize + y) * width + (tile % SheetColumns) * TileSize + x];
    }
    int KeyPixels(int tile) const
    {
        int count = 0;
        // The square scanned is a fixed 16 by 16, not TileSize.
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                count += At(tile, x, y) == Key;
        return count;
    }
};

inline Sheet LoadSheet()
{
    std::vector<std::uint8_t> b = ReadFile("chara.bmp");
    Sheet sheet;
    // 54 bytes covers the 14-byte file header and the 40-byte info header read below.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        ADD_FAILURE() << "chara.bmp is missing or no BMP";
        return sheet;
    }
    std::uint32_t offset = Read32(b, 10);
    int width = int(Read32(b, 18));
    int height = int(Read32(b, 22));
    EXPECT_EQ(Read32(b, 14), 40u) << "header size";
    EXPECT_EQ(Read16(b, 28), 24u) << "bits per pixel";
    EXPECT_EQ(Read32(b, 30), 0u) << "compression";
    // A positive BMP height stores the bottom row first; a negative one stores rows top-down.
    bool bottomUp = height > 0;
    height = std::abs(height);
    // Stored rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded to 16.
    std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    if (offset + stride * height > b.size()) {
        ADD_FAILURE() << "chara.bmp is cut short";
        return sheet;
    }
    sheet.width = width;
    sheet.height = height;
    for (int y = 0; y < height; y++) {
        // Maps sheet row y to its stored row so the sheet reads top row first.
        std::size_t row = offset + stride * std::size_t(bottomUp ? height - 1 - y : y);
        // Stored pixels are blue, green, red, so they are reversed into Rgb.
        for (int x = 0; x < width; x++)
            sheet.pixels.push_back({b[row + 3 * x + 2], b[row + 3 * x + 1], b[row + 3 * x]});
    }
    return sheet;
}

// Every tile the game shows: the background's three, and the rest drawn
// colour-keyed over it.
inline const std::vector<int> UsedTiles(std::begin(ShownTiles), std::end(ShownTiles));

}   // namespace media_files
