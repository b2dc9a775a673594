/*
 * Tests the kit's sound calls on WAV files that the tests write themselves. DiskSoundTest starts
 * the kit on SDL's disk driver and reads the mixed output back from its file, so that mixing and
 * volume can be checked sample by sample. The other fixtures check copies in turn, the volume
 * scale, handle checks, and which audio driver a start picks, including the silent fallback. Each
 * start must come before loading and playing, and each fixture shuts the kit down again.
 */
#include "KitFixture.h"
#include "Stderr.h"
#include "../../kit/SoundDevice.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using SoundTest = KitTest;
using namespace std::chrono_literals;

// Interleaved stereo with the same value on both sides.
std::vector<std::int16_t> Stereo(int frames, const std::function<int(int)>& value)
{
    std::vector<std::int16_t> samples;
    for (int n = 0; n < frames; n++) {
        // value(n) is called once per channel, so frame n fills samples 2n and 2n+1 with the same
        // value.
        samples.push_back(std::int16_t(value(n)));
        samples.push_back(std::int16_t(value(n)));
    }
    return samples;
}

// The kit started on SDL's disk driver: its file holds the mixed output.
class DiskSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        output = ScratchFolder() + "/out.raw";
        // These are set before InitMediaKit because SDL reads them when it opens the audio device.
        env.Set("SDL_AUDIODRIVER", "disk");
        env.Set("SDL_DISKAUDIOFILE", output);
        // The start here goes without the single-instance lock; StartTest passes "" instead, for
        // the kit's own lock name.
        KitTestSetLockName(nullptr);
        ASSERT_EQ(InitMediaKit(), 0);
    }
    void TearDown() override { ShutDownMediaKit(); }

    // Stops the kit and gives the left channel of what was played.
    std::vector<int> Played()
    {
        // The kit is shut down before the file is read, so that the disk driver has finished with
        // its output.
        ShutDownMediaKit();
        std::string bytes = ReadBytes(output);
        std::vector<int> left;
        // Each frame is four bytes, a little-endian 16-bit left sample and then the right one; for
        // example, bytes 0x10 0x27 give 10000.
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            left.push_back(std::int16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8)));
        return left;
    }
    std::string output;
    QuietDrivers env;
};

class SoundFallbackTest : public ::testing::Test {
protected:
    QuietDrivers env;
};

constexpr int Frames = 22050;  // half a second
// Inside the sound Ramp is never zero (Ramp(0) is 1 and Ramp(10000) is 1), so the first nonzero
// output frame marks the start. Outside it gives 0 (Ramp(-5) and Ramp(22050)), so a copy that has
// not started or has ended adds nothing to a sum.
int Ramp(int n) { return n >= 0 && n < Frames ? n % 10000 + 1 : 0; }

// Two copies: the second play mixes over the first, the third restarts the
// first copy from its beginning while the second goes on.
TEST_F(DiskSoundTest, CopiesPlayInTurnAndAThirdPlayRestartsTheFirstCopy)
{
    std::string wav = ScratchFolder() + "/ramp.wav";
    WriteWav(wav, Stereo(Frames, Ramp));
    int sound = LoadSoundEffect(wav.c_str(), 2);
    ASSERT_GT(sound, 0);
    // Plays come at 0, 60 and 120 ms; 60 ms is about 2646 frames at 44100 Hz, well inside the
    // 22050-frame sound.
    ASSERT_EQ(PlaySoundEffect(sound, PlayBackground, 1), 0);
    std::this_thread::sleep_for(60ms);
    ASSERT_EQ(PlaySoundEffect(sound, PlayBackground, 1), 0);
    std::this_thread::sleep_for(60ms);
    ASSERT_EQ(PlaySoundEffect(sound, PlayBackground, 1), 0);
    std::this_thread::sleep_for(700ms);
    std::vector<int> out = Played();

    size_t a = 0;
    while (a < out.size() && out[a] == 0)
        a++;
    ASSERT_LT(a, out.size()) << "nothing was played";
    long b = long(a);
    // b moves on while the output is the first copy alone; it stops where the second copy begins
    // to add to it.
    while (b < long(out.size()) && out[b] == Ramp(int(b - a)))
        b++;
    long c = b;
    // c moves on while both copies sum; it stops where the third play has restarted the first
    // copy.
    while (c < long(out.size()) && out[c] == Ramp(int(c - a)) + Ramp(int(c - b)))
        c++;
    ASSERT_GT(b, long(a)) << "the second play began at once";
    ASSERT_GT(c, b);
    // If c were Frames or more past a, the first copy would have ended by itself and the restart
    // check below would prove nothing.
    ASSERT_LT(c - long(a), Frames) << "the first copy was still playing when the third play came";
    for (long j = c; j < long(out.size()); j++)
        ASSERT_EQ(out[j], Ramp(int(j - c)) + Ramp(int(j - b))) << "frame " << j - c << " after the restart";
}

