#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include "Modules/Audio/mixer/MixerEffectUnits.h"
#include "Modules/Audio/mixer/MixerLevels.h"
#include "Modules/Audio/mixer/MixerMeter.h"

namespace mixertests
{
namespace
{
AudioEffectState StateWith(void* effectData, float* sideChain = nullptr, uint32_t sideChainLength = 0, uint32_t sampleRate = 48000)
{
    AudioEffectState state{};
    state.effectData = effectData;
    state.sideChainBuffer = sideChain;
    state.sideChainLength = sideChainLength;
    state.sampleRate = sampleRate;
    return state;
}

std::vector<float> Ramp(uint32_t frames, int channels)
{
    std::vector<float> block(size_t(frames) * channels);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.25f + 0.001f * float(i);
    return block;
}

float MeterDecibels(float meanSquare)
{
    return 10.0f * std::log10(meanSquare);
}
}

TEST(MixerFader, AGainNearOnePassesTheBlockAndOtherGainsRampFromTheLastGain)
{
    const uint32_t frames = 64;
    MixerFaderState fader;
    fader.flags.Set(kMixerFaderApplyGain);
    fader.runningGain.Set(1.0f);
    AudioEffectState state = StateWith(&fader);
    const std::vector<float> input = Ramp(frames, 2);
    std::vector<float> output(input.size());

    fader.targetGain.Set(1.0005f);
    FaderProcess(&state, const_cast<float*>(input.data()), output.data(), frames, 2, 2);
    EXPECT_EQ(output, input);
    EXPECT_EQ(fader.runningGain.Get(), 1.0f);

    fader.targetGain.Set(0.5f);
    FaderProcess(&state, const_cast<float*>(input.data()), output.data(), frames, 2, 2);
    EXPECT_EQ(output[0], input[0]);
    EXPECT_EQ(output[1], input[1]);
    const float last = 1.0f - 0.5f / frames * (frames - 1);
    EXPECT_NEAR(output[2 * (frames - 1)] / input[2 * (frames - 1)], last, 1e-5f);
    EXPECT_NEAR(fader.runningGain.Get(), 0.5f, 1e-5f);

    // Back to 0 dB: passed through at once, and the running gain stays for the next ramp.
    fader.targetGain.Set(1.0f);
    FaderProcess(&state, const_cast<float*>(input.data()), output.data(), frames, 2, 2);
    EXPECT_EQ(output, input);
    EXPECT_NEAR(fader.runningGain.Get(), 0.5f, 1e-5f);
}

// Every sample of a ramp is its input times running + step x frame, to the bit, whatever the block's
// length against the loops' two- and four-frame steps, and whatever the channel count.
TEST(MixerFader, EverySampleOfARampIsItsInputTimesItsFramesGain)
{
    const uint32_t blockLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 1023, 1024};
    for (const int channels : {1, 2, 3})
        for (const uint32_t frames : blockLengths)
        {
            MixerFaderState fader;
            fader.flags.Set(kMixerFaderApplyGain);
            fader.runningGain.Set(0.8f);
            fader.targetGain.Set(0.3f);
            AudioEffectState state = StateWith(&fader);
            const std::vector<float> input = Ramp(frames, channels);
            std::vector<float> output(input.size(), -1.0f);
            FaderProcess(&state, const_cast<float*>(input.data()), output.data(), frames, channels, channels);
            const float step = (0.3f - 0.8f) / float(frames);
            for (uint32_t f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c)
                {
                    SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames, frame " << f);
                    ASSERT_EQ(output[f * channels + c], input[f * channels + c] * (0.8f + step * float(f)));
                }
            EXPECT_EQ(fader.runningGain.Get(), 0.8f + step * float(frames));
        }
}

