#pragma once
// An offline system and sounds made in memory, shared by the kit's tests.
#include "External/SoundKit/SoundKit.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace SoundKitTesting
{
using namespace SoundKit;

// A sound of interleaved float frames, made through the user-sound path and filled by lock.
Sound* MakeFloatSound(System* system, const std::vector<float>& samples, int channels, int frequency, Mode mode);

// The kit's error messages while alive, one a line; they may arrive from the kit's own threads.
class KeptMessages
{
public:
    KeptMessages();
    ~KeptMessages();
    std::string Text();

private:
    static void Keep(void* context, const char* call, const char* text, Result);
    std::mutex m_Mutex;
    std::string m_Text;
};

// A system on the offline output: 48 kHz float stereo, 1024-frame blocks.
class OfflineSystem
{
public:
    explicit OfflineSystem(int maxChannels = 32, int sampleRate = 48000)
    {
        EXPECT_EQ(System_Create(&system), OK);
        EXPECT_EQ(system->setOutput(OUTPUT_OFFLINE), OK);
        EXPECT_EQ(system->setSoftwareFormat(sampleRate, SOUND_FORMAT_PCMFLOAT, 2, 0, RESAMPLER_LINEAR), OK);
        EXPECT_EQ(system->setDSPBufferSize(1024, 4), OK);
        EXPECT_EQ(system->init(maxChannels, 0, nullptr), OK);
    }
    ~OfflineSystem() { system->release(); }

    std::vector<float> Mix(int blocks)
    {
        std::vector<float> out(size_t(blocks) * 1024 * 2);
        EXPECT_EQ(system->mixBlocks(blocks, out.data()), OK);
        return out;
    }

    Sound* MakeSound(const std::vector<float>& samples, int channels, int frequency, Mode mode = MODE_LOOP_OFF)
    {
        return MakeFloatSound(system, samples, channels, frequency, mode);
    }

    System* system = nullptr;
};

inline std::vector<float> Constant(size_t frames, int channels, float value)
{
    return std::vector<float>(frames * size_t(channels), value);
}

// 440 Hz-style sine frames of `amplitude`, mono.
std::vector<float> Sine(size_t frames, double frequency, int rate, double amplitude);
// The frequency of a mono signal from its rising zero crossings.
double ZeroCrossingFrequency(const float* samples, size_t frames, size_t stride, int rate);
}
