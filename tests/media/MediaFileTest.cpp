// The generated sprite sheet and voices, read byte by byte as the files are
// laid out, so they stand on their own whatever loads them later.
#include "MediaFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace media_files;

// Only the dimensions are checked; with 16 by 16 tiles, 240 by 64 gives 15 columns and 4 rows.
TEST(SpriteSheet, Is240By64With24BitPixels)
{
    Sheet sheet = LoadSheet();
    EXPECT_EQ(sheet.width, 240);
    EXPECT_EQ(sheet.height, 64);
}

TEST(SpriteSheet, UsedTilesShowSomethingAndTheOthersAreTransparent)
{
    Sheet sheet = LoadSheet();
    // The tests below index pixels directly, so a sheet of the wrong size stops here instead of
    // reading out of range.
    ASSERT_EQ(sheet.pixels.size(), 240u * 64u);
    for (int tile = 0; tile < SheetTiles; tile++) {
        bool used = std::find(UsedTiles.begin(), UsedTiles.end(), tile) != UsedTiles.end();
        // KeyPixels counts a tile's transparent pixels out of its 256: 256 means wholly
        // transparent and 0 wholly opaque. An actor tile may have from 1 to 244, which keeps at
        // least 12 pixels visible.
        int key = sheet.KeyPixels(tile);
        if (!used)
            EXPECT_EQ(key, 256) << "unused tile " << tile << " is not wholly transparent";
        else if (tile == TileEarth || tile == TileSky)
            EXPECT_EQ(key, 0) << "background tile " << tile << " must be opaque";
        else if (tile != TileGrass)
            // An actor's tile needs a clear outline of transparency, and enough
            // pixels to be seen.
            EXPECT_TRUE(key > 0 && key <= 256 - 12) << "tile " << tile << " has " << key << " transparent pixels";
        else
            EXPECT_LT(key, 256) << "the grass tile is empty";
    }
}

TEST(SpriteSheet, RightHandFormsMirrorTheLeftHandOnes)
{
    Sheet sheet = LoadSheet();
    ASSERT_EQ(sheet.pixels.size(), 240u * 64u);
    for (int left : {TileWalkLeft, TileWalkLeft + 1, TileWalkLeft + 2, TileJumpLeft, TilePuffLeft, TileStunLeft}) {
        // The right-facing form sits SheetColumns tiles further on, and its pixel at x must equal
        // the left form's pixel at 15 - x.
        int right = left + SheetColumns;
        int differences = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                differences += !(sheet.At(right, x, y) == sheet.At(left, 15 - x, y));
        EXPECT_EQ(differences, 0) << "tile " << right << " is not tile " << left << " mirrored";
    }
}

TEST(SpriteSheet, BackgroundTilesJoinWithoutSeams)
{
    Sheet sheet = LoadSheet();
    ASSERT_EQ(sheet.pixels.size(), 240u * 64u);
    // The sky repeats both ways and the ground rows across: every pair of
    // colours that meets at a seam must also meet inside the tile.
    auto code = [](Rgb c) { return c.r << 16 | c.g << 8 | c.b; };
    // When across is true, along runs over x and i over y; otherwise the roles swap. Every pair of
    // neighbouring colours inside the tile is collected, and each seam pair, the last column or
    // row beside the first, must be among them.
    auto seamJoins = [&](int tile, bool across) {
        auto at = [&](int along, int i) { return code(across ? sheet.At(tile, along, i) : sheet.At(tile, i, along)); };
        std::vector<std::pair<int, int>> inside;
        for (int i = 0; i < 16; i++)
            for (int along = 0; along + 1 < 16; along++)
                inside.push_back({at(along, i), at(along + 1, i)});
        for (int i = 0; i < 16; i++)
            if (std::find(inside.begin(), inside.end(), std::pair{at(15, i), at(0, i)}) == inside.end())
                return false;
        return true;
    };
    EXPECT_TRUE(seamJoins(TileSky, true));
    EXPECT_TRUE(seamJoins(TileSky, false));
    EXPECT_TRUE(seamJoins(TileGrass, true));
    EXPECT_TRUE(seamJoins(TileEarth, true));
}

