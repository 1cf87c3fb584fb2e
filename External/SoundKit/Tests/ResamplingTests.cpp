// A voice at another rate than the output's, a changed frequency, and untouched samples at ratio 1.
#include "External/SoundKit/Tests/SoundKitTestSupport.h"

namespace
{
using namespace SoundKitTesting;

std::vector<float> Left(const std::vector<float>& stereo)
{
    std::vector<float> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = stereo[2 * i];
    return left;
}

// Gives the index just past the last nonzero sample, so zero crossings inside the sound do not
// shorten it; all silence gives 0.
size_t SoundingFrames(const std::vector<float>& mono)
{
    size_t last = 0;
    for (size_t i = 0; i < mono.size(); ++i)
        if (mono[i] != 0.0f)
            last = i + 1;
    return last;
}

TEST(SoundKitResampling, LowerRateSoundKeepsItsPitchAndLength)
{
    OfflineSystem offline;
    Sound* sound = offline.MakeSound(Sine(22050, 440.0, 22050, 0.5), 1, 22050);
    Channel* channel = nullptr;
    ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
    // 60 blocks are 61440 frames, more than the 48000 that one second of sound fills at the output
    // rate, so the end of the sound falls inside the mix.
    std::vector<float> left = Left(offline.Mix(60));
    EXPECT_NEAR(ZeroCrossingFrequency(left.data(), 48000, 1, 48000), 440.0, 1.0);
    // The length may be off by one block of 1024 frames.
    EXPECT_NEAR(double(SoundingFrames(left)), 48000.0, 1024.0);
}

TEST(SoundKitResampling, DoubledFrequencyDoublesThePitch)
{
    OfflineSystem offline;
    Sound* sound = offline.MakeSound(Sine(22050, 440.0, 22050, 0.5), 1, 22050, MODE_LOOP_NORMAL);
    Channel* channel = nullptr;
    ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
    // Twice the recorded 22050, so 440 Hz becomes 880. The loop now lasts 24000 output frames and
    // wraps once within the 40960 mixed; the sine holds 440 whole periods, so the seam adds no
    // false crossing.
    ASSERT_EQ(channel->setFrequency(44100.0f), OK);
    std::vector<float> left = Left(offline.Mix(40));
    EXPECT_NEAR(ZeroCrossingFrequency(left.data(), left.size(), 1, 48000), 880.0, 2.0);
}

TEST(SoundKitResampling, RatioOneReachesTheOutputBitExact)
{
    OfflineSystem offline;
    std::vector<float> mono = Sine(48000, 440.0, 48000, 0.5);
    std::vector<float> stereo(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
    {
        stereo[2 * i] = mono[i];
        // The right channel is inverted and quieter, so swapped or blended channels would fail the
        // comparison.
        stereo[2 * i + 1] = -mono[i] * 0.3f;
    }
    Sound* sound = offline.MakeSound(stereo, 2, 48000);
    Channel* channel = nullptr;
    ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
    // 47 blocks are 48128 frames, the fewest whole blocks that cover the sound's 48000.
    std::vector<float> out = offline.Mix(47);
    for (size_t i = 0; i < stereo.size(); ++i)
        ASSERT_EQ(out[i], stereo[i]) << "sample " << i;
}
}
