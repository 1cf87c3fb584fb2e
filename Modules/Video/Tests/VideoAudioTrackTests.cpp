// A playback's audio tracks through real stream providers of an AudioSource: the ring's size for
// a video, overflow, frames across the ring's end, and a long stream read on another thread.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include <zlib.h>
#include "Modules/Audio/AudioStreamProvider.h"
#include "Modules/Audio/Tests/AudioSourceFixture.h"
#include "Modules/Video/Playback/VideoMediaMemoryOutput.h"
#include "Modules/Video/Playback/VideoMediaPlayback.h"
#include "Modules/Video/Playback/VideoPlaybackEntryPoints.h"
#include "Modules/Video/Tests/VideoPlaybackFixtures.h"
#include "Modules/Video/Tests/WebMFixtures.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/ThreadId.h"

namespace videotests
{
// The sources' fixture makes its folder the game's data through a file system that it leaves
// behind; the next test of another kind makes its own.
void ReleaseGameData()
{
    // The check lets this run after a test that created no file system. The factory is cleared in
    // either case.
    if (IsFileSystemCreated())
        DestroyFileSystem();
    SetLocalFileSystemFactory(nullptr);
}

// Two seconds of float samples take channels x rate x 4 x 2 bytes, rounded up to a power of two: 2
// x 48000 needs 768000 bytes and gets 1048576, and 6 x 48000 needs 2304000 and gets 4194304. The 1
// x 1 case needs exactly 8 and stays at 8. No channels or no rate gives a capacity of 0.
TEST(VideoAudioRing, HoldsAtLeastTwoSecondsInAPowerOfTwo)
{
    const struct
    {
        uint32_t channels, rate, capacity;
    } cases[] = {
        {2, 48000, 1048576}, {1, 44100, 524288}, {6, 48000, 4194304}, {1, 1, 8}, {0, 48000, 0}, {2, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoAudioRingCapacity(c.channels, c.rate), c.capacity) << c.channels << " x " << c.rate;
}

class VideoAudioTrackTest : public audiotests::AudioSourceTest
{
protected:
    // Gives the track a new source as its target first, because a provider is only made for a
    // track that has one. The returned pointer is the one held in the playback's target table and
    // may be null, so callers assert on it.
    AudioStreamProvider* Track(uint16_t track, uint16_t channels)
    {
        playback.SetAudioTrackTarget(track, true, NewSource(Vector3f(0, 0, 0)));
        EXPECT_TRUE(playback.CreateTrackProvider(track, channels, kRate));
        return playback.GetAudioTrackTargets()[track].provider;
    }
    void TearDown() override
    {
        // The playback lets go of its tracks before the base fixture is torn down, and the file
        // system is released last.
        playback.ReleaseForTest();
        audiotests::AudioSourceTest::TearDown();
        ReleaseGameData();
    }
    ScriptedPlayback playback;
};

TEST_F(VideoAudioTrackTest, AStereoTrackGetsTwoSecondsOfRingAndOverflowIsCutToWholeFrames)
{
    AudioStreamProvider* provider = Track(0, 2);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->ring.capacity, 1048576u);
    // Leave 4000 bytes free, then offer 1000 frames (8000 bytes).
    provider->ring.readPosition.store(0);
    // The positions are byte counts. With the reader at 0, this leaves 4000 bytes free, which is
    // 500 stereo frames of 8 bytes.
    provider->ring.writePosition.store(provider->ring.capacity - 4000);
    EXPECT_EQ(playback.GetTrackFreeFrames(0), 500u);
    std::vector<float> block(2000, 0.25f);
    LogCapture log;
    // A write that is cut short still reports success. Only the 500 frames that fit are stored, so
    // the write position ends exactly one capacity ahead of the reader and the ring is full.
    EXPECT_TRUE(playback.WriteTrackSamples(0, block.data(), 1000));
    EXPECT_EQ(provider->ring.writePosition.load(), provider->ring.capacity);
    EXPECT_EQ(log.Count("VideoPlayback audio buffer overflow.  500 sample frames discarded."), 1u);
    EXPECT_EQ(playback.GetTrackFreeFrames(0), 0u);
}

TEST_F(VideoAudioTrackTest, SixChannelFramesAcrossTheEndReadBackInChannelOrder)
{
    AudioStreamProvider* provider = Track(0, 6);
    ASSERT_NE(provider, nullptr);
    // A six-channel frame is 24 bytes, so 100 bytes hold four whole frames and 4 bytes of the
    // fifth. That frame has its first channel before the ring's end and the other five after it,
    // which would expose a copy that wraps by whole frames.
    const uint32_t start = provider->ring.capacity - 100;
    provider->ring.readPosition.store(start);
    provider->ring.writePosition.store(start);
    std::vector<float> block(600);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = float(i);
    LogCapture log;
    EXPECT_TRUE(playback.WriteTrackSamples(0, block.data(), 100));
    // The write position keeps counting past the capacity instead of wrapping, so the difference
    // is the bytes written: 100 frames x 24.
    EXPECT_EQ(provider->ring.writePosition.load() - start, 2400u);
    EXPECT_EQ(log.Count("overflow"), 0u);
    // The fill of -1 lies outside the written values 0 to 599, so a sample that was not read back
    // shows up.
    std::vector<float> out(600, -1.0f);
    // Read takes and returns a number of samples, not frames: 100 frames x 6 channels is 600.
    EXPECT_EQ(provider->ring.Read(out.data(), 600, 6), 600u);
    EXPECT_EQ(out, block);
}

TEST_F(VideoAudioTrackTest, TracksBeyondTheTableOrWithoutTargetsAreNotWritten)
{
    float sample[2] = {0.0f, 0.0f};
    // No target has been set yet, so the table has no entry for track 0.
    EXPECT_FALSE(playback.WriteTrackSamples(0, sample, 1));
    // Setting track 3 grows the table to four entries, and the skipped tracks 0 to 2 stay
    // disabled. Being enabled and having a target are separate: a null source enables the track
    // without giving it anywhere to play.
    playback.SetAudioTrackTarget(3, true, nullptr);
    ASSERT_EQ(playback.GetAudioTrackTargets().size(), 4u);
    for (uint16_t track = 0; track < 3; ++track)
        EXPECT_FALSE(playback.IsTrackEnabled(track));
    EXPECT_TRUE(playback.IsTrackEnabled(3));
    EXPECT_FALSE(playback.HasTrackTarget(3));
    // Having no source to attach to does not count as a failure: the call returns true, but the
    // provider stays null, so writes are refused and no frames are free.
    EXPECT_TRUE(playback.CreateTrackProvider(3, 2, kRate));
    EXPECT_EQ(playback.GetAudioTrackTargets()[3].provider, nullptr);
    EXPECT_FALSE(playback.WriteTrackSamples(3, sample, 1));
    EXPECT_EQ(playback.GetTrackFreeFrames(3), 0u);
}

TEST_F(VideoAudioTrackTest, ADestroyedSourceStopsTheWritesAndItsProviderIsFreedAtTheNextUpdate)
{
    AudioStreamProvider* provider = Track(0, 2);
    ASSERT_NE(provider, nullptr);
    DestroyGameObjectHierarchy(*objects.back());
    // The list must not keep a pointer to the object just destroyed.
    objects.pop_back();
    float sample[2] = {0.0f, 0.0f};
    // The write is refused as soon as the source is gone, before any update has run. The table
    // entry itself is cleared by the refresh that follows.
    EXPECT_FALSE(playback.WriteTrackSamples(0, sample, 1));
    playback.RefreshForTest();
    EXPECT_EQ(playback.GetAudioTrackTargets()[0].provider, nullptr);
    EXPECT_FALSE(playback.GetAudioTrackTargets()[0].active);
}

// 64 MiB of stereo frames, written as the playback writes (only what is free) while another
// thread reads as the mixer does; both sides checksum what passed.
TEST_F(VideoAudioTrackTest, AStreamReadOnAnotherThreadArrivesWhole)
{
    AudioStreamProvider* provider = Track(0, 2);
    ASSERT_NE(provider, nullptr);
    // This is 16777216 samples. The data is 64 times the ring's 1048576 bytes, so the positions
    // pass the ring's end many times.
    constexpr uint64_t kTotalSamples = (uint64_t(64) << 20) / sizeof(float);
    constexpr uint32_t kChunk = 4096;
    std::atomic<uLong> readCrc{0};
    std::thread reader([&] {
        uLong crc = crc32(0L, Z_NULL, 0);
        std::vector<float> out(kChunk);
        for (uint64_t taken = 0; taken < kTotalSamples;)
        {
            // Zero means that the ring is empty for now, not that the stream has ended. Only the
            // sample count ends the loop.
            const uint32_t n = provider->ring.Read(out.data(), kChunk, 2);
            if (n == 0)
            {
                std::this_thread::yield();
                continue;
            }
            // A running CRC does not depend on how the data is divided, so reads and writes may
            // use different block sizes.
            crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data()), uInt(n * sizeof(float)));
            taken += n;
        }
        readCrc.store(crc);
    });
    uLong writtenCrc = crc32(0L, Z_NULL, 0);
    std::vector<float> block(kChunk);
    uint64_t next = 0;
    LogCapture log;
    for (uint64_t sent = 0; sent < kTotalSamples;)
    {
        // Asking for no more than the free frames keeps the write from being cut. The chunk of
        // 4096 samples is halved because this counts stereo frames.
        const uint32_t frames = uint32_t(std::min<uint64_t>({playback.GetTrackFreeFrames(0), kChunk / 2, (kTotalSamples - sent) / 2}));
        if (frames == 0)
        {
            std::this_thread::yield();
            continue;
        }
        // The counter stays below 2^24 over the whole stream, and a float holds such integers
        // exactly. Each sample is therefore distinct, and a lost, repeated or swapped one changes
        // the checksum.
        for (uint32_t i = 0; i < frames * 2; ++i)
            block[i] = float(next++ & 0xFFFFFF);
        ASSERT_TRUE(playback.WriteTrackSamples(0, block.data(), frames));
        writtenCrc = crc32(writtenCrc, reinterpret_cast<const Bytef*>(block.data()), uInt(frames * 2 * sizeof(float)));
        sent += frames * 2;
    }
    // The reader stores its checksum just before it ends, so the value is complete only after the
    // join.
    reader.join();
    EXPECT_EQ(readCrc.load(), writtenCrc);
    EXPECT_EQ(log.Count("overflow"), 0u);
}

