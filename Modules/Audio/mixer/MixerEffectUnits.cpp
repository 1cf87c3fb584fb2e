/*
 * Processes audio blocks for the mixer's own units and describes those units to the plug-in
 * bridge. Each callback finds its data through the effect state and passes the signal through when
 * that data is missing. Faders ramp towards a target gain, then meter the result and watch it for
 * silence. Sends add their input to a side-chain slice, from which receives and the ducking
 * compressor read. Gains and levels reached at the end of a block are kept for the next one, so
 * changes glide instead of clicking.
 */
#include "Modules/Audio/mixer/MixerEffectUnits.h"

#include <immintrin.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Modules/Audio/mixer/MixerLevels.h"
#include "Modules/Audio/mixer/MixerMeter.h"
#include "Runtime/Core/Utilities/ProcessorFeatures.h"
#include "Runtime/Memory/MemoryMacros.h"

// Has to run before the fader processes audio: with meanSquareCoefficient left at 0, the
// suspension level would not follow the signal. At 48000 Hz holdLength is 96000, and holdRelease
// is a per-sample factor that multiplies up to about 0.316 over one second.
void InitMeterCoefficients(MixerFaderState& state, float sampleRate)
{
    state.meanSquareCoefficient = TimeToCoefficient(0.99f, 0.3f * sampleRate);
    state.holdLength = int32_t(2.0f * sampleRate);
    state.holdRelease = FastPow(10.0f, -0.5f / sampleRate);
}

