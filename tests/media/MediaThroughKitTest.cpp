// The generated media as the game loads them: through the real kit, by the
// paths the game names, relative to the folder that holds Media/.
#include "KitTest.h"
#include "MediaFiles.h"
#include "MediaKit.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

using namespace media_files;

class MediaThroughKit : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::current_path(std::filesystem::path(TEST_MEDIA_DIR).parent_path());
        KitTestSetLockName(nullptr);
        ASSERT_EQ(InitMediaKit(), 0);
        ASSERT_NE(SetColorKey(128, 0, 192), -1);
    }
    void TearDown() override
    {
        ShutDownMediaKit();
        std::filesystem::current_path(startFolder);
    }
    QuietDrivers env;
    std::filesystem::path startFolder = std::filesystem::current_path();
};

std::uint32_t Code(Rgb c) { return std::uint32_t(c.r) << 16 | c.g << 8 | c.b; }

TEST_F(MediaThroughKit, SheetCutsIntoSixtyTilesThatMatchTheFileAndDrawColourKeyed)
{
    Sheet file = LoadSheet();
    ASSERT_EQ(file.pixels.size(), 240u * 64u);

    int handles[75] = {};
    ASSERT_NE(LoadTileSheet("Media\\chara.bmp", 75, 15, 4, 16, 16, handles), -1);
    std::set<int> distinct(handles, handles + 60);
    EXPECT_EQ(distinct.size(), 60u);
    EXPECT_EQ(distinct.count(-1), 0u);

    // The kit reads every tile as the file lays it out: nothing flipped or shifted.
    for (int tile = 0; tile < 60; tile++) {
        int width = 0, height = 0;
        ASSERT_NE(KitTestImageSize(handles[tile], &width, &height), -1) << "tile " << tile;
        EXPECT_EQ(width, 16);
        EXPECT_EQ(height, 16);
        int differences = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                differences += KitTestPixel(handles[tile], x, y) != Code(file.At(tile, x, y));
        EXPECT_EQ(differences, 0) << "tile " << tile;
    }

    // Drawn as the game draws its actors, doubled and keyed, each tile shows
    // its own colours and lets the picture behind show through the key.
    ASSERT_NE(SelectDrawTarget(BackScreen), -1);
    const std::uint32_t behind = 0x0A141E;
    for (int tile : UsedTiles) {
        if (tile == TileGrass || tile == TileEarth || tile == TileSky)
            continue;
        DrawRectangle(0, 0, 640, 480, MakeColorValue(10, 20, 30), 1);
        ASSERT_EQ(DrawImageStretched(100, 100, 132, 132, handles[tile], 1), 0) << "tile " << tile;
        int wrong = 0;
        for (int y = 0; y < 32; y++) {
            for (int x = 0; x < 32; x++) {
                Rgb c = file.At(tile, x / 2, y / 2);
                wrong += KitTestPixel(BackScreen, 100 + x, 100 + y) != (c == Key ? behind : Code(c));
            }
        }
        EXPECT_EQ(wrong, 0) << "tile " << tile;
    }
}

TEST_F(MediaThroughKit, EachVoiceLoadsWithThreeCopiesAndStartsPlaying)
{
    for (const char* path : {"Media\\VoiceTei.wav", "Media\\VoiceKaa.wav", "Media\\VoiceOuch.wav"}) {
        int voice = LoadSoundEffect(path, 3);
        ASSERT_NE(voice, -1) << path;
        EXPECT_NE(SetSoundVolume(32, voice), -1) << path;
        PlaySoundEffect(voice, PlayBackground, 1);
        EXPECT_NE(KitTestPlayingCopies(voice), 0) << path;
    }
}

}   // namespace