// a.webm's 440 Hz stereo tone played by a looping playback through an AudioSource and mixed
// offline: the presented frames carry their samples into the source's ring.
class VideoPlaybackSoundTest : public audiotests::AudioSourceTest
{
protected:
    void SetUp() override
    {
        audiotests::AudioSourceTest::SetUp();
        ASSERT_FALSE(WebMFixtureFolder().empty());
        // The static keeps the result for later tests in the same process, so the root is added
        // once.
        static bool rooted = AddConfinementRoot(WebMFixtureFolder().c_str());
        ASSERT_TRUE(rooted);
        static bool graphics = [] {
            CreateGraphicsCapsInstance();
            if (!IsGfxDevice())
                SetGfxDevice(TOVAN_NEW(NullGfxDevice, kMemGfxDevice)());
            return true;
        }();
        (void)graphics;
        SetMainThreadId();
        CreateJobSystem(2);
        timeManager = NewObject<TimeManager>();
        SetManagerInContext(kTimeManagerSlot, timeManager);
        timeManager->ResetTime();
    }
    void TearDown() override
    {
        // Playbacks go first, then the main-thread jobs still queued are run while the job system
        // exists. Only then is it stopped and destroyed.
        ShutdownPlaybacks();
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        StopJobSystem();
        DestroyJobSystem();
        // The test creates the texture midway, so it is still null if an earlier assertion ended
        // the test.
        if (target)
            DestroySingleObject(target);
        // The slot is emptied first so that the context does not point to a destroyed manager.
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(timeManager);
        audiotests::AudioSourceTest::TearDown();
        ReleaseGameData();
    }
    // Finished background work is delivered before the playbacks update, so the update sees it in
    // the same frame.
    void Frame()
    {
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        UpdatePlaybacks();
    }

