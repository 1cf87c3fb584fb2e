// Sample streams: the ring a video's sound is written into, its reader, and the providers a
// source plays, mutes and lets go. The tests write the ring as the video side would.
#include <vector>
#include "Modules/Audio/AudioSampleRingBuffer.h"
#include "Modules/Audio/AudioStreamProvider.h"
#include "Modules/Audio/Tests/AudioSourceFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace audiotests
{
using namespace SoundKit;

// The capacity is one second of float samples in bytes, rounded up to a power of two: 2 * 48000 *
// 4 = 384000 becomes 524288. Channel counts outside 1 to 8 and rates outside 1 to 192000 give 0.
TEST(AudioSampleRing, CapacityIsOneToTwoSecondsAndNeedsAFormat)
{
    const struct
    {
        uint32_t channels, rate, capacity;
    } cases[] = {
        {2, 48000, 524288}, {1, 44100, 262144}, {6, 48000, 2097152}, {8, 192000, 8388608},
        {0, 48000, 0}, {9, 48000, 0}, {2, 0, 0}, {2, 192001, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioSampleRingBuffer::CapacityFor(c.channels, c.rate), c.capacity) << c.channels << " x " << c.rate;
}

// 3-float frames in a 64-byte ring: the sixth frame lies across the end and still comes out whole,
// and every frame after it stays aligned.
TEST(AudioSampleRing, AFrameAcrossTheEndComesOutWhole)
{
    AudioSampleRingBuffer ring;
    ASSERT_TRUE(ring.Allocate(64));
    std::vector<float> written;
    float next = 1.0f;
    std::vector<float> out(30);
    // Each round moves three frames of 12 bytes and empties the ring again. Five frames fill bytes
    // 0 to 59, so the sixth, in the second round, starts at 60 and ends past 64. Six rounds pass
    // 216 bytes, crossing the end three times.
    for (int round = 0; round < 6; ++round)
    {
        std::vector<float> frames(9);
        for (float& value : frames)
            value = next++;
        ASSERT_EQ(ring.Write(frames.data(), 9, 3), 9u);
        written.insert(written.end(), frames.begin(), frames.end());
        // Both calls count floats, not frames. The read asks for 30 and gets the 9 that are there.
        ASSERT_EQ(ring.Read(out.data(), 30, 3), 9u);
        for (int i = 0; i < 9; ++i)
            ASSERT_EQ(out[size_t(i)], written[written.size() - 9 + size_t(i)]) << "round " << round;
    }
    // A writer never overruns the reader: 64 bytes hold five whole frames.
    std::vector<float> many(30, 1.0f);
    // The ring is empty here, yet only 60 of its 64 bytes are used: the remaining 4 cannot hold a
    // 12-byte frame, so no partial one is written.
    EXPECT_EQ(ring.Write(many.data(), 30, 3), 15u);
    EXPECT_LT(ring.FreeBytes(), 12u);
    ring.Free();
}

// Providers normally go through their source. Those whose source has been destroyed are listed in
// orphans, and the fixture destroys them before the base teardown runs.
class StreamProvider : public AudioSourceTest
{
protected:
    void TearDown() override
    {
        for (AudioStreamProvider* provider : orphans)
            AudioStreamProvider::Destroy(provider);
        AudioSourceTest::TearDown();
    }
    std::vector<AudioStreamProvider*> orphans;
};

TEST_F(StreamProvider, RefusesFormatsWithoutARing)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    LogCapture log;
    // Each refusal returns null, adds nothing to the source and logs one message, hence the count
    // of 2 below.
    EXPECT_EQ(source->CreateStreamProvider(0, 48000), nullptr);
    EXPECT_EQ(source->CreateStreamProvider(2, 0), nullptr);
    EXPECT_EQ(source->GetStreamProviderCount(), 0u);
    EXPECT_EQ(log.Count("A sample stream needs 1 to 8 channels"), 2u);
    AudioStreamProvider* mono = source->CreateStreamProvider(1, 44100);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->ring.capacity, 262144u);
    source->DestroyStreamProvider(mono);
    EXPECT_EQ(source->GetStreamProviderCount(), 0u);
}