TEST_F(DiskSoundTest, Volume32IsNineDecibelsDownExactToTheSample)
{
    // The wave runs from -15000 to 15000; for n = 1000 it is 37000 % 30001 - 15000 = -8001.
    auto wave = [](int n) { return n < Frames ? (n * 37) % 30001 - 15000 : 0; };
    std::string wav = ScratchFolder() + "/wave.wav";
    WriteWav(wav, Stereo(Frames, wave));
    int sound = LoadSoundEffect(wav.c_str(), 3);
    ASSERT_GT(sound, 0);
    ASSERT_EQ(SetSoundVolume(32, sound), 0);
    ASSERT_EQ(PlaySoundEffect(sound, PlayBackground, 1), 0);
    std::this_thread::sleep_for(700ms);
    std::vector<int> out = Played();
    size_t a = 0;
    while (a < out.size() && out[a] == 0)
        a++;
    // The check below also covers 100 frames after the wave, where wave gives 0. The integer
    // division truncates toward zero, so for -8001 it expects -8001 * 45 / 128 = -2812, exactly.
    ASSERT_LT(a + Frames, out.size());
    // 45 of 128 is 9.07 dB below full.
    for (int n = 0; n < Frames + 100; n++)
        ASSERT_EQ(out[a + n], wave(n) * 45 / 128) << "frame " << n;
}

TEST_F(SoundTest, TheVolumeScaleIsLogarithmicOnEveryCopy)
{
    std::string wav = ScratchFolder() + "/beep.wav";
    WriteWav(wav, Stereo(100, [](int) { return 1000; }));
    int sound = LoadSoundEffect(wav.c_str(), 3);
    ASSERT_GT(sound, 0);
    struct Case {
        int volume, level;  // level: the mixer's 0-128
    };
    // The table loses about 3 dB for each halving of the volume: 128, about half of 255, gives 91
    // (-3 dB), and 32 gives 45 (-9 dB). A volume of 300 gives 128 and -5 gives 0.
    for (Case c : {Case{255, 128}, Case{32, 45}, Case{128, 91}, Case{0, 0}, Case{300, 128}, Case{-5, 0}}) {
        SCOPED_TRACE(c.volume);
        ASSERT_EQ(SetSoundVolume(c.volume, sound), 0);
        // The level must be set on every copy, not only on the one that plays next.
        for (int copy = 0; copy < 3; copy++)
            EXPECT_EQ(KitTestCopyVolume(sound, copy), c.level);
    }
}

TEST_F(SoundTest, PlaysTakeTheCopiesInTurnAndLastTheirLength)
{
    std::string wav = ScratchFolder() + "/beep.wav";
    // 44100 * 4 / 10 is 17640 frames, 0.4 s.
    WriteWav(wav, Stereo(44100 * 4 / 10, [](int n) { return n % 100 * 100; }));  // 0.4 s
    int sound = LoadSoundEffect(wav.c_str(), 3);
    ASSERT_GT(sound, 0);
    EXPECT_EQ(IsSoundPlaying(sound), 0);
    // The bits are the copies that are playing. The fourth play finds all three busy and still
    // leaves 0b111.
    for (int bits : {0b001, 0b011, 0b111, 0b111}) {
        ASSERT_EQ(PlaySoundEffect(sound, PlayBackground, 1), 0);
        EXPECT_EQ(KitTestPlayingCopies(sound), bits);
        EXPECT_EQ(IsSoundPlaying(sound), 1);
    }
    auto start = std::chrono::steady_clock::now();
    while (IsSoundPlaying(sound) == 1 && std::chrono::steady_clock::now() - start < 3s)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(IsSoundPlaying(sound), 0);
    // The wait is measured from the last play, so a sound that ends early fails the 300 ms floor.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms) << "the sound plays for its length";
}

