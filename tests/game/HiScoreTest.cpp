#include "ScriptedKit.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Game.h"
#include "HiScore.h"
#include "Stderr.h"
#include "Unprivileged.h"

namespace fs = std::filesystem;

namespace {

const char* const FileName = "Hoplinder.dat";

using Bytes = std::vector<std::uint8_t>;

Bytes Encoded(int value)
{
    std::array<std::uint8_t, HiScoreRecordSize> record = EncodeHiScore(value);
    return Bytes(record.begin(), record.end());
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// What the program's lines on stderr begin with.
std::string Prefix() { return std::string(program_invocation_short_name) + ": "; }

// ---------------------------------------------------------------- the record's format

// The smallest value from 0 upward whose check byte is (or is not) 0.
int FindValueWithCheckByte(bool zero)
{
    for (int n = 0; n < 1 << 16; n++) {
        if ((EncodeHiScore(n)[7] == 0) == zero)
            return n;
    }
    ADD_FAILURE() << "no value found";
    return 0;
}

class HiScoreRoundTrip : public testing::TestWithParam<int> {};

TEST_P(HiScoreRoundTrip, ValueIsDecodedUnchanged)
{
    EXPECT_EQ(DecodeHiScore(EncodeHiScore(GetParam())), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Values, HiScoreRoundTrip,
                         testing::Values(0, 1, 42, 9999, 10000, 123456789, INT_MAX, -1, -250, INT_MIN));

TEST(HiScoreRecord, EveryValueFromZeroRoundTripsAlsoWithLineEndAndEndOfFileBytes)
{
    // Over 256 consecutive values the lowest stored byte takes every value,
    // so 0x0A, 0x0D and 0x1A each appear in some record.
    bool seen[256] = {};
    for (int n = 0; n < 1 << 16; n++) {
        Bytes bytes = Encoded(n);
        ASSERT_EQ(DecodeHiScore(bytes), n);
        if (n < 256)
            seen[bytes[0]] = true;
    }
    EXPECT_TRUE(seen[0x0A]);
    EXPECT_TRUE(seen[0x0D]);
    EXPECT_TRUE(seen[0x1A]);
}

TEST(HiScoreRecord, BytesFourToSixAreTheSameForEveryValue)
{
    Bytes first = Encoded(0);
    for (int value : {1, 255, 256, 65536, -1, INT_MIN, INT_MAX}) {
        Bytes bytes = Encoded(value);
        EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 7), Bytes(first.begin() + 4, first.begin() + 7))
            << value;
    }
}

TEST(HiScoreRecord, AnySingleFlippedBitOfTheLowBytesFailsTheCheck)
{
    for (int value : {0, 3150, -77}) {
        Bytes good = Encoded(value);
        for (int bit = 0; bit < 24; bit++) {
            Bytes bad = good;
            bad[bit / 8] ^= static_cast<std::uint8_t>(1 << bit % 8);
            EXPECT_EQ(DecodeHiScore(bad), 0) << "value " << value << ", bit " << bit;
        }
    }
}

TEST(HiScoreRecord, AChangedCheckByteFailsTheCheck)
{
    Bytes good = Encoded(2048);
    for (int change : {0x01, 0x02, 0x10, 0x80, 0xFF}) {
        Bytes bad = good;
        bad[7] ^= static_cast<std::uint8_t>(change);
        EXPECT_EQ(DecodeHiScore(bad), 0) << "change " << change;
    }
}

TEST(HiScoreRecord, AChangedTopByteIsOutsideTheCheckAndShiftsByMultiplesOf2To24)
{
    const int value = 100;
    Bytes good = Encoded(value);
    for (int change : {0x01, 0x02, 0x40, 0x7F, 0xFF}) {
        Bytes bad = good;
        bad[3] ^= static_cast<std::uint8_t>(change);
        std::uint32_t shift = static_cast<std::uint32_t>(DecodeHiScore(bad)) - value;
        EXPECT_NE(shift, 0u) << "change " << change;
        EXPECT_EQ(shift % (1u << 24), 0u) << "change " << change;
    }
    // Flipping the top bit moves the value by 2^31 either way: the decoding
    // gives a negative score and applies no range test.
    Bytes bad = good;
    bad[3] ^= 0x80;
    EXPECT_EQ(DecodeHiScore(bad), INT_MIN + value);
}

TEST(HiScoreRecord, BytesFourToSixAreIgnored)
{
    Bytes good = Encoded(-31337);
    for (int change : {0x01, 0x80, 0xFF}) {
        for (int position = 4; position <= 6; position++) {
            Bytes other = good;
            other[position] ^= static_cast<std::uint8_t>(change);
            EXPECT_EQ(DecodeHiScore(other), -31337) << "position " << position << ", change " << change;
        }
    }
    Bytes zeros = good;
    std::fill(zeros.begin() + 4, zeros.begin() + 7, 0);
    EXPECT_EQ(DecodeHiScore(zeros), -31337);
}

TEST(HiScoreRecord, OnlyTheFirstEightBytesCountAndMissingOnesAreZero)
{
    int value = FindValueWithCheckByte(false);
    Bytes good = Encoded(value);
    Bytes next = Encoded(value + 1);
    Bytes tail = good;
    for (char c : std::string("\r\n\x1a tail"))
        tail.push_back(static_cast<std::uint8_t>(c));
    Bytes two = good;
    two.insert(two.end(), next.begin(), next.end());
    struct Case {
        const char* name;
        Bytes bytes;
        int expected;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"one byte", Bytes(good.begin(), good.begin() + 1), 0},
        {"three bytes", Bytes(good.begin(), good.begin() + 3), 0},
        {"seven bytes", Bytes(good.begin(), good.begin() + 7), 0},
        {"trailing text", tail, value},
        {"two records", two, value},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeHiScore(c.bytes), c.expected) << c.name;
}

TEST(HiScoreRecord, ShortRecordWhoseZeroFilledBytesPassTheCheckIsUsed)
{
    // With a check value of 0 the missing eighth byte reads as a match.
    int value = FindValueWithCheckByte(true);
    Bytes bytes = Encoded(value);
    bytes.pop_back();
    EXPECT_EQ(DecodeHiScore(bytes), value);
}

// ---------------------------------------------------------------- the file

// GameTest runs each test in a fresh empty working directory.
using HiScoreTest = GameTest;

