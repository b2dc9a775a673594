// Makes the game's media from the text sources in one folder:
//
//   mkmedia SOURCE_DIR OUTPUT_DIR
//
// palette.txt and tiles.txt become chara.bmp, the 240x64 sprite sheet of
// 16x16 tiles, 15 to a row; voices.txt becomes one mono 16-bit WAV file per
// voice. Two pictures to look at come with them: chara-preview.bmp (every
// tile at four times its size on a numbered grid) and scene-preview.bmp (the
// tiles composed as the game shows them, on a 640x480 screen).
// Only the standard library and the game's tile names (Tiles.h) are used; the
// output depends on nothing but the sources.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tiles.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- sources

struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Line {
    int number;
    std::string text;
};

struct Source {
    std::string name;
    std::vector<Line> lines;   // without comments, blank lines or trailing blanks

    [[noreturn]] void Fail(int line, const std::string& message) const
    {
        throw Fault(name + ":" + std::to_string(line) + ": " + message);
    }
};

// Reads a source file, dropping blank lines and lines that start with '#'.
// Trailing blanks and carriage returns are dropped too, so a file saved with
// Windows line ends reads the same.
Source ReadSource(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Fault("cannot open " + path.string());
    Source source{path.filename().string(), {}};
    std::string text;
    for (int number = 1; std::getline(in, text); number++) {
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
        std::size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos || text[first] == '#')
            continue;
        source.lines.push_back({number, text});
    }
    return source;
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

double Number(const Source& source, const Line& line, const std::string& word)
{
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(word, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != word.size() || !std::isfinite(value))
        source.Fail(line.number, "'" + word + "' is not a number");
    return value;
}

int Whole(const Source& source, const Line& line, const std::string& word, int low, int high)
{
    double value = Number(source, line, word);
    if (value != std::floor(value) || value < low || value > high)
        source.Fail(line.number, "'" + word + "' is not a whole number from " + std::to_string(low) +
                                     " to " + std::to_string(high));
    return int(value);
}

// ---------------------------------------------------------------- pictures

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb KeyColour{128, 0, 192};

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;

    Picture(int w, int h, Rgb fill) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
    Rgb& At(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    const Rgb& At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    void Put(int x, int y, Rgb colour)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            At(x, y) = colour;
    }
    void Fill(int x1, int y1, int x2, int y2, Rgb colour)   // right and bottom exclusive
    {
        for (int y = y1; y < y2; y++)
            for (int x = x1; x < x2; x++)
                Put(x, y, colour);
    }
};

void Put16(std::vector<std::uint8_t>& bytes, unsigned value)
{
    bytes.push_back(std::uint8_t(value));
    bytes.push_back(std::uint8_t(value >> 8));
}

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw Fault("cannot write " + path.string());
}

// A 24-bit uncompressed BMP, rows stored bottom-up as the format has it.
void WriteBmp(const fs::path& path, const Picture& picture)
{
    const std::uint32_t stride = (std::uint32_t(picture.width) * 3 + 3) & ~3u;
    const std::uint32_t imageSize = stride * std::uint32_t(picture.height);
    std::vector<std::uint8_t> bytes;
    bytes.push_back('B');
    bytes.push_back('M');
    Put32(bytes, 14 + 40 + imageSize);
    Put32(bytes, 0);
    Put32(bytes, 14 + 40);
    Put32(bytes, 40);
    Put32(bytes, std::uint32_t(picture.width));
    Put32(bytes, std::uint32_t(picture.height));
    Put16(bytes, 1);      // planes
    Put16(bytes, 24);     // bits per pixel
    Put32(bytes, 0);      // no compression
    Put32(bytes, imageSize);
    Put32(bytes, 2835);   // 72 dots per inch
    Put32(bytes, 2835);
    Put32(bytes, 0);
    Put32(bytes, 0);
    for (int y = picture.height - 1; y >= 0; y--) {
        for (int x = 0; x < picture.width; x++) {
            const Rgb& c = picture.At(x, y);
            bytes.push_back(c.b);
            bytes.push_back(c.g);
            bytes.push_back(c.r);
        }
        for (std::uint32_t pad = std::uint32_t(picture.width) * 3; pad < stride; pad++)
            bytes.push_back(0);
    }
    WriteFile(path, bytes);
}

// ---------------------------------------------------------------- the sheet

