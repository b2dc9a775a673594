// The sprite sheet: its layout, each tile by what it shows, and the image
// codes the actors give those tiles. This is the one place where a tile
// number is written; the game, its tests, the media tool and the end-to-end
// driver (which reads the "constexpr int Name = number;" lines) take them
// from here.
#pragma once

// 16x16 tiles, 15 to a row, 4 rows: tile n lies in column n mod 15 and row
// n div 15. A row-0 tile of the creature or its dust is the left-hand form;
// the tile one row below it, SheetColumns higher, is its right-hand twin.
constexpr int TileSize = 16;
constexpr int SheetColumns = 15;
constexpr int SheetRows = 4;
constexpr int SheetTiles = SheetColumns * SheetRows;

// The creature.
constexpr int TileWalkLeft = 0;    // first of the walking steps: feet together, in stride, back foot lifted
constexpr int WalkSteps = 3;
constexpr int TileJumpLeft = 3;
constexpr int TileStunLeft = 8;
constexpr int TileWalkRight = 15;
constexpr int TileJumpRight = 18;
constexpr int TileStunRight = 23;
constexpr int TileStand = 34;      // facing the player

// The dust a walking creature kicks up, drifting left or right.
constexpr int TilePuffLeft = 7;
constexpr int TilePuffRight = 22;

// The egg, whole and squashed by a knock.
constexpr int TileEgg = 5;
constexpr int TileEggStruck = 20;

// The crow flying right, wings up and wings down.
constexpr int TileCrowWingsUp = 24;
constexpr int TileCrowWingsDown = 25;

// The background.
constexpr int TileGrass = 30;     // over the earth, drawn keyed over black
constexpr int TileEarth = 31;
constexpr int TileSky = 32;

// The sky's drifters, the radish, and the marks of the score.
constexpr int TileCloud = 36;
constexpr int TileSun = 37;
constexpr int TileRadish = 38;
constexpr int TileScoreMark = 39;  // rises from a knock that scores
constexpr int TileDropMark = 41;   // where the egg lands

static_assert(TileWalkRight == TileWalkLeft + SheetColumns && TileJumpRight == TileJumpLeft + SheetColumns &&
              TileStunRight == TileStunLeft + SheetColumns && TilePuffRight == TilePuffLeft + SheetColumns);
static_assert(TileCrowWingsDown == TileCrowWingsUp + 1);

// Every tile the game shows, in sheet order; the others stay transparent.
constexpr int ShownTiles[] = {
    TileWalkLeft, TileWalkLeft + 1, TileWalkLeft + 2, TileJumpLeft, TileEgg, TilePuffLeft, TileStunLeft,
    TileWalkRight, TileWalkRight + 1, TileWalkRight + 2, TileJumpRight, TileEggStruck, TilePuffRight,
    TileStunRight, TileCrowWingsUp, TileCrowWingsDown, TileGrass, TileEarth, TileSky, TileStand,
    TileCloud, TileSun, TileRadish, TileScoreMark, TileDropMark,
};

// An actor's image code is its tile times ten: only the tens pick the tile,
// so an animation can step through a tile in fractions of one.
constexpr int ImageCode(int tile)
{
    return tile * 10;
}
