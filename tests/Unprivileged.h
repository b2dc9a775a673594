// The user that permission cases run as: nobody when the tests run as root,
// where file modes stop nothing, and otherwise the user running them.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

struct Unprivileged {
    uid_t uid;
    gid_t gid;
    bool drops;  // a child gives up root to become this user
};

inline Unprivileged TheUnprivilegedUser()
{
    if (geteuid() != 0)
        return {geteuid(), getegid(), false};
    const passwd* nobody = getpwnam("nobody");
    return {nobody ? nobody->pw_uid : 65534, nobody ? nobody->pw_gid : 65534, true};
}

// In a child process: becomes that user; false when it cannot.
inline bool BecomeUnprivileged(const Unprivileged& user)
{
    return !user.drops || (setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0);
}
