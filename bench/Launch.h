// Fresh processes for the start-up benchmarks: the launcher starts a copy of
// its own program in a mode, taking the time just before; the copy writes
// one line for each moment it reaches, the monotonic clock's nanoseconds, to
// the pipe whose number it is given. A copy that has not reported every
// moment by the deadline is killed, and the run fails.
#pragma once

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Measure.h"

extern char** environ;

struct Launched {
    std::vector<double> milliseconds;  // from the start to each moment
    double peakMegabytes = 0;          // the copy's peak resident memory
};

inline std::string SelfPath()
{
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    return length > 0 ? std::string(self, size_t(length)) : std::string();
}

// The copy's side: one moment reached.
inline void ReportMoment(int fd)
{
    std::string line = std::to_string(NowNs()) + "\n";
    if (fd >= 0 && write(fd, line.data(), line.size()) < 0)
        std::perror("report");
}

inline bool Launch(const std::string& self, const char* mode, size_t moments, Launched* run, int deadlineSeconds = 20)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::string fd = std::to_string(fds[1]);
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(mode), const_cast<char*>(fd.c_str()), nullptr};
    pid_t pid;
    long long start = NowNs();
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    close(fds[1]);
    std::string said;
    long long deadline = start + deadlineSeconds * 1000000000LL;
    for (;;) {
        pollfd watch{fds[0], POLLIN, 0};
        long long left = (deadline - NowNs()) / 1000000;
        if (left <= 0 || poll(&watch, 1, int(left)) <= 0) {
            std::fprintf(stderr, "%s: no report within %d s\n", mode, deadlineSeconds);
            kill(pid, SIGKILL);
            break;
        }
        char buffer[256];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        said.append(buffer, size_t(got));
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run->milliseconds.clear();
    for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
        run->milliseconds.push_back((std::atoll(said.c_str() + at) - start) / 1e6);
    run->peakMegabytes = usage.ru_maxrss / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && run->milliseconds.size() == moments;
}

// Xvfb drops some of the connections made in quick succession: a rest
// between copies keeps every start honest.
inline void Rest() { usleep(50000); }
