// A playback's audio tracks through real stream providers of an AudioSource: the ring's size for
// a video, overflow, frames across the ring's end, and a long stream read on another thread.
#include <atomic>
#include <thread>
#include <vector>
#include <zlib.h>
#include "Modules/Audio/AudioStreamProvider.h"
#include "Modules/Audio/Tests/AudioSourceFixture.h"
#include "Modules/Video/Tests/VideoPlaybackFixtures.h"
#include "Runtime/Testing/LogCapture.h"

namespace videotests
{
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
    AudioStreamProvider* Track(uint16_t track, uint16_t channels)
    {
        playback.SetAudioTrackTarget(track, true, NewSource(Vector3f(0, 0, 0)));
        EXPECT_TRUE(playback.CreateTrackProvider(track, channels, kRate));
        return playback.GetAudioTrackTargets()[track].provider;
    }
    void TearDown() override
    {
        playback.ReleaseForTest();
        audiotests::AudioSourceTest::TearDown();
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
    provider->ring.writePosition.store(provider->ring.capacity - 4000);
    EXPECT_EQ(playback.GetTrackFreeFrames(0), 500u);
    std::vector<float> block(2000, 0.25f);
    LogCapture log;
    EXPECT_TRUE(playback.WriteTrackSamples(0, block.data(), 1000));
    EXPECT_EQ(provider->ring.writePosition.load(), provider->ring.capacity);
    EXPECT_EQ(log.Count("VideoPlayback audio buffer overflow.  500 sample frames discarded."), 1u);
    EXPECT_EQ(playback.GetTrackFreeFrames(0), 0u);
}

TEST_F(VideoAudioTrackTest, SixChannelFramesAcrossTheEndReadBackInChannelOrder)
{
    AudioStreamProvider* provider = Track(0, 6);
    ASSERT_NE(provider, nullptr);
    const uint32_t start = provider->ring.capacity - 100;
    provider->ring.readPosition.store(start);
    provider->ring.writePosition.store(start);
    std::vector<float> block(600);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = float(i);
    LogCapture log;
    EXPECT_TRUE(playback.WriteTrackSamples(0, block.data(), 100));
    EXPECT_EQ(provider->ring.writePosition.load() - start, 2400u);
    EXPECT_EQ(log.Count("overflow"), 0u);
    std::vector<float> out(600, -1.0f);
    EXPECT_EQ(provider->ring.Read(out.data(), 600, 6), 600u);
    EXPECT_EQ(out, block);
}

TEST_F(VideoAudioTrackTest, TracksBeyondTheTableOrWithoutTargetsAreNotWritten)
{
    float sample[2] = {0.0f, 0.0f};
    EXPECT_FALSE(playback.WriteTrackSamples(0, sample, 1));
    playback.SetAudioTrackTarget(3, true, nullptr);
    ASSERT_EQ(playback.GetAudioTrackTargets().size(), 4u);
    for (uint16_t track = 0; track < 3; ++track)
        EXPECT_FALSE(playback.IsTrackEnabled(track));
    EXPECT_TRUE(playback.IsTrackEnabled(3));
    EXPECT_FALSE(playback.HasTrackTarget(3));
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
    objects.pop_back();
    float sample[2] = {0.0f, 0.0f};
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
    constexpr uint64_t kTotalSamples = (uint64_t(64) << 20) / sizeof(float);
    constexpr uint32_t kChunk = 4096;
    std::atomic<uLong> readCrc{0};
    std::thread reader([&] {
        uLong crc = crc32(0L, Z_NULL, 0);
        std::vector<float> out(kChunk);
        for (uint64_t taken = 0; taken < kTotalSamples;)
        {
            const uint32_t n = provider->ring.Read(out.data(), kChunk, 2);
            if (n == 0)
            {
                std::this_thread::yield();
                continue;
            }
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
        const uint32_t frames = uint32_t(std::min<uint64_t>({playback.GetTrackFreeFrames(0), kChunk / 2, (kTotalSamples - sent) / 2}));
        if (frames == 0)
        {
            std::this_thread::yield();
            continue;
        }
        for (uint32_t i = 0; i < frames * 2; ++i)
            block[i] = float(next++ & 0xFFFFFF);
        ASSERT_TRUE(playback.WriteTrackSamples(0, block.data(), frames));
        writtenCrc = crc32(writtenCrc, reinterpret_cast<const Bytef*>(block.data()), uInt(frames * 2 * sizeof(float)));
        sent += frames * 2;
    }
    reader.join();
    EXPECT_EQ(readCrc.load(), writtenCrc);
    EXPECT_EQ(log.Count("overflow"), 0u);
}
} // namespace videotests
