#include "HiScore.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

// The file holds one 8-byte record: the score plus RecordOffset in bytes 0-3
// (little-endian), zeros in bytes 4-6, each of bytes 0-6 XORed with its mask,
// and in byte 7, unmasked, a check value over the unmasked bytes 0-2. Byte 3
// and bytes 4-6 take no part in the check.

namespace {

const char* const FileName = "Hoplinder.dat";
// The record is written here first and then renamed over FileName, so the
// file on disk always holds either the old record or the new one.
const char* const TempFileName = "Hoplinder.dat.tmp";

constexpr std::uint32_t RecordOffset = 0x2F6B19C3u;
constexpr std::uint8_t Masks[7] = {0x5A, 0xC3, 0x96, 0x3D, 0xA7, 0x4E, 0xE1};

// CRC-8 with polynomial x^8 + x^2 + x + 1 (0x07), initial value 0: any single
// flipped bit of the three bytes changes it.
std::uint8_t CheckValue(const std::uint8_t* bytes)
{
    std::uint8_t crc = 0;
    for (int i = 0; i < 3; i++) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 0x80) ? static_cast<std::uint8_t>((crc << 1) ^ 0x07)
                               : static_cast<std::uint8_t>(crc << 1);
    }
    return crc;
}

void ReportSaveFailure(int error)
{
    std::fprintf(stderr, "Hoplinder: the high score could not be saved to %s: %s\n", FileName,
                 std::strerror(error));
}

}  // namespace

int LoadHiScore()
{
    std::uint8_t record[8] = {};
    std::FILE* file = std::fopen(FileName, "rb");
    if (file == nullptr)
        return 0;
    // A short file leaves the missing positions at 0; the check decides.
    std::fread(record, 1, 8, file);
    std::fclose(file);

    for (int i = 0; i < 7; i++)
        record[i] ^= Masks[i];
    if (CheckValue(record) != record[7])
        return 0;

    std::uint32_t stored = static_cast<std::uint32_t>(record[0]) |
                           static_cast<std::uint32_t>(record[1]) << 8 |
                           static_cast<std::uint32_t>(record[2]) << 16 |
                           static_cast<std::uint32_t>(record[3]) << 24;
    return static_cast<int>(stored - RecordOffset);
}

void SaveHiScore(int value)
{
    std::uint8_t record[8] = {};
    std::uint32_t stored = static_cast<std::uint32_t>(value) + RecordOffset;
    for (int i = 0; i < 4; i++)
        record[i] = static_cast<std::uint8_t>(stored >> (8 * i));
    record[7] = CheckValue(record);
    for (int i = 0; i < 7; i++)
        record[i] ^= Masks[i];

    std::FILE* file = std::fopen(TempFileName, "wb");
    if (file == nullptr) {
        ReportSaveFailure(errno);
        return;
    }
    bool written = std::fwrite(record, 1, 8, file) == 8 && std::fflush(file) == 0 &&
                   fsync(fileno(file)) == 0;
    int error = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written) {
        if (std::rename(TempFileName, FileName) == 0)
            return;
        error = errno;
    }
    // The old file is untouched; only the partial new one goes.
    std::remove(TempFileName);
    ReportSaveFailure(error);
}