namespace
{
// Never negative, so loops over the result simply do not run for an odd channel count.
int32_t SharedChannels(int32_t inputChannels, int32_t outputChannels)
{
    return std::max(0, std::min(inputChannels, outputChannels));
}

// Output channels the input does not have are silent.
void SilenceExtraChannels(float* output, uint32_t frames, int32_t channels, int32_t outputChannels)
{
    if (channels >= outputChannels)
        return;
    for (uint32_t f = 0; f < frames; ++f)
        for (int32_t c = channels; c < outputChannels; ++c)
            output[size_t(f) * outputChannels + c] = 0.0f;
}

void CopyBlock(const float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t outputChannels)
{
    const int32_t channels = SharedChannels(inputChannels, outputChannels);
    // A unit working in place with equal channel counts already has its output, so the copy is
    // skipped.
    if (input != output || inputChannels != outputChannels)
        for (uint32_t f = 0; f < frames; ++f)
            for (int32_t c = 0; c < channels; ++c)
                output[size_t(f) * outputChannels + c] = input[size_t(f) * inputChannels + c];
    SilenceExtraChannels(output, frames, channels, outputChannels);
}

// The frames a slice of `sliceLength` floats holds at `channels` per frame (0: the whole block).
uint32_t FramesWithinSlice(const AudioEffectState& state, uint32_t frames, int32_t channels)
{
    if (state.sideChainLength == 0 || channels <= 0)
        return frames;
    // The division rounds down to whole frames: 1024 floats hold 512 stereo frames, or 170 frames
    // of six channels with four floats unused.
    return std::min<uint32_t>(frames, state.sideChainLength / uint32_t(channels));
}

// Stereo frames four at a time where the processor has AVX2, with the same operations on every
// sample as the two-frame loop below (no fused multiply-adds), so the output is the same bits.
__attribute__((target("avx2"))) uint32_t ApplyStereoGainRampEightWide(const float* input, float* output, uint32_t frames, float running,
    float step)
{
    const __m256 base = _mm256_set1_ps(running), steps = _mm256_set1_ps(step);
    // Each frame index appears twice because left and right of one frame share a gain.
    __m256i index = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i four = _mm256_set1_epi32(4);
    uint32_t f = 0;
    // Stops at the last full group of four and returns the first frame not handled, from which the
    // caller goes on. Loads and stores are the unaligned kind, so the buffers need no special
    // alignment.
    for (; f + 4 <= frames; f += 4, index = _mm256_add_epi32(index, four))
    {
        const __m256 gain = _mm256_add_ps(base, _mm256_mul_ps(steps, _mm256_cvtepi32_ps(index)));
        _mm256_storeu_ps(output + size_t(f) * 2, _mm256_mul_ps(_mm256_loadu_ps(input + size_t(f) * 2), gain));
    }
    return f;
}

// Frame f plays at running + step x f. Each gain comes from its frame's index rather than from
// adding the step frame after frame, so nothing carries from one frame to the next (the two agree
// up to rounding) and stereo frames go two or four at a time.
void ApplyGainRamp(MixerFaderState& fader, float target, const float* input, float* output, uint32_t frames, int32_t inputChannels,
    int32_t outputChannels)
{
    const int32_t channels = SharedChannels(inputChannels, outputChannels);
    const float running = fader.runningGain.Get();
    // The ramp reaches its target at the first frame of the next block: from 0 to 1 over four
    // frames the gains are 0, 0.25, 0.5 and 0.75. An empty block gets step 0, which avoids
    // dividing by zero.
    const float step = frames ? (target - running) / float(frames) : 0.0f;
    uint32_t f = 0;
    if (channels == 2 && inputChannels == 2 && outputChannels == 2)
    {
        // Looked up once and then kept. The wide function is compiled for AVX2 and must not be
        // called on a processor without it.
        static const bool s_Wide = GetProcessorFeatureFlags().avx2;
        if (s_Wide)
            f = ApplyStereoGainRampEightWide(input, output, frames, running, step);
        const __m128 base = _mm_set1_ps(running), steps = _mm_set1_ps(step);
        // Continues at the frame where the wide loop stopped. Of 11 frames, that loop takes 8,
        // this one 2 and the scalar loop below the last one.
        __m128i index = _mm_setr_epi32(int32_t(f), int32_t(f), int32_t(f + 1), int32_t(f + 1));
        const __m128i two = _mm_set1_epi32(2);
        for (; f + 2 <= frames; f += 2, index = _mm_add_epi32(index, two))
        {
            const __m128 gain = _mm_add_ps(base, _mm_mul_ps(steps, _mm_cvtepi32_ps(index)));
            _mm_storeu_ps(output + size_t(f) * 2, _mm_mul_ps(_mm_loadu_ps(input + size_t(f) * 2), gain));
        }
    }
    // Handles a left-over stereo frame, and the whole block for any other channel layout.
    for (; f < frames; ++f)
    {
        const float gain = running + step * float(f);
        for (int32_t c = 0; c < channels; ++c)
            output[size_t(f) * outputChannels + c] = input[size_t(f) * inputChannels + c] * gain;
    }
    // Stored as the gain the next frame would have had, so the following block's ramp joins
    // without a step.
    fader.runningGain.Set(running + step * float(frames));
    SilenceExtraChannels(output, frames, channels, outputChannels);
}

void DetectSuspension(MixerFaderState& fader, const float* output, uint32_t frames, int32_t channels)
{
    float level = fader.suspendLevel.Get();
    const float k = fader.meanSquareCoefficient;
    for (uint32_t f = 0; f < frames; ++f)
    {
        float peak = 0.0f;
        for (int32_t c = 0; c < channels; ++c)
            peak = std::max(peak, std::fabs(output[size_t(f) * channels + c]));
        // The tiny constant keeps the level from decaying into denormal numbers during silence,
        // which many processors handle slowly.
        level = level + (peak * peak - level) * k + 1e-16f;
    }
    fader.suspendLevel.Set(level);
    // Counted down by the blocks processed, never below 0; -1 (suspended) stays.
    const int32_t countdown = fader.suspendCountdown.Get();
    // From 48000 with blocks of 1024 frames, the count reaches 0 on the 47th block.
    if (countdown > 0)
        fader.suspendCountdown.Set(frames >= uint32_t(countdown) ? 0 : countdown - int32_t(frames));
}
}

// Serves both fader kinds; the flags choose what it does. Without effect data the flags are 0 and
// the block is copied unchanged.
int32_t FaderProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t outputChannels)
{
    MixerFaderState* fader = static_cast<MixerFaderState*>(state->effectData);
    const int32_t flags = fader ? fader->flags.Get() : 0;
    const float target = fader ? fader->targetGain.Get() : 1.0f;
    // A gain within 0.001 of 1 passes the signal untouched and keeps the last running gain, so
    // the next ramp starts from there.
    if ((flags & kMixerFaderApplyGain) && std::fabs(target - 1.0f) >= 0.001f)
        ApplyGainRamp(*fader, target, input, output, frames, inputChannels, outputChannels);
    else
        CopyBlock(input, output, frames, inputChannels, outputChannels);
    // Metering and silence detection read the output, after the gain. A group faded down to
    // nothing therefore counts as silent even while its input is loud.
    if (flags & kMixerFaderMeter)
        MeterBlock(*fader, output, frames, std::max(0, outputChannels));
    if (flags & kMixerFaderSuspendDetection)
        DetectSuspension(*fader, output, frames, std::max(0, outputChannels));
    return 0;
}

