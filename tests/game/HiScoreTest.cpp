#include "ScriptedKit.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <iterator>
#include <string>

#include "Game.h"
#include "HiScore.h"

namespace fs = std::filesystem;

namespace {

// GameTest runs each test in a fresh empty working directory.
using HiScoreTest = GameTest;

const char* const FileName = "Hoplinder.dat";
const char* const TempFileName = "Hoplinder.dat.tmp";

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

std::string Saved(int value)
{
    SaveHiScore(value);
    return ReadFile(FileName);
}

// The smallest value from 0 upward whose stored check byte is (or is not) 0.
int FindValueWithCheckByte(bool zero)
{
    for (int n = 0; n < 1 << 16; n++) {
        if ((Saved(n)[7] == 0) == zero)
            return n;
    }
    ADD_FAILURE() << "no value found";
    return 0;
}

TEST_F(HiScoreTest, FirstRunStartsAtZeroAndLeavesAnEightByteFile)
{
    EXPECT_EQ(LoadHiScore(), 0);
    Score = 0;
    EXPECT_EQ(RunGame(0), 0);
    EXPECT_EQ(HiScore, 0);
    EXPECT_EQ(fs::file_size(FileName), 8u);
    EXPECT_FALSE(fs::exists(TempFileName));
    EXPECT_EQ(LoadHiScore(), 0);
}

TEST_F(HiScoreTest, TheGameStartsFromTheStoredValueAndWritesItBack)
{
    SaveHiScore(4321);
    std::string before = ReadFile(FileName);
    EXPECT_EQ(RunGame(0), 0);
    EXPECT_EQ(HiScore, 4321);
    EXPECT_EQ(ReadFile(FileName), before);
}

TEST_F(HiScoreTest, SaveReplacesTheOldRecordQuietlyAndLeavesNoTemporaryFile)
{
    WriteFile(FileName, "not a record at all");
    testing::internal::CaptureStderr();
    SaveHiScore(77);
    SaveHiScore(1500);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fs::file_size(FileName), 8u);
    EXPECT_FALSE(fs::exists(TempFileName));
    EXPECT_EQ(LoadHiScore(), 1500);
}

class HiScoreRoundTrip : public HiScoreTest, public testing::WithParamInterface<int> {};

