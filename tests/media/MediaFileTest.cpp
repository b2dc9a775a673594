// The generated sprite sheet and voices, read byte by byte as the files are
// laid out, so they stand on their own whatever loads them later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& name)
{
    std::ifstream in(std::string(TEST_MEDIA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Read32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

unsigned Read16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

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
        return pixels[std::size_t((tile / 15) * 16 + y) * width + (tile % 15) * 16 + x];
    }
    int KeyPixels(int tile) const
    {
        int count = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                count += At(tile, x, y) == Key;
        return count;
    }
};

Sheet LoadSheet()
{
    std::vector<std::uint8_t> b = ReadFile("chara.bmp");
    Sheet sheet;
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
    bool bottomUp = height > 0;
    height = std::abs(height);
    std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    if (offset + stride * height > b.size()) {
        ADD_FAILURE() << "chara.bmp is cut short";
        return sheet;
    }
    sheet.width = width;
    sheet.height = height;
    for (int y = 0; y < height; y++) {
        std::size_t row = offset + stride * std::size_t(bottomUp ? height - 1 - y : y);
        for (int x = 0; x < width; x++)
            sheet.pixels.push_back({b[row + 3 * x + 2], b[row + 3 * x + 1], b[row + 3 * x]});
    }
    return sheet;
}

// Every tile the game shows. Tiles 30-32 are the background; the rest are
// drawn colour-keyed over it.
const std::vector<int> UsedTiles{0, 1, 2, 3, 5, 7, 8, 15, 16, 17, 18, 20, 22, 23, 24,
                                 25, 30, 31, 32, 34, 36, 37, 38, 39, 41};

TEST(SpriteSheet, Is240By64With24BitPixels)
{
    Sheet sheet = LoadSheet();
    EXPECT_EQ(sheet.width, 240);
    EXPECT_EQ(sheet.height, 64);
}

TEST(SpriteSheet, UsedTilesShowSomethingAndTheOthersAreTransparent)
{
    Sheet sheet = LoadSheet();
    ASSERT_EQ(sheet.pixels.size(), 240u * 64u);
    for (int tile = 0; tile < 60; tile++) {
        bool used = std::find(UsedTiles.begin(), UsedTiles.end(), tile) != UsedTiles.end();
        int key = sheet.KeyPixels(tile);
        if (!used)
            EXPECT_EQ(key, 256) << "unused tile " << tile << " is not wholly transparent";
        else if (tile == 31 || tile == 32)
            EXPECT_EQ(key, 0) << "background tile " << tile << " must be opaque";
        else if (tile != 30)
            // An actor's tile needs a clear outline of transparency, and enough
            // pixels to be seen.
            EXPECT_TRUE(key > 0 && key <= 256 - 12) << "tile " << tile << " has " << key << " transparent pixels";
        else
            EXPECT_LT(key, 256) << "tile 30 is empty";
    }
}

TEST(SpriteSheet, RightHandFormsMirrorTheLeftHandOnes)
{
    Sheet sheet = LoadSheet();
    ASSERT_EQ(sheet.pixels.size(), 240u * 64u);
    for (int left : {0, 1, 2, 3, 7, 8}) {
        int right = left + 15;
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
    EXPECT_TRUE(seamJoins(32, true));
    EXPECT_TRUE(seamJoins(32, false));
    EXPECT_TRUE(seamJoins(30, true));
    EXPECT_TRUE(seamJoins(31, true));
}

struct VoiceFile {
    const char* name;
    double shortest, longest;   // seconds
};

void PrintTo(const VoiceFile& voice, std::ostream* out) { *out << voice.name; }

class Voice : public testing::TestWithParam<VoiceFile> {};

TEST_P(Voice, IsMono16BitOfItsLengthNearFullScaleFadedAndCentred)
{
    const VoiceFile& voice = GetParam();
    std::vector<std::uint8_t> b = ReadFile(voice.name);
    ASSERT_GE(b.size(), 44u) << voice.name << " is missing";
    ASSERT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    ASSERT_EQ(std::string(b.begin() + 8, b.begin() + 12), "WAVE");
    EXPECT_EQ(Read32(b, 4), b.size() - 8) << "RIFF size";

    unsigned format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::vector<std::int16_t> samples;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        std::string id(b.begin() + at, b.begin() + at + 4);
        std::uint32_t size = Read32(b, at + 4);
        ASSERT_LE(at + 8 + size, b.size()) << "chunk " << id << " runs past the end";
        if (id == "fmt ") {
            format = Read16(b, at + 8);
            channels = Read16(b, at + 10);
            rate = Read32(b, at + 12);
            bits = Read16(b, at + 22);
        } else if (id == "data") {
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
    EXPECT_GE(20 * std::log10(peak / 32768.0), -1.0) << "peak " << peak;
    EXPECT_LT(std::fabs(sum / samples.size()), 32768 * 0.002) << "DC offset";

    // The fades: the first and the last half millisecond stay quiet.
    std::size_t edge = rate / 2000;
    for (std::size_t i = 0; i < edge; i++) {
        EXPECT_LT(std::abs(int(samples[i])), 3277) << "start, sample " << i;
        EXPECT_LT(std::abs(int(samples[samples.size() - 1 - i])), 3277) << "end, sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Voices, Voice,
                         testing::Values(VoiceFile{"VoiceTei.wav", 0.15, 0.25}, VoiceFile{"VoiceKaa.wav", 0.4, 0.6},
                                         VoiceFile{"VoiceOuch.wav", 0.25, 0.35}),
                         [](const testing::TestParamInfo<VoiceFile>& info) {
                             std::string name = info.param.name;
                             return name.substr(5, name.size() - 9);
                         });

}   // namespace