// Passes the signal through and also mixes it into the slice, ramping from the last block's level
// to the current wet level.
int32_t SendProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t outputChannels)
{
    CopyBlock(input, output, frames, inputChannels, outputChannels);
    MixerEffectRuntime* effect = static_cast<MixerEffectRuntime*>(state->effectData);
    float* slice = state->sideChainBuffer;
    const int32_t channels = SharedChannels(inputChannels, outputChannels);
    if (!effect || !slice || channels == 0)
        return 0;
    const uint32_t sent = FramesWithinSlice(*state, frames, channels);
    const size_t samples = size_t(sent) * channels;
    float g = effect->sendLevel;
    // The ramp advances per sample, not per frame. From 0 to 1 over two stereo frames the step is
    // 0.25, giving 0, 0.25, 0.5 and 0.75. With nothing to send, the step is 0 and the level stays
    // put.
    const float step = samples ? (effect->wetLevel.Get() - g) / float(samples) : 0.0f;
    for (uint32_t f = 0; f < sent; ++f)
        for (int32_t c = 0; c < channels; ++c)
        {
            // Adds rather than assigns, so what is already in the slice, such as another send's
            // signal, is kept.
            slice[size_t(f) * channels + c] += input[size_t(f) * inputChannels + c] * g;
            g += step;
        }
    effect->sendLevel = g;
    return 0;
}

// Adds the slice to its own passing signal. The slice is interleaved by the shared channel count,
// as SendProcess writes it, not by the output's channel count.
int32_t ReceiveProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t outputChannels)
{
    CopyBlock(input, output, frames, inputChannels, outputChannels);
    const float* slice = state->sideChainBuffer;
    const int32_t channels = SharedChannels(inputChannels, outputChannels);
    if (!slice)
        return 0;
    const uint32_t received = FramesWithinSlice(*state, frames, channels);
    for (uint32_t f = 0; f < received; ++f)
        for (int32_t c = 0; c < channels; ++c)
            output[size_t(f) * outputChannels + c] += slice[size_t(f) * channels + c];
    return 0;
}

namespace
{
// name, unit, description, minimum, maximum, default, display scale, display exponent.
AudioEffectParameterDefinition kDuckParameters[kDuckParameterCount] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f, {}},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f, {}},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f, {}},
    {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f, {}},
    {"Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f, {}},
    {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f, {}},
    {"Sidechain Mix", "%", "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f,
        1.0f, 100.0f, 1.0f, {}},
};

// Values derived from the parameters once per block, so that the per-frame work avoids most of the
// power functions. Levels here are powers relative to the threshold, where 1 means exactly at it.
struct DuckCurve
{
    float attack, release, makeUp, exponent, kneeFactor, thresholdFactor, kneeLow, kneeHigh;
};

float DetectorCoefficient(float sampleRate, float seconds, int32_t channels)
{
    // The returned coefficient shrinks the distance to a steady input to about 1 % after this many
    // steps. A time of 0 gives 1, which follows the input at once.
    const double samples = double(sampleRate) * seconds * channels;
    return samples > 0.0 ? float(1.0 - std::pow(double(0.0099999905f), 1.0 / samples)) : 1.0f;
}

