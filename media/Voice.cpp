/*
 * Reads voices.txt into Voice records and samples their keyframe tracks. ReadVoices walks the
 * lines, opening a new voice at each "voice NAME" and handing every later line to the current
 * voice. A key found in Settings goes to its setter; a key found in Tracks adds a keyframe to the
 * Voice member its entry points at. Once all lines are read, each voice must have a length and at
 * least one keyframe on each of its four tracks, which Track::At needs.
 */
#include "Voice.h"

#include <cctype>
#include <cstddef>
#include <string_view>

namespace mkmedia {

std::vector<double> Track::At(double t) const
{
    // times must hold at least one entry; ReadVoices refuses a voice with an empty track.
    if (t <= times.front())
        return values.front();
    for (std::size_t i = 1; i < times.size(); i++) {
        if (t <= times[i]) {
            double span = times[i] - times[i - 1];
            // With keyframes at 0 and 1 holding 100 and 200, t = 0.25 gives f = 0.25 and a value
            // of 125. Two keyframes at the same time give a span of 0 and f = 1, so the value
            // steps to the later one.
            double f = span > 0 ? (t - times[i - 1]) / span : 1;
            std::vector<double> v(values[i].size());
            for (std::size_t k = 0; k < v.size(); k++)
                v[k] = values[i - 1][k] + f * (values[i][k] - values[i - 1][k]);
            return v;
        }
    }
    return values.back();
}

namespace {

// What a setting's line gives its setter: its words, the key first, and the
// numbers after the key, already read.
struct Given {
    // References into ReadVoices' locals, valid only during the setter's call.
    const Source& source;
    const Line& line;
    const std::vector<std::string>& words;
    const std::vector<double>& numbers;

    [[noreturn]] void Fail(const std::string& message) const { source.Fail(line.number, message); }
};

// Each setting with the count of numbers it takes and what it sets.
struct Setting {
    std::string_view key;
    int count;
    // Captureless lambdas convert to plain function pointers, which lets the table be constexpr.
    void (*set)(Voice& voice, const Given& given);
};

constexpr Setting Settings[] = {
    {"seconds", 1,
     [](Voice& voice, const Given& given) {
         voice.seconds = given.numbers[0];
         if (voice.seconds <= 0 || voice.seconds > 10)
             given.Fail("seconds must lie above 0 and at most 10");
     }},
    {"seed", 1,
     [](Voice& voice, const Given& given) {
         // Reads the word again rather than numbers[0], to require a whole number from 1 to 1 <<
         // 30.
         voice.seed = unsigned(Whole(given.source, given.line, given.words[1], 1, 1 << 30));
     }},
    {"fade", 1, [](Voice& voice, const Given& given) { voice.fade = given.numbers[0]; }},
    {"peak", 1,
     [](Voice& voice, const Given& given) {
         voice.peak = given.numbers[0];
         if (voice.peak > 0)
             given.Fail("peak must be at most 0 dB");
     }},
    {"tilt", 1, [](Voice& voice, const Given& given) { voice.tilt = given.numbers[0]; }},
    {"rough", 1, [](Voice& voice, const Given& given) { voice.rough = given.numbers[0]; }},
    {"jitter", 1, [](Voice& voice, const Given& given) { voice.jitter = given.numbers[0]; }},
    {"vibrato", 2,
     [](Voice& voice, const Given& given) {
         voice.vibratoRate = given.numbers[0];
         voice.vibratoDepth = given.numbers[1];
     }},
    {"bandwidths", 3,
     [](Voice& voice, const Given& given) {
         for (int k = 0; k < 3; k++) {
             if (given.numbers[k] <= 0)
                 given.Fail("bandwidths must be above 0");
             voice.bandwidths[k] = given.numbers[k];
         }
     }},
    {"noiseband", 2,
     [](Voice& voice, const Given& given) {
         // SampleRate / 2 is integer division: 22050 at 44100.
         if (given.numbers[0] <= 0 || given.numbers[1] <= 0 || given.numbers[0] >= SampleRate / 2)
             given.Fail("the noise band must lie between 0 and half the sample rate");
         voice.noiseCentre = given.numbers[0];
         voice.noiseWidth = given.numbers[1];
     }},
};

// Each keyframe track with the count of values after the time; every voice
// needs all four.
struct TrackKind {
    std::string_view key;
    int count;
    // A pointer to the Voice member that the keyframes go to, applied with .* to the current
    // voice.
    Track Voice::*track;
};

constexpr TrackKind Tracks[] = {
    {"pitch", 1, &Voice::pitch},
    {"formants", 3, &Voice::formants},
    {"voiced", 1, &Voice::voiced},
    {"noise", 1, &Voice::noise},
};

template <class Table>
auto Find(const Table& table, const std::string& key) -> decltype(&table[0])
{
    for (const auto& entry : table)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

}   // namespace

std::vector<Voice> ReadVoices(const Source& source)
{
    std::vector<Voice> voices;
    for (const Line& line : source.lines) {
        std::vector<std::string> words = Words(line.text);
        // ReadSource keeps only lines with a non-blank character, so words is never empty.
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
        // Every word after the key is read as a number before the key is looked up, so a line with
        // an unknown key and a word that is not a number fails on that word.
        for (std::size_t w = 1; w < words.size(); w++)
            numbers.push_back(Number(source, line, words[w]));
        if (const Setting* setting = Find(Settings, key)) {
            if (int(numbers.size()) != setting->count)
                source.Fail(line.number, key + " takes " + std::to_string(setting->count) + " number(s)");
            setting->set(voice, Given{source, line, words, numbers});
        } else if (const TrackKind* kind = Find(Tracks, key)) {
            if (int(numbers.size()) != 1 + kind->count)
                source.Fail(line.number, key + " takes a time and " + std::to_string(kind->count) + " value(s)");
            Track& track = voice.*kind->track;
            // Equal times pass, giving the step that Track::At makes for a span of 0.
            if (!track.times.empty() && numbers[0] < track.times.back())
                source.Fail(line.number, key + " keyframes must come in order of time");
            track.times.push_back(numbers[0]);
            track.values.push_back(std::vector<double>(numbers.begin() + 1, numbers.end()));
            // Checked after the keyframe is stored, but Fail throws, so the voice never leaves
            // this function.
            if (kind->track == &Voice::pitch && numbers[1] <= 0)
                source.Fail(line.number, "a pitch must be above 0");
        } else {
            source.Fail(line.number, "unknown setting '" + key + "'");
        }
    }
    for (const Voice& voice : voices) {
        if (voice.seconds <= 0)
            source.Fail(voice.line, "voice " + voice.name + " has no length (seconds)");
        for (const TrackKind& kind : Tracks)
            if ((voice.*kind.track).times.empty())
                source.Fail(voice.line, "voice " + voice.name + " has no " + std::string(kind.key) + " keyframes");
    }
    if (voices.empty())
        throw Fault(source.name + ": no voice");
    return voices;
}

}   // namespace mkmedia
