// A voice's sound: a harmonic source shaped by three formants, mixed with a
// band of noise, faded in and out and brought to its peak level.
#pragma once

#include <cstdint>
#include <vector>

#include "Voice.h"

namespace mkmedia {

// The voice's samples, mono at SampleRate. A voice that comes out silent is a
// fault of its source.
std::vector<std::int16_t> Synthesise(const Voice& voice);

}   // namespace mkmedia
