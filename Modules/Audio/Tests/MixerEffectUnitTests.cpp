#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "Modules/Audio/mixer/MixerEffectUnits.h"
#include "Modules/Audio/mixer/MixerLevels.h"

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