TEST(MixerFader, ASteadySineMetersMinusThreeDecibelsAndAHeldLevelFallsAfterTwoSeconds)
{
    const float rate = 8000.0f;
    MixerFaderState fader;
    fader.flags.Set(kMixerFaderMeter);
    InitMeterCoefficients(fader, rate);
    EXPECT_EQ(fader.holdLength, 16000);
    AudioEffectState state = StateWith(&fader);

    const uint32_t frames = 1000;
    std::vector<float> block(frames), output(frames);
    uint32_t position = 0;
    auto run = [&](float amplitude, float seconds, bool sine = true) {
        for (int b = 0; b < int(seconds * rate) / int(frames); ++b)
        {
            for (uint32_t i = 0; i < frames; ++i, ++position)
                block[i] = sine ? amplitude * std::sin(2.0f * 3.14159265f * 500.0f * float(position) / rate) : amplitude;
            FaderProcess(&state, block.data(), output.data(), frames, 1, 1);
        }
    };
    run(1.0f, 2.0f);
    EXPECT_NEAR(MeterDecibels(fader.channels[0].meanSquare.Get()), -3.01f, 0.05f);
    EXPECT_NEAR(MeterDecibels(fader.overallMeanSquare.Get()), -3.01f, 0.05f);
    // A steady level rises without ripple, so its hold starts when the silence does.
    run(1.0f, 0.125f, false);
    const float held = fader.channels[0].heldMeanSquare.Get();

    run(0.0f, 1.875f);
    EXPECT_EQ(fader.channels[0].heldMeanSquare.Get(), held);
    run(0.0f, 0.125f);
    run(0.0f, 1.0f);
    // Two seconds of hold, then about 5 dB per second as read: 10^-0.5 per second on the square,
    // whose per-sample factor comes from the fast power and makes 4.75 dB.
    EXPECT_NEAR(MeterDecibels(fader.channels[0].heldMeanSquare.Get()) - MeterDecibels(held), -4.75f, 0.05f);
}

namespace
{
// The meter frame by frame, as its rule reads; its countdown rests at -1 once a hold has run out.
struct ReferenceMeter
{
    float meanSquare[kMixerMeteredChannels] = {}, held[kMixerMeteredChannels] = {};
    int32_t hold[kMixerMeteredChannels] = {};
    float overallMeanSquare = 0.0f, overallHeld = 0.0f;

    void Process(const MixerFaderState& fader, const float* block, uint32_t frames, int channels)
    {
        const int metered = std::min(channels, kMixerMeteredChannels);
        for (uint32_t f = 0; f < frames; ++f)
        {
            overallMeanSquare = overallHeld = 0.0f;
            for (int c = 0; c < metered; ++c)
            {
                const float x = block[f * channels + c];
                meanSquare[c] = meanSquare[c] + (x * x - meanSquare[c]) * fader.meanSquareCoefficient + 1e-16f;
                if (meanSquare[c] > held[c])
                {
                    held[c] = meanSquare[c];
                    hold[c] = fader.holdLength;
                }
                else if (--hold[c] < 0)
                {
                    hold[c] = -1;
                    held[c] = held[c] * fader.holdRelease + 1e-16f;
                }
                overallMeanSquare = std::max(overallMeanSquare, meanSquare[c]);
                overallHeld = std::max(overallHeld, held[c]);
            }
        }
    }
};

// Bursts of a tone between silences, louder on higher channels, so levels rise, hold, fall and
// rise again.
float BurstSample(uint32_t frame, int channel)
{
    const uint32_t period = 700 + 90 * uint32_t(channel);
    const bool sounding = frame % period < period / 3;
    return sounding ? (0.2f + 0.1f * float(channel)) * std::sin(0.05f * float(frame) * float(channel + 1)) : 0.0f;
}
}

