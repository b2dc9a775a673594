// The sprite sheet from palette.txt and tiles.txt: a palette of one-character
// colour names, and tiles drawn in those characters or mirrored from others.
#pragma once

#include <map>

#include "Picture.h"
#include "Source.h"

namespace mkmedia {

using Palette = std::map<char, Rgb>;

// Each line names a colour by one character, then its red, green and blue.
// No two colours are alike, and one of them is the transparent key.
Palette ReadPalette(const Source& source);

// "tile N" followed by its 16 rows of colour names, or "mirror N M": tile N
// is tile M flipped left to right. A tile the source does not make stays
// transparent.
Picture ReadSheet(const Source& source, const Palette& palette);

}   // namespace mkmedia
