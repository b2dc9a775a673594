// Shared by the kit's tests: a started kit, a scratch folder, and small
// fixture files written by the tests themselves.
#pragma once

#include "KitTest.h"
#include "MediaKit.h"
#include "ScopedEnv.h"
#include "Unprivileged.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// A folder of its own for each test, removed afterwards.
std::string ScratchFolder();

// Writes a 24-bit BMP of the given size; pixel(x, y) gives 0xRRGGBB.
void WriteBmp(const std::string& path, int width, int height, const std::function<std::uint32_t(int, int)>& pixel);

// Writes a 16-bit stereo PCM WAV at 44100 Hz from interleaved samples.
void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples);

// Writes bytes to a file as they stand.
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// Pushes a key or mouse button event as SDL would deliver it.
void PushKey(SDL_Scancode code, bool down);
void PushMouseButton(int button, bool down);
void PushWindowEvent(SDL_WindowEventID event);

// The working folder as one test sets it; the old one comes back when it ends.
class ScopedFolder {
public:
    explicit ScopedFolder(const std::string& folder);
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;
    ~ScopedFolder();

private:
    std::string oldFolder;
};

// Ends the test program with a failure when a step takes longer than the
// given time, so that a case that would hang fails instead.
class Deadline {
public:
    Deadline(unsigned seconds, const char* what);
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline();
};

// Runs `body` in a child process and gives its exit status (-1 when it did
// not exit by itself).
int RunInChild(const std::function<int()>& body);
// The same, as the user nobody when the test runs as root (4 when the child
// cannot become that user). The user it runs as is TheUnprivilegedUser().
int RunAsUnprivileged(const std::function<int()>& body);

// A kit started on SDL's dummy drivers, without the single-instance lock.
// What a test changes in the environment through `env` is put back after it.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QuietDrivers env;
};