// The sheet's layout (TileSize, SheetColumns, SheetRows, SheetTiles) is the
// game's, from Tiles.h.

using Palette = std::map<char, Rgb>;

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
        haveKey = haveKey || colour == KeyColour;
        palette[name] = colour;
    }
    if (!haveKey)
        throw Fault(source.name + ": no colour is the transparent key (128, 0, 192)");
    return palette;
}

Picture ReadSheet(const Source& source, const Palette& palette)
{
    Picture sheet(SheetColumns * TileSize, SheetRows * TileSize, KeyColour);
    std::array<bool, SheetTiles> made{}, drawn{};
    std::vector<std::pair<int, int>> mirrors;
    std::vector<int> mirrorLines;
    const auto& lines = source.lines;
    for (std::size_t i = 0; i < lines.size(); i++) {
        const Line& line = lines[i];
        std::vector<std::string> words = Words(line.text);
        if (words.size() == 2 && words[0] == "tile") {
            int tile = Whole(source, line, words[1], 0, SheetTiles - 1);
            if (made[tile])
                source.Fail(line.number, "tile " + words[1] + " is made twice");
            made[tile] = drawn[tile] = true;
            if (lines.size() - i - 1 < std::size_t(TileSize))
                source.Fail(line.number, "tile " + words[1] + " needs 16 rows");
            int left = (tile % SheetColumns) * TileSize;
            int top = (tile / SheetColumns) * TileSize;
            for (int row = 0; row < TileSize; row++) {
                const Line& pixels = lines[i + 1 + row];
                if (pixels.text.size() != std::size_t(TileSize))
                    source.Fail(pixels.number, "row " + std::to_string(row) + " of tile " + words[1] +
                                                   " has " + std::to_string(pixels.text.size()) +
                                                   " colours, not 16");
                for (int column = 0; column < TileSize; column++) {
                    auto colour = palette.find(pixels.text[column]);
                    if (colour == palette.end())
                        source.Fail(pixels.number, std::string("unknown colour '") + pixels.text[column] + "'");
                    sheet.At(left + column, top + row) = colour->second;
                }
            }
            i += TileSize;
        } else if (words.size() == 3 && words[0] == "mirror") {
            int tile = Whole(source, line, words[1], 0, SheetTiles - 1);
            int from = Whole(source, line, words[2], 0, SheetTiles - 1);
            if (made[tile])
                source.Fail(line.number, "tile " + words[1] + " is made twice");
            made[tile] = true;
            mirrors.push_back({tile, from});
            mirrorLines.push_back(line.number);
        } else {
            source.Fail(line.number, "expected \"tile N\" or \"mirror N M\"");
        }
    }
    // Mirrors come last, so a mirror may name a tile drawn further down.
    for (std::size_t m = 0; m < mirrors.size(); m++) {
        auto [tile, from] = mirrors[m];
        if (!drawn[from])
            source.Fail(mirrorLines[m], "tile " + std::to_string(from) + " must be drawn to be mirrored");
        int toLeft = (tile % SheetColumns) * TileSize, toTop = (tile / SheetColumns) * TileSize;
        int fromLeft = (from % SheetColumns) * TileSize, fromTop = (from / SheetColumns) * TileSize;
        for (int row = 0; row < TileSize; row++)
            for (int column = 0; column < TileSize; column++)
                sheet.At(toLeft + column, toTop + row) =
                    sheet.At(fromLeft + TileSize - 1 - column, fromTop + row);
    }
    return sheet;
}

// ---------------------------------------------------------------- previews

// Digits 0-9 in a 3x5 font, one row of three bits a digit row.
constexpr std::array<std::array<int, 5>, 10> Digits{{
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
}};

void DrawNumber(Picture& picture, int x, int y, int number, int scale, Rgb colour)
{
    std::string text = std::to_string(number);
    for (char digit : text) {
        for (int row = 0; row < 5; row++)
            for (int column = 0; column < 3; column++)
                if (Digits[digit - '0'][row] & (4 >> column))
                    picture.Fill(x + column * scale, y + row * scale, x + (column + 1) * scale,
                                 y + (row + 1) * scale, colour);
        x += 4 * scale;
    }
}

