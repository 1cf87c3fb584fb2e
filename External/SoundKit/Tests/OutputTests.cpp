// The SDL output on SDL's disk and dummy drivers, and the output without a device.
#include "External/SoundKit/Tests/SoundKitTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <thread>

namespace
{
using namespace SoundKitTesting;

// SDL reads its audio variables when its audio starts, which the kit does at each use.
void SetAudioDriver(const char* driver)
{
    // The last argument overwrites a value already set, so each test replaces the driver an
    // earlier test left in the process environment.
    setenv("SDL_AUDIODRIVER", driver, 1);
}

// Polls the condition on the calling thread, so a condition may itself drive the system with
// update(). It gives up after 20000 tries with a 1 ms sleep between them, which is at least 20
// seconds, and returns false instead of hanging the test run.
bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 20000; ++i)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(SoundKitSdlOutput, DiskDriverWritesTheMixFromTheFirstFrame)
{
    TemporaryFolder folder;
    std::string file = folder.Join("out.raw");
    SetAudioDriver("disk");
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    // A delay of 0 keeps the disk driver from pacing its writes, so the half second of sound need
    // not take half a second.
    setenv("SDL_DISKAUDIODELAY", "0", 1);

    // Declared before the system is created, so messages from creation and init are kept too and
    // can be quoted when a check fails.
    KeptMessages messages;
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), OK);
    ASSERT_EQ(system->setOutput(OUTPUT_SDL), OK);
    ASSERT_EQ(system->setSoftwareFormat(48000, SOUND_FORMAT_PCMFLOAT, 2, 0, RESAMPLER_LINEAR), OK);
    ASSERT_EQ(system->setDSPBufferSize(1024, 4), OK);
    ASSERT_EQ(system->init(8, 0, nullptr), OK);

    // The sine has the output's own rate of 48000, so no resampling stands between these samples
    // and the file: 24000 frames are half a second.
    std::vector<float> mono = Sine(24000, 440.0, 48000, 0.5);
    std::vector<float> stereo(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    Sound* sound = MakeFloatSound(system, stereo, 2, 48000, MODE_LOOP_OFF);
    ASSERT_NE(sound, nullptr);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
    // The end of the sound shows as the channel handle turning invalid, not as playing becoming
    // false. update() runs at each poll so that the system keeps being serviced while the test
    // waits.
    bool ended = WaitFor([&] {
        system->update();
        bool playing = false;
        return channel->isPlaying(&playing) == ERR_INVALID_HANDLE;
    });
    ASSERT_TRUE(ended);
    unsigned int clockHigh = 0, mixed = 0;
    // The clock has to be read while the system still exists. Mixing may go on until the release,
    // so the file can hold more frames than this count, and the check below asks for at least as
    // many.
    ASSERT_EQ(system->getDSPClock(&clockHigh, &mixed), OK);
    ASSERT_EQ(system->release(), OK);

    // Opening at the end makes tellg() give the file's size; the seek then goes back to the start
    // for the read.
    std::ifstream raw(file, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(raw.good()) << "SDL's disk driver wrote no file";
    size_t bytes = size_t(raw.tellg());
    raw.seekg(0);
    std::vector<float> frames(bytes / sizeof(float));
    raw.read(reinterpret_cast<char*>(frames.data()), std::streamsize(frames.size() * sizeof(float)));
    // Every mixed block is written before SDL's thread stops; a shorter file is a failed write
    // (a full disk), which the kit reports as the device's loss.
    ASSERT_GE(frames.size() / 2, size_t(mixed)) << "the file holds fewer frames than were mixed; the kit said:\n" << messages.Text();
    // Blocks mixed before playSound are silent, so the left channel is scanned for its first
    // nonzero sample.
    size_t first = 0;
    while (first < frames.size() / 2 && frames[2 * first] == 0.0f)
        ++first;
    ASSERT_LT(first, frames.size() / 2) << "the sine never reached the file";
    // That zero looks like the silence before it, so the scan stops one frame late. For a voice
    // starting at frame 2048 it stops at 2049, start is 2048, and 2048 % 1024 is 0.
    size_t start = first - 1;  // the sine's first sample is 0
    EXPECT_EQ(start % 1024, 0u) << "a voice starts on a block of the DSP clock";
    // Keeps the loop below inside the vector for the sine's whole length.
    ASSERT_GE(frames.size() / 2, start + 24000);
    for (size_t n = 0; n < 24000; ++n)
    {
        // The same formula as Sine(), so the file must match the source within 1e-6 on both
        // channels: no gain, fade or offset may creep in.
        float expected = float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(n) / 48000.0));
        ASSERT_NEAR(frames[2 * (start + n)], expected, 1e-6) << "frame " << n;
        ASSERT_NEAR(frames[2 * (start + n) + 1], expected, 1e-6) << "frame " << n;
    }
}

