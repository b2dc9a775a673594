// The voices from voices.txt: for each voice its settings, and keyframe
// tracks of its pitch, its formants and the loudness of its two sources.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "Source.h"

namespace mkmedia {

constexpr int SampleRate = 44100;

// Values at given times, joined by straight lines, held flat beyond the ends.
struct Track {
    std::vector<double> times;
    std::vector<std::vector<double>> values;

    std::vector<double> At(double t) const;
};

struct Voice {
    std::string name;
    int line = 0;
    double seconds = 0, fade = 5, peak = -0.3, tilt = 6, rough = 0, jitter = 0;
    double vibratoRate = 0, vibratoDepth = 0;
    std::array<double, 3> bandwidths{100, 150, 200};
    double noiseCentre = 3000, noiseWidth = 2000;
    unsigned seed = 1;
    Track pitch;      // Hz
    Track formants;   // three, Hz
    Track voiced;     // the harmonic source's loudness
    Track noise;      // the noise band's loudness
};

// Each voice starts with "voice NAME"; its settings and keyframes follow.
std::vector<Voice> ReadVoices(const Source& source);

}   // namespace mkmedia