// Every tile at four times its size on a grid, its number above it; the
// transparent key shows as a grey checkerboard so a stray key pixel stands out.
Picture MakeSheetPreview(const Picture& sheet)
{
    constexpr int Scale = 4, Gap = 2, Label = 12;
    constexpr int CellWidth = TileSize * Scale + Gap, CellHeight = TileSize * Scale + Label + Gap;
    Picture preview(SheetColumns * CellWidth + Gap, SheetRows * CellHeight + Gap, Rgb{40, 40, 48});
    for (int tile = 0; tile < SheetTiles; tile++) {
        int left = Gap + (tile % SheetColumns) * CellWidth;
        int top = Gap + (tile / SheetColumns) * CellHeight;
        DrawNumber(preview, left + 1, top + 1, tile, 2, Rgb{220, 220, 220});
        top += Label;
        for (int y = 0; y < TileSize; y++) {
            for (int x = 0; x < TileSize; x++) {
                Rgb colour = sheet.At((tile % SheetColumns) * TileSize + x, (tile / SheetColumns) * TileSize + y);
                if (colour == KeyColour)
                    colour = (x + y) % 2 ? Rgb{150, 150, 150} : Rgb{110, 110, 110};
                preview.Fill(left + x * Scale, top + y * Scale, left + (x + 1) * Scale,
                             top + (y + 1) * Scale, colour);
            }
        }
    }
    return preview;
}

// Draws one tile stretched into the rectangle (x, y, w, h), skipping key
// pixels when keyed, as the game's drawing does.
void DrawTile(Picture& target, const Picture& sheet, int tile, int x, int y, int w, int h, bool keyed)
{
    int left = (tile % SheetColumns) * TileSize, top = (tile / SheetColumns) * TileSize;
    for (int ty = 0; ty < h; ty++) {
        for (int tx = 0; tx < w; tx++) {
            Rgb colour = sheet.At(left + tx * TileSize / w, top + ty * TileSize / h);
            if (!keyed || !(colour == KeyColour))
                target.Put(x + tx, y + ty, colour);
        }
    }
}

// The tiles as the game puts them on its 640x480 screen: the background at
// half scale doubled, each actor at twice its playfield position, and below
// the ground the title screen's sprites on its light box.
Picture MakeScenePreview(const Picture& sheet)
{
    constexpr int T = TileSize;
    Picture back(320, 240, Rgb{0, 0, 0});
    for (int row = 0; row < 11; row++)
        for (int column = 0; column < 20; column++)
            DrawTile(back, sheet, TileSky, T * column, T * row, T, T, false);
    for (int column = 0; column < 20; column++) {
        DrawTile(back, sheet, TileGrass, T * column, 11 * T, T, T, true);
        DrawTile(back, sheet, TileEarth, T * column, 12 * T, T, T, false);
    }
    Picture screen(640, 480, Rgb{0, 0, 0});
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            screen.At(x, y) = back.At(x / 2, y / 2);

    struct Actor {
        int tile;
        double x, y;
        bool wide;
    };
    const Actor actors[] = {
        {TileSun, 16, 5, false},
        {TileCloud, 236, 0, true},
        {TileCloud, 120, 16, true},
        {TileCloud, 20, 32, true},
        {TileCloud, 262, 48, true},
        {TileCrowWingsUp, 150, 68, false},
        {TileCrowWingsDown, 180, 76, false},
        {TileEgg, 100, 96, false},
        {TileScoreMark, 100, 88, false},
        {TileEggStruck, 132, 128, false},
        {TileStand, 60, 160, false},
        {TileWalkLeft + 1, 12, 160, false},
        {TileWalkRight + 1, 236, 160, false},
        {TilePuffLeft, 224, 160.8, false},
        {TileJumpRight, 196, 122, false},
        {TileStunRight, 160, 138, false},
        {TileRadish, 280, 159.8, false},
        {TileDropMark, 132, 160, false},
        {TileJumpLeft, 36, 140, false},
        {TileStunLeft, 110, 150, false},
    };
    for (const Actor& actor : actors)
        DrawTile(screen, sheet, actor.tile, int(actor.x * 2), int(actor.y * 2), actor.wide ? 4 * T : 2 * T, 2 * T,
                 true);

    screen.Fill(10, 420, 330, 476, Rgb{240, 240, 240});
    DrawTile(screen, sheet, TileEgg, 20, 430, 2 * T, 2 * T, true);
    DrawTile(screen, sheet, TileStand, 60, 430, 2 * T, 2 * T, true);
    for (int i = 0; i < WalkSteps; i++)
        DrawTile(screen, sheet, TileWalkLeft + i, 100 + 36 * i, 430, 2 * T, 2 * T, true);
    DrawTile(screen, sheet, TileRadish, 208, 430, 2 * T, 2 * T, true);
    DrawTile(screen, sheet, TileCrowWingsUp, 244, 430, 2 * T, 2 * T, true);
    DrawTile(screen, sheet, TileScoreMark, 280, 430, 2 * T, 2 * T, true);
    return screen;
}