TEST_F(SoundFallbackTest, WithoutASoundDeviceSoundsStillLoadAndPlaySilently)
{
    // No such driver; and SDL's own choice, which on a machine without a card
    // ends in ALSA's library, which says so at length.
    for (const char* driver : {"nosuchdevice", ""}) {
        SCOPED_TRACE(driver);
        // An empty driver name unsets the variable, so that SDL makes its own choice.
        env.Set("SDL_AUDIODRIVER", *driver ? driver : nullptr);
        KitTestSetLockName(nullptr);
        int started = -1;
        EXPECT_EQ(StderrOf([&] { started = InitMediaKit(); }), "") << "the fallback is quiet";
        ASSERT_EQ(started, 0);
        std::string wav = ScratchFolder() + "/beep.wav";
        // 44100 * 3 / 10 is 13230 frames, 0.3 s; even without a device the play must last about
        // that long.
        WriteWav(wav, Stereo(44100 * 3 / 10, [](int) { return 500; }));
        int sound = LoadSoundEffect(wav.c_str(), 1);
        ASSERT_GT(sound, 0);
        ASSERT_EQ(PlaySoundEffect(sound, PlayBackground, 1), 0);
        EXPECT_EQ(IsSoundPlaying(sound), 1);
        auto start = std::chrono::steady_clock::now();
        while (IsSoundPlaying(sound) == 1 && std::chrono::steady_clock::now() - start < 3s)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(IsSoundPlaying(sound), 0);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms) << "the sound plays for its length";
        ShutDownMediaKit();
    }
}

