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
    Outcome outcome = Outcome::Locked;
    if (fstat(*fd, &info) != 0) {
        *reason = std::strerror(errno);
        outcome = Outcome::Unusable;
    } else if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        *reason = "not a file of this user's";
        outcome = Outcome::Unusable;
    } else if (flock(*fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        *reason = std::strerror(error);
        outcome = error == EWOULDBLOCK ? Outcome::Held : Outcome::Unusable;
    }
    if (outcome != Outcome::Locked) {
        close(*fd);
        *fd = -1;
    }
    return outcome;
}

bool TakeUserLock()
{
    std::string name = setting.name.empty() ? "hoplinder-" + std::to_string(getuid()) + ".lock" : setting.name;
    std::string reason;
    for (const std::string& folder : LockFolders()) {
        std::string path = folder + "/" + name;
        switch (LockFile(path, &state.userLock, &reason)) {
        case Outcome::Locked:
            state.path = path;
            return true;
        case Outcome::Held:
            Complain("another copy is already running");
            return false;
        case Outcome::Unusable:
            reason = path + ": " + reason;
            break;
        }
    }
    Complain("cannot make a lock file; the last tried was %s", reason.c_str());
    return false;
}

// A lock on the working folder itself, whatever the environment or the
// program's file name.
bool TakeFolderLock()
{
    state.folderLock = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state.folderLock >= 0 && flock(state.folderLock, LOCK_EX | LOCK_NB) == 0)
        return true;
    int error = errno;
    if (state.folderLock >= 0)
        close(state.folderLock);
    state.folderLock = -1;
    if (error == EWOULDBLOCK)
        Complain("another copy is already running in this folder");
    else
        Complain("cannot lock the working folder: %s", std::strerror(error));
    return false;
}

}  // namespace

namespace test {

const std::string& LockPath() { return state.path; }

void SetLockName(const char* name)
{
    setting.wanted = name != nullptr;
    setting.name = name ? name : "";
}

}  // namespace test

// flocks, which the kernel releases with the process, so a crashed copy
// never blocks the next one.
bool TakeLock()
{
    if (!setting.wanted)
        return true;
    if (TakeUserLock() && TakeFolderLock())
        return true;
    ReleaseLock();
    return false;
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