// ---------------------------------------------------------------- voices

constexpr int SampleRate = 44100;
constexpr double Pi = 3.14159265358979323846;
constexpr double PartialFade = 6500, PartialTop = 9000;   // Hz

// Values at given times, joined by straight lines, held flat beyond the ends.
struct Track {
    std::vector<double> times;
    std::vector<std::vector<double>> values;

    std::vector<double> At(double t) const
    {
        if (t <= times.front())
            return values.front();
        for (std::size_t i = 1; i < times.size(); i++) {
            if (t <= times[i]) {
                double span = times[i] - times[i - 1];
                double f = span > 0 ? (t - times[i - 1]) / span : 1;
                std::vector<double> v(values[i].size());
                for (std::size_t k = 0; k < v.size(); k++)
                    v[k] = values[i - 1][k] + f * (values[i][k] - values[i - 1][k]);
                return v;
            }
        }
        return values.back();
    }
};

struct Voice {
    std::string name;
    int line = 0;
    double seconds = 0, fade = 5, peak = -0.3, tilt = 6, rough = 0, jitter = 0;
    double vibratoRate = 0, vibratoDepth = 0;
    std::array<double, 3> bandwidths{100, 150, 200};
    double noiseCentre = 3000, noiseWidth = 2000;
    unsigned seed = 1;
    std::map<std::string, Track> tracks;
};

std::vector<Voice> ReadVoices(const Source& source)
{
    // Settings with the count of numbers they take, and keyframe tracks with
    // the count of values after the time.
    const std::map<std::string, int> settings{
        {"seconds", 1}, {"seed", 1}, {"fade", 1}, {"peak", 1}, {"tilt", 1}, {"rough", 1},
        {"jitter", 1}, {"vibrato", 2}, {"bandwidths", 3}, {"noiseband", 2}};
    const std::map<std::string, int> tracks{{"pitch", 1}, {"formants", 3}, {"voiced", 1}, {"noise", 1}};
    std::vector<Voice> voices;
    for (const Line& line : source.lines) {
        std::vector<std::string> words = Words(line.text);
        const std::string& key = words[0];
        if (key == "voice") {
            if (words.size() != 2)
                source.Fail(line.number, "expected \"voice NAME\"");
            for (char c : words[1])
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    source.Fail(line.number, "a voice name holds letters and digits only");
            voices.push_back({});
            voices.back().name = words[1];
            voices.back().line = line.number;
            continue;
        }
        if (voices.empty())
            source.Fail(line.number, "expected \"voice NAME\" first");
        Voice& voice = voices.back();
        std::vector<double> numbers;
        for (std::size_t w = 1; w < words.size(); w++)
            numbers.push_back(Number(source, line, words[w]));
        if (auto setting = settings.find(key); setting != settings.end()) {
            if (int(numbers.size()) != setting->second)
                source.Fail(line.number, key + " takes " + std::to_string(setting->second) + " number(s)");
            if (key == "seconds") {
                voice.seconds = numbers[0];
                if (voice.seconds <= 0 || voice.seconds > 10)
                    source.Fail(line.number, "seconds must lie above 0 and at most 10");
            } else if (key == "seed") {
                voice.seed = unsigned(Whole(source, line, words[1], 1, 1 << 30));
            } else if (key == "fade") {
                voice.fade = numbers[0];
            } else if (key == "peak") {
                voice.peak = numbers[0];
                if (voice.peak > 0)
                    source.Fail(line.number, "peak must be at most 0 dB");
            } else if (key == "tilt") {
                voice.tilt = numbers[0];
            } else if (key == "rough") {
                voice.rough = numbers[0];
            } else if (key == "jitter") {
                voice.jitter = numbers[0];
            } else if (key == "vibrato") {
                voice.vibratoRate = numbers[0];
                voice.vibratoDepth = numbers[1];
            } else if (key == "bandwidths") {
                for (int k = 0; k < 3; k++) {
                    if (numbers[k] <= 0)
                        source.Fail(line.number, "bandwidths must be above 0");
                    voice.bandwidths[k] = numbers[k];
                }
            } else if (key == "noiseband") {
                if (numbers[0] <= 0 || numbers[1] <= 0 || numbers[0] >= SampleRate / 2)
                    source.Fail(line.number, "the noise band must lie between 0 and half the sample rate");
                voice.noiseCentre = numbers[0];
                voice.noiseWidth = numbers[1];
            }
        } else if (auto track = tracks.find(key); track != tracks.end()) {
            if (int(numbers.size()) != 1 + track->second)
                source.Fail(line.number, key + " takes a time and " + std::to_string(track->second) + " value(s)");
            Track& t = voice.tracks[key];
            if (!t.times.empty() && numbers[0] < t.times.back())
                source.Fail(line.number, key + " keyframes must come in order of time");
            t.times.push_back(numbers[0]);
            t.values.push_back(std::vector<double>(numbers.begin() + 1, numbers.end()));
            if (key == "pitch" && numbers[1] <= 0)
                source.Fail(line.number, "a pitch must be above 0");
        } else {
            source.Fail(line.number, "unknown setting '" + key + "'");
        }
    }
    for (const Voice& voice : voices) {
        if (voice.seconds <= 0)
            source.Fail(voice.line, "voice " + voice.name + " has no length (seconds)");
        for (const auto& [key, count] : tracks)
            if (!voice.tracks.count(key))
                source.Fail(voice.line, "voice " + voice.name + " has no " + key + " keyframes");
    }
    if (voices.empty())
        throw Fault(source.name + ": no voice");
    return voices;
}

