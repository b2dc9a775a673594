#include "HiScore.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// The file holds one 8-byte record: the score plus RecordOffset in bytes 0-3
// (little-endian), zeros in bytes 4-6, each of bytes 0-6 XORed with its mask,
// and in byte 7, unmasked, a check value over the unmasked bytes 0-2. Byte 3
// and bytes 4-6 take no part in the check.
//
// This is the game's only use of POSIX file calls. The save never does worse
// than a plain open for writing would: the new record goes to a fresh file
// beside the old one and is renamed over it, so that the file holds either
// the old record or the new one. Where that route fails at any step before
// the rename has taken effect (a full file system, a quota, a name too long,
// a failed write, sync, close or rename), or where a rename could not keep
// what the user set up (the file's other names, its owner), the fresh file
// goes again and the record is written in place, as a plain write would. A
// file that could not be opened for writing, and anything that is not a
// regular file, is left alone.

namespace {

const char* const FileName = "Hoplinder.dat";
constexpr int RecordSize = HiScoreRecordSize;
// The longest chain of symbolic links followed, as the system's own limit.
constexpr int MaxLinks = 40;

constexpr std::uint32_t RecordOffset = 0x2F6B19C3u;
constexpr std::uint8_t Masks[7] = {0x5A, 0xC3, 0x96, 0x3D, 0xA7, 0x4E, 0xE1};

// CRC-8 with polynomial x^8 + x^2 + x + 1 (0x07), initial value 0: any single
// flipped bit of the three bytes changes it.
std::uint8_t CheckValue(const std::uint8_t* bytes)
{
    std::uint8_t crc = 0;
    for (int i = 0; i < 3; i++) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 0x80) ? static_cast<std::uint8_t>((crc << 1) ^ 0x07)
                               : static_cast<std::uint8_t>(crc << 1);
    }
    return crc;
}

// The step the tests have made fail, with what, and how many more times.
struct FailingStep {
    HiScoreStep step = HiScoreStep::None;
    int error = 0;
    int times = 0;  // -1: every time
};
FailingStep failing;

// Whether `step` is to fail; errno then holds the error.
bool Fails(HiScoreStep step)
{
    if (failing.step != step || failing.times == 0)
        return false;
    if (failing.times > 0)
        failing.times--;
    errno = failing.error;
    return true;
}

// The record's lock, held from set-up until the process ends.
int lockFd = -1;

void ReportSaveFailure(const char* reason)
{
    std::fprintf(stderr, "%s: the high score could not be saved to %s: %s\n", program_invocation_short_name,
                 FileName, reason);
}

