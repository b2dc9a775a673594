#include "Synthesis.h"

#include <algorithm>
#include <cmath>

namespace mkmedia {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double PartialFade = 6500, PartialTop = 9000;   // Hz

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

}   // namespace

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
        double f0 = voice.pitch.At(t)[0] * (1 + voice.jitter * wander * 55) *
                    (1 + voice.vibratoDepth * std::sin(2 * Pi * voice.vibratoRate * t));
        phase += f0 / SampleRate;
        phase -= std::floor(phase / 2) * 2;   // keep two cycles, for the half-pitch rasp
        std::vector<double> formants = voice.formants.At(t);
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
        mix[n] = voice.voiced.At(t)[0] * voiced[n] + voice.noise.At(t)[0] * hiss[n];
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

}   // namespace mkmedia