TEST_P(HiScoreRoundTrip, ValueIsReadBackUnchanged)
{
    std::string bytes = Saved(GetParam());
    EXPECT_EQ(bytes.size(), 8u);
    EXPECT_EQ(LoadHiScore(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Values, HiScoreRoundTrip,
                         testing::Values(0, 1, 42, 9999, 10000, 123456789, INT_MAX, -1, -250,
                                         INT_MIN));

TEST_F(HiScoreTest, EveryValueFromZeroRoundTripsAlsoWithLineEndAndEndOfFileBytes)
{
    // Over 256 consecutive values the lowest stored byte takes every value,
    // so 0x0A, 0x0D and 0x1A each appear in some record.
    bool seen[256] = {};
    for (int n = 0; n < 256; n++) {
        std::string bytes = Saved(n);
        ASSERT_EQ(bytes.size(), 8u) << n;
        ASSERT_EQ(LoadHiScore(), n);
        for (char byte : bytes)
            seen[static_cast<unsigned char>(byte)] = true;
    }
    EXPECT_TRUE(seen[0x0A]);
    EXPECT_TRUE(seen[0x0D]);
    EXPECT_TRUE(seen[0x1A]);
}

TEST_F(HiScoreTest, AnySingleFlippedBitOfTheLowBytesFailsTheCheck)
{
    for (int value : {0, 3150, -77}) {
        std::string good = Saved(value);
        for (int bit = 0; bit < 24; bit++) {
            std::string bad = good;
            bad[bit / 8] = static_cast<char>(bad[bit / 8] ^ (1 << bit % 8));
            WriteFile(FileName, bad);
            EXPECT_EQ(LoadHiScore(), 0) << "value " << value << ", bit " << bit;
        }
    }
}

TEST_F(HiScoreTest, AChangedCheckByteFailsTheCheck)
{
    std::string good = Saved(2048);
    for (int change : {0x01, 0x02, 0x10, 0x80, 0xFF}) {
        std::string bad = good;
        bad[7] = static_cast<char>(bad[7] ^ change);
        WriteFile(FileName, bad);
        EXPECT_EQ(LoadHiScore(), 0) << "change " << change;
    }
}

TEST_F(HiScoreTest, AChangedTopByteIsOutsideTheCheckAndShiftsByMultiplesOf2To24)
{
    const int value = 100;
    std::string good = Saved(value);
    for (int change : {0x01, 0x02, 0x40, 0x7F, 0xFF}) {
        std::string bad = good;
        bad[3] = static_cast<char>(bad[3] ^ change);
        WriteFile(FileName, bad);
        std::uint32_t shift = static_cast<std::uint32_t>(LoadHiScore()) - value;
        EXPECT_NE(shift, 0u) << "change " << change;
        EXPECT_EQ(shift % (1u << 24), 0u) << "change " << change;
    }
    // Flipping the top bit moves the value by 2^31 either way: the load
    // gives a negative score and applies no range test.
    std::string bad = good;
    bad[3] = static_cast<char>(bad[3] ^ 0x80);
    WriteFile(FileName, bad);
    EXPECT_EQ(LoadHiScore(), INT_MIN + value);
}

TEST_F(HiScoreTest, BytesFourToSixAreIgnored)
{
    std::string good = Saved(-31337);
    for (int change : {0x01, 0x80, 0xFF}) {
        for (int position = 4; position <= 6; position++) {
            std::string other = good;
            other[position] = static_cast<char>(other[position] ^ change);
            WriteFile(FileName, other);
            EXPECT_EQ(LoadHiScore(), -31337) << "position " << position << ", change " << change;
        }
    }
    std::string zeros = good;
    zeros.replace(4, 3, std::string(3, '\0'));
    WriteFile(FileName, zeros);
    EXPECT_EQ(LoadHiScore(), -31337);
}

TEST_F(HiScoreTest, FileLengthIsNotTestedOnlyTheFirstEightBytesAndTheCheckCount)
{
    int value = FindValueWithCheckByte(false);
    std::string good = Saved(value);
    struct Case {
        const char* name;
        std::string bytes;
        int expected;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"one byte", good.substr(0, 1), 0},
        {"three bytes", good.substr(0, 3), 0},
        {"seven bytes", good.substr(0, 7), 0},
        {"trailing text", good + "\r\n\x1a tail", value},
        {"two records", good + Saved(value + 1), value},
    };
    for (const Case& c : cases) {
        WriteFile(FileName, c.bytes);
        EXPECT_EQ(LoadHiScore(), c.expected) << c.name;
    }
}

TEST_F(HiScoreTest, ShortFileWhoseZeroFilledRecordPassesTheCheckIsUsed)
{
    // With a check value of 0 the missing eighth byte reads as a match.
    int value = FindValueWithCheckByte(true);
    WriteFile(FileName, Saved(value).substr(0, 7));
    EXPECT_EQ(LoadHiScore(), value);
}

TEST_F(HiScoreTest, UnreadableFileGivesZero)
{
    fs::create_directory(FileName);
    EXPECT_EQ(LoadHiScore(), 0);
}

// Each case makes the save fail at a different step: the temporary file
// cannot be created, its write fails, or it cannot replace the old file.
struct SaveFailure {
    const char* name;
    void (*arrange)();
    bool keepsRecord;  // the old file is a record that must still load
    bool tempStays;    // the temporary path is not the save's own to remove
};

void PrintTo(const SaveFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

class HiScoreSaveFailure : public HiScoreTest, public testing::WithParamInterface<SaveFailure> {};

TEST_P(HiScoreSaveFailure, LeavesTheOldFileAsItWasAndSaysSoOnce)
{
    GetParam().arrange();
    std::string before = fs::is_regular_file(FileName) ? ReadFile(FileName) : "";

    testing::internal::CaptureStderr();
    SaveHiScore(999);
    std::string message = testing::internal::GetCapturedStderr();

    EXPECT_NE(message.find("high score could not be saved"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    if (GetParam().keepsRecord) {
        EXPECT_EQ(ReadFile(FileName), before);
        EXPECT_EQ(LoadHiScore(), 1234);
    } else {
        EXPECT_TRUE(fs::is_directory(FileName));
        EXPECT_TRUE(fs::exists(fs::path(FileName) / "inside"));
    }
    EXPECT_EQ(fs::exists(fs::symlink_status(TempFileName)), GetParam().tempStays);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HiScoreSaveFailure,
    testing::Values(
        SaveFailure{"TemporaryFileCannotBeCreated",
                    [] {
                        SaveHiScore(1234);
                        fs::create_directory(TempFileName);
                    },
                    true, true},
        SaveFailure{"WriteFails",
                    [] {
                        SaveHiScore(1234);
                        fs::create_symlink("/dev/full", TempFileName);
                    },
                    true, false},
        SaveFailure{"OldFileCannotBeReplaced",
                    [] {
                        fs::create_directory(FileName);
                        WriteFile((fs::path(FileName) / "inside").c_str(), "x");
                    },
                    false, false}),
    [](const testing::TestParamInfo<SaveFailure>& info) { return info.param.name; });

}  // namespace