// Reads up to `size` bytes; fewer at the end of the file or on an error.
int ReadUpTo(int fd, std::uint8_t* bytes, int size)
{
    int done = 0;
    while (done < size) {
        ssize_t got = read(fd, bytes + done, static_cast<size_t>(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<int>(got);
    }
    return done;
}

bool WriteAt(int fd, const std::uint8_t* bytes, int size, off_t offset)
{
    int done = 0;
    while (done < size) {
        ssize_t put = pwrite(fd, bytes + done, static_cast<size_t>(size - done), offset + done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<int>(put);
    }
    return true;
}

// Follows FileName through its chain of symbolic links to the path that
// holds the record, or will hold it when the chain ends at a missing entry
// (`exists` false). A link's relative target is taken from the link's own
// folder. False, with errno set, when the chain cannot be followed.
//
// The path stays relative to the working folder: realpath() would walk
// from the root and fail below a folder that the player cannot pass
// through, where a plain open of the name succeeds.
bool FindRecordPath(std::string& path, struct stat& info, bool& exists)
{
    path = FileName;
    for (int links = 0; links <= MaxLinks; links++) {
        if (lstat(path.c_str(), &info) != 0) {
            exists = false;
            return errno == ENOENT;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            return true;
        }
        char target[PATH_MAX];
        ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length < 0)
            return false;
        if (length == sizeof target) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string next(target, static_cast<size_t>(length));
        std::string::size_type slash = path.rfind('/');
        if (!next.empty() && next[0] != '/' && slash != std::string::npos)
            next = path.substr(0, slash + 1) + next;
        path = next;
    }
    errno = ELOOP;
    return false;
}

// The folder that holds `path`'s entry.
std::string FolderOf(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The mode that a plain open for writing gives a new file: 0666 less the
// umask, which can only be read by setting it (to a private one, for a
// moment).
mode_t PlainMode()
{
    mode_t mask = umask(077);
    umask(mask);
    return 0666 & ~mask;
}

// Gives the new file the old one's owner, group and mode.
bool TakeOver(int fd, const struct stat& old)
{
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return fchmod(fd, old.st_mode & 07777) == 0;
}

// Writes the record to a fresh file beside `path` and renames it over
// `path`; `old` describes the file there, or is null when there is none.
// True once the rename has taken effect. Otherwise the old file is as it
// was and the fresh one is gone again.
bool SaveBeside(const std::string& path, const std::uint8_t* record, const struct stat* old)
{
    // A rename would part the file from its other names.
    if (old != nullptr && old->st_nlink > 1)
        return false;
    // Under a name that nobody can foresee or take first; an entry already
    // there, a link included, is never followed or reused.
    std::string name = path + ".XXXXXX";
    int fd = Fails(HiScoreStep::Create) ? -1 : mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // A replacement takes on the old file's owner and mode; a first record
    // gets the mode a plain open for writing would give it.
    bool written = (old != nullptr ? TakeOver(fd, *old) : fchmod(fd, PlainMode()) == 0) &&
                   !Fails(HiScoreStep::Write) && WriteAt(fd, record, RecordSize, 0) &&
                   !Fails(HiScoreStep::Sync) && fsync(fd) == 0;
    bool closed = close(fd) == 0 && !Fails(HiScoreStep::Close);
    if (written && closed && !Fails(HiScoreStep::Rename) && rename(name.c_str(), path.c_str()) == 0)
        return true;
    unlink(name.c_str());
    return false;
}

// What a plain open for writing would do, but with the new bytes written
// before the old tail is cut off.
bool WriteInPlace(int fd, const std::uint8_t* record)
{
    return WriteAt(fd, record, RecordSize, 0) && ftruncate(fd, RecordSize) == 0 && fsync(fd) == 0;
}

// A file-size limit lets no write at or past it through, an overwrite
// included, and ends the process with SIGXFSZ. A record that would not fit
// is not begun, so that the old one stays whole; one that fits takes only
// writes below the limit.
bool FitsTheSizeLimit()
{
    rlimit limit;
    return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur >= RecordSize;
}

// SIGXFSZ ignored for as long as it lives, then put back as it was. Past a
// file-size limit a write then fails with EFBIG where the signal would end
// the game: the save's own line, where stderr is a file.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        saved = sigaction(SIGXFSZ, &ignore, &before) == 0;
    }
    ~FileSizeSignalIgnored()
    {
        if (saved)
            sigaction(SIGXFSZ, &before, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction before = {};
    bool saved = false;
};

// What the lock does with a failure to take it: only another holder
// refuses the start.
int LockFailed(int error)
{
    if (error == EWOULDBLOCK) {
        std::fprintf(stderr, "%s: another copy is already running with the high score in %s\n",
                     program_invocation_short_name, FileName);
        return -1;
    }
    std::fprintf(stderr, "%s: cannot lock %s, so a second copy using it would go unnoticed: %s\n",
                 program_invocation_short_name, FileName, std::strerror(error));
    return 0;
}

// Locks the record itself, opened for reading where it may be read. An NFS
// server grants an exclusive lock only through a file open for writing, so
// on EBADF the record is opened once more, for writing.
int LockRecord(const std::string& path)
{
    bool opened = false;
    int error = 0;
    for (int access : {O_RDONLY, O_WRONLY}) {
        int fd = open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        opened = true;
        struct stat info;
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            return 0;
        }
        if (!Fails(HiScoreStep::Lock) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lockFd = fd;
            return 0;
        }
        error = errno;
        close(fd);
        if (error != EBADF)
            break;
    }
    // A record that can be neither read nor written is no copy's to write.
    return opened ? LockFailed(error) : 0;
}

// Locks the folder that a first record will be made in.
int LockFolder(const std::string& folder)
{
    // The working folder the kit holds for as long as it runs (and says so
    // where it cannot), and a lock through a descriptor of our own would be
    // refused by the kit's.
    struct stat there, here;
    if (stat(folder.c_str(), &there) == 0 && stat(".", &here) == 0 && there.st_dev == here.st_dev &&
        there.st_ino == here.st_ino)
        return 0;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : LockFailed(errno);
    if (!Fails(HiScoreStep::Lock) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd = fd;
        return 0;
    }
    int error = errno;
    close(fd);
    return LockFailed(error);
}

void ReleaseLock()
{
    if (lockFd >= 0)
        close(lockFd);
    lockFd = -1;
}

}  // namespace

std::array<std::uint8_t, HiScoreRecordSize> EncodeHiScore(int value)
{
    std::array<std::uint8_t, RecordSize> record = {};
    std::uint32_t stored = static_cast<std::uint32_t>(value) + RecordOffset;
    for (int i = 0; i < 4; i++)
        record[i] = static_cast<std::uint8_t>(stored >> (8 * i));
    record[7] = CheckValue(record.data());
    for (int i = 0; i < 7; i++)
        record[i] ^= Masks[i];
    return record;
}

int DecodeHiScore(std::span<const std::uint8_t> bytes)
{
    std::uint8_t record[RecordSize] = {};
    std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof record), record);
    for (int i = 0; i < 7; i++)
        record[i] ^= Masks[i];
    if (CheckValue(record) != record[7])
        return 0;
    std::uint32_t stored = static_cast<std::uint32_t>(record[0]) |
                           static_cast<std::uint32_t>(record[1]) << 8 |
                           static_cast<std::uint32_t>(record[2]) << 16 |
                           static_cast<std::uint32_t>(record[3]) << 24;
    return static_cast<int>(stored - RecordOffset);
}

