// Ends from outside: a hang-up, and the X server going away. Each ends the
// game as a closed window does (ProcessMessage gives -1), so that it saves,
// and the kit then shuts down without waiting on anything.
#include "KitFixture.h"

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// Sends a signal to a process after a pause, from a child of its own, while
// the caller waits inside the kit.
void SignalLater(pid_t target, int signal, useconds_t pause)
{
    pid_t child = fork();
    if (child == 0) {
        usleep(pause);
        kill(target, signal);
        _exit(0);
    }
}

void ReapChildren()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

class EndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitTestSetLockName(nullptr);
    }
    void TearDown() override
    {
        ShutDownMediaKit();
        ReapChildren();
    }
    QuietDrivers environment;
};

TEST_F(EndTest, AHangUpEndsTheGameAsAClosedWindowDoes)
{
    struct Case {
        const char* name;
        bool paused;  // the kit waits for the window to become active again
    };
    for (Case c : {Case{"in play", false}, Case{"while the window is inactive", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(InitMediaKit(), 0);
        ASSERT_EQ(ProcessMessage(), 0);
        Deadline deadline(10, c.name);
        if (c.paused) {
            PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            SignalLater(getpid(), SIGHUP, 200000);
        } else {
            raise(SIGHUP);
        }
        EXPECT_EQ(ProcessMessage(), -1);
        EXPECT_EQ(ProcessMessage(), -1) << "and it stays closed";
        ShutDownMediaKit();
        struct sigaction after;
        ASSERT_EQ(sigaction(SIGHUP, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, SIG_DFL) << "the kit puts the default back when it stops";
    }
}

TEST_F(EndTest, AHangUpThatWasIgnoredBeforeTheStartStaysIgnored)
{
    struct sigaction ignore {}, before;
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    ASSERT_EQ(InitMediaKit(), 0);
    raise(SIGHUP);
    EXPECT_EQ(ProcessMessage(), 0);
    ShutDownMediaKit();
    struct sigaction after;
    sigaction(SIGHUP, &before, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// An X server of the test's own, on a display number it picks itself.
class XServer {
public:
    XServer()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(ready[0]);
            std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        char digits[16] = {};
        std::size_t got = 0;
        ssize_t n;
        while (got < sizeof digits - 1 && (n = read(ready[0], digits + got, sizeof digits - 1 - got)) > 0) {
            got += std::size_t(n);
            if (digits[got - 1] == '\n')
                break;
        }
        close(ready[0]);
        if (got > 1 && digits[got - 1] == '\n')
            display = ":" + std::string(digits, got - 1);
    }
    ~XServer() { Kill(); }
    void Kill()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    pid_t pid = -1;
    std::string display;  // empty: it did not start
};

TEST_F(EndTest, ALostDisplayEndsTheGameWithOneLineAndTheKitStopsAtOnce)
{
    environment.Set("SDL_VIDEODRIVER", "x11");
    struct Case {
        const char* name;
        bool paused;
    };
    for (Case c : {Case{"in play", false}, Case{"while the window is inactive", true}}) {
        SCOPED_TRACE(c.name);
        XServer server;
        ASSERT_NE(server.display, "") << "Xvfb did not start";
        environment.Set("DISPLAY", server.display);
        ASSERT_EQ(InitMediaKit(), 0);
        ASSERT_EQ(PresentBackBuffer(), 0);
        ASSERT_EQ(ProcessMessage(), 0);

        Deadline deadline(10, c.name);
        testing::internal::CaptureStderr();
        int result = 0;
        if (c.paused) {
            PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            SignalLater(server.pid, SIGKILL, 200000);
            result = ProcessMessage();
        } else {
            server.Kill();
            // The kit notices at its next word with the server.
            for (int frame = 0; frame < 1000 && result == 0; frame++) {
                PresentBackBuffer();
                result = ProcessMessage();
            }
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(ProcessMessage(), -1) << "and it stays closed";
        PresentBackBuffer();
        EXPECT_EQ(ShutDownMediaKit(), 0);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("lost the display " + server.display), std::string::npos) << said;
        EXPECT_EQ(Lines(said), 1) << said;
        EXPECT_EQ(SDL_WasInit(0), 0u);
        ReapChildren();
    }
    // And the kit starts again on a display that works.
    XServer server;
    environment.Set("DISPLAY", server.display);
    ASSERT_EQ(InitMediaKit(), 0);
    EXPECT_EQ(PresentBackBuffer(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(ShutDownMediaKit(), 0);
}

}  // namespace
