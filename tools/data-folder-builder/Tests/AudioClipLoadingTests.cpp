// Clips written by the data-folder builder, with their encoded data in a resource file, loaded
// through the persistent manager: each sound opens while the clip is read, becomes the clip's
// handle when it is awakened, and plays in the sound kit's offline mode.
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/sound/SoundChannel.h"
#include "Modules/Audio/sound/SoundHandleAPI.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/data-folder-builder/AudioClipAssets.h"

namespace
{
using namespace SoundKit;

// Reads in binary mode so that no byte is altered. A file that cannot be opened gives an empty
// string and no error, so a caller has to test for that itself.
std::string ReadFixture(const char* name)
{
    std::ifstream in(std::string(SOUNDKIT_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The fixtures' tone: a 440 Hz sine of amplitude 0.5 at 44.1 kHz, stored as 16-bit codes.
float ToneSample(size_t n)
{
    // The scale up is 32767 but the scale down is 32768, as in decoding 16-bit samples to float.
    // For n = 25 the sine is almost 1, the code rounds to 16383 and the result is 16383 / 32768,
    // about 0.49997. Rounding here is what lets lossless clips be compared for equality.
    return float(std::nearbyint(0.5 * std::sin(2.0 * M_PI * 440.0 * double(n) / 44100.0) * 32767.0)) / 32768.0f;
}

// Measures pitch by counting whole periods between the first and last upward zero crossings and
// dividing by the time between them. The stride is the number of interleaved channels, of which
// only the first is read. Fewer than two crossings give 0, which no test expecting 440 can mistake
// for a match.
double ZeroCrossingFrequency(const std::vector<float>& samples, size_t stride, int rate)
{
    // Real positions are never negative, so -1 marks that no crossing has been seen yet.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size() / stride; ++i)
    {
        const float a = samples[(i - 1) * stride], b = samples[i * stride];
        if (a < 0.0f && b >= 0.0f)
        {
            // Places the crossing between the two samples by linear interpolation: with -0.01 at
            // index 99 and 0.03 at index 100 it lies at 99.25. The difference cannot be zero,
            // because a is below zero and b is not.
            const double at = double(i - 1) + double(-a) / double(b - a);
            if (first < 0.0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    return crossings > 0 ? double(crossings) * rate / (last - first) : 0.0;
}

// Gives each test a temporary folder as current directory, an audio manager with offline output,
// and the managers needed to load files. Managers that already existed are used as they are; the
// two flags record which ones this fixture created and must destroy.
class AudioClipLoading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        // The file system is created at most once per process, and TearDown leaves it in place for
        // later tests.
        if (!IsFileSystemCreated())
        {
            SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
            CreateFileSystem();
        }
        SetCurrentDirectory(core::string(folder.Path().c_str()));
        ClearFaults();
        // The setting applies to sound systems created afterwards, so it comes before the manager
        // is made and awakened. TearDown puts automatic detection back.
        AudioManager::SetOutputTypeForNewSystems(OUTPUT_OFFLINE);
        manager = NewObject<AudioManager>();
        manager->Reset();
        SetManagerInContext(kAudioManagerSlot, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        // A fatal failure here skips the test body, but TearDown still runs; the ownership flags
        // are then still false, so it destroys no manager that was not created.
        ASSERT_NE(GetSoundManager(), nullptr);
        if (GetAsyncReadManager() == nullptr)
        {
            CreateAsyncReadManager();
            ownsReadManager = true;
        }
        if (GetPersistentManagerPtr() == nullptr)
        {
            CreatePersistentManager();
            ownsPersistentManager = true;
        }
    }
    void TearDown() override
    {
        // Streams are closed and clips destroyed while the managers they depend on still exist.
        // The audio manager goes last because the clips' sounds belong to its system.
        if (GetPersistentManagerPtr())
            GetPersistentManager().UnloadAllStreams();
        for (AudioClip* clip : loaded)
            DestroySingleObject(clip);
        if (ownsPersistentManager)
            DestroyPersistentManager();
        if (ownsReadManager)
            DestroyAsyncReadManager();
        DestroySingleObject(manager);
        AudioManager::SetOutputTypeForNewSystems(OUTPUT_AUTODETECT);
    }
    // Loads the assets file; the clips in the order they were written.
    std::vector<AudioClip*> Load(const char* assetsName)
    {
        const std::string path = folder.Join(assetsName);
        EXPECT_TRUE(GetPersistentManager().LoadStream(path.c_str(), path.c_str()));
        EXPECT_EQ(GetPersistentManager().LoadFileCompletely(path.c_str()), LoadFileResult::kLoaded);
        dynamic_array<InstanceID> ids;
        GetPersistentManager().GetLoadedInstanceIDsOfFile(path.c_str(), ids);
        std::vector<AudioClip*> clips;
        // The list of IDs is used only for its length. Local IDs are taken to run from 1 in the
        // order of writing, so looking them up one by one gives that order whatever the list's own
        // order is.
        for (int64_t local = 1; local <= int64_t(ids.size()); ++local)
        {
            InstanceID id = GetPersistentManager().GetOrCreateInstanceID(GetPersistentManager().FindFileIndex(path.c_str(), false), local);
            clips.push_back(dynamic_cast<AudioClip*>(FindObjectInIdMap(id)));
        }
        // Nulls stay in the returned list, so a test can tell which clip is missing by its index,
        // but they are kept out of the list that TearDown destroys.
        for (AudioClip* clip : clips)
            if (clip)
                loaded.push_back(clip);
        return clips;
    }

    // Declared first and so destroyed last, after the other members.
    TemporaryFolder folder;
    AudioManager* manager = nullptr;
    bool ownsPersistentManager = false;
    bool ownsReadManager = false;
    std::vector<AudioClip*> loaded;
};

TEST_F(AudioClipLoading, EveryPayloadOpensWhileReadAndPlaysItsSamples)
{
    // The order matters: the loop below treats indices 0 and 2, the PCM and FLAC files, as
    // lossless.
    const char* const payloads[] = {"sine_pcm16.wav", "sine.ogg", "sine.flac", "sine.mp3"};
    std::vector<databuilder::AudioClipAsset> assets;
    for (const char* payload : payloads)
    {
        databuilder::AudioClipAsset asset;
        asset.name = payload;
        asset.payload = ReadFixture(payload);
        ASSERT_FALSE(asset.payload.empty()) << payload;
        asset.length = 1.0f;
        assets.push_back(asset);
    }
    std::vector<uint64_t> offsets;
    ASSERT_TRUE(databuilder::WriteAudioClipAssets(folder.Path(), "clips.assets", "clips.resource", assets, &offsets));
    std::vector<AudioClip*> clips = Load("clips.assets");
    ASSERT_EQ(clips.size(), assets.size());
    for (size_t i = 0; i < clips.size(); ++i)
    {
        AudioClip* clip = clips[i];
        ASSERT_NE(clip, nullptr) << payloads[i];
        // All payloads share one resource file, so each clip has to point at the offset where its
        // own data was written.
        EXPECT_EQ(clip->GetResource().m_Offset, offsets[i]);
        EXPECT_EQ(clip->GetPendingSound(), nullptr) << payloads[i];
        ASSERT_EQ(clip->GetLoadState(), kSoundLoaded) << payloads[i];
        EXPECT_EQ(SoundHandleAPI(clip->GetSound()).GetSampleClip(), clip);

        // 9.0 lies far outside the range of audio samples, so a sample that GetData leaves
        // unwritten fails the exact comparison.
        std::vector<float> samples(44100, 9.0f);
        const unsigned frames = SoundHandleAPI(clip->GetSound()).GetLengthPCM();
        // A compressed clip may report more frames than the buffer holds; the limit keeps the read
        // inside it.
        ASSERT_TRUE(clip->GetData(samples.data(), std::min(frames, 44100u), 0)) << payloads[i];
        // Only the lossless formats can return the original codes. Ogg and MP3 change the samples,
        // so for them just the pitch is checked, to within 1 Hz.
        const bool exact = i == 0 || i == 2;
        if (exact)
        {
            ASSERT_EQ(frames, 44100u);
            for (size_t n = 0; n < samples.size(); ++n)
                ASSERT_EQ(samples[n], ToneSample(n)) << payloads[i] << " sample " << n;
        }
        else
            EXPECT_NEAR(ZeroCrossingFrequency(samples, 1, 44100), 440.0, 1.0) << payloads[i];

        // Mixed alone, the clip's channel carries its tone to the output.
        SoundChannel channel = clip->CreateChannel(false, 0);
        ASSERT_TRUE(channel.IsValid()) << payloads[i];
        unsigned blockLength = 0;
        int blocks = 0, outputChannels = 0, rate = 0;
        ASSERT_EQ(manager->GetFMODSystem()->getDSPBufferSize(&blockLength, &blocks), OK);
        ASSERT_EQ(manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, &outputChannels, nullptr, nullptr, nullptr), OK);
        // Half a second in whole blocks, rounded down: at 48000 Hz with blocks of 1024 frames,
        // 24000 / 1024 gives 23 blocks, or 23552 frames.
        const int mixed = int(rate / 2 / int(blockLength));
        std::vector<float> out(size_t(mixed) * blockLength * size_t(outputChannels));
        GetSoundManager()->Update();
        ASSERT_EQ(manager->GetFMODSystem()->mixBlocks(mixed, out.data()), OK);
        // The output is interleaved, so the channel count is the stride.
        EXPECT_NEAR(ZeroCrossingFrequency(out, size_t(outputChannels), rate), 440.0, 1.0) << payloads[i];
        // Stopping the channel and updating once more keeps this clip out of the next one's mix.
        channel->Stop();
        GetSoundManager()->Update();
    }
}

TEST_F(AudioClipLoading, RangesOutsideTheFileOrPathsOutOfTheDataGetNoSound)
{
    databuilder::AudioClipAsset beyond;
    beyond.name = "beyond";
    beyond.payload = ReadFixture("sine_pcm16.wav");
    // One second of 16-bit mono tone is about 88 KB and the file holds two copies, so an extra
    // 1048576 bytes reaches well beyond its end.
    beyond.sizeDelta = 1 << 20;  // past the end of the whole resource file
    databuilder::AudioClipAsset climbing = beyond;
    climbing.name = "climbing";
    // Restores the correct size, leaving the path that climbs out of the folder as the only thing
    // wrong with this clip.
    climbing.sizeDelta = 0;
    climbing.storedSource = "../clips.resource";
    ASSERT_TRUE(databuilder::WriteAudioClipAssets(folder.Path(), "bad.assets", "clips.resource", {beyond, climbing}));
    // Capturing starts after the files are written, so only messages from loading are counted.
    LogCapture log;
    std::vector<AudioClip*> clips = Load("bad.assets");
    ASSERT_EQ(clips.size(), 2u);
    for (AudioClip* clip : clips)
    {
        // A bad reference costs the clip its sound, not its existence: the object is still loaded.
        ASSERT_NE(clip, nullptr);
        EXPECT_FALSE(clip->GetSound().IsValid()) << clip->GetName();
        EXPECT_EQ(clip->GetPendingSound(), nullptr);
    }
    // Two errors in total, with each name found once, means one error per clip and none from
    // elsewhere.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u) << log.All();
    EXPECT_EQ(log.Count("'beyond'"), 1u) << log.All();
    EXPECT_EQ(log.Count("'climbing'"), 1u) << log.All();
}
} // namespace