std::string ReadFile(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const char* name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The folder's entries (recursively, links not followed, nor folders that
// cannot be listed), relative to it.
std::set<std::string> Listing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

const std::set<std::string> JustTheRecord = {FileName};

TEST_F(HiScoreTest, FirstRunStartsAtZeroAndLeavesTheEightBytesOfARecord)
{
    EXPECT_EQ(LoadHiScore(), 0);
    Score = 0;
    EXPECT_EQ(RunGame(0), 0);
    EXPECT_EQ(HiScore, 0);
    EXPECT_EQ(ReadFile(FileName), AsText(Encoded(0)));
    EXPECT_EQ(Listing("."), JustTheRecord);
}

TEST_F(HiScoreTest, TheGameStartsFromTheStoredValueAndWritesItBack)
{
    SaveHiScore(4321);
    std::string before = ReadFile(FileName);
    EXPECT_EQ(RunGame(0), 0);
    EXPECT_EQ(HiScore, 4321);
    EXPECT_EQ(ReadFile(FileName), before);
}

TEST_F(HiScoreTest, SaveReplacesTheOldRecordQuietlyAndLeavesNothingElse)
{
    WriteFile(FileName, "not a record at all");
    std::string said = StderrOf([] {
        SaveHiScore(77);
        SaveHiScore(1500);
    });
    EXPECT_EQ(said, "");
    EXPECT_EQ(ReadFile(FileName), AsText(Encoded(1500)));
    EXPECT_EQ(Listing("."), JustTheRecord);
}

TEST_F(HiScoreTest, TheLoadDecodesWhatTheFileHoldsUpToEightBytes)
{
    Bytes good = Encoded(FindValueWithCheckByte(false));
    Bytes zeroCheck = Encoded(FindValueWithCheckByte(true));
    Bytes longer = good;
    longer.insert(longer.end(), good.begin(), good.end());
    const Bytes contents[] = {{},
                              Bytes(good.begin(), good.begin() + 3),
                              Bytes(zeroCheck.begin(), zeroCheck.begin() + 7),
                              good,
                              longer};
    for (const Bytes& bytes : contents) {
        WriteFile(FileName, AsText(bytes));
        EXPECT_EQ(LoadHiScore(), DecodeHiScore(bytes)) << bytes.size() << " bytes";
    }
}

TEST_F(HiScoreTest, UnreadableFileGivesZero)
{
    fs::create_directory(FileName);
    EXPECT_EQ(LoadHiScore(), 0);
}

TEST_F(HiScoreTest, ASaveStoppedByTheSizeLimitEndsNormallyWhereStderrIsAFile)
{
    // Its line on stderr would pass the limit too.
    std::string stored = AsText(Encoded(1234));
    WriteFile(FileName, stored);
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(fileno(sink), 2);
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit none = {0, 0};
        if (setrlimit(RLIMIT_FSIZE, &none) != 0)
            _exit(2);
        SaveHiScore(999);
        struct sigaction now;
        _exit(sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: SIGXFSZ was not put back";
    EXPECT_EQ(ReadFile(FileName), stored);
    EXPECT_EQ(Listing("."), JustTheRecord);
    std::fclose(sink);
}

// ---------------------------------------------------------------- the file among other entries

// The save and the load meet what a player's folder may hold: links, other
// names, modes, owners, leftovers and entries that are no files. Each case
// arranges a scratch folder, runs the game's routine there in a child
// process as the player, and compares the whole folder afterwards. As root,
// where modes stop nothing, the player is `nobody`; the child reports
// through its exit status and is killed if it has not ended by a deadline.

const char* const Scratch = "play";
const int OldValue = 1234;
const int NewValue = 999;

struct Entry {
    enum Kind { File, Folder, Link, Fifo, OtherName };
    Kind kind;
    std::string path;       // relative to the scratch folder
    std::string text;       // a file's bytes, a link's target, or the file an OtherName also names
    bool isRecord = false;  // the file holds the record of `value` in place of `text`
    int value = 0;
    mode_t mode = 0644;
    bool foreign = false;   // owned by another user than the player
};

Entry Record(const std::string& path, int value, mode_t mode = 0644, bool foreign = false)
{
    return {Entry::File, path, "", true, value, mode, foreign};
}
Entry Text(const std::string& path, const std::string& text)
{
    return {Entry::File, path, text, false, 0, 0644, false};
}
Entry Folder(const std::string& path, mode_t mode = 0755) { return {Entry::Folder, path, "", false, 0, mode, false}; }
Entry Link(const std::string& path, const std::string& target)
{
    return {Entry::Link, path, target, false, 0, 0777, false};
}
Entry Fifo(const std::string& path) { return {Entry::Fifo, path, "", false, 0, 0644, false}; }
Entry OtherName(const std::string& path, const std::string& file)
{
    return {Entry::OtherName, path, file, false, 0, 0644, false};
}

using Player = Unprivileged;

// Another user's file: owned by root when the test runs as root. Otherwise
// the file is the test's own, with the access that another user's file of
// that mode gives.
mode_t ModeOnDisk(const Entry& entry, const Player& player)
{
    return entry.foreign && !player.drops ? (entry.mode & 07) * 0111 : entry.mode;
}

std::string BytesOf(const Entry& entry)
{
    return entry.isRecord ? AsText(Encoded(entry.value)) : entry.text;
}

std::string InScratch(const std::string& path) { return (fs::path(Scratch) / path).string(); }

void Arrange(const std::vector<Entry>& entries, mode_t folderMode, const Player& player)
{
    fs::create_directory(Scratch);
    for (const Entry& entry : entries) {
        std::string path = InScratch(entry.path);
        switch (entry.kind) {
        case Entry::File:
            WriteFile(path.c_str(), BytesOf(entry));
            break;
        case Entry::Folder:
            fs::create_directory(path);
            break;
        case Entry::Link:
            fs::create_symlink(entry.text, path);
            break;
        case Entry::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
            break;
        case Entry::OtherName:
            fs::create_hard_link(InScratch(entry.text), path);
            break;
        }
        if (player.drops && !entry.foreign) {
            ASSERT_EQ(lchown(path.c_str(), player.uid, player.gid), 0) << std::strerror(errno);
        }
    }
    // Modes last, and folders after their contents.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->kind == Entry::File || entry->kind == Entry::Folder)
            fs::permissions(InScratch(entry->path), fs::perms(ModeOnDisk(*entry, player)));
    }
    if (player.drops) {
        ASSERT_EQ(chown(Scratch, player.uid, player.gid), 0) << std::strerror(errno);
    }
    fs::permissions(Scratch, fs::perms(folderMode));
}

// Reads a file of the test's own whatever its mode.
std::string ReadOwnFile(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || access(path.c_str(), R_OK) == 0)
        return ReadFile(path.c_str());
    chmod(path.c_str(), 0600);
    std::string bytes = ReadFile(path.c_str());
    chmod(path.c_str(), info.st_mode & 07777);
    return bytes;
}

