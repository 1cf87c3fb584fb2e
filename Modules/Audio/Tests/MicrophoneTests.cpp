// Recording into clips: device names and lookup, the recording buffer and what a device delivers.
// The kit's fake capture devices stand in for microphones; one run goes through SDL's disk driver.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/Tests/AudioTestFixture.h"
#include "Modules/Audio/sound/SoundHandleAPI.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace audiotests
{
using namespace SoundKit;

// Fixture that puts a list of fake capture devices in place of the machine's own. It starts with
// no device; each test sets the devices it needs, and the manager sees them without a restart.
class Microphone : public AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        // An empty list with count 0 means "no devices", unlike the -1 in TearDown, which turns
        // the fakes off. It is set before Start so that the manager never sees a real microphone.
        SetDevices({});
        Start();
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
    }
    void TearDown() override
    {
        AudioTest::TearDown();
        // The fakes are removed last, when the manager that might still be recording from them is
        // gone.
        SetFakeCaptureDevices(nullptr, -1);
    }
    void SetDevices(const std::vector<FakeCaptureDevice>& devices) { SetFakeCaptureDevices(devices.data(), int(devices.size())); }
    // Counts every AudioClip alive, so that a test can show that a failed call left none behind.
    static size_t ClipCount()
    {
        dynamic_array<Object*, 16> objects;
        Object::FindObjectsOfType(AudioClip::GetTypeStatic(), objects);
        return objects.size();
    }
};

