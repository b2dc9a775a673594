// The single-instance locks: one copy of the program per user, and never two
// in one working folder, where they would share the record file.
#include "KitInternal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kit {
namespace {

// What the locks hold from the start to the stop.
struct LockState {
    int userLock = -1;
    int folderLock = -1;
    std::string path;  // where the user's lock is held
};
LockState state;

// Chosen by the kit's tests and kept across restarts on purpose.
struct LockSetting {
    bool wanted = true;
    std::string name;  // empty: "hoplinder-<uid>.lock"
    // Errors that the locks feign in place of the file system's answer (0: none).
    int folderError = 0, fileError = 0;
};
LockSetting setting;

// Where the user's lock may go, in the order tried: a folder that is
// missing, or that holds a lock file we cannot use, passes to the next.
std::vector<std::string> LockFolders()
{
    std::vector<std::string> folders;
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* folder = std::getenv(variable);
        if (folder && folder[0] == '/')
            folders.push_back(folder);
    }
    folders.push_back("/tmp");
    return folders;
}

enum class Outcome { Locked, Held, Unusable };

// An exclusive flock that does not wait. Only EWOULDBLOCK means that another
// copy holds it; any other error (EBADF on NFS for a folder opened to read,
// ENOLCK, EOPNOTSUPP or EINVAL where the file system has no flock) says
// nothing about other copies.
Outcome Lock(int fd, int feigned, std::string* reason)
{
    int error = feigned;
    if (!error && flock(fd, LOCK_EX | LOCK_NB) != 0)
        error = errno;
    if (!error)
        return Outcome::Locked;
    *reason = std::strerror(error);
    return error == EWOULDBLOCK ? Outcome::Held : Outcome::Unusable;
}

// Opens and locks one lock file. Only a regular file of our own counts: one
// that another user left (in a shared folder) could be held against us.
Outcome LockFile(const std::string& path, int* fd, std::string* reason)
{
    *fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (*fd < 0) {
        *reason = std::strerror(errno);
        return Outcome::Unusable;
    }
    struct stat info;
    Outcome outcome;
    if (fstat(*fd, &info) != 0) {
        *reason = std::strerror(errno);
        outcome = Outcome::Unusable;
    } else if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        *reason = "not a file of this user's";
        outcome = Outcome::Unusable;
    } else {
        outcome = Lock(*fd, setting.fileError, reason);
    }
    if (outcome != Outcome::Locked) {
        close(*fd);
        *fd = -1;
    }
    return outcome;
}

// The user's lock, named by the user that owns the files the program makes
// (its effective id), as the owner check reads it.
Outcome TakeUserLock(std::string* failure)
{
    std::string name = setting.name.empty() ? "hoplinder-" + std::to_string(geteuid()) + ".lock" : setting.name;
    std::string reason;
    for (const std::string& folder : LockFolders()) {
        std::string path = folder + "/" + name;
        switch (LockFile(path, &state.userLock, &reason)) {
        case Outcome::Locked:
            state.path = path;
            return Outcome::Locked;
        case Outcome::Held:
            Complain("another copy is already running");
            return Outcome::Held;
        case Outcome::Unusable:
            reason = path + ": " + reason;
            break;
        }
    }
    *failure = "no lock file (the last tried was " + reason + ")";
    return Outcome::Unusable;
}

// A lock on the working folder itself, whatever the environment or the
// program's file name.
Outcome TakeFolderLock(std::string* failure)
{
    std::string reason;
    Outcome outcome = Outcome::Unusable;
    state.folderLock = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state.folderLock < 0)
        reason = std::strerror(errno);
    else
        outcome = Lock(state.folderLock, setting.folderError, &reason);
    if (outcome == Outcome::Held)
        Complain("another copy is already running in this folder");
    if (outcome == Outcome::Unusable)
        *failure = "cannot lock the working folder (" + reason + ")";
    if (outcome != Outcome::Locked && state.folderLock >= 0) {
        close(state.folderLock);
        state.folderLock = -1;
    }
    return outcome;
}

}  // namespace

namespace test {

const std::string& LockPath() { return state.path; }

void SetLockName(const char* name)
{
    setting.wanted = name != nullptr;
    setting.name = name ? name : "";
}

void FailLocks(int folderError, int fileError)
{
    setting.folderError = folderError;
    setting.fileError = fileError;
}

}  // namespace test

// flocks, which the kernel releases with the process, so a crashed copy
// never blocks the next one. Only another copy holding either lock refuses
// the start; a lock that cannot be taken at all is said in one line, and the
// game runs without it.
bool TakeLock()
{
    if (!setting.wanted)
        return true;
    std::string userFailure, folderFailure;
    if (TakeUserLock(&userFailure) == Outcome::Held || TakeFolderLock(&folderFailure) == Outcome::Held) {
        ReleaseLock();
        return false;
    }
    if (!userFailure.empty() || !folderFailure.empty()) {
        std::string failures = userFailure + (userFailure.empty() || folderFailure.empty() ? "" : "; ") + folderFailure;
        Complain("a second copy cannot be detected: %s", failures.c_str());
    }
    return true;
}

void ReleaseLock()
{
    for (int fd : {state.userLock, state.folderLock}) {
        if (fd >= 0)
            close(fd);
    }
    state = {};
}

}  // namespace kit