// The scratch folder holds exactly `entries`, each as described.
void ExpectFolder(const std::vector<Entry>& entries, mode_t folderMode, const Player& player)
{
    std::set<std::string> expected;
    for (const Entry& entry : entries)
        expected.insert(entry.path);
    EXPECT_EQ(Listing(Scratch), expected);
    struct stat info;
    ASSERT_EQ(lstat(Scratch, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, folderMode);

    for (const Entry& entry : entries) {
        std::string path = InScratch(entry.path);
        SCOPED_TRACE(entry.path);
        if (lstat(path.c_str(), &info) != 0) {
            ADD_FAILURE() << "missing";
            continue;
        }
        switch (entry.kind) {
        case Entry::File:
        case Entry::OtherName:
            ASSERT_TRUE(S_ISREG(info.st_mode));
            break;
        case Entry::Folder:
            ASSERT_TRUE(S_ISDIR(info.st_mode));
            break;
        case Entry::Link:
            ASSERT_TRUE(S_ISLNK(info.st_mode));
            EXPECT_EQ(fs::read_symlink(path).string(), entry.text);
            break;
        case Entry::Fifo:
            ASSERT_TRUE(S_ISFIFO(info.st_mode));
            break;
        }
        if (entry.kind == Entry::File) {
            EXPECT_EQ(ReadOwnFile(path), BytesOf(entry));
            EXPECT_EQ(info.st_mode & 07777, ModeOnDisk(entry, player));
            EXPECT_EQ(info.st_uid, entry.foreign ? geteuid() : player.uid);
        }
    }
}

// Lets the fixture remove the scratch folder whatever the case left.
void Unlock()
{
    std::error_code ignored;
    fs::permissions(Scratch, fs::perms::owner_all, fs::perm_options::add);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Scratch)) {
        if (entry.is_directory(ignored) && !entry.is_symlink())
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
}

struct Limits {
    mode_t umask = 022;
    rlim_t largestFile = RLIM_INFINITY;
};

struct Outcome {
    int status;           // the child's exit status; -1 when it had not ended by the deadline
    std::string message;  // what it wrote on stderr
};

// The mount namespace that a case has made for itself (PrivateMount, below),
// which the player's process enters: its mounts are the namespace's own.
struct Namespace {
    pid_t holder = -1;        // a process in it; none: the test's own
    std::string workFolder;  // the working directory, as the namespace sees it
};
Namespace caseNamespace;

bool EnterCaseNamespace()
{
    if (caseNamespace.holder < 0)
        return true;
    int fd = open(("/proc/" + std::to_string(caseNamespace.holder) + "/ns/mnt").c_str(), O_RDONLY | O_CLOEXEC);
    return fd >= 0 && setns(fd, CLONE_NEWNS) == 0 && close(fd) == 0 && chdir(caseNamespace.workFolder.c_str()) == 0;
}

// Runs `body` in a child process in the scratch folder as the player. Its
// stderr goes through a pipe, which no file size limit touches. SIGXFSZ
// keeps its default action, which ends the process.
Outcome RunAsPlayer(const Player& player, const Limits& limits, const std::function<int()>& body)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {-2, std::strerror(errno)};
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        umask(limits.umask);
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit size = {limits.largestFile, limits.largestFile};
        if (!EnterCaseNamespace() || chdir(Scratch) != 0 ||
            (limits.largestFile != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &size) != 0))
            _exit(100);
        if (!BecomeUnprivileged(player))
            _exit(101);
        _exit(body());
    }
    close(pipeEnds[1]);
    Outcome outcome = {-2, ""};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (child > 0 && waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            child = -1;
            outcome.status = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (child > 0)
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    char buffer[512];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        outcome.message.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    return outcome;
}

// An Old record is in place before the save; a New one is what it writes.
Entry Old(mode_t mode = 0644, bool foreign = false) { return Record(FileName, OldValue, mode, foreign); }
Entry New(mode_t mode = 0644, bool foreign = false) { return Record(FileName, NewValue, mode, foreign); }
const char* const Best = "r/best.dat";

// A leftover at a name that a careless save would choose, and the file that
// it leads to, which no save may touch.
const Entry Victim = Text("victim", "keep me");
const Entry Leftover = Link("Hoplinder.dat.tmp", "victim");

using After = std::optional<std::vector<Entry>>;
// The folder after a save that leaves it as it was and says so in one line.
const After Unchanged = std::nullopt;
After Becomes(std::vector<Entry> entries) { return entries; }

// How the record's file came by its new bytes: written into the file that
// was there (its inode kept), or a fresh file renamed over it.
enum class Route { Any, InPlace, Renamed };