int LoadHiScore()
{
    // Only a regular file holds a record. Anything else reads as none and is
    // never read, and the open cannot block (a FIFO swapped in meanwhile).
    struct stat info;
    if (stat(FileName, &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    int fd = open(FileName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::uint8_t bytes[RecordSize];
    int got = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ReadUpTo(fd, bytes, RecordSize) : -1;
    close(fd);
    // A short file leaves the missing positions at 0; the check decides.
    return got < 0 ? 0 : DecodeHiScore(std::span<const std::uint8_t>(bytes, static_cast<size_t>(got)));
}

void SaveHiScore(int value)
{
    std::array<std::uint8_t, RecordSize> record = EncodeHiScore(value);
    FileSizeSignalIgnored quiet;
    if (!FitsTheSizeLimit()) {
        ReportSaveFailure(std::strerror(EFBIG));
        return;
    }

    std::string path;
    struct stat old;
    bool exists = false;
    if (!FindRecordPath(path, old, exists)) {
        ReportSaveFailure(std::strerror(errno));
        return;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        ReportSaveFailure("it is not a regular file");
        return;
    }
    // The old file stays as it is unless a plain write could open it.
    int current = -1;
    if (exists) {
        current = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (current < 0) {
            ReportSaveFailure(std::strerror(errno));
            return;
        }
        if (fstat(current, &old) != 0 || !S_ISREG(old.st_mode)) {
            close(current);
            ReportSaveFailure("it is not a regular file");
            return;
        }
    }
    if (SaveBeside(path, record.data(), exists ? &old : nullptr)) {
        if (current >= 0)
            close(current);
        return;
    }

    // A plain write: through the file already open, or for a first record
    // into a file made as a plain open would make it, and gone again if the
    // record cannot be written into it.
    bool made = current < 0;
    if (made) {
        current = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                       0666);
        if (current < 0) {
            ReportSaveFailure(std::strerror(errno));
            return;
        }
    }
    bool written = WriteInPlace(current, record.data());
    int error = errno;
    if (close(current) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        if (made)
            unlink(path.c_str());
        ReportSaveFailure(std::strerror(error));
    }
}

int LockHiScore()
{
    ReleaseLock();
    std::string path;
    struct stat info;
    bool exists = false;
    // A record that cannot be reached, or that is no regular file, is never
    // written: there is nothing to hold.
    if (!FindRecordPath(path, info, exists))
        return 0;
    if (exists)
        return S_ISREG(info.st_mode) ? LockRecord(path) : 0;
    return LockFolder(FolderOf(path));
}

void FailHiScoreStep(HiScoreStep step, int error, int times) { failing = {step, error, times}; }

void ResetHiScore()
{
    ReleaseLock();
    failing = {};
}
