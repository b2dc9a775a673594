// Makes the game's media from the text sources in one folder:
//
//   mkmedia SOURCE_DIR OUTPUT_DIR
//
// palette.txt and tiles.txt become chara.bmp, the 240x64 sprite sheet of
// 16x16 tiles, 15 to a row; voices.txt becomes one mono 16-bit WAV file per
// voice. Two pictures to look at come with them: chara-preview.bmp (every
// tile at four times its size on a numbered grid) and scene-preview.bmp (the
// tiles composed as the game shows them, on a 640x480 screen).
// Only the standard library and the game's headers (the tiles and the
// playfield's layout) are used; the output depends on nothing but the sources.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

#include "Preview.h"
#include "Sheet.h"
#include "Source.h"
#include "Synthesis.h"
#include "Voice.h"
#include "Writers.h"

int main(int argc, char** argv)
{
    using namespace mkmedia;
    if (argc != 3) {
        std::fprintf(stderr, "mkmedia: usage: mkmedia SOURCE_DIR OUTPUT_DIR\n");
        return 2;
    }
    try {
        std::filesystem::path in = argv[1], out = argv[2];
        Palette palette = ReadPalette(ReadSource(in / "palette.txt"));
        Picture sheet = ReadSheet(ReadSource(in / "tiles.txt"), palette);
        std::vector<Voice> voices = ReadVoices(ReadSource(in / "voices.txt"));
        // Everything is made before anything is written, so faulty sources
        // leave no half-made media behind.
        std::vector<std::vector<std::int16_t>> sounds;
        for (const Voice& voice : voices)
            sounds.push_back(Synthesise(voice));
        std::filesystem::create_directories(out);
        WriteBmp(out / "chara.bmp", sheet);
        WriteBmp(out / "chara-preview.bmp", MakeSheetPreview(sheet));
        WriteBmp(out / "scene-preview.bmp", MakeScenePreview(sheet));
        for (std::size_t v = 0; v < voices.size(); v++)
            WriteWav(out / (voices[v].name + ".wav"), sounds[v], SampleRate);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mkmedia: %s\n", error.what());
        return 1;
    }
    return 0;
}
