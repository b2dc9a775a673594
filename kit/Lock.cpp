// The single-instance lock: one copy of the program per user.
#include "KitInternal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace kit {
namespace {

int lockFd = -1;
bool lockWanted = true;
std::string lockName;   // empty: "<program>-<uid>.lock"
std::string lockPath;

std::string LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return runtime;
    const char* temp = std::getenv("TMPDIR");
    if (temp && temp[0] == '/')
        return temp;
    return "/tmp";
}

}  // namespace

const std::string& LockPath()
{
    std::string name = lockName;
    if (name.empty())
        name = std::string(ProgramName()) + "-" + std::to_string(getuid()) + ".lock";
    lockPath = LockFolder() + "/" + name;
    return lockPath;
}

void SetLockName(const char* name)
{
    lockWanted = name != nullptr;
    lockName = name ? name : "";
}

// An flock on a file that the kernel releases with the process, so a crashed
// copy never blocks the next one.
bool TakeLock()
{
    if (!lockWanted)
        return true;
    const std::string& path = LockPath();
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Complain("cannot open the lock file %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK)
            Complain("another copy is already running");
        else
            Complain("cannot lock %s: %s", path.c_str(), std::strerror(error));
        return false;
    }
    lockFd = fd;
    return true;
}

void ReleaseLock()
{
    if (lockFd >= 0) {
        close(lockFd);
        lockFd = -1;
    }
}

}  // namespace kit
