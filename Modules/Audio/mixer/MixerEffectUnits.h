#pragma once
// The effect units the mixer builds itself: the per-group gain-and-meter unit ("VUFader"), the
// group attenuation that may stand anywhere in a chain ("EmbeddedFader"), the send and receive
// pair that moves signal between groups through side-chain slices, and the side-chain
// compressor ("Duck Volume"). Each is an effect definition run through the plug-in bridge.
//
// Threads: the process callbacks run on the kit's mixer thread. The main thread writes the
// target gains, flags and wet levels and reads the meters; each of those is one 32-bit word,
// exchanged through relaxed atomics (no ordering between words is needed).
// Every process callback handles at most min(input, output) channels and, for units that use a
// side-chain slice, at most the frames the slice holds; output channels beyond the input's are
// silent.
#include <atomic>
#include <cstdint>
#include "Modules/Audio/effects/AudioEffectDefinition.h"

template<class T>
struct MixerWord
{
    std::atomic<T> value{};
    T Get() const { return value.load(std::memory_order_relaxed); }
    void Set(T v) { value.store(v, std::memory_order_relaxed); }
};

enum MixerFaderFlags : int32_t
{
    kMixerFaderApplyGain = 1 << 0,
    kMixerFaderMeter = 1 << 1,
    kMixerFaderSuspendDetection = 1 << 2,
};

constexpr int kMixerMeteredChannels = 8;

struct MixerChannelMeter
{
    MixerWord<float> meanSquare;
    MixerWord<float> heldMeanSquare;
    MixerWord<int32_t> holdCountdown;
};

struct MixerFaderState
{
    MixerWord<float> targetGain;
    MixerWord<float> runningGain;
    float meanSquareCoefficient = 0.0f;
    float holdRelease = 0.0f;
    MixerWord<float> suspendLevel;
    int32_t holdLength = 0;
    MixerWord<int32_t> flags;
    // Samples left before the mixer may be suspended; -1 after a suspension.
    MixerWord<int32_t> suspendCountdown;
    MixerChannelMeter channels[kMixerMeteredChannels];
    MixerWord<float> overallMeanSquare;
    MixerWord<float> overallHeldLevel;
};

// Per effect of a mixer's runtime; a send's unit reads it as its effect data.
struct MixerEffectRuntime
{
    SoundKit::DSP* unit = nullptr;
    SoundKit::DSPConnection* wetConnection = nullptr;
    SoundKit::DSPConnection* dryConnection = nullptr;
    MixerWord<float> wetLevel;
    // The level a send reached at the end of its last block.
    float sendLevel = 0.0f;
    float* sideChainBuffer = nullptr;
};

// Meter smoothing of 99 % in 0.3 s, a hold of two seconds and a fall of 10^-0.5 per second.
void InitMeterCoefficients(MixerFaderState& state, float sampleRate);

int32_t FaderProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t outputChannels);
int32_t SendProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t outputChannels);
int32_t ReceiveProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t outputChannels);
int32_t DuckVolumeProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t outputChannels);
int32_t DuckVolumeCreate(AudioEffectState* state);
int32_t DuckVolumeRelease(AudioEffectState* state);
// Values are clamped to the parameter's range; NaN and unknown indices change nothing.
int32_t DuckVolumeSetParameter(AudioEffectState* state, int32_t index, float value);
// Writes the detector level and the gain in decibels (at most `samples` of the two).
int32_t DuckVolumeGetFloatBuffer(AudioEffectState* state, const char* name, float* buffer, int32_t samples);

enum class MixerUnitKind
{
    VUFader,
    EmbeddedFader,
    Send,
    Receive,
    DuckVolume,
};
const AudioEffectDefinition& GetMixerUnitDefinition(MixerUnitKind kind);

// The duck volume's data block, exposed for tests of its curve.
struct DuckVolumeData
{
    float envelope;
    float gain;
    float gainStep;
    float parameters[7];
    int32_t updateCountdown;
};
enum DuckVolumeParameter : int32_t
{
    kDuckThreshold = 0,
    kDuckRatio,
    kDuckAttackTime,
    kDuckReleaseTime,
    kDuckMakeUpGain,
    kDuckKnee,
    kDuckSidechainMix,
    kDuckParameterCount,
};