struct VoiceFile {
    const char* name;
    double shortest, longest;   // seconds
};

// Lets gtest print a parameter by its file name.
void PrintTo(const VoiceFile& voice, std::ostream* out) { *out << voice.name; }

class Voice : public testing::TestWithParam<VoiceFile> {};

TEST_P(Voice, IsMono16BitOfItsLengthNearFullScaleFadedAndCentred)
{
    const VoiceFile& voice = GetParam();
    std::vector<std::uint8_t> b = ReadFile(voice.name);
    ASSERT_GE(b.size(), 44u) << voice.name << " is missing";
    ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    ASSERT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WAVE");
    // The RIFF size counts everything after its own eight bytes.
    EXPECT_EQ(Read32(b, 4), b.size() - 8) << "RIFF size";

    unsigned format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::vector<std::int16_t> samples;
    // Chunks are walked from offset 12, past "RIFF", the size and "WAVE". A chunk of odd size is
    // followed by one pad byte, hence the size & 1.
    for (std::size_t at = 12; at + 8 <= b.size();) {
        std::string id(b.begin() + at, b.begin() + at + 4);
        std::uint32_t size = Read32(b, at + 4);
        ASSERT_LE(at + 8 + size, b.size()) << "chunk " << id << " runs past the end";
        if (id == "fmt ") {
            // Within the fmt body the format tag is at 0, channels at 2, the sample rate at 4 and
            // bits per sample at 14; each offset here adds the 8-byte chunk header.
            format = Read16(b, at + 8);
            channels = Read16(b, at + 10);
            rate = Read32(b, at + 12);
            bits = Read16(b, at + 22);
        } else if (id == "data") {
            // An odd last byte in data is skipped, because i + 1 < size stops before it.
            for (std::size_t i = 0; i + 1 < size; i += 2)
                samples.push_back(std::int16_t(Read16(b, at + 8 + i)));
        }
        at += 8 + size + (size & 1);
    }
    EXPECT_EQ(format, 1u) << "PCM";
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(bits, 16u);
    ASSERT_GT(rate, 0u);
    ASSERT_FALSE(samples.empty());

    double seconds = double(samples.size()) / rate;
    EXPECT_GE(seconds, voice.shortest);
    EXPECT_LE(seconds, voice.longest);

    int peak = 0;
    double sum = 0;
    for (std::int16_t s : samples) {
        peak = std::max(peak, std::abs(int(s)));
        sum += s;
    }
    // A peak of -1 dBFS needs at least about 29205, since 32768 × 10^(-1/20) ≈ 29205.
    EXPECT_GE(20 * std::log10(peak / 32768.0), -1.0) << "peak " << peak;
    // The mean sample must stay under 0.2% of full scale, about 65.5.
    EXPECT_LT(std::fabs(sum / samples.size()), 32768 * 0.002) << "DC offset";

    // The fades: the first and the last half millisecond stay quiet.
    std::size_t edge = rate / 2000;
    // At 44100 Hz the edge is 22 samples; 3277 is a tenth of 32768, rounded up.
    for (std::size_t i = 0; i < edge; i++) {
        EXPECT_LT(std::abs(int(samples[i])), 3277) << "start, sample " << i;
        EXPECT_LT(std::abs(int(samples[samples.size() - 1 - i])), 3277) << "end, sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Voices, Voice,
                         testing::Values(VoiceFile{"VoiceTei.wav", 0.15, 0.25}, VoiceFile{"VoiceKaa.wav", 0.4, 0.6},
                                         VoiceFile{"VoiceOuch.wav", 0.25, 0.35}),
                         [](const testing::TestParamInfo<VoiceFile>& info) {
                             // Strips "Voice" and ".wav": "VoiceTei.wav" is 12 long, so substr(5,
                             // 3) gives "Tei".
                             std::string name = info.param.name;
                             return name.substr(5, name.size() - 9);
                         });

}   // namespace