// Whatever the channel count, block length and hold, the meter agrees with its frame-by-frame
// rule: the same countdowns, and levels equal up to rounding. The unit's own choice of scan is
// checked, and the four-lane scan as well where the processor would take the wider one.
TEST(MixerFader, TheMeterFollowsItsRuleFrameByFrame)
{
    struct Case
    {
        int channels;
        int32_t holdLength;
        float coefficient = 0.01f;  // a quick meter, so that short bursts reach it
    };
    // A zero coefficient, as the mixer's faders other than the first have, keeps the mean square at
    // its floor's growth.
    const Case cases[] = {{1, 300}, {2, 300}, {2, 2}, {2, 0}, {2, 8}, {2, 13}, {2, 300, 0.0f}, {3, 300}, {8, 50}, {10, 300}};
    const uint32_t blockLengths[] = {256, 5, 1, 64, 3, 1024, 7, 8, 9, 12, 15, 17};
    const bool fourLanesToo = MixerMeterLanesAvailable(MixerMeterLanes::Eight);
    for (const bool fourLanes : {false, true})
        for (const Case& c : cases)
        {
            if (fourLanes && !fourLanesToo)
                continue;
            MixerFaderState fader;
            fader.flags.Set(kMixerFaderMeter);
            InitMeterCoefficients(fader, 8000.0f);
            fader.meanSquareCoefficient = c.coefficient;
            fader.holdLength = c.holdLength;
            fader.holdRelease = 0.99f;
            AudioEffectState state = StateWith(&fader);
            ReferenceMeter reference;
            uint32_t position = 0;
            for (int round = 0; round < 12; ++round)
                for (uint32_t frames : blockLengths)
                {
                    std::vector<float> block(size_t(frames) * c.channels), output(block.size());
                    for (uint32_t f = 0; f < frames; ++f)
                        for (int ch = 0; ch < c.channels; ++ch)
                            block[f * c.channels + ch] = BurstSample(position + f, ch);
                    position += frames;
                    if (fourLanes)
                        MeterBlock(fader, block.data(), frames, c.channels, MixerMeterLanes::Four);
                    else
                        FaderProcess(&state, block.data(), output.data(), frames, c.channels, c.channels);
                    reference.Process(fader, block.data(), frames, c.channels);
                    for (int ch = 0; ch < std::min(c.channels, kMixerMeteredChannels); ++ch)
                    {
                        SCOPED_TRACE(testing::Message() << (fourLanes ? "four lanes, " : "") << c.channels << " channels, coefficient " << c.coefficient << ", hold " << c.holdLength << ", frame " << position << ", channel " << ch);
                        ASSERT_NEAR(fader.channels[ch].meanSquare.Get(), reference.meanSquare[ch], 1e-4f * reference.meanSquare[ch]);
                        ASSERT_NEAR(fader.channels[ch].heldMeanSquare.Get(), reference.held[ch], 1e-4f * reference.held[ch]);
                        ASSERT_EQ(fader.channels[ch].holdCountdown.Get(), reference.hold[ch]);
                    }
                    ASSERT_NEAR(fader.overallMeanSquare.Get(), reference.overallMeanSquare, 1e-4f * reference.overallMeanSquare);
                    ASSERT_NEAR(fader.overallHeldLevel.Get(), reference.overallHeld, 1e-4f * reference.overallHeld);
                }
        }
}

TEST(MixerFader, SuspensionCountsDownByBlocksAndNeverBelowZero)
{
    MixerFaderState fader;
    fader.flags.Set(kMixerFaderSuspendDetection);
    fader.suspendCountdown.Set(100);
    AudioEffectState state = StateWith(&fader);
    std::vector<float> block(64 * 2, 0.0f), output(block.size());
    FaderProcess(&state, block.data(), output.data(), 64, 2, 2);
    EXPECT_EQ(fader.suspendCountdown.Get(), 36);
    FaderProcess(&state, block.data(), output.data(), 64, 2, 2);
    EXPECT_EQ(fader.suspendCountdown.Get(), 0);
    fader.suspendCountdown.Set(-1);
    FaderProcess(&state, block.data(), output.data(), 64, 2, 2);
    EXPECT_EQ(fader.suspendCountdown.Get(), -1);
}

