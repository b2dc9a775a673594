// What the bare SDL programs of the start-up benchmarks share with the kit's
// way of working: the font it picks, and sound on the device there is.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <fontconfig/fontconfig.h>

#include <string>

#include "../kit/SoundDevice.h"

// The file fontconfig gives for a family, as the kit asks for it ("" when
// there is none).
inline std::string BareFontFile(const char* family)
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    std::string found;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        found = reinterpret_cast<const char*>(file);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

// Sound as a program written for this machine opens it: SDL's own choice
// where ALSA may have a device, SDL's silent driver straight away where it
// has none, by the kit's own rule (the benchmarks' machines have no sound
// server either).
inline bool BareOpenAudio()
{
    if (kit::AlsaHasNoDevice())
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}
