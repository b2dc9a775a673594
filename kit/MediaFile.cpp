// Media files as the game names them: read whole, only when they are regular
// files within their kind's limit, and what their headers say.
#include "KitInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

std::string NativePath(const char* path)
{
    std::string native = path;
    for (char& c : native) {
        if (c == '\\')
            c = '/';
    }
    return native;
}

std::uint32_t LittleEndian(const std::vector<Uint8>& bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; i--)
        value = value << 8 | bytes[at + i];
    return value;
}

// Opened without blocking, so that a FIFO cannot hold the game up, and read
// only when it is a regular file: a device (a link to /dev/zero, say) or a
// FIFO is refused before a byte is read. Reading stops one byte past the
// limit, so a file that grows, or one that says it is empty but is not (as
// in /proc), is refused too.
SDL_RWops* OpenMediaFile(const std::string& file, const MediaLimit& limit, std::vector<Uint8>& bytes)
{
    bytes.clear();
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Complain("cannot load %s: %s", file.c_str(), std::strerror(errno));
        return nullptr;
    }
    struct stat info;
    bool read = false;
    if (fstat(fd, &info) != 0) {
        Complain("cannot load %s: %s", file.c_str(), std::strerror(errno));
    } else if (!S_ISREG(info.st_mode)) {
        Complain("cannot load %s: not a regular file", file.c_str());
    } else if (std::uint64_t(info.st_size) > limit.bytes) {
        Complain("cannot load %s: %lld bytes, too large for %s (at most %zu)", file.c_str(),
                 (long long)info.st_size, limit.kind, limit.bytes);
    } else {
        // Room for what the file says it holds and a byte more, in whole
        // pages; it grows when the file holds more than it says.
        auto pages = [](std::size_t size) { return (size + 4095) / 4096 * 4096; };
        std::size_t got = 0;
        ssize_t n = 0;
        bytes.resize(pages(std::size_t(info.st_size) + 1));
        while ((n = ::read(fd, bytes.data() + got, bytes.size() - got)) != 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            got += std::size_t(n);
            if (got > limit.bytes)
                break;
            if (got == bytes.size())
                bytes.resize(std::min(2 * bytes.size(), pages(limit.bytes + 1)));
        }
        if (n < 0)
            Complain("cannot load %s: %s", file.c_str(), std::strerror(errno));
        else if (got > limit.bytes)
            Complain("cannot load %s: more than %zu bytes, too large for %s", file.c_str(), limit.bytes, limit.kind);
        else if (got == 0)
            Complain("cannot load %s: the file is empty", file.c_str());
        else
            read = true;
        bytes.resize(read ? got : 0);
    }
    close(fd);
    if (!read)
        return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw)
        Complain("cannot load %s: %s", file.c_str(), SDL_GetError());
    return rw;
}

// A negative height is a picture stored top row first: its size is the same.
bool BmpSize(const std::vector<Uint8>& file, long long* width, long long* height)
{
    auto get = [&](std::size_t at, int bytes) { return LittleEndian(file, at, bytes); };
    if (file.size() < 26 || file[0] != 'B' || file[1] != 'M')
        return false;
    if (get(14, 4) == 12) {  // the old OS/2 header: 16-bit sizes
        *width = get(18, 2);
        *height = get(20, 2);
    } else {
        *width = std::int32_t(get(18, 4));
        *height = std::int32_t(get(22, 4));
    }
    *width = std::abs(*width);
    *height = std::abs(*height);
    return true;
}

bool IsWav(const std::vector<Uint8>& file)
{
    return file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 && std::memcmp(file.data() + 8, "WAVE", 4) == 0;
}

namespace {

// Where the chunks that SDL's reader (which SDL_mixer uses for WAV files)
// plays lie, as it finds them: it walks the chunks in order from the start,
// each padded to an even length, and plays the first data chunk in the
// format of the first fmt chunk; a later fmt chunk is ignored, and one after
// the data is an error. What follows that data chunk is never read.
struct WavChunks {
    bool found = false;
    std::uint64_t format = 0, formatLength = 0;  // the body's offset and its size
    std::uint64_t data = 0, dataLength = 0;      // its size as the header claims it
};

WavChunks FindWavChunks(const std::vector<Uint8>& file)
{
    WavChunks chunks;
    if (!IsWav(file))
        return chunks;
    bool hasFormat = false;
    for (std::uint64_t at = 12; at + 8 <= file.size();) {
        const Uint8* id = file.data() + at;
        std::uint64_t length = LittleEndian(file, std::size_t(at + 4), 4), body = at + 8;
        if (std::memcmp(id, "fmt ", 4) == 0 && !hasFormat) {
            hasFormat = true;
            chunks.format = body;
            chunks.formatLength = length;
        } else if (std::memcmp(id, "data", 4) == 0) {
            chunks.found = hasFormat;
            chunks.data = body;
            chunks.dataLength = length;
            return chunks;
        }
        at = body + length + (length & 1);
    }
    return chunks;
}

}  // namespace

// The decoder refuses a format with a field missing or 0 by itself.
double WavSeconds(const std::vector<Uint8>& file)
{
    auto get = [&](std::uint64_t at, int bytes) { return LittleEndian(file, std::size_t(at), bytes); };
    WavChunks chunks = FindWavChunks(file);
    if (!chunks.found || chunks.formatLength < 16 || chunks.format + 16 > file.size())
        return -1;
    std::uint32_t channels = get(chunks.format + 2, 2), rate = get(chunks.format + 4, 4);
    std::uint32_t align = get(chunks.format + 12, 2), bits = get(chunks.format + 14, 2);
    if (channels == 0 || rate == 0 || align == 0 || bits == 0)
        return -1;
    // The data is what the file holds of it, whatever its size says. Frames
    // are counted as the samples' size gives them, or one a block where the
    // block is smaller than a frame: SDL counts 24-bit data so.
    double data = double(std::min(chunks.dataLength, file.size() - chunks.data));
    double frames = std::max(data * 8 / (double(bits) * channels), data / align);
    return frames / rate;
}

// SDL's reader takes memory for all that the data chunk's size claims (up
// to 4 GB) before it reads what the file holds.
void FitWavDataSize(std::vector<Uint8>& file)
{
    WavChunks chunks = FindWavChunks(file);
    std::uint64_t held = chunks.found ? file.size() - chunks.data : 0;
    if (!chunks.found || chunks.dataLength <= held)
        return;
    for (int i = 0; i < 4; i++)
        file[std::size_t(chunks.data) - 4 + i] = Uint8(held >> (8 * i));
}

}  // namespace kit
