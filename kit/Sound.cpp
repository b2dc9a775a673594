// Sound effects through SDL_mixer: each sound has its own mixer channels, one
// per playback copy, played in turn.
#include "KitInternal.h"
#include "MediaKit.h"
#include "SoundDevice.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kit {
namespace {

constexpr int MaxCopies = 64;
// A voice is a short clip. The mixer converts a whole sound to its own rate
// when loading it, so a file that claims a very low rate would grow
// thousands of times over: it is refused by its length in time as well.
constexpr MediaLimit VoiceFile{"a voice", std::size_t(4) << 20};
constexpr double MaxVoiceSeconds = 180;

struct Sound {
    Mix_Chunk* chunk;
    int firstChannel;
    int copies;
    int next;  // the copy that the next play starts
};

struct State {
    std::vector<Sound> sounds;  // handle FirstSound + n is sounds[n]
    int channels = 0;
    bool audioOpen = false;
};
State state;

// driver: SDL's name for it, or nullptr for SDL's own choice.
bool OpenAudio(const char* driver)
{
    if (driver)
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    bool open = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (open && Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        open = false;
    }
    if (driver)
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (open)
        Mix_AllocateChannels(0);
    return open;
}

Sound* Find(int handle)
{
    long long n = (long long)handle - FirstSound;
    if (n < 0 || n >= (long long)state.sounds.size())
        return nullptr;
    return &state.sounds[size_t(n)];
}

// SDL's own choice of driver: the first that starts, in SDL's order. ALSA's
// starts without a device and its stop then waits for its hot-plug thread,
// so where ALSA has no device only the drivers before it are asked (sound
// servers, which need no local card): the same choice, without ALSA's wait.
bool OpenSDLsChoice()
{
    const char* asked = SDL_GetHint(SDL_HINT_AUDIODRIVER);
    if ((asked && *asked) || !AlsaHasNoDevice())
        return OpenAudio(nullptr);
    std::string before;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); i++) {
        const char* name = SDL_GetAudioDriver(i);
        if (std::strcmp(name, "alsa") == 0)
            return !before.empty() && OpenAudio(before.c_str());
        if (!before.empty())
            before += ',';
        before += name;
    }
    return OpenAudio(nullptr);
}

}  // namespace

// Read by the test hooks alone (kit/test); the kit itself goes through Find.
bool SoundForTests(int handle, int* first, int* count, double* seconds)
{
    Sound* sound = Find(handle);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!sound || !Mix_QuerySpec(&rate, &format, &channels))
        return false;
    *first = sound->firstChannel;
    *count = sound->copies;
    *seconds = double(sound->chunk->alen) / (double(rate) * channels * (SDL_AUDIO_BITSIZE(format) / 8));
    return true;
}

// Without a sound device the mixer runs on SDL's silent driver, so sounds
// still load, play and take their time.
bool StartSound()
{
    QuietAlsa();
    state.audioOpen = OpenSDLsChoice() || OpenAudio("dummy");
    if (!state.audioOpen)
        Complain("cannot start sound: %s", Mix_GetError());
    return state.audioOpen;
}

void StopSound()
{
    if (state.audioOpen)
        Mix_HaltChannel(-1);
    for (Sound& sound : state.sounds)
        Mix_FreeChunk(sound.chunk);
    if (state.audioOpen) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    state = {};
}

}  // namespace kit

using namespace kit;

int LoadSoundEffect(const char* path, int copies)
{
    if (!path) {
        Complain("cannot load a sound without a file name");
        return -1;
    }
    std::string file = NativePath(path);
    if (!state.audioOpen) {
        Complain("cannot load %s: sound is not started", file.c_str());
        return -1;
    }
    if (copies < 1 || copies > MaxCopies) {
        Complain("cannot load %s: %d playback copies asked, 1 to %d possible", file.c_str(), copies, MaxCopies);
        return -1;
    }
    std::vector<Uint8> bytes;
    SDL_RWops* rw = OpenMediaFile(file, VoiceFile, bytes);
    if (!rw)
        return -1;
    // SDL_mixer would take other kinds of sound file too, and decode each
    // whole: a small file of most kinds can claim hours of sound, and only a
    // WAV file is judged before it is decoded.
    if (!IsWav(bytes)) {
        Complain("cannot load %s: not a WAV file", file.c_str());
        SDL_RWclose(rw);
        return -1;
    }
    double seconds = WavSeconds(bytes);
    if (seconds > MaxVoiceSeconds) {
        Complain("cannot load %s: it holds %.0f seconds of sound, more than a voice may last (%.0f)", file.c_str(),
                 seconds, MaxVoiceSeconds);
        SDL_RWclose(rw);
        return -1;
    }
    FitWavDataSize(bytes);
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (!chunk) {
        Complain("cannot load %s: %s", file.c_str(), Mix_GetError());
        return -1;
    }
    int channels = state.channels;
    if (state.sounds.size() >= size_t(LastSound - FirstSound + 1) ||
        Mix_AllocateChannels(channels + copies) != channels + copies) {
        Complain("cannot load %s: no mixer channels left", file.c_str());
        Mix_FreeChunk(chunk);
        return -1;
    }
    state.sounds.push_back({chunk, channels, copies, 0});
    for (int c = 0; c < copies; c++)
        Mix_Volume(channels + c, MIX_MAX_VOLUME);
    state.channels += copies;
    return FirstSound + int(state.sounds.size()) - 1;
}

// Always from the start of the next copy in turn, cutting it off if it still
// plays; only playing in the background is offered.
int PlaySoundEffect(int handle, int playType, int)
{
    Sound* sound = Find(handle);
    if (!sound || playType != PlayBackground)
        return -1;
    int channel = sound->firstChannel + sound->next;
    sound->next = (sound->next + 1) % sound->copies;
    return Mix_PlayChannel(channel, sound->chunk, 0) == channel ? 0 : -1;
}

int IsSoundPlaying(int handle)
{
    Sound* sound = Find(handle);
    if (!sound)
        return -1;
    for (int c = 0; c < sound->copies; c++) {
        if (Mix_Playing(sound->firstChannel + c))
            return 1;
    }
    return 0;
}

// 0-255 on a logarithmic scale: the gain is 10 log10(v / 255) dB, so 255 is
// full volume and 32 about 9 dB below it.
int SetSoundVolume(int volume, int handle)
{
    Sound* sound = Find(handle);
    if (!sound)
        return -1;
    volume = std::clamp(volume, 0, 255);
    int level = int(std::lround(MIX_MAX_VOLUME * std::sqrt(volume / 255.0)));
    for (int c = 0; c < sound->copies; c++)
        Mix_Volume(sound->firstChannel + c, level);
    return 0;
}
