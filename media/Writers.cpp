/*
 * Lays pictures and samples out byte by byte as BMP and WAV files. Each writer builds the whole
 * file in memory with the Put helpers, then hands it to WriteFile in a single write.
 */
#include "Writers.h"

#include <fstream>
#include <string>

#include "Source.h"

namespace mkmedia {

namespace {

// Both formats store their numbers little-endian.
void Put16(std::vector<std::uint8_t>& bytes, unsigned value)
{
    // Only the low 16 bits are kept, low byte first: 0x1234 gives 0x34, then 0x12.
    bytes.push_back(std::uint8_t(value));
    bytes.push_back(std::uint8_t(value >> 8));
}

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

void PutTag(std::vector<std::uint8_t>& bytes, const char* tag)
{
    for (const char* c = tag; *c; c++)
        bytes.push_back(std::uint8_t(*c));
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A stream that failed to open stays failed through the write, so this one check covers both
    // opening and writing.
    if (!out)
        throw Fault("cannot write " + path.string());
}

}   // namespace

// Rows are stored bottom-up as the format has it, each padded to 4 bytes.
void WriteBmp(const std::filesystem::path& path, const Picture& picture)
{
    // Each row's bytes are rounded up to a multiple of 4: a width of 5 gives 15 bytes and a stride
    // of 16.
    const std::uint32_t stride = (std::uint32_t(picture.width) * 3 + 3) & ~3u;
    const std::uint32_t imageSize = stride * std::uint32_t(picture.height);
    std::vector<std::uint8_t> bytes;
    PutTag(bytes, "BM");
    // The file size, then a reserved zero, then the offset of the pixels past the 14-byte file
    // header and the 40-byte info header.
    Put32(bytes, 14 + 40 + imageSize);
    Put32(bytes, 0);
    Put32(bytes, 14 + 40);
    Put32(bytes, 40);
    Put32(bytes, std::uint32_t(picture.width));
    // A positive height tells readers that the rows run bottom-up.
    Put32(bytes, std::uint32_t(picture.height));
    Put16(bytes, 1);      // planes
    Put16(bytes, 24);     // bits per pixel
    Put32(bytes, 0);      // no compression
    Put32(bytes, imageSize);
    Put32(bytes, 2835);   // 72 dots per inch
    Put32(bytes, 2835);
    // Colours used and colours important, both zero because a 24-bit picture has no palette.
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

void WriteWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples, int sampleRate)
{
    const std::uint32_t dataSize = std::uint32_t(samples.size() * 2);
    std::vector<std::uint8_t> bytes;
    PutTag(bytes, "RIFF");
    // The RIFF size counts what follows it: 4 for "WAVE", 24 for the fmt chunk and 8 for the data
    // chunk's header, so 36 beyond the samples.
    Put32(bytes, 36 + dataSize);
    PutTag(bytes, "WAVEfmt ");
    Put32(bytes, 16);
    Put16(bytes, 1);                             // PCM
    Put16(bytes, 1);                             // mono
    Put32(bytes, std::uint32_t(sampleRate));
    Put32(bytes, std::uint32_t(sampleRate) * 2);  // bytes per second
    Put16(bytes, 2);                             // bytes per frame
    Put16(bytes, 16);                            // bits per sample
    PutTag(bytes, "data");
    Put32(bytes, dataSize);
    for (std::int16_t s : samples)
        Put16(bytes, std::uint16_t(s));
    WriteFile(path, bytes);
}

}   // namespace mkmedia