// A disk driver whose file takes no writes (a full disk) loses its device at the first block:
// the loss is logged once and the clock goes on, so playing sounds still end.
TEST(SoundKitSdlOutput, ADeviceThatStopsTakingFramesIsReportedAndTheClockGoesOn)
{
    SetAudioDriver("disk");
    // /dev/full opens like a normal file but fails each write with "no space left", so the device
    // opens and init succeeds before the loss.
    setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    KeptMessages messages;
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), OK);
    ASSERT_EQ(system->setOutput(OUTPUT_SDL), OK);
    ASSERT_EQ(system->setDSPBufferSize(1024, 4), OK);
    ASSERT_EQ(system->init(8, 0, nullptr), OK);
    Sound* sound = MakeFloatSound(system, Sine(4800, 440.0, 48000, 0.5), 1, 48000, MODE_LOOP_OFF);
    ASSERT_NE(sound, nullptr);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
    EXPECT_TRUE(WaitFor([&] {
        system->update();
        bool playing = false;
        return channel->isPlaying(&playing) == ERR_INVALID_HANDLE;
    })) << "the channel's end, with the device gone";
    // Waited for separately, since the message may come from another thread and need not be there
    // when the channel ends.
    EXPECT_TRUE(WaitFor([&] { return messages.Text().find("The sound device stopped taking frames") != std::string::npos; }))
        << "the device's loss in the log; it said:\n" << messages.Text();
    // Releasing first means the text is searched only after the system is gone, so a repeated
    // message during shutdown would be counted too.
    ASSERT_EQ(system->release(), OK);
    std::string text = messages.Text();
    size_t first = text.find("stopped taking frames");
    // Searching from just past the first match finds a second one. With no match at all, npos + 1
    // wraps to 0 and this check passes, so a missing message is caught only by the wait above.
    EXPECT_EQ(text.find("stopped taking frames", first + 1), std::string::npos) << "the loss is told once:\n" << text;
}

TEST(SoundKitSdlOutput, DummyDriverListsOneDriver)
{
    SetAudioDriver("dummy");
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), OK);
    int count = 0;
    ASSERT_EQ(system->getNumDrivers(&count), OK);
    EXPECT_EQ(count, 1);
    char name[256] = {};
    Guid guid{};
    ASSERT_EQ(system->getDriverInfo(0, name, sizeof(name), &guid), OK);
    Guid zero{};
    EXPECT_NE(std::memcmp(&guid, &zero, sizeof(Guid)), 0) << "a device has an id derived from its name";
    // Index 1 is one past the single driver, the nearest index out of range.
    EXPECT_EQ(system->getDriverInfo(1, name, sizeof(name), &guid), ERR_INVALID_PARAM);
    Caps caps = 0;
    int speakerMode = 0;
    ASSERT_EQ(system->getDriverCaps(0, &caps, nullptr, &speakerMode), OK);
    EXPECT_TRUE(caps & CAPS_OUTPUT_FORMAT_PCMFLOAT);
    EXPECT_GE(speakerMode, 1);
    ASSERT_EQ(system->init(8, 0, nullptr), OK);
    OutputType output;
    ASSERT_EQ(system->getOutput(&output), OK);
    EXPECT_EQ(output, OUTPUT_SDL) << "SDL's dummy backend is none of the named system backends";
    system->release();
}

