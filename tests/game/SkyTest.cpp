#include "ScriptedKit.h"

#include <vector>

#include "Chip.h"
#include "CloudEffect.h"
#include "Game.h"
#include "Sun.h"
#include "Tiles.h"

namespace {

constexpr int SunTile = FirstTileHandle + TileSun;
constexpr int CloudTile = FirstTileHandle + TileCloud;

// Sprite draws of one tile, in the order they were made.
std::vector<KitCall> DrawsOf(int tile)
{
    std::vector<KitCall> found;
    for (const KitCall& call : Kit.Named("DrawImageStretched")) {
        if (call.args[4] == tile)
            found.push_back(call);
    }
    return found;
}

class SkyTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        for (int n = 0; n < 60; n++)
            ChipImage[n] = FirstTileHandle + n;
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
        std::vector<KitCall> draws = DrawsOf(CloudTile);
        ASSERT_EQ(draws.size(), static_cast<size_t>(row.moves));
        const std::vector<long long> first = {row.firstColumn, 32 * row.r, row.firstColumn + 64, 32 * row.r + 32,
                                              CloudTile, 1};
        const std::vector<long long> last = {row.lastColumn, 32 * row.r, row.lastColumn + 64, 32 * row.r + 32,
                                             CloudTile, 1};
        EXPECT_EQ(draws.front().args, first);
        EXPECT_EQ(draws.back().args, last);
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
    std::vector<KitCall> frameOne;
    std::vector<KitCall> frameTen;
    Kit.onFrame = [&](int frame) {
        if (frame < 10) {
            for (int i = 1; i < 12; i++)
                EXPECT_EQ(ChipTable[i], nullptr) << "frame " << frame << " slot " << i;
        }
        if (frame == 1)
            frameOne = Kit.calls;
        if (frame == 10)
            frameTen = Kit.calls;
        Kit.calls.clear();
    };
    ASSERT_EQ(RunGame(10), 0);

    Kit.calls = frameOne;
    ASSERT_EQ(DrawsOf(SunTile).size(), 1u);
    EXPECT_EQ(DrawsOf(SunTile)[0].args, (std::vector<long long>{32, 10, 64, 42, SunTile, 1}));
    EXPECT_TRUE(DrawsOf(CloudTile).empty());

    Kit.calls = frameTen;
    ASSERT_EQ(DrawsOf(CloudTile).size(), 1u);
    EXPECT_EQ(DrawsOf(CloudTile)[0].args, (std::vector<long long>{606, 96, 670, 128, CloudTile, 1}));
    int sunAt = -1;
    int cloudAt = -1;
    for (int i = 0; i < static_cast<int>(Kit.calls.size()); i++) {
        if (Kit.calls[i].name != "DrawImageStretched")
            continue;
        if (Kit.calls[i].args[4] == SunTile)
            sunAt = i;
        if (Kit.calls[i].args[4] == CloudTile)
            cloudAt = i;
    }
    EXPECT_LT(sunAt, cloudAt);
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
    std::vector<KitCall> frame30399;
    std::vector<KitCall> frame30400;
    std::vector<KitCall> frame30610;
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
        if (frame == 30399)
            frame30399 = Kit.calls;
        if (frame == 30400)
            frame30400 = Kit.calls;
        if (frame == 30610)
            frame30610 = Kit.calls;
        Kit.calls.clear();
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

    Kit.calls = frame30399;
    ASSERT_EQ(DrawsOf(SunTile).size(), 1u);
    EXPECT_EQ(DrawsOf(SunTile)[0].args, (std::vector<long long>{639, 10, 671, 42, SunTile, 1}));
    Kit.calls = frame30400;
    ASSERT_EQ(DrawsOf(SunTile).size(), 1u);
    EXPECT_EQ(DrawsOf(SunTile)[0].args, (std::vector<long long>{640, 10, 672, 42, SunTile, 1}));

    Kit.calls = frame30610;
    EXPECT_TRUE(DrawsOf(SunTile).empty());
    std::vector<KitCall> clouds = DrawsOf(CloudTile);
    ASSERT_EQ(clouds.size(), 6u);
    EXPECT_EQ(clouds[0].args, (std::vector<long long>{607, 0, 671, 32, CloudTile, 1}));
    for (size_t i = 1; i < clouds.size(); i++)
        EXPECT_LT(clouds[i].args[0], 607) << "cloud " << i;
}

}  // namespace