TEST(MixerSendReceive, ASendAtZeroDecibelsAddsItsSignalToTheReceiveWithinTheSlice)
{
    const uint32_t frames = 32;
    MixerEffectRuntime send;
    send.wetLevel.Set(1.0f);
    send.sendLevel = 1.0f;
    // One frame of canary past the slice: a longer block must not reach it.
    std::vector<float> slice(frames * 2 + 2, 0.0f);
    AudioEffectState sendState = StateWith(&send, slice.data(), frames * 2);
    const std::vector<float> input = Ramp(frames * 2, 2);
    std::vector<float> output(input.size());
    slice[frames * 2] = 7.0f;
    SendProcess(&sendState, const_cast<float*>(input.data()), output.data(), frames * 2, 2, 2);
    EXPECT_EQ(output, input);
    for (uint32_t i = 0; i < frames * 2; ++i)
        EXPECT_EQ(slice[i], input[i]);
    EXPECT_EQ(slice[frames * 2], 7.0f);
    slice[frames * 2] = 0.0f;

    AudioEffectState receiveState = StateWith(nullptr, slice.data(), frames * 2);
    const std::vector<float> dry(frames * 2, 0.5f);
    std::vector<float> heard(dry.size());
    ReceiveProcess(&receiveState, const_cast<float*>(dry.data()), heard.data(), frames, 2, 2);
    for (uint32_t i = 0; i < frames * 2; ++i)
        EXPECT_EQ(heard[i], 0.5f + input[i]);

    // Wider output than input: the extra channel is silent, the slice is read at the input's width.
    std::vector<float> wide(frames * 3, 9.0f);
    ReceiveProcess(&receiveState, const_cast<float*>(dry.data()), wide.data(), frames, 2, 3);
    EXPECT_EQ(wide[2], 0.0f);
    EXPECT_EQ(wide[3], 0.5f + input[2]);
}

TEST(MixerDuckVolume, ParametersAreClampedAndExtremeSettingsStayFinite)
{
    AudioEffectState state = StateWith(nullptr, nullptr, 0, 48000);
    ASSERT_EQ(DuckVolumeCreate(&state), 0);
    DuckVolumeData* duck = static_cast<DuckVolumeData*>(state.effectData);
    EXPECT_EQ(duck->parameters[kDuckRatio], 2.0f);
    DuckVolumeSetParameter(&state, kDuckRatio, 0.0f);
    EXPECT_EQ(duck->parameters[kDuckRatio], 0.2f);
    DuckVolumeSetParameter(&state, kDuckKnee, -5.0f);
    EXPECT_EQ(duck->parameters[kDuckKnee], 0.0f);
    DuckVolumeSetParameter(&state, kDuckThreshold, std::nanf(""));
    EXPECT_EQ(duck->parameters[kDuckThreshold], -10.0f);
    DuckVolumeSetParameter(&state, 9, 1.0f);

    // Attack 0 follows the detector at once; knee 0 switches exactly at the threshold.
    DuckVolumeSetParameter(&state, kDuckAttackTime, 0.0f);
    DuckVolumeSetParameter(&state, kDuckSidechainMix, 0.0f);
    DuckVolumeSetParameter(&state, kDuckRatio, 4.0f);
    for (float level : {0.1f, 0.316227766f, 0.5f, 1.0f})
    {
        std::vector<float> block(64, level), output(64);
        DuckVolumeProcess(&state, block.data(), output.data(), 64, 1, 1);
        EXPECT_NEAR(duck->envelope, level * level, 1e-6f) << level;
        for (float sample : output)
            EXPECT_TRUE(std::isfinite(sample)) << level;
    }
    // Above the threshold with ratio 4 the gain settles below 1.
    EXPECT_LT(duck->gain, 1.0f);
    float readout[2] = {1.0f, 1.0f};
    DuckVolumeGetFloatBuffer(&state, "", readout, 1);
    EXPECT_NEAR(readout[0], 0.0f, 1e-4f);
    EXPECT_EQ(readout[1], 1.0f);

    // Ratio 0.2 raises what is above the threshold.
    DuckVolumeSetParameter(&state, kDuckRatio, 0.2f);
    std::vector<float> block(64, 1.0f), output(64);
    for (int i = 0; i < 4; ++i)
        DuckVolumeProcess(&state, block.data(), output.data(), 64, 1, 1);
    EXPECT_GT(duck->gain, 1.0f);
    DuckVolumeRelease(&state);
    EXPECT_EQ(state.effectData, nullptr);
}
} // namespace mixertests