TEST(SoundKitNoSoundOutput, ClockRunsWithoutADevice)
{
    SetAudioDriver("no-such-driver");
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), OK);
    // Starts at -1 so that a 0 can only have been written by the call.
    int count = -1;
    ASSERT_EQ(system->getNumDrivers(&count), OK);
    EXPECT_EQ(count, 0);
    // No output was chosen, so init picks one itself and settles on the output without a device.
    // An explicit OUTPUT_SDL with the same driver name makes init fail instead, as the next test
    // shows.
    ASSERT_EQ(system->init(8, 0, nullptr), OK);
    OutputType output;
    ASSERT_EQ(system->getOutput(&output), OK);
    EXPECT_EQ(output, OUTPUT_NOSOUND);
    // Nothing here calls update() or mixes, so the clock can only move if the output advances by
    // itself.
    EXPECT_TRUE(WaitFor([&] {
        unsigned int high = 0, low = 0;
        system->getDSPClock(&high, &low);
        return low >= 2048;
    }));
    EXPECT_EQ(system->mixBlocks(1, nullptr), ERR_UNSUPPORTED) << "only the offline output mixes on the caller's thread";
    ASSERT_EQ(system->release(), OK);
}

TEST(SoundKitSdlOutput, OpeningAMissingDeviceFailsCleanly)
{
    SetAudioDriver("no-such-driver");
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), OK);
    ASSERT_EQ(system->setOutput(OUTPUT_SDL), OK);
    // A failed init must leave the system usable: the same object then takes another output and a
    // second init, without being created again.
    EXPECT_EQ(system->init(8, 0, nullptr), ERR_OUTPUT_INIT);
    // The caller's fallback: the output without a device on the same system.
    ASSERT_EQ(system->setOutput(OUTPUT_NOSOUND), OK);
    EXPECT_EQ(system->init(8, 0, nullptr), OK);
    ASSERT_EQ(system->release(), OK);
}
}

namespace
{
// Shared between the test and the thread that runs SlowRead, hence atomic.
std::atomic<int> g_MixerReads{0};
std::atomic<bool> g_Released{false};
std::atomic<int> g_ReadsAfterRelease{0};

// Passes its input through after a short sleep, which widens the time in which a release can meet
// a running call. The flag is read after the sleep, so a call that outlives the release sees it
// raised and is counted.
Result SlowRead(DSPState*, float* in, float* out, unsigned int length, int inChannels, int)
{
    g_MixerReads++;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (g_Released.load())
        g_ReadsAfterRelease++;
    std::copy(in, in + length * unsigned(inChannels), out);
    return OK;
}

TEST(SoundKitNoSoundOutput, UnitReleaseWaitsForTheMixer)
{
    SetAudioDriver("no-such-driver");
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), OK);
    ASSERT_EQ(system->setOutput(OUTPUT_NOSOUND), OK);
    // Small blocks make the mixer call the unit often, giving each round more chances of an
    // overlap.
    ASSERT_EQ(system->setDSPBufferSize(64, 2), OK);
    ASSERT_EQ(system->init(8, 0, nullptr), OK);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), OK);
    for (int round = 0; round < 20; ++round)
    {
        DSPDescription description{};
        description.read = SlowRead;
        DSP* unit = nullptr;
        ASSERT_EQ(system->createDSP(&description, &unit), OK);
        ASSERT_EQ(master->addDSP(unit, nullptr), OK);
        int before = g_MixerReads.load();
        // Waits for a fresh call into the unit, so the release happens while the mixer is really
        // using it.
        ASSERT_TRUE(WaitFor([&] { return g_MixerReads.load() > before; }));
        ASSERT_EQ(unit->release(), OK);
        // Raised only once release() has returned; from here on a read still in progress is an
        // error.
        g_Released = true;
        // 3 ms is well beyond the 200 microsecond sleep in SlowRead, so a leftover call has time
        // to wake and be counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        // Lowered before the next round adds its unit, whose rightful reads would otherwise be
        // counted.
        g_Released = false;
    }
    EXPECT_EQ(g_ReadsAfterRelease.load(), 0);
    ASSERT_EQ(system->release(), OK);
}
}