TEST_F(StreamProvider, ASecondOfWrittenRampPlaysIntact)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    AudioStreamProvider* provider = source->CreateStreamProvider(2, kRate);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->ring.capacity, 524288u);
    char name[32] = {};
    ASSERT_EQ(provider->dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr), OK);
    EXPECT_STREQ(name, "Video Audio");
    std::vector<float> ramp(size_t(kRate) * 2);
    // The ramp runs from -1000 / 1024 to 999 / 1024. These steps are exact in a float and stay
    // within full scale, so the mix can be compared bit for bit.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(int(i % 2000) - 1000) / 1024.0f;
    // The whole second fits in the ring, so a single write before any mixing is enough.
    ASSERT_EQ(provider->ring.Write(ramp.data(), uint32_t(ramp.size()), 2), ramp.size());
    AudioFrame();
    // One block more than was written is mixed, so that the silence after the ramp can be checked
    // too.
    std::vector<float> out = Mix(uint64_t(kRate) + uint64_t(blockLength));
    for (size_t i = 0; i < ramp.size(); ++i)
        ASSERT_EQ(out[i], ramp[i]) << i;
    // Then the ring is dry: silence, and the stream plays on.
    for (size_t i = ramp.size(); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    source->DestroyStreamProvider(provider);
}

TEST_F(StreamProvider, AShortReadFillsSilenceAndTakesOnlyWhatWasThere)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    AudioStreamProvider* provider = source->CreateStreamProvider(2, kRate);
    ASSERT_NE(provider, nullptr);
    std::vector<float> frames(20);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = float(i + 1);
    provider->ring.Write(frames.data(), 20, 2);
    std::vector<float> out(32, -1.0f);
    // The callback is called directly with a hand-made state, which allows an exact request: 16
    // stereo frames, or 32 values, when only 20 values were written.
    DSPState state{provider->dsp, nullptr};
    ASSERT_EQ(AudioStreamProvider::ReadCallback(&state, nullptr, out.data(), 16, 2, 2), OK);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(out[i], frames[i]);
    for (size_t i = 20; i < 32; ++i)
        EXPECT_EQ(out[i], 0.0f);
    // The position is in bytes and advances by the 20 floats that were read, 80 bytes, not by the
    // 128 requested. Otherwise the reader would pass the writer.
    EXPECT_EQ(provider->ring.readPosition.load(), 80u);
    source->DestroyStreamProvider(provider);
}

TEST_F(StreamProvider, ADisabledSourceMutesItsStreamsAndEnablingRestoresItsOwnMute)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    AudioStreamProvider* provider = source->CreateStreamProvider(2, kRate);
    ASSERT_NE(provider, nullptr);
    // Asks the kit's channel, not the source, so it shows what is actually heard.
    auto muted = [&] {
        bool mute = false;
        EXPECT_EQ(provider->channel->GetFMODChannel()->getMute(&mute), OK);
        return mute;
    };
    EXPECT_FALSE(muted());
    for (bool ownMute : {false, true})
    {
        source->SetEnabled(false);
        ASSERT_TRUE(provider->channel.IsValid());
        EXPECT_TRUE(muted());
        bool playing = false;
        EXPECT_EQ(provider->channel->GetFMODChannel()->isPlaying(&playing), OK);
        EXPECT_TRUE(playing);
        // The mute is changed while the source is disabled. Enabling must then apply this value
        // instead of simply unmuting, which is why both values are tried.
        source->SetMute(ownMute);
        source->SetEnabled(true);
        EXPECT_EQ(muted(), ownMute);
        ChannelGroup* group = nullptr;
        ASSERT_EQ(provider->channel->GetFMODChannel()->getChannelGroup(&group), OK);
        // Disabling and enabling must also leave the channel routed to the source's dry group.
        EXPECT_EQ(group, source->GetDryGroup());
    }
    source->DestroyStreamProvider(provider);
}

TEST_F(StreamProvider, ADestroyedSourceLetsItsStreamsGoButNotTheirRecords)
{
    AudioSource* source = NewSource(Vector3f(0, 0, 0));
    AudioStreamProvider* provider = source->CreateStreamProvider(2, kRate);
    ASSERT_NE(provider, nullptr);
    // Kept separately because the provider's own pointer is cleared with the source. Asking the
    // old unit for its state then has to fail as an invalid handle, which shows that it was
    // released.
    DSP* dsp = provider->dsp;
    DestroyGameObjectHierarchy(*objects.back());
    objects.pop_back();
    // With its source gone, nothing else frees the record, so it is handed to TearDown.
    orphans.push_back(provider);
    EXPECT_TRUE(provider->stopped.load());
    EXPECT_FALSE(provider->channel.IsValid());
    EXPECT_EQ(provider->dsp, nullptr);
    bool active = false;
    EXPECT_EQ(dsp->getActive(&active), ERR_INVALID_HANDLE);
    // The ring stays for the writer until the record is destroyed.
    EXPECT_NE(provider->ring.data, nullptr);
}
} // namespace audiotests