DuckCurve MakeDuckCurve(const float* p, float sampleRate, int32_t channels)
{
    DuckCurve curve;
    curve.attack = DetectorCoefficient(sampleRate, p[kDuckAttackTime], channels);
    curve.release = DetectorCoefficient(sampleRate, p[kDuckReleaseTime], channels);
    curve.makeUp = std::pow(10.0f, 0.05f * p[kDuckMakeUpGain]);
    // The halving turns a power into an amplitude gain. With ratio 2 the exponent is -0.25, so a
    // level 20 dB over the threshold, a power of 100, gets gain 0.316, or -10 dB, and ends up 10
    // dB over.
    curve.exponent = (1.0f / p[kDuckRatio] - 1.0f) * 0.5f;
    // Scaled so that the knee's curve meets the straight part at the upper edge. With a knee of 0
    // both edges are 1 and the knee branch is not reached; the divisor 1 merely avoids a division
    // by zero.
    curve.kneeFactor = 0.025f * curve.exponent / (p[kDuckKnee] > 0.0f ? p[kDuckKnee] : 1.0f);
    curve.thresholdFactor = std::pow(10.0f, -0.1f * p[kDuckThreshold]);
    // The knee reaches this many decibels to either side of the threshold: a knee of 10 spans
    // relative powers from 0.1 to 10.
    curve.kneeLow = std::pow(10.0f, -0.1f * p[kDuckKnee]);
    curve.kneeHigh = 1.0f / curve.kneeLow;
    return curve;
}

// Gives the gain for a detector power: make-up gain alone below the knee, a quadratic bend in
// decibels inside it, and the full ratio above.
float DuckTargetGain(const DuckCurve& curve, const float* p, float envelope)
{
    const float level = envelope * curve.thresholdFactor;
    if (level < curve.kneeLow)
        return curve.makeUp;
    if (level < curve.kneeHigh)
    {
        // Distance from the knee's lower edge in decibels. With knee 10 and ratio 2, v is 0 at the
        // lower edge (gain 1), 10 at the threshold (0.866) and 20 at the upper edge (0.562),
        // before make-up.
        const float v = 10.0f * std::log10(level) + p[kDuckKnee];
        return std::pow(10.0f, curve.kneeFactor * v * v) * curve.makeUp;
    }
    return std::pow(level, curve.exponent) * curve.makeUp;
}
}

int32_t DuckVolumeProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t outputChannels)
{
    CopyBlock(input, output, frames, inputChannels, outputChannels);
    DuckVolumeData* duck = static_cast<DuckVolumeData*>(state->effectData);
    const int32_t channels = SharedChannels(inputChannels, outputChannels);
    if (!duck || channels == 0)
        return 0;
    const float* p = duck->parameters;
    const DuckCurve curve = MakeDuckCurve(p, float(state->sampleRate), channels);
    const float* slice = state->sideChainBuffer;
    // Without a slice, or past its last whole frame, the side signal counts as silence.
    const uint32_t sliceFrames = slice ? FramesWithinSlice(*state, frames, channels) : 0;
    for (uint32_t f = 0; f < frames; ++f)
    {
        // This floor keeps the detector above zero, since its level later goes through a
        // logarithm.
        float detector = 1e-11f;
        for (int32_t c = 0; c < channels; ++c)
        {
            const float in = output[size_t(f) * outputChannels + c];
            const float side = f < sliceFrames ? slice[size_t(f) * channels + c] : 0.0f;
            // A mix of 1 listens to the side chain alone, 0 to the unit's own signal. The latter
            // is read from output, which CopyBlock has filled and this frame's gain has not
            // touched yet.
            const float mixed = (side - in) * p[kDuckSidechainMix] + in;
            detector = std::max(detector, mixed * mixed);
        }
        // A rising level uses the attack coefficient, a falling or equal one the release
        // coefficient.
        const float coefficient = duck->envelope < detector ? curve.attack : curve.release;
        duck->envelope = duck->envelope + (detector - duck->envelope) * coefficient + 1e-16f;
        // The costly curve runs once every eight frames. Each step is an eighth of the remaining
        // distance, so the gain arrives just as the next target is computed. The countdown lives
        // in the data block and carries on across block borders.
        if (--duck->updateCountdown <= 0)
        {
            duck->updateCountdown = 8;
            duck->gainStep = (DuckTargetGain(curve, p, duck->envelope) - duck->gain) * 0.125f;
        }
        duck->gain += duck->gainStep;
        for (int32_t c = 0; c < channels; ++c)
            output[size_t(f) * outputChannels + c] *= duck->gain;
    }
    return 0;
}

