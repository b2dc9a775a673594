/*
 * Shared helpers for the kit tests: a scratch folder that is removed after each test and at exit,
 * and writers for BMP, WAV and raw files. Others push synthetic SDL key, mouse and window events,
 * change the working folder for a scope, set an alarm-based deadline or run a body in a forked
 * child. The KitTest fixture starts the media kit before each test and shuts it down after.
 */
#include "KitFixture.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Empty means no folder exists yet; ScratchFolder makes one on first use, and RemoveScratch
// deletes it and empties this again.
std::string scratch;

void RemoveScratch()
{
    if (!scratch.empty()) {
        std::error_code ignored;
        // Errors are swallowed, so removal never throws during teardown or exit.
        std::filesystem::remove_all(scratch, ignored);
        scratch.clear();
    }
}

// Little-endian, as WAV needs: Put32(out, 0x12345678) appends 78 56 34 12.
void Put16(std::string& out, unsigned value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void Put32(std::string& out, unsigned value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

}  // namespace

std::string ScratchFolder()
{
    if (scratch.empty()) {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern must be a
        // writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "kit-test-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            scratch = made;
        // Registered so the folder is also removed at normal exit.
        std::atexit(RemoveScratch);
    }
    return scratch;
}

void WriteBmp(const std::string& path, int width, int height, const std::function<std::uint32_t(int, int)>& pixel)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(surface, nullptr);
    for (int y = 0; y < height; y++) {
        auto* row = static_cast<Uint8*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < width; x++) {
            std::uint32_t rgb = pixel(x, y);
            // pixel returns 0xRRGGBB, and RGB24 stores red, green and blue bytes in that order.
            row[3 * x] = Uint8(rgb >> 16);
            row[3 * x + 1] = Uint8(rgb >> 8);
            row[3 * x + 2] = Uint8(rgb);
        }
    }
    ASSERT_EQ(SDL_SaveBMP(surface, path.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(surface);
}

void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples)
{
    std::string out = "RIFF";
    unsigned dataBytes = unsigned(samples.size() * 2);
    // The RIFF size counts all that follows its own field: 36 header bytes plus the samples, so 64
    // samples give 128 data bytes and 164.
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1);          // PCM
    Put16(out, 2);          // stereo
    Put32(out, 44100);
    Put32(out, 44100 * 4);  // bytes a second
    Put16(out, 4);          // bytes a frame
    Put16(out, 16);
    out += "data";
    Put32(out, dataBytes);
    for (std::int16_t s : samples)
        Put16(out, std::uint16_t(s));
    WriteBytes(path, out);
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

void PushKey(SDL_Scancode code, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    // Only type, state and scancode are set; the rest of the event stays zero.
    SDL_PushEvent(&event);
}

void PushMouseButton(int button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = Uint8(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

void PushWindowEvent(SDL_WindowEventID id)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = Uint8(id);
    SDL_PushEvent(&event);
}

ScopedFolder::ScopedFolder(const std::string& folder) : oldFolder(std::filesystem::current_path().string())
{
    // Throws if the folder cannot be entered; the destructor returns to the old folder, ignoring
    // errors.
    std::filesystem::current_path(folder);
}

ScopedFolder::~ScopedFolder()
{
    std::error_code ignored;
    std::filesystem::current_path(oldFolder, ignored);
}

namespace {

const char* deadlineWhat = "";

void DeadlinePassed(int)
{
    const char prefix[] = "\nthe deadline passed: ";
    // The handler runs inside a signal, so it uses only write and _exit; exit code 3 marks a
    // passed deadline.
    ssize_t ignored = write(2, prefix, sizeof prefix - 1);
    ignored = write(2, deadlineWhat, std::strlen(deadlineWhat));
    ignored = write(2, "\n", 1);
    (void)ignored;
    _exit(3);
}

}  // namespace

Deadline::Deadline(unsigned seconds, const char* what)
{
    // One deadline at a time: a second replaces the message, and alarm replaces the pending alarm.
    deadlineWhat = what;
    std::signal(SIGALRM, DeadlinePassed);
    alarm(seconds);
}

Deadline::~Deadline()
{
    // Cancelling first keeps a pending alarm from reaching the default action, which would end the
    // process.
    alarm(0);
    std::signal(SIGALRM, SIG_DFL);
}

int RunInChild(const std::function<int()>& body)
{
    // Flushing first keeps buffered output from being written by both processes.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        _exit(body());
    int status = 0;
    // A failed fork, a failed wait or a child that did not exit normally, for instance one killed
    // by a signal, gives -1; otherwise the child's exit code is returned.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int RunAsUnprivileged(const std::function<int()>& body)
{
    // The child returns 4 when BecomeUnprivileged reports failure, so body runs only after it
    // succeeded.
    return RunInChild([&] { return BecomeUnprivileged(TheUnprivilegedUser()) ? body() : 4; });
}

void KitTest::SetUp()
{
    KitTestSetLockName(nullptr);
    ASSERT_EQ(InitMediaKit(), 0);
}

void KitTest::TearDown()
{
    ShutDownMediaKit();
    RemoveScratch();
}