// A small fixed generator, so the noise is the same on every machine.
struct Noise {
    std::uint32_t state;
    explicit Noise(unsigned seed) : state(seed * 2654435761u + 1) {}
    double Next()   // -1 to 1
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state / 2147483648.0 - 1.0;
    }
};

void Normalise(std::vector<double>& samples, double peak)
{
    double most = 0;
    for (double s : samples)
        most = std::max(most, std::fabs(s));
    if (most > 0)
        for (double& s : samples)
            s *= peak / most;
}

std::vector<std::int16_t> Synthesise(const Voice& voice)
{
    const int count = int(std::lround(voice.seconds * SampleRate));
    Noise noise(voice.seed);

    // The harmonic source, each partial weighted by the formant resonances.
    std::vector<double> voiced(count);
    double phase = 0, wander = 0;
    for (int n = 0; n < count; n++) {
        double t = double(n) / SampleRate;
        // Pitch wander: white noise smoothed to a slow drift of about unit spread.
        wander += 0.002 * (noise.Next() - wander);
        double f0 = voice.tracks.at("pitch").At(t)[0] * (1 + voice.jitter * wander * 55) *
                    (1 + voice.vibratoDepth * std::sin(2 * Pi * voice.vibratoRate * t));
        phase += f0 / SampleRate;
        phase -= std::floor(phase / 2) * 2;   // keep two cycles, for the half-pitch rasp
        std::vector<double> formants = voice.tracks.at("formants").At(t);
        double sum = 0;
        for (int k = 1; k * f0 < PartialTop; k++) {
            double f = k * f0;
            // Partials fade out towards the top, so a gliding pitch never
            // switches one on or off at once (that would click).
            double weight = f < PartialFade ? 1 : 0.5 + 0.5 * std::cos(Pi * (f - PartialFade) / (PartialTop - PartialFade));
            double resonance = 0.01;
            for (int i = 0; i < 3; i++) {
                double d = 2 * (f - formants[i]) / voice.bandwidths[i];
                resonance += (1.0 - 0.25 * i) / std::sqrt(1 + d * d);
            }
            sum += weight * resonance * std::pow(k, -voice.tilt / 6.02) * std::sin(2 * Pi * k * phase);
        }
        voiced[n] = sum * (1 + voice.rough * std::sin(Pi * phase));
    }
    Normalise(voiced, 1);

    // The noise band: white noise through a band-pass filter, twice.
    std::vector<double> hiss(count);
    {
        double w0 = 2 * Pi * voice.noiseCentre / SampleRate;
        double q = voice.noiseCentre / voice.noiseWidth;
        double alpha = std::sin(w0) / (2 * q);
        double a0 = 1 + alpha, a1 = -2 * std::cos(w0) / a0, a2 = (1 - alpha) / a0, b0 = alpha / a0;
        for (int pass = 0; pass < 2; pass++) {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (int n = 0; n < count; n++) {
                double x = pass == 0 ? noise.Next() : hiss[n];
                double y = b0 * x - b0 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                hiss[n] = y;
            }
        }
    }
    Normalise(hiss, 1);

    std::vector<double> mix(count);
    for (int n = 0; n < count; n++) {
        double t = double(n) / SampleRate;
        mix[n] = voice.tracks.at("voiced").At(t)[0] * voiced[n] + voice.tracks.at("noise").At(t)[0] * hiss[n];
    }

    // No DC: a gentle high-pass, then the mean taken out, then the fades.
    double previousIn = 0, previousOut = 0;
    for (double& s : mix) {
        double out = s - previousIn + 0.995 * previousOut;
        previousIn = s;
        previousOut = out;
        s = out;
    }
    double mean = 0;
    for (double s : mix)
        mean += s;
    mean /= count;
    for (double& s : mix)
        s -= mean;
    int fade = std::min(count / 2, int(voice.fade * SampleRate / 1000));
    for (int n = 0; n < fade; n++) {
        double gain = 0.5 - 0.5 * std::cos(Pi * n / fade);
        mix[n] *= gain;
        mix[count - 1 - n] *= gain;
    }
    if (std::all_of(mix.begin(), mix.end(), [](double s) { return std::fabs(s) < 1e-9; }))
        throw Fault("voice " + voice.name + " is silent");
    Normalise(mix, std::pow(10.0, voice.peak / 20));

    std::vector<std::int16_t> samples(count);
    for (int n = 0; n < count; n++)
        samples[n] = std::int16_t(std::lround(std::clamp(mix[n], -1.0, 1.0) * 32767));
    return samples;
}