TEST_F(Microphone, DevicesGetUniqueNamesAndUnknownNamesRecordFromTheFirst)
{
    // With no device at all a lookup gives -1. The fallback to device 0 further down applies only
    // when there is at least one.
    EXPECT_TRUE(manager->GetRecordDevices().empty());
    EXPECT_EQ(manager->GetRecordDeviceIndex(core::string("Mic")), -1);

    SetDevices({{"Mic", CAPS_OUTPUT_FORMAT_PCM16, 8000, 48000}, {"Mic", CAPS_OUTPUT_FORMAT_PCM16, 8000, 48000},
        {"Line", CAPS_OUTPUT_FORMAT_PCM16, 0, 0}, {"Mic", CAPS_OUTPUT_FORMAT_PCM16, 0, 0}});
    dynamic_array<core::string> names = manager->GetRecordDevices();
    ASSERT_EQ(names.size(), 4u);
    // A repeated name gets the number of its repeat, not its index: the third "Mic" sits at index
    // 3 and is called "Mic 2".
    const char* expected[] = {"Mic", "Mic 1", "Line", "Mic 2"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_STREQ(names[i].c_str(), expected[i]);
    EXPECT_EQ(manager->GetRecordDeviceIndex(core::string("Mic 1")), 1);
    EXPECT_EQ(manager->GetRecordDeviceIndex(core::string("Mic 2")), 3);
    EXPECT_EQ(manager->GetRecordDeviceIndex(core::string("Headset")), 0);
    EXPECT_EQ(manager->GetRecordDeviceIndex(core::string("")), 0);

    // Both start at -1, a value the device does not have, so the checks prove that the call wrote
    // them.
    int32_t low = -1, high = -1;
    manager->GetRecordDriverCaps(1, &low, &high);
    EXPECT_EQ(low, 8000);
    EXPECT_EQ(high, 48000);
}

TEST_F(Microphone, BadLengthsAndRatesLeaveNoClip)
{
    SetDevices({{"Mic", CAPS_OUTPUT_FORMAT_PCM16, 0, 0}});
    const size_t before = ClipCount();
    // The last row is 8,820,000,000 bytes. Cut to 32 bits that would be 230,065,408, which is
    // below the limit and would pass, so the size has to be worked out in a wider type before it
    // is checked.
    const struct
    {
        int32_t seconds, frequency;
        const char* message;
    } cases[] = {
        {0, 44100, "Length of the recording must be greater than zero (0)"},
        {10, 0, "Frequency must be greater than zero (0)"},
        // 44100 x 2 x 100000 bytes: wraps 32 bits, refused whole.
        {100000, 44100, "exceeds the limit of 2147483648 bytes"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        // Failure is the id 0, with one message and no second one following from it. The clip
        // count must be unchanged too: no half-made clip may stay behind.
        EXPECT_EQ(manager->StartRecord(0, false, c.seconds, c.frequency), 0);
        EXPECT_EQ(log.Count(c.message), 1u) << log.All();
        EXPECT_EQ(log.Entries().size(), 1u) << log.All();
        EXPECT_EQ(ClipCount(), before);
    }
}

TEST_F(Microphone, ARecordingFillsAClipNamedMicrophone)
{
    SetDevices({{"Mic", CAPS_OUTPUT_FORMAT_PCM8 | CAPS_OUTPUT_FORMAT_PCM16, 0, 0}});
    const int32_t id = manager->StartRecord(0, false, 10, 44100);
    ASSERT_NE(id, 0);
    // StartRecord returns an instance id, not a pointer; the clip is found through the id map.
    AudioClip* clip = static_cast<AudioClip*>(FindObjectInIdMap(InstanceID(id)));
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "Microphone");
    EXPECT_EQ(clip->GetChannelCount(), 1);
    EXPECT_EQ(clip->GetFrequency(), 44100);
    // 16-bit is preferred: 44100 x 2 x 10 bytes, which the kit holds as 441,000 frames.
    EXPECT_EQ(SoundHandleAPI(clip->GetSound()).GetLengthPCM(), 441000u);
    EXPECT_TRUE(manager->IsRecording(0));

    std::vector<int16_t> pattern(1000);
    // The subtraction is done in size_t and wraps below zero, but the cast keeps the low 16 bits:
    // i = 0 gives -32768. The values wrap once within the 1000 samples, at i = 501.
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = int16_t((i * 131) % 65536 - 32768);
    ASSERT_EQ(FeedFakeCapture(manager->GetFMODSystem(), 0, pattern.data(), SOUND_FORMAT_PCM16, 1000), OK);
    // The position counts frames, and it moves as soon as the device has delivered. The data is
    // read back while the recording is still running.
    EXPECT_EQ(manager->GetRecordPosition(0), 1000);
    std::vector<float> data(1000);
    ASSERT_TRUE(clip->GetData(data.data(), 1000, 0));
    for (size_t i = 0; i < pattern.size(); ++i)
        ASSERT_EQ(data[i], float(pattern[i]) / 32768.0f) << i;

    EXPECT_TRUE(manager->EndRecord(0));
    EXPECT_FALSE(manager->IsRecording(0));
    DestroySingleObject(clip);
}

TEST_F(Microphone, AOneShotRecordingStopsAtItsEndAndALoopWraps)
{
    // Two devices, so that the one-shot and the looping recording run side by side and each keeps
    // its own state and position.
    SetDevices({{"Mic", CAPS_OUTPUT_FORMAT_PCM16, 0, 0}, {"Mic", CAPS_OUTPUT_FORMAT_PCM16, 0, 0}});
    const int32_t once = manager->StartRecord(0, false, 1, 8000);
    const int32_t looping = manager->StartRecord(1, true, 1, 8000);
    ASSERT_TRUE(once != 0 && looping != 0);
    // One second at 8000 Hz is 8000 frames, and 300 more are delivered. The one-shot recording
    // stops full at 8000 and drops the rest; the loop goes on from the start and stands at 8300 -
    // 8000 = 300.
    std::vector<int16_t> samples(8000 + 300, 1000);
    FeedFakeCapture(manager->GetFMODSystem(), 0, samples.data(), SOUND_FORMAT_PCM16, unsigned(samples.size()));
    FeedFakeCapture(manager->GetFMODSystem(), 1, samples.data(), SOUND_FORMAT_PCM16, unsigned(samples.size()));
    EXPECT_FALSE(manager->IsRecording(0));
    EXPECT_EQ(manager->GetRecordPosition(0), 8000);
    EXPECT_TRUE(manager->IsRecording(1));
    EXPECT_EQ(manager->GetRecordPosition(1), 300);
    DestroySingleObject(FindObjectInIdMap(InstanceID(once)));
    DestroySingleObject(FindObjectInIdMap(InstanceID(looping)));
    // The looping clip was destroyed while still recording; the sound manager gets one update
    // before the recording is expected to have ended.
    manager->GetSoundManager()->Update();
    // Its sound went with the clip: the recording ended with it.
    EXPECT_FALSE(manager->IsRecording(1));
}

// SDL's disk driver captures from a file: a known 16-bit pattern arrives in the clip.
TEST(MicrophoneThroughSdl, TheDiskDriverDeliversItsFileIntoTheClip)
{
    // A child process, because the environment variables and the global output type set here would
    // otherwise stay in force for the tests that follow.
    ChildResult result = RunInChild([] {
        // The process id in the name keeps runs at the same time from sharing a file.
        const std::string path = "/tmp/tovan_capture_" + std::to_string(getpid()) + ".raw";
        std::vector<int16_t> pattern(48000);
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = int16_t((i * 977) % 65536 - 32768);
        {
            // The inner block closes the stream, and so flushes it, before the driver opens the
            // file.
            std::ofstream file(path, std::ios::binary);
            file.write(reinterpret_cast<const char*>(pattern.data()), std::streamsize(pattern.size() * 2));
        }
        // SDL reads these when it opens its audio, so they must be set before the manager exists.
        // Capture comes from the pattern file, playback goes nowhere, and a delay of 0 keeps the
        // driver from pacing itself.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", path.c_str(), 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        playertests::EnsurePlayerObjectModel();
        // With the fakes off the manager lists SDL's devices, of which the disk driver offers one.
        SetFakeCaptureDevices(nullptr, -1);
        // This applies to systems made later, so it has to come before the manager creates its
        // own.
        AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
        AudioManager* manager = NewObject<AudioManager>();
        manager->Reset();
        SetManagerInContext(kAudioManagerSlot, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        CHILD_CHECK_CODE(manager->GetFMODSystem() != nullptr, __LINE__);
        CHILD_CHECK_CODE(manager->GetRecordDevices().size() == 1, __LINE__);
        const int32_t id = manager->StartRecord(0, false, 1, 48000);
        CHILD_CHECK_CODE(id != 0, __LINE__);
        // Bounded: the driver reads its file as fast as it is asked, well within this.
        for (int tries = 0; tries < 1000 && manager->GetRecordPosition(0) < 4096; ++tries)
            usleep(10000);
        // The wait gives up after 1000 naps of 10 ms, about ten seconds; a driver that delivers
        // nothing ends in this failed check and not in a hang.
        CHILD_CHECK_CODE(manager->GetRecordPosition(0) >= 4096, __LINE__);
        AudioClip* clip = static_cast<AudioClip*>(FindObjectInIdMap(InstanceID(id)));
        std::vector<float> data(4096);
        CHILD_CHECK_CODE(clip->GetData(data.data(), 4096, 0), __LINE__);
        for (size_t i = 0; i < data.size(); ++i)
            CHILD_CHECK_CODE(data[i] == float(pattern[i]) / 32768.0f, __LINE__);
        manager->EndRecord(0);
        std::remove(path.c_str());
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
} // namespace audiotests
