#include "ScriptedKit.h"

#include <vector>

#include "Chip.h"
#include "CloudEffect.h"
#include "Game.h"
#include "Sun.h"
#include "Tiles.h"

namespace {

constexpr int SunTile = TileSun;
constexpr int CloudTile = TileCloud;

class SkyTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        LoadTiles();
    }
};

struct CloudRow {
    int r;
    float vx;
    int moves;
    double lastX;
    int firstColumn;
    int lastColumn;
};

// Each row of cloud, moved and drawn as the frame loop does, until it reports
// itself dead: its lifetime, where it ends and the columns of its first and
// last picture. The speeds are the floats nearest 0.1, 0.3, 0.5 and 0.7 (the
// last one in float arithmetic would be 0.700000048).
TEST_F(SkyTest, EachCloudRowDriftsLeftForItsLifetime)
{
    const CloudRow rows[] = {
        {0, 0.1f, 3200, -16.0094, 607, -32},
        {1, 0.3f, 1067, -16.0999, 607, -32},
        {2, 0.5f, 641, -16.5, 607, -33},
        {3, 0.7f, 458, -16.6000, 606, -33},
    };
    for (const CloudRow& row : rows) {
        SCOPED_TRACE(row.r);
        Kit.calls.clear();
        Kit.randomDraws = 0;
        Kit.randoms = {row.r};
        CCloudEffect cloud;
        EXPECT_EQ(Kit.randomDraws, 1);
        EXPECT_EQ(Kit.Named("GetRandomUpTo")[0].args[0], 3);
        EXPECT_EQ(cloud.x, 304.0f);
        EXPECT_EQ(cloud.y, 16.0f * row.r);
        EXPECT_EQ(cloud.vx, row.vx);
        EXPECT_EQ(cloud.vy, 0.0f);
        EXPECT_EQ(cloud.GetImage(), TileCloud);

        int moves = 0;
        do {
            cloud.Move();
            cloud.Draw();
            moves++;
        } while (cloud.GetAlive() != 0 && moves < 10000);

        EXPECT_EQ(moves, row.moves);
        EXPECT_NEAR(cloud.x, row.lastX, 0.00005);
        std::vector<SpriteDraw> draws = Kit.Sprites(AnyFrame, CloudTile);
        ASSERT_EQ(draws.size(), static_cast<size_t>(row.moves));
        EXPECT_EQ(draws.front(), (SpriteDraw{CloudTile, row.firstColumn, 32 * row.r, 64, 32}));
        EXPECT_EQ(draws.back(), (SpriteDraw{CloudTile, row.lastColumn, 32 * row.r, 64, 32}));
    }
}

TEST_F(SkyTest, CloudAtExactlyMinusSixteenStaysOneMoveMore)
{
    Kit.randoms = {2};
    CCloudEffect cloud;
    for (int i = 0; i < 640; i++)
        cloud.Move();
    EXPECT_EQ(cloud.x, -16.0f);
    EXPECT_EQ(cloud.GetAlive(), 1.0f);
    cloud.Move();
    EXPECT_EQ(cloud.x, -16.5f);
    EXPECT_EQ(cloud.GetAlive(), 0.0f);
}

TEST_F(SkyTest, SpawnCloudTakesTheLowestFreeBackSlotAndNothingWhenFull)
{
    for (int i = 0; i < 12; i++)
        ChipTable[i] = new CSun();

    EXPECT_EQ(SpawnCloud(), 0);
    EXPECT_EQ(Kit.randomDraws, 0);
    for (int i = 0; i < ChipTableSize; i++)
        EXPECT_EQ(dynamic_cast<CCloudEffect*>(ChipTable[i]), nullptr) << "slot " << i;

    delete ChipTable[7];
    ChipTable[7] = nullptr;
    delete ChipTable[9];
    ChipTable[9] = nullptr;
    Kit.randoms = {1};
    EXPECT_EQ(SpawnCloud(), 0);
    EXPECT_EQ(Kit.randomDraws, 1);
    auto* cloud = dynamic_cast<CCloudEffect*>(ChipTable[7]);
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->y, 16.0f);
    EXPECT_EQ(ChipTable[9], nullptr);
}