struct SaveCase {
    std::string name;
    std::vector<Entry> before;
    After after;
    mode_t folderMode = 0755;
    Limits limits = {};
    Route route = Route::Any;
    std::string record = FileName;  // the file the route is checked on
    HiScoreStep failing = HiScoreStep::None;
    int error = 0;
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

ino_t InodeOf(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Arranges the case, runs the save as the player and checks the folder.
// `ready`, between the two, may add entries that are to stay as they are.
void RunSaveCase(const SaveCase& c, const std::function<void(std::vector<Entry>& more)>& ready = {})
{
    Player player = TheUnprivilegedUser();
    ASSERT_NO_FATAL_FAILURE(Arrange(c.before, c.folderMode, player));
    std::vector<Entry> more;
    if (ready) {
        ASSERT_NO_FATAL_FAILURE(ready(more));
    }
    if (testing::Test::IsSkipped())
        return;
    ino_t inode = InodeOf(InScratch(c.record));

    auto [status, message] = RunAsPlayer(player, c.limits, [&c] {
        FailHiScoreStep(c.failing, c.error);
        SaveHiScore(NewValue);
        return 0;
    });

    EXPECT_EQ(status, 0) << "128+n: ended by signal n; -1: the save did not end by the deadline";
    std::vector<Entry> expected = c.after ? *c.after : c.before;
    expected.insert(expected.end(), more.begin(), more.end());
    if (c.after)
        EXPECT_EQ(message, "");
    else
        EXPECT_TRUE(OneLineSaying(message, Prefix() + "the high score could not be saved to Hoplinder.dat: "));
    ExpectFolder(expected, c.folderMode, player);
    if (c.route == Route::InPlace) {
        EXPECT_EQ(InodeOf(InScratch(c.record)), inode) << "the record was not written in place";
    }
    if (c.route == Route::Renamed) {
        EXPECT_NE(InodeOf(InScratch(c.record)), inode) << "the record was written in place";
    }
    Unlock();
}

class HiScoreSave : public HiScoreTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(HiScoreSave, LeavesTheFolderAsExpected) { RunSaveCase(GetParam()); }

// A name of 252 characters: the longest that takes no ".tmp" after it.
const std::string LongName = "r/" + std::string(252, 'h');

// Links at every name that a save of old chose, and at some that look
// like the fresh files' names, all to the victim; `records` beside them.
std::vector<Entry> Crowd(const std::vector<Entry>& records)
{
    std::vector<Entry> entries = records;
    entries.push_back(Victim);
    entries.push_back(Leftover);
    for (int n = 1; n < 100; n++)
        entries.push_back(Link("Hoplinder.dat.tmp" + std::to_string(n), "victim"));
    for (const char* guess : {"AAAAAA", "XXXXXX", "000000", "tmp000", "aB3dE5"})
        entries.push_back(Link(std::string(FileName) + "." + guess, "victim"));
    return entries;
}

const SaveCase SaveCases[] = {
    // What the player could not open for writing stays exactly as it is.
    {"UnreadableRecord", {Old(0000)}, Unchanged},
    {"AnotherUsersRecord", {Old(0644, true)}, Unchanged},
    {"ReadOnlyRecord", {Old(0444)}, Unchanged},
    {"NoRecordInAFolderThePlayerCannotWrite", {}, Unchanged, 0555},
    // What the player could is saved, keeping its mode, owner and other names.
    {"WritableRecordInAFolderThePlayerCannotWrite", {Old()}, Becomes({New()}), 0555, {}, Route::InPlace},
    {"AnotherUsersRecordThePlayerMayWrite", {Old(0666, true)}, Becomes({New(0666, true)})},
    {"WriteOnlyRecord", {Old(0200)}, Becomes({New(0200)})},
    {"ModeIsKept", {Old(0640)}, Becomes({New(0640)}), 0755, {}, Route::Renamed},
    {"ModeIsKeptWhateverTheUmask", {Old(0664)}, Becomes({New(0664)}), 0755, {077}},
    {"DamagedRecord", {Text(FileName, "not a record")}, Becomes({New()}), 0755, {}, Route::Renamed},
    {"RecordWithAnotherName", {Old(), OtherName("copy.dat", FileName)},
     Becomes({New(), Record("copy.dat", NewValue)}), 0755, {}, Route::InPlace},
    // A new record has the mode a plain open for writing gives it.
    {"NewRecord", {}, Becomes({New()})},
    {"NewRecordUnderUmask077", {}, Becomes({New(0600)}), 0755, {077}},
    {"NewRecordUnderUmask000", {}, Becomes({New(0666)}), 0755, {000}},
    // A link is written through, and stays.
    {"LinkToARecordElsewhere", {Folder("r"), Record(Best, OldValue), Link(FileName, Best)},
     Becomes({Folder("r"), Record(Best, NewValue), Link(FileName, Best)}), 0755, {}, Route::Renamed, Best},
    {"ChainOfLinks",
     {Folder("r"), Record(Best, OldValue, 0600), Link("r/now", "best.dat"), Link(FileName, "r/now")},
     Becomes(
         {Folder("r"), Record(Best, NewValue, 0600), Link("r/now", "best.dat"), Link(FileName, "r/now")})},
    {"LinkToAMissingRecord", {Folder("r"), Link(FileName, Best)},
     Becomes({Folder("r"), Record(Best, NewValue), Link(FileName, Best)})},
    {"LinkToAReadOnlyRecord", {Folder("r"), Record(Best, OldValue, 0444), Link(FileName, Best)}, Unchanged},
    {"LinkToItself", {Link(FileName, FileName)}, Unchanged},
    // A fresh file's name would be too long: the record is written in place,
    // or a first one made as a plain open makes it.
    {"LongNameThroughALink", {Folder("r"), Record(LongName, OldValue, 0640), Link(FileName, LongName)},
     Becomes({Folder("r"), Record(LongName, NewValue, 0640), Link(FileName, LongName)}), 0755, {},
     Route::InPlace, LongName},
    {"LongNameOfANewRecordThroughALink", {Folder("r"), Link(FileName, LongName)},
     Becomes({Folder("r"), Record(LongName, NewValue), Link(FileName, LongName)})},
    // Leftovers, at whatever name, are neither followed nor reused.
    {"LeftoverLinkAtTheTemporaryName", {Old(), Victim, Leftover}, Becomes({New(), Victim, Leftover})},
    {"LeftoverLinkToAFullDevice", {Old(), Link("Hoplinder.dat.tmp", "/dev/full")},
     Becomes({New(), Link("Hoplinder.dat.tmp", "/dev/full")})},
    {"LeftoverFolderAtTheTemporaryName", {Old(), Folder("Hoplinder.dat.tmp")},
     Becomes({New(), Folder("Hoplinder.dat.tmp")})},
    {"LeftoverFileAtTheTemporaryName", {Old(), Text("Hoplinder.dat.tmp", "half")},
     Becomes({New(), Text("Hoplinder.dat.tmp", "half")})},
    {"CrowdOfLeftovers", Crowd({Old()}), Becomes(Crowd({New()})), 0755, {}, Route::Renamed},
    {"CrowdOfLeftoversBeforeANewRecord", Crowd({}), Becomes(Crowd({New()}))},
    // What is not a regular file is left alone.
    {"Fifo", {Fifo(FileName)}, Unchanged},
    {"Folder", {Folder(FileName), Text("Hoplinder.dat/inside", "x")}, Unchanged},
    {"LinkToADevice", {Link(FileName, "/dev/null")}, Unchanged},
    // A file-size limit below the record's size stops every write, an
    // overwrite too: the save is not begun, and ends with no signal.
    {"SizeLimitBelowTheRecord", {Old()}, Unchanged, 0755, {022, 4}},
    {"SizeLimitBelowANewRecord", {}, Unchanged, 0755, {022, 4}},
    {"SizeLimitZero", {Old(), Victim, Leftover}, Unchanged, 0755, {022, 0}},
    {"SizeLimitZeroBeforeANewRecord", {}, Unchanged, 0755, {022, 0}},
    {"SizeLimitOfTheRecordsSize", {Old()}, Becomes({New()}), 0755, {022, 8}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HiScoreSave, testing::ValuesIn(SaveCases),
                         [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

// Where the route through a fresh file fails at any step before its rename,
// the save does what a plain write would: the old record written in place
// (its mode kept), or a first record made by a plain open. The fresh file
// is gone, and nothing at a leftover name is touched.
std::vector<SaveCase> FreshFileFailures()
{
    struct Failure {
        HiScoreStep step;
        const char* stepName;
        int error;
        const char* errorName;
    };
    const Failure failures[] = {
        {HiScoreStep::Create, "Create", ENOSPC, "ENOSPC"},
        {HiScoreStep::Create, "Create", EDQUOT, "EDQUOT"},
        {HiScoreStep::Create, "Create", ENAMETOOLONG, "ENAMETOOLONG"},
        {HiScoreStep::Create, "Create", EEXIST, "EEXIST"},
        {HiScoreStep::Create, "Create", EACCES, "EACCES"},
        {HiScoreStep::Write, "Write", ENOSPC, "ENOSPC"},
        {HiScoreStep::Write, "Write", EDQUOT, "EDQUOT"},
        {HiScoreStep::Write, "Write", EFBIG, "EFBIG"},
        {HiScoreStep::Write, "Write", EIO, "EIO"},
        {HiScoreStep::Sync, "Sync", EIO, "EIO"},
        {HiScoreStep::Sync, "Sync", EDQUOT, "EDQUOT"},
        {HiScoreStep::Close, "Close", EIO, "EIO"},
        {HiScoreStep::Close, "Close", EDQUOT, "EDQUOT"},
        {HiScoreStep::Rename, "Rename", EBUSY, "EBUSY"},
        {HiScoreStep::Rename, "Rename", EIO, "EIO"},
    };
    std::vector<SaveCase> cases;
    for (const Failure& f : failures) {
        std::string name = std::string(f.stepName) + "FailsWith" + f.errorName;
        SaveCase replacing = {name, {Old(0640), Victim, Leftover}, Becomes({New(0640), Victim, Leftover})};
        replacing.route = Route::InPlace;
        SaveCase first = {name + "BeforeANewRecord", {Victim, Leftover}, Becomes({New(), Victim, Leftover})};
        SaveCase longer = {name + "OverALongerFile", {Text(FileName, "a damaged record")}, Becomes({New()})};
        longer.route = Route::InPlace;
        for (SaveCase* c : {&replacing, &first, &longer}) {
            c->failing = f.step;
            c->error = f.error;
            cases.push_back(*c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FreshFileFails, HiScoreSave, testing::ValuesIn(FreshFileFailures()),
                         [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- on a file system of its own

// A mount namespace of the test's own, held by a child process with one
// mount made in it. While it lives the test looks into it through
// /proc/CHILD/root (its working directory is the same folder as seen from
// there), and the player's process enters it.
class PrivateMount {
public:
    explicit PrivateMount(const std::function<bool()>& mountIt) : outside(fs::current_path())
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(quit) != 0) {
            reason = std::strerror(errno);
            return;
        }
        std::fflush(nullptr);
        child = fork();
        if (child == 0) {
            close(ready[0]);
            close(quit[1]);
            int error = 0;
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                !mountIt())
                error = errno;
            if (write(ready[1], &error, sizeof error) != sizeof error)
                _exit(1);
            char end;
            while (read(quit[0], &end, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(quit[0]);
        int error = -1;
        if (child < 0 || read(ready[0], &error, sizeof error) != sizeof error)
            reason = "the namespace's holder did not answer";
        else if (error != 0)
            reason = std::strerror(error);
        close(ready[0]);
        if (!reason.empty())
            return;
        inside = chdir(("/proc/" + std::to_string(child) + "/root" + outside.string()).c_str()) == 0;
        if (!inside) {
            reason = std::strerror(errno);
            return;
        }
        caseNamespace = {child, outside.string()};
    }
    ~PrivateMount()
    {
        caseNamespace = {};
        if (inside)
            fs::current_path(outside);
        close(quit[1]);
        if (child > 0)
            waitpid(child, nullptr, 0);
    }
    PrivateMount(const PrivateMount&) = delete;
    PrivateMount& operator=(const PrivateMount&) = delete;

    bool Ready() const { return inside; }
    std::string reason;  // why it is not

private:
    fs::path outside;
    int quit[2] = {-1, -1};
    pid_t child = -1;
    bool inside = false;
};

// Fills the scratch folder's file system: one file takes every free block,
// or empty files every free inode. They are root's.
void FillBlocks(std::vector<Entry>& more)
{
    std::string path = InScratch("filler");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::string chunk(4096, 'x'), written;
    ssize_t put;
    while ((put = write(fd, chunk.data(), chunk.size())) > 0)
        written.append(chunk, 0, static_cast<size_t>(put));
    int error = errno;
    fchmod(fd, 0644);
    close(fd);
    ASSERT_EQ(error, ENOSPC) << std::strerror(error);
    more.push_back({Entry::File, "filler", written, false, 0, 0644, true});
}

void FillInodes(std::vector<Entry>& more)
{
    for (int n = 0;; n++) {
        std::string name = "spare" + std::to_string(n);
        int fd = open(InScratch(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
            return;
        }
        fchmod(fd, 0644);
        close(fd);
        more.push_back({Entry::File, name, "", false, 0, 0644, true});
    }
}

struct MountedCase {
    SaveCase save;
    const char* tmpfs;  // the options of a tmpfs over the scratch folder; null: the record mounted over itself
    void (*fill)(std::vector<Entry>& more);
    const char* needs;  // what the case needs of the system, said when the mount fails
};

void PrintTo(const MountedCase& c, std::ostream* out) { *out << c.save.name; }

class HiScoreSaveOnItsOwnFileSystem : public HiScoreTest, public testing::WithParamInterface<MountedCase> {};

TEST_P(HiScoreSaveOnItsOwnFileSystem, LeavesTheFolderAsExpected)
{
    const MountedCase& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting takes root; the case needs " << c.needs;
    std::string scratch = (fs::current_path() / Scratch).string();
    std::optional<PrivateMount> mounted;
    if (c.tmpfs) {
        fs::create_directory(Scratch);
        mounted.emplace([&] { return mount("tmpfs", scratch.c_str(), "tmpfs", 0, c.tmpfs) == 0; });
        if (!mounted->Ready())
            GTEST_SKIP() << "no " << c.needs << ": " << mounted->reason;
        RunSaveCase(c.save, c.fill);
        return;
    }
    // A file that a mount lies over cannot be renamed over (EBUSY).
    std::string record = scratch + "/" + FileName;
    RunSaveCase(c.save, [&](std::vector<Entry>&) {
        mounted.emplace([&] { return mount(record.c_str(), record.c_str(), nullptr, MS_BIND, nullptr) == 0; });
        if (!mounted->Ready())
            GTEST_SKIP() << "no " << c.needs << ": " << mounted->reason;
    });
}

const char* const OwnNamespace = "mount namespace of the test's own";
const char* const Quotas = "tmpfs with quotas (a kernel built with CONFIG_TMPFS_QUOTA); the FreshFileFails cases "
                           "give EDQUOT through the save's seam";

const MountedCase MountedCases[] = {
    // The fresh file gets no block, or no inode; the old record's own block
    // takes the new one.
    {{"NoFreeBlocks", {Old(0640), Victim, Leftover}, Becomes({New(0640), Victim, Leftover}), 0755, {},
      Route::InPlace},
     "size=64k,nr_inodes=64", FillBlocks, OwnNamespace},
    {{"NoFreeBlocksForANewRecord", {Victim, Leftover}, Unchanged}, "size=64k,nr_inodes=64", FillBlocks, OwnNamespace},
    {{"NoFreeInodes", {Old(0640), Victim, Leftover}, Becomes({New(0640), Victim, Leftover}), 0755, {},
      Route::InPlace},
     "size=1m,nr_inodes=16", FillInodes, OwnNamespace},
    {{"NoFreeInodesForANewRecord", {Victim, Leftover}, Unchanged}, "size=1m,nr_inodes=16", FillInodes, OwnNamespace},
    // The player's quota: the folder, the victim and a record hold 8k in 4
    // inodes, the link none.
    {{"BlockQuotaReached", {Old(0640), Victim, Leftover}, Becomes({New(0640), Victim, Leftover}), 0755, {},
      Route::InPlace},
     "usrquota,usrquota_block_hardlimit=8k", nullptr, Quotas},
    {{"BlockQuotaReachedBeforeANewRecord", {Victim, Leftover}, Unchanged}, "usrquota,usrquota_block_hardlimit=4k",
     nullptr, Quotas},
    {{"InodeQuotaReached", {Old(0640), Victim, Leftover}, Becomes({New(0640), Victim, Leftover}), 0755, {},
      Route::InPlace},
     "usrquota,usrquota_inode_hardlimit=4", nullptr, Quotas},
    {{"InodeQuotaReachedBeforeANewRecord", {Victim, Leftover}, Unchanged}, "usrquota,usrquota_inode_hardlimit=3",
     nullptr, Quotas},
    // The rename fails with EBUSY.
    {{"MountOverTheRecord", {Old(0640), Victim, Leftover}, Becomes({New(0640), Victim, Leftover}), 0755, {},
      Route::InPlace},
     nullptr, nullptr, OwnNamespace},
};

INSTANTIATE_TEST_SUITE_P(Cases, HiScoreSaveOnItsOwnFileSystem, testing::ValuesIn(MountedCases),
                         [](const testing::TestParamInfo<MountedCase>& info) { return info.param.save.name; });

// ---------------------------------------------------------------- the load among other entries

struct LoadCase {
    const char* name;
    std::vector<Entry> entries;
    int value;  // what the load reads
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class HiScoreLoad : public HiScoreTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(HiScoreLoad, ReadsTheValueAndLeavesTheFolderAlone)
{
    const LoadCase& c = GetParam();
    Player player = TheUnprivilegedUser();
    ASSERT_NO_FATAL_FAILURE(Arrange(c.entries, 0755, player));

    int value = c.value;
    auto [status, message] = RunAsPlayer(player, {}, [value] { return LoadHiScore() == value ? 0 : 1; });

    EXPECT_EQ(status, 0) << "1: another value was read; -1: the load did not end by the deadline";
    EXPECT_EQ(message, "");
    ExpectFolder(c.entries, 0755, player);
    Unlock();
}

const LoadCase LoadCases[] = {
    {"ReadOnlyRecord", {Old(0444)}, OldValue},
    {"UnreadableRecord", {Old(0000)}, 0},
    {"WriteOnlyRecord", {Old(0200)}, 0},
    {"AnotherUsersRecord", {Old(0600, true)}, 0},
    {"AnotherUsersReadableRecord", {Old(0644, true)}, OldValue},
    {"LinkToARecordElsewhere", {Folder("r"), Record(Best, OldValue), Link(FileName, Best)}, OldValue},
    {"ChainOfLinks",
     {Folder("r"), Record(Best, OldValue), Link("r/now", "best.dat"), Link(FileName, "r/now")}, OldValue},
    {"LinkToAMissingRecord", {Link(FileName, Best)}, 0},
    {"Fifo", {Fifo(FileName)}, 0},
    {"LinkToAFifo", {Folder("r"), Fifo("r/pipe"), Link(FileName, "r/pipe")}, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, HiScoreLoad, testing::ValuesIn(LoadCases),
                         [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- the record's lock

const char* const Refusal = "another copy is already running with the high score in Hoplinder.dat";
const char* const Unnoticed = "cannot lock Hoplinder.dat, so a second copy using it would go unnoticed: ";

// Opens a file for reading, or one that may only be written for writing.
int OpenAnyway(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd >= 0 || errno != EACCES ? fd : open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

// An exclusive lock on a file or folder, as another copy of the game would
// hold it: through an open file description of its own, in this process or
// in a child process.
class LockHolder {
public:
    enum Kind { Here, InAChild };
    LockHolder(const std::string& path, Kind kind)
    {
        if (kind == Here) {
            fd = OpenAnyway(path);
            held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            return;
        }
        int ready[2];
        if (pipe(ready) != 0 || pipe(quit) != 0)
            return;
        std::fflush(nullptr);
        child = fork();
        if (child == 0) {
            close(ready[0]);
            close(quit[1]);
            int own = OpenAnyway(path);
            char locked = own >= 0 && flock(own, LOCK_EX | LOCK_NB) == 0;
            if (write(ready[1], &locked, 1) != 1)
                _exit(1);
            char end;
            while (read(quit[0], &end, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(quit[0]);
        char locked = 0;
        held = child > 0 && read(ready[0], &locked, 1) == 1 && locked;
        close(ready[0]);
    }
    ~LockHolder()
    {
        if (fd >= 0)
            close(fd);
        if (quit[1] >= 0)
            close(quit[1]);
        if (child > 0)
            waitpid(child, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held = false;

private:
    int fd = -1;
    int quit[2] = {-1, -1};
    pid_t child = -1;
};

void MakeRecord(const char* path, int value) { WriteFile(path, AsText(Encoded(value))); }

// How two copies in different working folders come to share one record,
// and what the one running holds of it.
struct ShareCase {
    const char* name;
    std::function<void()> arrange;
    const char* held;  // the record's file, or the folder that a first record will be made in
    int stored;        // what the record holds
};

void PrintTo(const ShareCase& c, std::ostream* out) { *out << c.name; }

const ShareCase ShareCases[] = {
    {"SameName", [] { MakeRecord(FileName, OldValue); }, FileName, OldValue},
    {"SymbolicLink",
     [] {
         fs::create_directory("r");
         MakeRecord(Best, OldValue);
         fs::create_symlink(Best, FileName);
     },
     Best, OldValue},
    {"ChainOfLinks",
     [] {
         fs::create_directory("r");
         MakeRecord(Best, OldValue);
         fs::create_symlink("best.dat", "r/now");
         fs::create_symlink("r/now", FileName);
     },
     Best, OldValue},
    {"HardLink",
     [] {
         fs::create_directory("r");
         MakeRecord(Best, OldValue);
         fs::create_hard_link(Best, FileName);
     },
     Best, OldValue},
    {"SymbolicLinkToAFirstRecord",
     [] {
         fs::create_directory("r");
         fs::create_symlink(Best, FileName);
     },
     "r", 0},
};

class HiScoreLock : public HiScoreTest,
                    public testing::WithParamInterface<std::tuple<ShareCase, LockHolder::Kind>> {};

TEST_P(HiScoreLock, AnotherCopyRefusesTheSetUpUntilItEnds)
{
    const auto& [c, kind] = GetParam();
    c.arrange();
    std::set<std::string> entries = Listing(".");
    std::string stored = ReadFile(FileName);
    Kit.randomFallback = [](int) { return 0; };
    {
        LockHolder other(c.held, kind);
        ASSERT_TRUE(other.held);
        int result = 0;
        std::string said = StderrOf([&] { result = RunGame(10); });
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(OneLineSaying(said, Prefix() + Refusal));
        EXPECT_EQ(Kit.frames, 0);
        EXPECT_EQ(HiScore, 0) << "the record was read";
        for (CChip* chip : ChipTable)
            EXPECT_EQ(chip, nullptr);
        EXPECT_EQ(Listing("."), entries);
        EXPECT_EQ(ReadFile(FileName), stored);
    }
    ResetGame();
    Kit.randomFallback = [](int) { return 0; };
    int result = -1;
    std::string said = StderrOf([&] { result = RunGame(1); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(said, "");
    EXPECT_EQ(HiScore, c.stored);
    EXPECT_EQ(LoadHiScore(), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Shares, HiScoreLock,
                         testing::Combine(testing::ValuesIn(ShareCases),
                                          testing::Values(LockHolder::Here, LockHolder::InAChild)),
                         [](const testing::TestParamInfo<std::tuple<ShareCase, LockHolder::Kind>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == LockHolder::Here ? "HeldHere" : "HeldByAChild");
                         });

TEST_F(HiScoreTest, TheProgramEndsWithMinusOneWhenAnotherCopyHoldsTheRecord)
{
    MakeRecord(FileName, OldValue);
    LockHolder other(FileName, LockHolder::InAChild);
    ASSERT_TRUE(other.held);
    int result = 0;
    std::string said = StderrOf([&] { result = AppMain(); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(OneLineSaying(said, Refusal));
    EXPECT_EQ(Kit.calls.back().name, "ShutDownMediaKit");
}

TEST_F(HiScoreTest, TheGameHoldsTheRecordFromSetUpUntilItIsReleased)
{
    for (const ShareCase& c : ShareCases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh folder
        c.arrange();
        // The file as it is now: the save at the end puts a new one in its
        // place, and the lock stays on the one the game started with.
        int watched = open(c.held, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(watched, 0);
        auto lockedElsewhere = [watched] {
            bool locked = flock(watched, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            if (!locked)
                flock(watched, LOCK_UN);
            return locked;
        };
        Kit.randomFallback = [](int) { return 0; };
        int framesHeld = 0;
        Kit.onFrame = [&](int) { framesHeld += lockedElsewhere(); };
        EXPECT_EQ(RunGame(3), 0);
        EXPECT_EQ(framesHeld, 3);
        EXPECT_TRUE(lockedElsewhere()) << "released when the game ended";
        ResetHiScore();
        EXPECT_FALSE(lockedElsewhere()) << "still held after the release";
        close(watched);
    }
}

TEST_F(HiScoreTest, AFirstRecordInTheWorkingFolderIsLeftToTheKitsLockOfThatFolder)
{
    // The kit holds the working folder for as long as it runs; a lock of the
    // game's own on it would be refused by the kit's.
    LockHolder kit(".", LockHolder::Here);
    ASSERT_TRUE(kit.held);
    Kit.randomFallback = [](int) { return 0; };
    int result = -1;
    std::string said = StderrOf([&] { result = RunGame(1); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(said, "");
    EXPECT_EQ(ReadFile(FileName), AsText(Encoded(0)));
}

// Where the player may not even list the working folder, its lock is still
// the kit's to take, and to say that it cannot: the record adds no line.
TEST_F(HiScoreTest, AFirstRecordInAWorkingFolderThePlayerCannotListAddsNoLine)
{
    Player player = TheUnprivilegedUser();
    ASSERT_NO_FATAL_FAILURE(Arrange({}, 0333, player));
    auto [status, message] = RunAsPlayer(player, {}, [] { return LockHiScore() == 0 ? 0 : 1; });
    EXPECT_EQ(status, 0) << "1: another result; -1: the lock did not end by the deadline";
    EXPECT_EQ(message, "");
    Unlock();
}

// Only another holder refuses the start; any other failure to lock lets the
// game play, and says in one line that a second copy would go unnoticed.
TEST_F(HiScoreTest, OnlyAnotherHolderOfTheLockRefusesTheStart)
{
    struct Case {
        const char* name;
        int error;
        int result;
    };
    const Case cases[] = {
        {"EBADF, as NFS gives for a file open for reading", EBADF, 0},
        {"ENOLCK", ENOLCK, 0},
        {"EOPNOTSUPP", EOPNOTSUPP, 0},
        {"EINVAL", EINVAL, 0},
        {"EWOULDBLOCK", EWOULDBLOCK, -1},
    };
    for (const Case& c : cases) {
        for (const ShareCase& share : {ShareCases[0], ShareCases[4]}) {
            SCOPED_TRACE(std::string(c.name) + ", " + share.name);
            SetUp();
            share.arrange();
            Kit.randomFallback = [](int) { return 0; };
            FailHiScoreStep(HiScoreStep::Lock, c.error);
            int result = 1;
            std::string said = StderrOf([&] { result = RunGame(1); });
            EXPECT_EQ(result, c.result);
            if (c.result == 0) {
                EXPECT_TRUE(OneLineSaying(said, Prefix() + Unnoticed + std::strerror(c.error)));
                EXPECT_EQ(Kit.frames, 1);
                EXPECT_EQ(LoadHiScore(), share.stored) << "the record was not saved";
            } else {
                EXPECT_TRUE(OneLineSaying(said, Refusal));
                EXPECT_EQ(Kit.frames, 0);
            }
        }
    }
    FailHiScoreStep(HiScoreStep::None, 0);
}

TEST_F(HiScoreTest, WhereOnlyAFileOpenForWritingTakesTheLockTheRecordIsLockedSo)
{
    // As NFS answers a lock through a file open for reading alone.
    MakeRecord(FileName, OldValue);
    int watched = open(FileName, O_RDONLY | O_CLOEXEC);
    FailHiScoreStep(HiScoreStep::Lock, EBADF, 1);
    Kit.randomFallback = [](int) { return 0; };
    int result = -1;
    std::string said = StderrOf([&] { result = RunGame(1); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(said, "");
    EXPECT_NE(flock(watched, LOCK_EX | LOCK_NB), 0) << "the record is not locked";
    close(watched);
}

// The lock as the player takes it: a record that may only be read, or only
// written, is still locked; what holds no record that a copy could write
// is not, and the set-up goes on without a word.
struct PlayerLockCase {
    const char* name;
    std::vector<Entry> entries;
    const char* held;    // another copy holds this, or nothing
    int result;          // of LockHiScore()
    const char* saying;  // what it says on stderr, or nothing
};

void PrintTo(const PlayerLockCase& c, std::ostream* out) { *out << c.name; }

class HiScoreLockAsThePlayer : public HiScoreTest, public testing::WithParamInterface<PlayerLockCase> {};

TEST_P(HiScoreLockAsThePlayer, LocksWhatACopyCouldWrite)
{
    const PlayerLockCase& c = GetParam();
    Player player = TheUnprivilegedUser();
    ASSERT_NO_FATAL_FAILURE(Arrange(c.entries, 0755, player));
    std::optional<LockHolder> other;
    if (c.held) {
        other.emplace(InScratch(c.held), LockHolder::Here);
        ASSERT_TRUE(other->held);
    }

    int expected = c.result;
    auto [status, message] = RunAsPlayer(player, {}, [expected] { return LockHiScore() == expected ? 0 : 1; });

    EXPECT_EQ(status, 0) << "1: another result; -1: the lock did not end by the deadline";
    if (c.saying)
        EXPECT_TRUE(OneLineSaying(message, Prefix() + c.saying));
    else
        EXPECT_EQ(message, "");
    ExpectFolder(c.entries, 0755, player);
    Unlock();
}

const PlayerLockCase PlayerLockCases[] = {
    {"ReadOnlyRecord", {Old(0444)}, nullptr, 0, nullptr},
    {"ReadOnlyRecordHeldElsewhere", {Old(0444)}, FileName, -1, Refusal},
    {"WriteOnlyRecordHeldElsewhere", {Old(0200)}, FileName, -1, Refusal},
    {"AnotherUsersRecordHeldElsewhere", {Old(0644, true)}, FileName, -1, Refusal},
    {"FirstRecordInAFolderThePlayerCannotList", {Folder("r", 0333), Link(FileName, Best)}, nullptr, 0,
     Unnoticed},
    // Nothing here can be written by any copy.
    {"UnreadableRecord", {Old(0000)}, nullptr, 0, nullptr},
    {"AnotherUsersPrivateRecord", {Old(0600, true)}, nullptr, 0, nullptr},
    {"Fifo", {Fifo(FileName)}, nullptr, 0, nullptr},
    {"LinkToAFifo", {Folder("r"), Fifo("r/pipe"), Link(FileName, "r/pipe")}, nullptr, 0, nullptr},
    {"LinkToADevice", {Link(FileName, "/dev/null")}, nullptr, 0, nullptr},
    {"Folder", {Folder(FileName)}, nullptr, 0, nullptr},
    {"LinkToItself", {Link(FileName, FileName)}, nullptr, 0, nullptr},
    {"LinkIntoAMissingFolder", {Link(FileName, "gone/best.dat")}, nullptr, 0, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, HiScoreLockAsThePlayer, testing::ValuesIn(PlayerLockCases),
                         [](const testing::TestParamInfo<PlayerLockCase>& info) { return info.param.name; });

}  // namespace
