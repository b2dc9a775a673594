// Whether ALSA has anything to play on: the one rule by which the kit, and
// the bare programs of its benchmarks, skip ALSA's slow start and stop.
// The standard library and POSIX alone, so that any program may include it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace kit {
namespace sounddevice {

inline bool Exists(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

// Whether a folder holds an entry whose name begins with `prefix` ("" for any).
inline bool Holds(const char* folder, const char* prefix)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
            std::strncmp(entry->d_name, prefix, std::strlen(prefix)) == 0)
            found = true;
    }
    closedir(dir);
    return found;
}

inline std::string FromHome(const char* folder, const char* file)
{
    const char* base = std::getenv(folder);
    return base && *base ? std::string(base) + file : std::string();
}

}  // namespace sounddevice

// A sound card is a control device of the kernel's, where ALSA looks for one.
inline bool HasSoundCard() { return sounddevice::Holds("/dev/snd", "controlC"); }

// Whether ALSA surely has nothing to play on: there is no sound card, and
// neither the machine nor the user sets up devices of their own (a sound
// server, Bluetooth, a null device) in the files that ALSA reads.
inline bool AlsaHasNoDevice()
{
    using namespace sounddevice;
    if (HasSoundCard())
        return false;
    const char* path = std::getenv("ALSA_CONFIG_PATH");
    std::string configHome = FromHome("XDG_CONFIG_HOME", "/alsa/asoundrc");
    if (configHome.empty())
        configHome = FromHome("HOME", "/.config/alsa/asoundrc");
    return !(path && *path) && !Exists(FromHome("HOME", "/.asoundrc")) && !Exists(configHome) &&
           !Exists("/etc/asound.conf") && !Holds("/etc/alsa/conf.d", "") && !Holds("/usr/share/alsa/alsa.conf.d", "");
}

}  // namespace kit
