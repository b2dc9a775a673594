// Ends from outside: a hang-up, the X server going away, and the window
// destroyed by another program. A hang-up and a destroyed window end the game
// as a closed window does (ProcessMessage gives -1), so that it saves, and the
// kit then stops without waiting on anything; a lost server ends the program
// in Xlib, through exit, so that the game's exit hook saves.
#include "KitFixture.h"
#include "Stderr.h"

#include <SDL_syswm.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Runs `action` after a pause, in a child of its own, while the caller waits
// inside the kit.
void AfterPause(useconds_t pause, const std::function<void()>& action)
{
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        usleep(pause);
        action();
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

int termSeen = 0;
void CountTerm(int) { termSeen++; }

// With SDL's handlers the hang-up is passed on to them as SIGTERM; without
// them (turned off, or the program's own SIGTERM handler in their place) the
// kit sees it itself. Either way the wait of an inactive window ends too.
TEST_F(EndTest, AHangUpEndsTheGameAsAClosedWindowDoes)
{
    struct Case {
        const char* name;
        bool sdlHandlersOff;  // SDL_HINT_NO_SIGNAL_HANDLERS
        bool ownTerm;         // the program has a SIGTERM handler of its own
        bool paused;          // the kit waits for the window to become active again
    };
    const Case cases[] = {
        {"SDL's handlers, in play", false, false, false},
        {"SDL's handlers, while the window is inactive", false, false, true},
        {"SDL's handlers off, in play", true, false, false},
        {"SDL's handlers off, while the window is inactive", true, false, true},
        {"the program's own SIGTERM handler, in play", false, true, false},
        {"the program's own SIGTERM handler, while the window is inactive", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv hint{{"SDL_NO_SIGNAL_HANDLERS", c.sdlHandlersOff ? "1" : nullptr}};
        struct sigaction own {}, before;
        own.sa_handler = c.ownTerm ? CountTerm : SIG_DFL;
        sigaction(SIGTERM, &own, &before);
        termSeen = 0;
        ASSERT_EQ(InitMediaKit(), 0);
        ASSERT_EQ(ProcessMessage(), 0);
        for (int signal : {SIGPIPE, SIGXFSZ}) {
            struct sigaction ignored;
            ASSERT_EQ(sigaction(signal, nullptr, &ignored), 0);
            EXPECT_EQ(ignored.sa_handler, SIG_IGN) << "writing to a dead display or past a size limit kills nothing";
        }
        {
            Deadline deadline(10, c.name);
            if (c.paused) {
                PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
                pid_t self = getpid();
                AfterPause(200000, [self] { kill(self, SIGHUP); });
            } else {
                raise(SIGHUP);
            }
            EXPECT_EQ(ProcessMessage(), -1);
            EXPECT_EQ(ProcessMessage(), -1) << "and it stays closed";
        }
        ShutDownMediaKit();
        EXPECT_EQ(termSeen, 0) << "the program's own SIGTERM handler is not the kit's to call";
        struct sigaction after;
        ASSERT_EQ(sigaction(SIGHUP, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, SIG_DFL) << "the kit puts the default back when it stops";
        for (int signal : {SIGPIPE, SIGXFSZ}) {
            ASSERT_EQ(sigaction(signal, nullptr, &after), 0);
            EXPECT_EQ(after.sa_handler, SIG_DFL);
        }
        sigaction(SIGTERM, &before, nullptr);
        ReapChildren();
    }
}

// A call that the hang-up interrupts goes on, as it would without the kit:
// a read of a pipe still gets what is written into it afterwards.
TEST_F(EndTest, AHangUpInterruptsNoCall)
{
    for (bool sdlHandlersOff : {false, true}) {
        SCOPED_TRACE(sdlHandlersOff ? "SDL's handlers off" : "SDL's handlers");
        ScopedEnv hint{{"SDL_NO_SIGNAL_HANDLERS", sdlHandlersOff ? "1" : nullptr}};
        ASSERT_EQ(InitMediaKit(), 0);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        pid_t self = getpid();
        int writeEnd = pipeEnds[1];
        AfterPause(100000, [self, writeEnd] {
            kill(self, SIGHUP);
            usleep(200000);
            ssize_t ignored = write(writeEnd, "x", 1);
            (void)ignored;
        });
        char got = 0;
        ssize_t n;
        {
            Deadline deadline(10, "the read");
            n = read(pipeEnds[0], &got, 1);
        }
        int error = errno;
        EXPECT_EQ(n, 1) << (n < 0 ? std::strerror(error) : "");
        EXPECT_EQ(got, 'x');
        EXPECT_EQ(ProcessMessage(), -1) << "and the hang-up still ends the game";
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        ShutDownMediaKit();
        ReapChildren();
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

// What a program that runs the kit did before it ended: the words it wrote
// into `said` (below) in turn, "exit" last when it ended through exit.
struct Ending {
    std::string steps;
    std::string stderrText;
    bool exited = false;  // by itself, not killed
};

int stepsFd = -1;
void Step(const char* word)
{
    std::string line = std::string(word) + " ";
    ssize_t ignored = write(stepsFd, line.data(), line.size());
    (void)ignored;
}
// The program's exit hook, as the game's save is: it notes that it ran, and
// ends the child there, before anything of the test program's own.
void ExitHook()
{
    Step("exit");
    _exit(0);
}

// Runs a program of the kit's in a child: `body` runs there with stderr in a
// file of its own once the kit has started, and returns to exit; `act` runs
// in the parent then, given the child and its window's X id.
Ending RunProgram(const std::function<void()>& body,
                  const std::function<void(pid_t child, const std::string& window)>& act)
{
    Ending ending;
    std::FILE* errors = std::tmpfile();
    int steps[2], ready[2];
    if (!errors || pipe(steps) != 0 || pipe(ready) != 0) {
        ADD_FAILURE() << "no pipe";
        return ending;
    }
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(steps[0]);
        close(ready[0]);
        dup2(fileno(errors), 2);
        stepsFd = steps[1];
        std::atexit(ExitHook);
        if (InitMediaKit() != 0)
            std::exit(0);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        std::string window = SDL_GetWindowWMInfo(KitTestWindow(), &info) && info.subsystem == SDL_SYSWM_X11
                                 ? std::to_string(info.info.x11.window)
                                 : "none";
        window += "\n";
        if (write(ready[1], window.data(), window.size()) != ssize_t(window.size()))
            _exit(2);
        close(ready[1]);
        body();
        std::exit(0);
    }
    close(steps[1]);
    close(ready[1]);
    std::string window;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n')
        window += c;
    close(ready[0]);
    if (!window.empty())
        act(child, window);
    int status = 0;
    for (int tries = 0; tries < 2000 && waitpid(child, &status, WNOHANG) == 0; tries++)
        usleep(10000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        ADD_FAILURE() << "the program did not end within 20 s";
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ending.exited = WIFEXITED(status);
    char buffer[256];
    ssize_t n;
    while ((n = read(steps[0], buffer, sizeof buffer)) > 0)
        ending.steps.append(buffer, std::size_t(n));
    close(steps[0]);
    std::rewind(errors);
    while ((n = ssize_t(std::fread(buffer, 1, sizeof buffer, errors))) > 0)
        ending.stderrText.append(buffer, std::size_t(n));
    std::fclose(errors);
    return ending;
}

// Another X client acts on a window: "windowclose" destroys it, as a window
// manager's clean-up would; "windowunmap" hides it.
void Xdotool(const char* command, const std::string& window)
{
    const char* argv[] = {"xdotool", command, window.c_str(), nullptr};
    pid_t tool = 0;
    ASSERT_EQ(posix_spawnp(&tool, "xdotool", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    waitpid(tool, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool " << command << " " << window;
}

TEST_F(EndTest, EndsOnX)
{
    environment.Set("SDL_VIDEODRIVER", "x11");
    enum End { ServerGoes, WindowDestroyed, HangUp };
    enum Paused { InPlay, Unfocused, Hidden };  // the last two: the kit waits for the window
    struct Case {
        const char* name;
        End end;
        Paused paused;
        const char* steps;
        const char* said;  // the start of the one line on stderr; nullptr: nothing
        bool sdlHandlersOff = false;
    };
    const char* closed = "closed stopped exit ";
    const Case cases[] = {
        {"the server goes, in play", ServerGoes, InPlay, "exit ", "lost the display "},
        {"the server goes, while the window is inactive", ServerGoes, Unfocused, "exit ", "lost the display "},
        {"the server goes, while the window is hidden", ServerGoes, Hidden, "exit ", "lost the display "},
        {"the window is destroyed, in play", WindowDestroyed, InPlay, closed, nullptr},
        {"the window is destroyed, while it is inactive", WindowDestroyed, Unfocused, closed, nullptr},
        {"the window is destroyed, while it is hidden", WindowDestroyed, Hidden, closed, nullptr},
        // The wait on the display wakes for a hang-up.
        {"a hang-up while the window is hidden", HangUp, Hidden, closed, nullptr},
        {"a hang-up while the window is hidden, SDL's handlers off", HangUp, Hidden, closed, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XServer server;
        ASSERT_NE(server.display, "") << "Xvfb did not start";
        environment.Set("DISPLAY", server.display);
        ScopedEnv hint{{"SDL_NO_SIGNAL_HANDLERS", c.sdlHandlersOff ? "1" : nullptr}};
        Ending ending = RunProgram(
            [&] {
                // The game's loop: present and pump until the window closes.
                int result = 0;
                if (c.paused == Unfocused) {
                    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
                    result = ProcessMessage();
                }
                for (int frame = 0; frame < 2000 && result == 0; frame++) {
                    PresentBackBuffer();
                    result = ProcessMessage();
                    SDL_Delay(5);
                }
                if (result == -1 && ProcessMessage() == -1)
                    Step("closed");
                PresentBackBuffer();
                if (ShutDownMediaKit() == 0 && SDL_WasInit(0) == 0)
                    Step("stopped");
            },
            [&](pid_t child, const std::string& window) {
                if (c.paused == Hidden)
                    Xdotool("windowunmap", window);
                usleep(200000);
                switch (c.end) {
                case ServerGoes: server.Kill(); break;
                case WindowDestroyed: Xdotool("windowclose", window); break;
                case HangUp: kill(child, SIGHUP); break;
                }
            });
        EXPECT_TRUE(ending.exited);
        EXPECT_EQ(ending.steps, c.steps);
        if (c.said)
            EXPECT_TRUE(OneLineSaying(ending.stderrText, c.said + server.display));
        else
            EXPECT_EQ(ending.stderrText, "");
    }
    // And the kit starts again on a display that works, in this process.
    XServer server;
    environment.Set("DISPLAY", server.display);
    ASSERT_EQ(InitMediaKit(), 0);
    EXPECT_EQ(PresentBackBuffer(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(ShutDownMediaKit(), 0);
}

}  // namespace