    playertests::ScopedFakeTimeManagerClock fake;
    TimeManager* timeManager = nullptr;
    Texture2D* target = nullptr;
};

TEST_F(VideoPlaybackSoundTest, TheClipsToneReachesTheMixAt440Hz)
{
    const std::string path = WebMFixture("a.webm");
    VideoPlayback* playback = CreateClipPlayback(core::string(path.c_str()), core::string(), 0, 0, 6, false, false, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(playback, nullptr);
    playback->SetLooping(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The wait is on real time, since the fake clock stands still here. An error status or 20
    // seconds ends it early.
    while (!playback->IsReady() && playback->GetStatus() == 0 && std::chrono::steady_clock::now() < until)
    {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(playback->IsReady());
    ASSERT_EQ(playback->GetAudioTrackCount(), 1u);
    playback->SetAudioTrackTarget(0, true, NewSource(Vector3f(0, 0, 0)));
    // The playback is already prepared, so setting the target is enough to get a provider without
    // a separate call.
    AudioStreamProvider* provider = playback->GetAudioTrackTargets()[0].provider;
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->ring.capacity, 1048576u);
    target = NewObject<Texture2D>();
    ASSERT_TRUE(target->InitTexture(64, 48, TextureFormat::RGBA32, 0, 1, 1));
    playback->Play();
    // These casts are unchecked and rely on the clip playback being a VideoMediaPlayback with a
    // memory output.
    VideoMediaMemoryOutput& output = *static_cast<VideoMediaMemoryOutput*>(static_cast<VideoMediaPlayback*>(playback)->GetOutput());
    for (int step = 0; step < 30; ++step)
    {
        // The game's time moves by 1/30 s a step and ends at 29/30 s, however long decoding really
        // takes.
        fake.clock.Set(step / 30.0);
        const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits until eight frames are ready or the output is full, so that a slow machine does
        // not present too few frames and leave the ring short of sound.
        while (output.HasRoom() && output.GetReadyCount() < 8 && std::chrono::steady_clock::now() < due)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        playback->PresentCurrentFrame(target, nullptr);
        Frame();
        AudioFrame();
    }
    // Available counts bytes, and a stereo float frame is 8 of them.
    const uint32_t written = provider->ring.Available() / (2 * sizeof(float));
    ASSERT_GT(written, 12000u);  // at least a quarter second of sound
    const std::vector<float> mixed = Mix(12000);
    // Rules out silence before the frequency is measured.
    EXPECT_GT(Peak(mixed), 0.1f);
    EXPECT_NEAR(MeasuredFrequency(mixed), 440.0f, 5.0f);
}
} // namespace videotests
