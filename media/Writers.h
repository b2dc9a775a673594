// The media files as their formats lay them out: a 24-bit BMP for pictures, a
// mono 16-bit PCM WAV for voices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "Picture.h"

namespace mkmedia {

void WriteBmp(const std::filesystem::path& path, const Picture& picture);
void WriteWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples, int sampleRate);

}   // namespace mkmedia
