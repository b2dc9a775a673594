#include "Voice.h"

#include <cctype>
#include <cstddef>

namespace mkmedia {

std::vector<double> Track::At(double t) const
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

}   // namespace mkmedia