TEST_F(SoundTest, BadSoundsAndHandlesFailWithoutACrash)
{
    std::string folder = ScratchFolder();
    WriteWav(folder + "/good.wav", Stereo(1000, [](int n) { return n; }));
    std::string good = ReadBytes(folder + "/good.wav");
    // 30 bytes end inside the fmt chunk.
    WriteBytes(folder + "/truncated.wav", good.substr(0, 30));
    WriteBytes(folder + "/text.wav", "not a sound at all, just some words\n");
    std::string badFormat = good;
    // In this 44-byte header, offset 20 (12 RIFF bytes, then "fmt " and its size) is the low byte
    // of the encoding field.
    badFormat[20] = 0x7F;  // no such encoding
    WriteBytes(folder + "/format.wav", badFormat);

    for (const char* name : {"missing.wav", "truncated.wav", "text.wav", "format.wav"}) {
        std::string path = folder + "/" + name;
        SCOPED_TRACE(path);
        std::string said = StderrOf([&] { EXPECT_EQ(LoadSoundEffect(path.c_str(), 3), -1); });
        EXPECT_TRUE(OneLineSaying(said, path));
        if (path.find("missing") != std::string::npos) {
            EXPECT_TRUE(OneLineSaying(said, "No such file or directory"));
        }
    }
    // Zero copies and a null path must fail; their error lines are swallowed.
    StderrOf([&] {
        EXPECT_EQ(LoadSoundEffect((folder + "/good.wav").c_str(), 0), -1);
        EXPECT_EQ(LoadSoundEffect(nullptr, 3), -1);
    });

    // The game's separators are backslashes.
    int sound = LoadSoundEffect((folder + "\\good.wav").c_str(), 3);
    // The load above passes only if the backslash is taken as a folder separator.
    ASSERT_GT(sound, 0);
    EXPECT_EQ(PlaySoundEffect(sound, 0, 1), -1) << "only playing in the background is offered";
    // sound + 1 is a handle that has not been given out yet.
    for (int bad : {0, -1, sound + 1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(PlaySoundEffect(bad, PlayBackground, 1), -1);
        EXPECT_EQ(IsSoundPlaying(bad), -1);
        EXPECT_EQ(SetSoundVolume(32, bad), -1);
    }
}

// A sound's handle is no image, and an image's handle is no sound: even the
// first of each kind, made one after the other.
TEST_F(SoundTest, AHandleOfTheOtherKindIsNoHandle)
{
    std::string wav = ScratchFolder() + "/beep.wav";
    WriteWav(wav, Stereo(100, [](int) { return 1000; }));
    const int sound = LoadSoundEffect(wav.c_str(), 1);
    // The sound and the image are made one after the other, so the check covers the first handle
    // of each kind.
    const int image = CreateBlankImage(8, 8);
    ASSERT_GT(sound, 0);
    ASSERT_GT(image, 0);
    struct Case {
        const char* name;
        std::function<int(int)> use;
        int good;  // the handle of the right kind
    };
    const Case cases[] = {
        {"DrawImage", [](int h) { return DrawImage(0, 0, h, 0); }, image},
        {"DrawImageStretched", [](int h) { return DrawImageStretched(0, 0, 16, 16, h, 1); }, image},
        {"CaptureScreenRegion", [](int h) { return CaptureScreenRegion(0, 0, 8, 8, h, 1); }, image},
        {"SelectDrawTarget", [](int h) { return SelectDrawTarget(h); }, image},
        {"PlaySoundEffect", [](int h) { return PlaySoundEffect(h, PlayBackground, 1); }, sound},
        {"IsSoundPlaying", [](int h) { return IsSoundPlaying(h); }, sound},
        {"SetSoundVolume", [](int h) { return SetSoundVolume(32, h); }, sound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call must refuse the handle of the other kind and accept the handle of its own
        // kind.
        EXPECT_EQ(c.use(c.good == image ? sound : image), -1);
        EXPECT_NE(c.use(c.good), -1);
        // The SelectDrawTarget case leaves the image as the target, so the back screen is selected
        // again before the next case.
        ASSERT_EQ(SelectDrawTarget(BackScreen), 0);
    }
}

// SDL's own choice of driver stands wherever a device may exist; where none
// can (no card, no sound server, no ALSA device set up) it is the silent one.
class SoundDeviceTest : public ::testing::Test {
protected:
    void TearDown() override { ShutDownMediaKit(); }
    QuietDrivers env;
};

TEST_F(SoundDeviceTest, TheDriverIsSDLsChoiceAndTheSilentOneWhereNothingCanSound)
{
    std::string home = ScratchFolder() + "/home";
    std::filesystem::create_directories(home);
    // HOME and the runtime folder point to an empty scratch folder, so no user ALSA set-up and no
    // sound server socket can be found.
    env.Set("HOME", home);
    env.Set("XDG_CONFIG_HOME", nullptr);
    env.Set("XDG_RUNTIME_DIR", home);  // where sound servers leave their sockets
    env.Set("PULSE_SERVER", nullptr);
    env.Set("PIPEWIRE_REMOTE", nullptr);
    env.Set("ALSA_CONFIG_PATH", nullptr);
    // This file is used only in the case that asks for the disk driver.
    env.Set("SDL_DISKAUDIOFILE", home + "/out.raw");
    struct Case {
        const char* name;
        const char* asked;  // SDL_AUDIODRIVER
        bool nullDevice;    // the user's ALSA set-up makes the default device a null one
        const char* driver;
    };
    // With no card, SDL finds nothing and the kit uses dummy; a null default ALSA device is still
    // a device, so SDL keeps alsa.
    const Case cases[] = {
        {"nothing asked, nothing set up", nullptr, false, kit::HasSoundCard() ? "alsa" : "dummy"},
        {"nothing asked, an ALSA device of the user's own", nullptr, true, "alsa"},
        {"a driver asked for", "disk", false, "disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.Set("SDL_AUDIODRIVER", c.asked);
        // The file is removed on each round, so the null device of one case does not carry over
        // into the next.
        std::filesystem::remove(home + "/.asoundrc");
        if (c.nullDevice)
            WriteBytes(home + "/.asoundrc", "pcm.!default { type null }\n");
        KitTestSetLockName(nullptr);
        int started = -1;
        std::string said = StderrOf([&] { started = InitMediaKit(); });
        ASSERT_EQ(started, 0);
        // Only a start that asked for no driver must be quiet.
        if (!c.asked) {
            EXPECT_EQ(said, "") << "the choice is quiet";
        }
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), c.driver);
        ShutDownMediaKit();
    }
}

}  // namespace
