/*
 * Reads the palette and tile sources into one sprite sheet. ReadPalette must run first: it maps
 * each one-character name to a colour and makes sure the transparent key is among them. ReadSheet
 * then looks every pixel character up in that map. It draws tiles as it meets them and queues
 * mirrors, copying them flipped only after all lines are read. Any fault throws through
 * Source::Fail, naming the file and line.
 */
#include "Sheet.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace mkmedia {

Palette ReadPalette(const Source& source)
{
    Palette palette;
    bool haveKey = false;
    for (const Line& line : source.lines) {
        std::vector<std::string> words = Words(line.text);
        if (words.size() < 4 || words[0].size() != 1)
            source.Fail(line.number, "expected a colour: one character, then red, green and blue");
        char name = words[0][0];
        if (palette.count(name))
            source.Fail(line.number, std::string("colour '") + name + "' is given twice");
        Rgb colour{std::uint8_t(Whole(source, line, words[1], 0, 255)),
                   std::uint8_t(Whole(source, line, words[2], 0, 255)),
                   std::uint8_t(Whole(source, line, words[3], 0, 255))};
        for (const auto& [other, rgb] : palette) {
            if (rgb == colour)
                source.Fail(line.number, std::string("colour '") + name + "' repeats '" + other + "'");
        }
        // The key may sit under any name; it is checked only after the loop, so a palette without
        // it fails with no line number.
        haveKey = haveKey || colour == KeyColour;
        palette[name] = colour;
    }
    if (!haveKey)
        throw Fault(source.name + ": no colour is the transparent key (128, 0, 192)");
    return palette;
}

Picture ReadSheet(const Source& source, const Palette& palette)
{
    // Starting from the key colour is what leaves a tile the source never makes transparent.
    Picture sheet(SheetColumns * TileSize, SheetRows * TileSize, KeyColour);
    // made marks tiles given by either form, to refuse a second; drawn marks only tiles given as
    // rows, the only ones a mirror may copy, so a mirror of a mirror fails.
    std::array<bool, SheetTiles> made{}, drawn{};
    struct Mirror {
        int tile, from, line;
    };
    std::vector<Mirror> mirrors;
    const auto& lines = source.lines;
    for (std::size_t i = 0; i < lines.size(); i++) {
        const Line& line = lines[i];
        std::vector<std::string> words = Words(line.text);
        if (words.size() == 2 && words[0] == "tile") {
            int tile = Whole(source, line, words[1], 0, SheetTiles - 1);
            if (made[tile])
                source.Fail(line.number, "tile " + words[1] + " is made twice");
            made[tile] = drawn[tile] = true;
            // Counts the stored lines after the header, which must be at least 16. Comments and
            // blank lines between rows are not stored, so they are skipped, and a row's leading
            // blanks count towards its 16 characters.
            if (lines.size() - i - 1 < std::size_t(TileSize))
                source.Fail(line.number, "tile " + words[1] + " needs 16 rows");
            for (int row = 0; row < TileSize; row++) {
                const Line& pixels = lines[i + 1 + row];
                if (pixels.text.size() != std::size_t(TileSize))
                    source.Fail(pixels.number, "row " + std::to_string(row) + " of tile " + words[1] + " has " +
                                                   std::to_string(pixels.text.size()) + " colours, not 16");
                for (int column = 0; column < TileSize; column++) {
                    auto colour = palette.find(pixels.text[column]);
                    if (colour == palette.end())
                        source.Fail(pixels.number, std::string("unknown colour '") + pixels.text[column] + "'");
                    sheet.At(TileLeft(tile) + column, TileTop(tile) + row) = colour->second;
                }
            }
            // Skips the 16 rows; with the loop's i++, a header at index 0 leaves the next pass at
            // index 17.
            i += TileSize;
        } else if (words.size() == 3 && words[0] == "mirror") {
            int tile = Whole(source, line, words[1], 0, SheetTiles - 1);
            int from = Whole(source, line, words[2], 0, SheetTiles - 1);
            if (made[tile])
                source.Fail(line.number, "tile " + words[1] + " is made twice");
            made[tile] = true;
            mirrors.push_back({tile, from, line.number});
        } else {
            source.Fail(line.number, "expected \"tile N\" or \"mirror N M\"");
        }
    }
    // Mirrors come last, so a mirror may name a tile drawn further down.
    for (const Mirror& mirror : mirrors) {
        if (!drawn[mirror.from])
            source.Fail(mirror.line, "tile " + std::to_string(mirror.from) + " must be drawn to be mirrored");
        // Column c takes column 15 - c of the source: column 0 gets 15, and column 15 gets 0.
        for (int row = 0; row < TileSize; row++)
            for (int column = 0; column < TileSize; column++)
                sheet.At(TileLeft(mirror.tile) + column, TileTop(mirror.tile) + row) =
                    sheet.At(TileLeft(mirror.from) + TileSize - 1 - column, TileTop(mirror.from) + row);
    }
    return sheet;
}

}   // namespace mkmedia