// The first cloud appears in frame 10, already moved once, in the slot after
// the sun's, and is drawn over the sun.
TEST_F(SkyTest, FirstCloudComesInFrameTenOverTheSun)
{
    Kit.randomFallback = [](int max) { return max == 3 ? 3 : 0; };
    Kit.onFrame = [&](int frame) {
        if (frame < 10) {
            for (int i = 1; i < 12; i++)
                EXPECT_EQ(ChipTable[i], nullptr) << "frame " << frame << " slot " << i;
        }
    };
    ASSERT_EQ(RunGame(10), 0);

    EXPECT_EQ(Kit.Sprites(1, SunTile), (std::vector<SpriteDraw>{{SunTile, 32, 10, 32, 32}}));
    EXPECT_TRUE(Kit.Sprites(9, CloudTile).empty());
    EXPECT_EQ(Kit.Sprites(10, CloudTile), (std::vector<SpriteDraw>{{CloudTile, 606, 96, 64, 32}}));
    // Drawn over the sun: the sun's draw comes first.
    std::vector<SpriteDraw> sky;
    for (const SpriteDraw& s : Kit.Sprites(10)) {
        if (s.tile == SunTile || s.tile == CloudTile)
            sky.push_back(s);
    }
    ASSERT_EQ(sky.size(), 2u);
    EXPECT_EQ(sky[0].tile, SunTile);
    EXPECT_EQ(sky[1].tile, CloudTile);
}

// A whole sun's life with the clouds of slow row 0, which live 3,200 frames:
// six of them at a time fill slots 1 to 6 in turn and take freed slots again,
// until the sun leaves slot 0 after its 30,400th move and the next cloud, in
// frame 30,610, takes it and is drawn under all the others.
TEST_F(SkyTest, SunCrossesTheSkyOnceAndItsSlotGoesToTheNextCloud)
{
    Kit.record = false;
    Kit.randomFallback = [](int) { return 0; };
    std::vector<int> spawnSlots;
    float sunX30399 = 0;
    bool sunStayed = true;
    Kit.onFrame = [&](int frame) {
        if (frame <= 30399 && dynamic_cast<CSun*>(ChipTable[0]) == nullptr)
            sunStayed = false;
        if (frame == 30399 && ChipTable[0] != nullptr)
            sunX30399 = ChipTable[0]->x;
        if (frame == 30400) {
            EXPECT_EQ(ChipTable[0], nullptr);
        }
        if (frame % 600 == 10) {
            for (int i = 0; i < 12; i++) {
                auto* cloud = dynamic_cast<CCloudEffect*>(ChipTable[i]);
                if (cloud != nullptr && cloud->x == 304 - cloud->vx)
                    spawnSlots.push_back(i);
            }
        }
        Kit.record = frame == 30398 || frame == 30399 || frame == 30609;
    };
    ASSERT_EQ(RunGame(30610), 0);

    EXPECT_TRUE(sunStayed);
    EXPECT_NEAR(sunX30399, 319.99075, 0.000005);

    std::vector<int> expectedSlots;
    for (int k = 0; k < 51; k++)
        expectedSlots.push_back(k % 6 + 1);
    expectedSlots.push_back(0);
    EXPECT_EQ(spawnSlots, expectedSlots);

    EXPECT_EQ(Kit.Sprites(30399, SunTile), (std::vector<SpriteDraw>{{SunTile, 639, 10, 32, 32}}));
    EXPECT_EQ(Kit.Sprites(30400, SunTile), (std::vector<SpriteDraw>{{SunTile, 640, 10, 32, 32}}));

    EXPECT_TRUE(Kit.Sprites(30610, SunTile).empty());
    std::vector<SpriteDraw> clouds = Kit.Sprites(30610, CloudTile);
    ASSERT_EQ(clouds.size(), 6u);
    EXPECT_EQ(clouds[0], (SpriteDraw{CloudTile, 607, 0, 64, 32}));
    for (size_t i = 1; i < clouds.size(); i++)
        EXPECT_LT(clouds[i].x, 607) << "cloud " << i;
}

}  // namespace