void WriteWav(const fs::path& path, const std::vector<std::int16_t>& samples)
{
    const std::uint32_t dataSize = std::uint32_t(samples.size() * 2);
    std::vector<std::uint8_t> bytes;
    for (char c : std::string("RIFF"))
        bytes.push_back(std::uint8_t(c));
    Put32(bytes, 36 + dataSize);
    for (char c : std::string("WAVEfmt "))
        bytes.push_back(std::uint8_t(c));
    Put32(bytes, 16);
    Put16(bytes, 1);               // PCM
    Put16(bytes, 1);               // mono
    Put32(bytes, SampleRate);
    Put32(bytes, SampleRate * 2);  // bytes per second
    Put16(bytes, 2);               // bytes per frame
    Put16(bytes, 16);              // bits per sample
    for (char c : std::string("data"))
        bytes.push_back(std::uint8_t(c));
    Put32(bytes, dataSize);
    for (std::int16_t s : samples)
        Put16(bytes, std::uint16_t(s));
    WriteFile(path, bytes);
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkmedia SOURCE_DIR OUTPUT_DIR\n");
        return 2;
    }
    try {
        fs::path in = argv[1], out = argv[2];
        Palette palette = ReadPalette(ReadSource(in / "palette.txt"));
        Picture sheet = ReadSheet(ReadSource(in / "tiles.txt"), palette);
        std::vector<Voice> voices = ReadVoices(ReadSource(in / "voices.txt"));
        // Everything is made before anything is written, so faulty sources
        // leave no half-made media behind.
        std::vector<std::vector<std::int16_t>> sounds;
        for (const Voice& voice : voices)
            sounds.push_back(Synthesise(voice));
        fs::create_directories(out);
        WriteBmp(out / "chara.bmp", sheet);
        WriteBmp(out / "chara-preview.bmp", MakeSheetPreview(sheet));
        WriteBmp(out / "scene-preview.bmp", MakeScenePreview(sheet));
        for (std::size_t v = 0; v < voices.size(); v++)
            WriteWav(out / (voices[v].name + ".wav"), sounds[v]);
    } catch (const Fault& fault) {
        std::fprintf(stderr, "mkmedia: %s\n", fault.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mkmedia: %s\n", error.what());
        return 1;
    }
    return 0;
}