// Allocates the unit's data and stores it in effectData, which owns it until DuckVolumeRelease.
// Zeroed memory makes the first frame compute a target at once, and the gain then rises from 0
// over eight frames.
int32_t DuckVolumeCreate(AudioEffectState* state)
{
    DuckVolumeData* duck = static_cast<DuckVolumeData*>(TOVAN_MALLOC_ALIGNED(kMemAudio, sizeof(DuckVolumeData), 16));
    std::memset(duck, 0, sizeof(DuckVolumeData));
    // Parameters start at their defaults, not at zero: a ratio of 0 would divide by zero before
    // the mixer pushes its values.
    for (int32_t i = 0; i < kDuckParameterCount; ++i)
        duck->parameters[i] = kDuckParameters[i].defaultValue;
    state->effectData = duck;
    return 0;
}

int32_t DuckVolumeRelease(AudioEffectState* state)
{
    if (state->effectData)
        TOVAN_FREE(kMemAudio, state->effectData);
    // Clearing the pointer makes a second release do nothing and a later process call pass the
    // signal through.
    state->effectData = nullptr;
    return 0;
}

int32_t DuckVolumeSetParameter(AudioEffectState* state, int32_t index, float value)
{
    DuckVolumeData* duck = static_cast<DuckVolumeData*>(state->effectData);
    // NaN has to be turned away here because clamping would let it through.
    if (!duck || index < 0 || index >= kDuckParameterCount || std::isnan(value))
        return 0;
    // The range also protects the curve: a ratio of 0 becomes 0.2, so its reciprocal stays finite.
    duck->parameters[index] = std::clamp(value, kDuckParameters[index].min, kDuckParameters[index].max);
    return 0;
}

int32_t DuckVolumeGetFloatBuffer(AudioEffectState* state, const char*, float* buffer, int32_t samples)
{
    const DuckVolumeData* duck = static_cast<const DuckVolumeData*>(state->effectData);
    if (!duck || !buffer)
        return 0;
    // The envelope is a power and takes the factor 10, while the gain is an amplitude and takes
    // 20.
    if (samples > 0)
        buffer[0] = 10.0f * std::log10(duck->envelope);
    if (samples > 1)
        buffer[1] = 20.0f * std::log10(duck->gain);
    return 0;
}

namespace
{
AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags, AudioEffectProcessCallback process)
{
    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    definition.flags = flags;
    // The definition starts zeroed and the last byte is left out of the copy, so even a name that
    // gets cut off stays terminated.
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = process;
    return definition;
}

// The definition points to the shared parameter table instead of copying it; the table has static
// storage and outlives every unit.
AudioEffectDefinition MakeDuckDefinition()
{
    AudioEffectDefinition definition = MakeDefinition("Duck Volume", kAudioEffectSideChainTarget, DuckVolumeProcess);
    definition.numParameters = kDuckParameterCount;
    definition.parameters = kDuckParameters;
    definition.create = DuckVolumeCreate;
    definition.release = DuckVolumeRelease;
    definition.setFloatParameter = DuckVolumeSetParameter;
    definition.getFloatBuffer = DuckVolumeGetFloatBuffer;
    return definition;
}

}

// The first call builds all five definitions, whichever kind is asked for. They are function-local
// statics, so initialization is thread-safe and the returned references stay valid while the
// program runs.
const AudioEffectDefinition& GetMixerUnitDefinition(MixerUnitKind kind)
{
    static const AudioEffectDefinition vuFader = MakeDefinition("VUFader", 0, FaderProcess);
    static const AudioEffectDefinition embeddedFader = MakeDefinition("EmbeddedFader", 0, FaderProcess);
    static const AudioEffectDefinition send = MakeDefinition("Send", 0, SendProcess);
    static const AudioEffectDefinition receive = MakeDefinition("Receive", kAudioEffectSideChainTarget, ReceiveProcess);
    static const AudioEffectDefinition duckVolume = MakeDuckDefinition();
    switch (kind)
    {
        case MixerUnitKind::VUFader: return vuFader;
        case MixerUnitKind::EmbeddedFader: return embeddedFader;
        case MixerUnitKind::Send: return send;
        case MixerUnitKind::Receive: return receive;
        // Leaves the switch instead of returning, so the final return serves this kind and also
        // any value outside the enum.
        case MixerUnitKind::DuckVolume: break;
    }
    return duckVolume;
}
