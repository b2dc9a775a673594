// The actor table, its layers and sprite drawing.
#include "ScriptedKit.h"

#include "Chip.h"
#include "Game.h"
#include "Tiles.h"

namespace {

using ChipTableTest = GameTest;

// Layers map to 12-slot ranges starting at 0 (back), 12 (actor) and 24 (effect). The repeated
// actor query shows that the lookup only reports a slot and marks nothing as used.
TEST_F(ChipTableTest, EmptyTableGivesTheFirstSlotOfEachLayer)
{
    EXPECT_EQ(GetEmpyIndex(LayerEffect), 24);
    EXPECT_EQ(GetEmpyIndex(LayerActor), 12);
    EXPECT_EQ(GetEmpyIndex(LayerBack), 0);
    EXPECT_EQ(GetEmpyIndex(LayerActor), 12) << "asking does not take the slot";
    EXPECT_EQ(Kit.Count("ShowMessageBox"), 0);
}

// The scan returns the lowest empty slot of the layer. Once 24 is freed, it wins over 26, which
// was the previous answer.
TEST_F(ChipTableTest, FreedSlotIsTakenBeforeHigherOnes)
{
    ChipTable[24] = new TestChip();
    ChipTable[25] = new TestChip();
    EXPECT_EQ(GetEmpyIndex(LayerEffect), 26);
    delete ChipTable[24];
    ChipTable[24] = nullptr;
    EXPECT_EQ(GetEmpyIndex(LayerEffect), 24);
}

TEST_F(ChipTableTest, FullLayerGivesNoSlotWhateverTheOthersHold)
{
    // Filling slots 24 to 35 exhausts the effect layer alone. The actor layer is scanned on its
    // own range, and a full layer reports -1 quietly, without the message box.
    for (int i = 24; i < 36; i++)
        ChipTable[i] = new TestChip();
    EXPECT_EQ(GetEmpyIndex(LayerEffect), -1);
    EXPECT_EQ(GetEmpyIndex(LayerActor), 12);
    EXPECT_EQ(Kit.Count("ShowMessageBox"), 0);
}

TEST_F(ChipTableTest, UnknownLayerShowsTheMessageAndGivesNoSlot)
{
    // Any layer value other than the three known ones, whether negative or large, gives -1 and one
    // message box. Clearing the call log on each pass makes the count apply to that value only.
    for (int layer : {3, -1, 100}) {
        Kit.calls.clear();
        EXPECT_EQ(GetEmpyIndex(layer), -1) << layer;
        ASSERT_EQ(Kit.Count("ShowMessageBox"), 1) << layer;
        EXPECT_EQ(Kit.Named("ShowMessageBox")[0].text, "no index|GetEmpyIndex");
    }
}

TEST_F(ChipTableTest, DeleteAllChipsDestroysEachActorOnce)
{
    int destroyed = 0;
    // The slots span all three layers, and each chip shares the counter that its destruction
    // bumps.
    for (int i : {0, 5, 12, 13, 30, 35})
        ChipTable[i] = new TestChip(1000, &destroyed);
    EXPECT_EQ(DeleteAllChips(), 0);
    EXPECT_EQ(destroyed, 6);
    for (CChip* chip : ChipTable)
        EXPECT_EQ(chip, nullptr);
    // A second call on the emptied table returns 0 and destroys nothing, so the first call nulled
    // every slot it deleted.
    EXPECT_EQ(DeleteAllChips(), 0);
    EXPECT_EQ(destroyed, 6);
}

TEST_F(ChipTableTest, GettersReportFieldsAndTheTile)
{
    TestChip chip;
    chip.x = 1.5f;
    chip.y = -2.25f;
    chip.vx = 0.125f;
    chip.vy = -3;
    EXPECT_EQ(chip.GetX(), 1.5f);
    EXPECT_EQ(chip.GetY(), -2.25f);
    EXPECT_EQ(chip.GetVX(), 0.125f);
    EXPECT_EQ(chip.GetVY(), -3.0f);
    EXPECT_EQ(chip.GetAlive(), 1.0f);
    chip.alive = 0;
    EXPECT_EQ(chip.GetAlive(), 0.0f);

    // GetImage is the image code divided by ten, truncated toward zero: 175 gives 17, 9 gives 0,
    // and -15 gives -1 rather than -2.
    struct { int image; float tile; } cases[] = {{0, 0}, {9, 0}, {175, 17}, {340, 34}, {410, 41}, {-15, -1}};
    for (auto c : cases) {
        chip.image = c.image;
        EXPECT_EQ(chip.GetImage(), c.tile) << c.image;
    }
}

TEST_F(ChipTableTest, SpritesAreDrawnAtTwiceTheTruncatedPosition)
{
    LoadTiles();
    // Each corner is the position doubled, then truncated toward zero: 10.75 becomes 21.5 and then
    // 21, -0.3 becomes -0.6 and then 0, and -16.0094 becomes -32. A normal sprite spans 32 by 32,
    // a wide one 64 by 32.
    struct { float x, y; bool wide; long long x1, y1, x2, y2; } cases[] = {
        {10.75f, 160, false, 21, 320, 53, 352},
        {-0.3f, 5, false, 0, 10, 32, 42},
        {-16.0094f, 0, false, -32, 0, 0, 32},
        {304, 32, true, 608, 64, 672, 96},
        {-16.0094f, 48, true, -32, 96, 32, 128},
    };
    for (auto c : cases) {
        Kit.calls.clear();
        // The cloud's tile is the one drawn wide.
        int tile = c.wide ? TileCloud : TileStand;
        int result = c.wide ? DrawWideChipImage(c.x, c.y, tile) : DrawChipImage(c.x, c.y, tile);
        EXPECT_EQ(result, 0);
        // The expected draw is the tile, the corner and the size, with the size taken from the
        // corner differences, e.g. 53 - 21 = 32.
        SpriteDraw want{tile, int(c.x1), int(c.y1), int(c.x2 - c.x1), int(c.y2 - c.y1)};
        EXPECT_EQ(Kit.Sprites(AnyFrame), std::vector<SpriteDraw>{want}) << c.x << "," << c.y;
    }
}

TEST_F(ChipTableTest, ActorDrawsItsTileThroughTheBase)
{
    LoadTiles();
    TestChip chip;
    chip.x = 10.75f;
    chip.y = 160;
    // The extra 5 is lost in the division by ten, so Draw still picks TileStand, placed as in the
    // first case above at (21, 320).
    chip.image = ImageCode(TileStand) + 5;
    chip.Draw();
    EXPECT_EQ(Kit.Sprites(AnyFrame), (std::vector<SpriteDraw>{{TileStand, 21, 320, 32, 32}}));
}

TEST_F(ChipTableTest, DeadActorIsDrawnInItsLastFrameAndGoneInTheNext)
{
    Kit.randomFallback = [](int) { return 0; };
    TestChip* chip = nullptr;
    Kit.onFrame = [&](int frame) {
        if (frame == 1) {
            // Placed by the frame-1 hook, the chip first moves and draws in frame 2. The check in
            // frame 3 then finds it already removed after its drawing there.
            chip = new TestChip(2);
            chip->image = ImageCode(TileDropMark);
            ChipTable[35] = chip;
        }
        if (frame == 3) {
            // Its second visit set alive to 0: moved, drawn, then removed.
            EXPECT_EQ(ChipTable[35], nullptr);
            EXPECT_EQ(Kit.Sprites(2, TileDropMark).size(), 1u);
            EXPECT_EQ(Kit.Sprites(3, TileDropMark).size(), 1u);
        }
    };
    RunGame(4);
    // Frame 4 has no sprite of that tile, so the removed chip is never drawn again.
    EXPECT_TRUE(Kit.Sprites(4, TileDropMark).empty());
}

TEST_F(ChipTableTest, LowerSlotIsMovedAndDrawnFirst)
{
    Kit.randomFallback = [](int) { return 0; };
    std::vector<int> order;
    struct Marker : TestChip {
        Marker(std::vector<int>& order, int id) : order(order), id(id) {}
        int Move() override
        {
            order.push_back(id);
            return 0;
        }
        std::vector<int>& order;
        int id;
    };
    Kit.onFrame = [&](int frame) {
        if (frame == 1) {
            // The chips are inserted out of order, 25 and 26 before 24, yet moved 24, 25, 26: the
            // order follows the slot index, not insertion.
            ChipTable[25] = new Marker(order, 25);
            ChipTable[26] = new Marker(order, 26);
            ChipTable[24] = new Marker(order, 24);
        }
    };
    RunGame(2);
    EXPECT_EQ(order, (std::vector<int>{24, 25, 26}));
}

}  // namespace
