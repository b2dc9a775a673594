// Two pictures to look at, made beside the media: they are not loaded by the
// game.
#pragma once

#include "Picture.h"

namespace mkmedia {

// Every tile at four times its size on a grid, its number above it; the
// transparent key shows as a grey checkerboard so a stray key pixel stands out.
Picture MakeSheetPreview(const Picture& sheet);

// The tiles as the game puts them on its 640x480 screen: the background
// composed on the playfield and doubled, each actor at twice its playfield
// position, and below the ground the title screen's sprites on its light box.
// The layout is the game's, from its headers.
Picture MakeScenePreview(const Picture& sheet);

}   // namespace mkmedia
