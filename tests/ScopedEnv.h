// Environment variables set for as long as a guard lives: each one is put
// back as it was (or unset again) when the guard goes, so that no test
// leaves the environment changed for the tests after it.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedEnv {
public:
    ScopedEnv() = default;
    // A nullptr value unsets the variable.
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (auto [name, value] : values)
            Set(name, value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

    void Set(const char* name, const char* value)
    {
        bool seen = false;
        for (const auto& entry : saved)
            seen = seen || entry.first == name;
        if (!seen) {
            const char* before = std::getenv(name);
            saved.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    void Set(const char* name, const std::string& value) { Set(name, value.c_str()); }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// SDL's quiet drivers, on which the kit runs in its tests unless a test asks
// for another: no display and no sound card needed.
class QuietDrivers : public ScopedEnv {
public:
    QuietDrivers() : ScopedEnv{{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}} {}
};
