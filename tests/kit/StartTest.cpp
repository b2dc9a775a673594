#include "KitFixture.h"
#include "Stderr.h"

#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Runs a start in a child process that holds the kit until it is killed;
// returns its process id once its start has succeeded.
pid_t StartHolder()
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        char result = InitMediaKit() == 0 ? 'y' : 'n';
        if (write(ready[1], &result, 1) != 1)
            _exit(2);
        for (;;)
            pause();
    }
    close(ready[1]);
    char result = 'n';
    if (read(ready[0], &result, 1) != 1 || result != 'y') {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        child = -1;
    }
    close(ready[0]);
    return child;
}

// The user's lock file as the kit names it: for the user that owns the
// files the program makes.
std::string UserLockName(uid_t user = geteuid()) { return "hoplinder-" + std::to_string(user) + ".lock"; }

// The lock file of `user` in `folder`, left there by `owner` (as root, where
// modes stop nothing), or else one that cannot be opened.
void LeaveForeignLockFile(const std::string& folder, uid_t user, uid_t owner)
{
    std::string path = folder + "/" + UserLockName(user);
    WriteBytes(path, "");
    if (getuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), owner, gid_t(-1)), 0);
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    } else {
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
    }
}

// Runs `body` in a child process whose effective user is nobody and whose
// real user stays root, when the test runs as root; gives its exit status.
int RunAsEffectivelyUnprivileged(const std::function<int()>& body)
{
    return RunInChild([&] {
        Unprivileged user = TheUnprivilegedUser();
        if (user.drops && (setegid(user.gid) != 0 || seteuid(user.uid) != 0))
            return 4;
        return body();
    });
}

std::string MakeFolder(const std::string& path, mode_t mode)
{
    std::filesystem::create_directories(path);
    chmod(path.c_str(), mode);
    return path;
}

// Each test starts the kit with both locks, in a working folder and a
// runtime folder of its own, on SDL's dummy drivers.
class StartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = ScratchFolder();
        chmod(folder.c_str(), 0755);  // open to the unprivileged runs
        runtime = MakeFolder(folder + "/runtime", 0700);
        work = MakeFolder(folder + "/work", 0777);
        environment.Set("XDG_RUNTIME_DIR", runtime);
        environment.Set("TMPDIR", nullptr);
        inWork.emplace(work);
        KitTestSetLockName("");
    }
    void TearDown() override
    {
        ShutDownMediaKit();
        KitTestSetLockName("");
    }
    std::string folder, runtime, work;
    QuietDrivers environment;
    std::optional<ScopedFolder> inWork;
};

TEST_F(StartTest, OneCopyAtATimeAndAKilledHolderBlocksNoOne)
{
    pid_t holder = StartHolder();
    ASSERT_GT(holder, 0);

    int result = 0;
    std::string said = StderrOf([&] { result = InitMediaKit(); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(OneLineSaying(said, "another copy"));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the lock comes before any window";
    EXPECT_EQ(KitTestWindow(), nullptr);

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_EQ(InitMediaKit(), 0);
    EXPECT_EQ(KitTestLockPath(), runtime + "/" + UserLockName()) << "one name, whatever the program's file is called";
}

// Copies that share a working folder share the record file: whatever their
// environment, they never run together.
TEST_F(StartTest, ASecondCopyIsRefusedWhateverItsEnvironment)
{
    pid_t holder = StartHolder();
    ASSERT_GT(holder, 0);
    std::string otherRuntime = MakeFolder(folder + "/other-runtime", 0700);
    std::string otherWork = MakeFolder(folder + "/other-work", 0700);
    struct Case {
        const char* name;
        const char* runtime;  // nullptr: none
        const char* temp;
        std::string work;
        const char* refusal;  // nullptr: it starts
    };
    const Case cases[] = {
        {"another runtime folder", otherRuntime.c_str(), nullptr, work, "another copy is already running in this folder"},
        {"no runtime folder and another TMPDIR", nullptr, otherRuntime.c_str(), work, "in this folder"},
        {"the same runtime folder, another working folder", runtime.c_str(), nullptr, otherWork,
         "another copy is already running"},
        {"another runtime folder and another working folder", otherRuntime.c_str(), nullptr, otherWork, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv other{{"XDG_RUNTIME_DIR", c.runtime}, {"TMPDIR", c.temp}};
        ScopedFolder there(c.work);
        int result = 0;
        std::string said = StderrOf([&] { result = InitMediaKit(); });
        if (c.refusal) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(OneLineSaying(said, c.refusal));
            EXPECT_EQ(SDL_WasInit(0), 0u);
        } else {
            EXPECT_EQ(result, 0) << said;
            EXPECT_EQ(said, "");
        }
        ShutDownMediaKit();
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

// A missing folder, or a lock file that another user left in a shared one,
// passes the lock on to the next folder: the runtime folder, TMPDIR, /tmp.
TEST_F(StartTest, TheLockFallsBackToTheNextFolderThatWorks)
{
    std::string temp = MakeFolder(folder + "/temp", 0777);
    std::string missing = folder + "/missing";
    std::string notAFolder = folder + "/file";
    WriteBytes(notAFolder, "");
    std::string sharedByOthers = MakeFolder(folder + "/shared-others", 01777);
    LeaveForeignLockFile(sharedByOthers, getuid(), TheUnprivilegedUser().uid);
    std::string sharedByRoot = MakeFolder(folder + "/shared-root", 01777);
    LeaveForeignLockFile(sharedByRoot, TheUnprivilegedUser().uid, 0);
    // Only this case locks in the machine's /tmp: a name of its own there.
    std::string ownName = "kit-test-" + std::to_string(getpid()) + ".lock";

    enum Who {
        Self,
        Unprivileged,   // nobody when the test runs as root
        EffectiveOnly,  // nobody as its effective user alone, root its real one
    };
    const uid_t nobody = TheUnprivilegedUser().uid;
    struct Case {
        const char* name;
        std::string runtime, temp;  // empty: unset
        Who who;
        std::string lockName;       // empty: the kit's own
        std::string expected;
    };
    const Case cases[] = {
        {"the runtime folder is missing", missing, temp, Self, "", temp + "/" + UserLockName()},
        {"the runtime folder is a file", notAFolder, temp, Self, "", temp + "/" + UserLockName()},
        {"the runtime folder is a relative path", "runtime", temp, Self, "", temp + "/" + UserLockName()},
        {"another user's lock file", sharedByOthers, temp, Self, "", temp + "/" + UserLockName()},
        {"root's lock file, run unprivileged", sharedByRoot, temp, Unprivileged, "", temp + "/" + UserLockName(nobody)},
        {"the real and the effective user differ", "", temp, EffectiveOnly, "", temp + "/" + UserLockName(nobody)},
        {"TMPDIR is missing", "", missing, Self, ownName, "/tmp/" + ownName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv other{{"XDG_RUNTIME_DIR", c.runtime.empty() ? nullptr : c.runtime.c_str()},
                        {"TMPDIR", c.temp.empty() ? nullptr : c.temp.c_str()}};
        KitTestSetLockName(c.lockName.c_str());
        auto start = [&] {
            int result = 0;
            std::string lock;
            std::string said = StderrOf([&] {
                result = InitMediaKit();
                lock = KitTestLockPath();
            });
            ShutDownMediaKit();
            if (result == 0 && said.empty() && lock == c.expected)
                return 0;
            std::fprintf(stderr, "start %d, lock %s, said: %s\n", result, lock.c_str(), said.c_str());
            return 1;
        };
        int outcome = 0;
        switch (c.who) {
        case Self: outcome = start(); break;
        case Unprivileged: outcome = RunAsUnprivileged(start); break;
        case EffectiveOnly: outcome = RunAsEffectivelyUnprivileged(start); break;
        }
        EXPECT_EQ(outcome, 0);
        if (!c.lockName.empty())
            unlink(c.expected.c_str());
    }
}

// Where no second copy can be detected the game starts all the same, and
// says so in one line: a working folder that cannot be opened to be locked,
// and no folder with a usable lock file.
TEST_F(StartTest, LocksThatCannotBeTakenStartWithOneLine)
{
    std::string temp = MakeFolder(folder + "/temp", 0777);
    // Entered but not read, by the unprivileged user (root reads anything).
    std::string blind = MakeFolder(folder + "/blind", getuid() == 0 ? 0711 : 0311);
    // Every lock folder holds something in the lock file's place that is no
    // file: the runtime folder, TMPDIR and the machine's /tmp, under a name
    // of the test's own there.
    std::string ownName = "kit-test-" + std::to_string(getpid()) + "-blocked.lock";
    std::string blocked = "/tmp/" + ownName;
    for (const std::string& place : {runtime + "/" + ownName, temp + "/" + ownName, blocked})
        MakeFolder(place, 0755);
    struct Case {
        const char* name;
        std::string work;
        const char* lockName;  // "": the kit's own
        const char* said;
    };
    const Case cases[] = {
        {"a working folder that cannot be read", blind, "", "cannot lock the working folder (Permission denied)"},
        {"no usable lock file in any lock folder", work, ownName.c_str(), "no lock file (the last tried was /tmp/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitTestSetLockName(c.lockName);
        int result = RunAsUnprivileged([&] {
            environment.Set("TMPDIR", temp);
            if (chdir(c.work.c_str()) != 0)
                return 2;
            int started = -1;
            std::string said = StderrOf([&] { started = InitMediaKit(); });
            if (started == 0 && OneLineSaying(said, "a second copy cannot be detected") && OneLineSaying(said, c.said))
                return 0;
            std::fprintf(stderr, "start %d, said: %s\n", started, said.c_str());
            return 1;
        });
        EXPECT_EQ(result, 0);
    }
    chmod(blind.c_str(), 0755);
    rmdir(blocked.c_str());
}

// flock's answers that no file system here gives (EBADF on NFS for a folder
// opened to read; ENOLCK, EOPNOTSUPP and EINVAL where flock is missing),
// feigned through the kit's test hooks: only EWOULDBLOCK, another copy's
// lock, refuses the start.
TEST_F(StartTest, OnlyAnotherCopysLockRefusesTheStart)
{
    struct Where {
        const char* name;
        bool folder, files;
    };
    const Where places[] = {{"the working folder", true, false}, {"the lock files", false, true}, {"both", true, true}};
    struct Case {
        const char* name;
        int error;
    };
    const Case cases[] = {
        {"EBADF", EBADF}, {"ENOLCK", ENOLCK}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EINVAL", EINVAL}, {"EWOULDBLOCK", EWOULDBLOCK},
    };
    // The lock files fail in every lock folder, the machine's /tmp too: a
    // name of the test's own there.
    std::string ownName = "kit-test-" + std::to_string(getpid()) + "-failing.lock";
    KitTestSetLockName(ownName.c_str());
    for (const Where& where : places) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " from " + where.name);
            KitTestFailLocks(where.folder ? c.error : 0, where.files ? c.error : 0);
            int result = 0;
            std::string said = StderrOf([&] { result = InitMediaKit(); });
            KitTestFailLocks(0, 0);
            if (c.error == EWOULDBLOCK) {
                EXPECT_EQ(result, -1);
                EXPECT_TRUE(OneLineSaying(said, "another copy is already running"));
                EXPECT_EQ(SDL_WasInit(0), 0u);
            } else {
                EXPECT_EQ(result, 0);
                EXPECT_TRUE(OneLineSaying(said, "a second copy cannot be detected"));
                EXPECT_TRUE(OneLineSaying(said, std::strerror(c.error)));
            }
            ShutDownMediaKit();
        }
    }
    unlink(("/tmp/" + ownName).c_str());
}

// Started without stdin, stdout and stderr (as some launchers start
// programs): the kit's files must not take their places, where a line meant
// for stderr would land in them.
TEST_F(StartTest, ClosedStandardStreamsAreOpenedOnDevNull)
{
    struct stat null;
    ASSERT_EQ(stat("/dev/null", &null), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        auto onDevNull = [&](int fd) {
            struct stat info;
            return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == null.st_rdev;
        };
        std::string result;
        for (int fd = 0; fd <= 2; fd++)
            close(fd);
        int started = InitMediaKit();
        result += started == 0 ? "started" : "failed";
        for (int fd = 0; fd <= 2; fd++)
            result += onDevNull(fd) ? " null" : " other";
        // A line on stderr goes nowhere, and not into the lock file.
        LoadSoundEffect("missing.wav", 1);
        std::string lock = KitTestLockPath();
        ShutDownMediaKit();
        result += lock.empty() || ReadBytes(lock).empty() ? " clean" : " written";
        result += onDevNull(2) ? " kept" : " closed";
        result += InitMediaKit() == 0 ? " again" : " not-again";
        ShutDownMediaKit();
        ssize_t ignored = write(report[1], result.data(), result.size());
        (void)ignored;
        _exit(0);
    }
    close(report[1]);
    std::string said;
    char buffer[256];
    ssize_t n;
    while ((n = read(report[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, std::size_t(n));
    close(report[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(said, "started null null null clean kept again");
}

TEST_F(StartTest, TheLockIsNotHandedToProgramsThatTheKitStarts)
{
    ASSERT_EQ(InitMediaKit(), 0);
    pid_t sleeper = 0;
    const char* argv[] = {"sleep", "30", nullptr};
    ASSERT_EQ(posix_spawnp(&sleeper, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    ShutDownMediaKit();
    EXPECT_EQ(InitMediaKit(), 0);
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
}

// Without a display the start fails with one line that names it; no library
// adds lines of its own, even without a runtime folder (where Wayland's would).
TEST_F(StartTest, NoDisplayIsAFailureUnlessTheQuietDriverWasAskedFor)
{
    environment.Set("DISPLAY", nullptr);
    environment.Set("WAYLAND_DISPLAY", nullptr);
    // Without a runtime folder the lock goes to TMPDIR, of the test's own,
    // not to the machine's /tmp, where a copy of the game may be running.
    environment.Set("TMPDIR", MakeFolder(folder + "/temp", 0700));
    struct Case {
        const char* driver;  // nullptr: none asked for
        const char* display;
        bool runtimeFolder;
        const char* said;  // nullptr: it starts
    };
    const Case cases[] = {
        {nullptr, nullptr, false, "cannot open a display: DISPLAY is not set"},
        {nullptr, nullptr, true, "cannot open a display: DISPLAY is not set"},
        {nullptr, ":65000", false, "cannot open the display :65000"},
        {"offscreen", nullptr, false, nullptr},
        {"dummy", nullptr, false, nullptr},
        {"nosuchdriver", nullptr, true, "display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver ? c.driver : "no driver") + ", " + (c.display ? c.display : "no display") +
                     (c.runtimeFolder ? ", a runtime folder" : ", no runtime folder"));
        ScopedEnv other{{"SDL_VIDEODRIVER", c.driver},
                        {"DISPLAY", c.display},
                        {"XDG_RUNTIME_DIR", c.runtimeFolder ? runtime.c_str() : nullptr}};
        int result = 0;
        std::string said = StderrOf([&] { result = InitMediaKit(); });
        if (c.said) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(OneLineSaying(said, c.said));
            EXPECT_EQ(SDL_WasInit(0), 0u) << "a failed start undoes itself";
        } else {
            EXPECT_EQ(result, 0) << said;
        }
        EXPECT_EQ(ShutDownMediaKit(), 0);
    }
}

TEST_F(StartTest, NoFontIsAFailureThatNamesThePackageOfTheDefaultOne)
{
    std::string fonts = MakeFolder(folder + "/fonts", 0755);
    WriteBytes(fonts + "/fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + fonts +
                                          "/cache</cachedir></fontconfig>\n");
    environment.Set("FONTCONFIG_FILE", fonts + "/fonts.conf");
    FcFini();  // fontconfig reads its configuration again at its next use
    int result = 0;
    std::string said = StderrOf([&] { result = InitMediaKit(); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(OneLineSaying(said, "no font found"));
    EXPECT_TRUE(OneLineSaying(said, "fonts-ipafont-gothic"));
    EXPECT_EQ(SDL_WasInit(0), 0u) << "no window opens without text";
    FcFini();
}

TEST_F(StartTest, TheWindowIsFixedCentredCaptionedAnd640By480)
{
    EXPECT_EQ(EnableLogFile(0), 0);
    EXPECT_EQ(ChangeWindowMode(1), 0);
    EXPECT_EQ(ChangeWindowMode(0), -1) << "there is no full-screen mode";
    EXPECT_EQ(ChangeWindowCaption("Before"), 0);
    ASSERT_EQ(InitMediaKit(), 0);
    SDL_Window* window = KitTestWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Before");
    EXPECT_EQ(ChangeWindowCaption("Hoplinder"), 0);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Hoplinder");
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_EQ(KitTestImageSize(BackScreen, &width, &height), 0);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(InitMediaKit(), -1) << "a second start while started";
}

TEST_F(StartTest, ShutDownReleasesEverythingAndIsSafeAtAnyTime)
{
    EXPECT_EQ(ShutDownMediaKit(), 0) << "before any start";
    ASSERT_EQ(InitMediaKit(), 0);
    int image = CreateBlankImage(4, 4);
    ASSERT_GT(image, 0);
    std::string wav = ScratchFolder() + "/beep.wav";
    WriteWav(wav, std::vector<std::int16_t>(2000, 1000));
    int sound = LoadSoundEffect(wav.c_str(), 2);
    ASSERT_GT(sound, 0);
    ASSERT_EQ(MeasureTextWidth("A", 1, 0), 8);
    EXPECT_EQ(ShutDownMediaKit(), 0);
    EXPECT_EQ(ShutDownMediaKit(), 0);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_EQ(DrawImage(0, 0, image, 0), -1);
    EXPECT_EQ(IsSoundPlaying(sound), -1);
    EXPECT_EQ(PresentBackBuffer(), -1);
    EXPECT_EQ(ProcessMessage(), -1);
    // And it starts again after that.
    ASSERT_EQ(InitMediaKit(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
}

}  // namespace
