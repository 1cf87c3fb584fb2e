// The mixer runtime's per-frame update of 64 groups, 256 effects and 2,000 parameters, idle and
// in mid-transition, against the same update pushing every parameter (every value marked
// changed); and the fader-and-meter unit over 1024-frame stereo blocks against a plain scalar
// gain loop (goal: at most 1.5x).
#include "bench/BenchRatioReporter.h"
#include "bench/BenchInterleavedRepetitions.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Modules/Audio/AudioManager.h"
#include "Runtime/Testing/Audio/MixerTestSupport.h"
#include "Modules/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
constexpr uint32_t kGroups = 64;
constexpr uint32_t kEffectsPerGroup = 4;
constexpr uint32_t kValues = 2000;

mixertests::MixerLayout BigMixer()
{
    mixertests::MixerLayout layout;
    uint32_t next = 0;
    for (uint32_t g = 0; g < kGroups; ++g)
    {
        layout.groups.push_back({"Group" + std::to_string(g), g == 0 ? -1 : int32_t((g - 1) / 4), next, next + 1});
        next += 2;
    }
    for (uint32_t g = 0; g < kGroups; ++g)
        for (uint32_t e = 0; e < kEffectsPerGroup; ++e)
        {
            // A built-in low-pass: a wet level and its two parameters.
            layout.effects.push_back({3, g, kMixerNoIndex, next, e ? uint32_t(layout.effects.size() - 1) : kMixerNoIndex, false, {next + 1, next + 2}});
            next += 3;
        }
    std::vector<float> quiet(kValues), loud(kValues);
    for (uint32_t p = 0; p < kValues; ++p)
    {
        quiet[p] = -20.0f + float(p % 7);
        loud[p] = -1.0f - float(p % 5);
    }
    for (uint32_t g = 0; g < kGroups; ++g)
        quiet[2 * g + 1] = loud[2 * g + 1] = 1.0f;
    for (uint32_t i = 0; i < kGroups * kEffectsPerGroup; ++i)
    {
        const uint32_t base = 2 * kGroups + 3 * i;
        quiet[base + 1] = 1000.0f, loud[base + 1] = 8000.0f;
        quiet[base + 2] = loud[base + 2] = 1.0f;
    }
    layout.snapshots = {{"Quiet", quiet, {}, {}}, {"Loud", loud, {}, {}}};
    return layout;
}

struct Mixer
{
    MemoryLabelAllocator allocator{kMemAudio};
    AudioMixerConstant* constant = nullptr;
    AudioMixerRuntime* runtime = nullptr;

    bool Start()
    {
        playertests::EnsurePlayerObjectModel();
        AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
        AudioManager* manager = NewObject<AudioManager>();
        manager->Reset();
        SetManagerInContext(kAudioManagerSlot, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        if (!manager->GetFMODSystem())
            return false;
        constant = mixertests::BuildConstant(BigMixer(), allocator);
        const char* reason = nullptr;
        if (!ValidateAudioMixerConstant(*constant, &reason))
        {
            fprintf(stderr, "invalid bench mixer: %s\n", reason);
            return false;
        }
        runtime = CreateAudioMixerRuntime(*constant, *manager->GetFMODSystem(), allocator, 0, false);
        return runtime != nullptr;
    }
};

Mixer* s_Mixer = nullptr;
constexpr float kFrame = 1.0f / 60.0f;

void BM_MixerUpdateIdle(benchmark::State& state)
{
    BeginSnapshotTransition(*s_Mixer->runtime, 0, 0.0f);
    for (auto _ : state)
        UpdateAudioMixerRuntime(*s_Mixer->constant, *s_Mixer->runtime, kFrame, 0.0f);
}

void BM_MixerUpdateInTransition(benchmark::State& state)
{
    int32_t target = 1;
    BeginSnapshotTransition(*s_Mixer->runtime, target, 10.0f);
    for (auto _ : state)
    {
        if (s_Mixer->runtime->transitionProgress >= 1.0f)
        {
            target = 1 - target;
            BeginSnapshotTransition(*s_Mixer->runtime, target, 10.0f);
        }
        UpdateAudioMixerRuntime(*s_Mixer->constant, *s_Mixer->runtime, kFrame, 0.0f);
    }
}

void BM_MixerUpdatePushingEverything(benchmark::State& state)
{
    BeginSnapshotTransition(*s_Mixer->runtime, 0, 0.0f);
    AudioMixerRuntime& runtime = *s_Mixer->runtime;
    for (auto _ : state)
    {
        // Without the changed flags every value counts as changed.
        for (uint64_t p = 0; p < runtime.valueCount; ++p)
            runtime.previousValues[p] = std::nanf("");
        UpdateAudioMixerRuntime(*s_Mixer->constant, runtime, kFrame, 0.0f);
    }
}

constexpr uint32_t kFrames = 1024;
constexpr size_t kBlockFloats = size_t(kFrames) * 2;

// The input and output blocks of both loops, at one fixed place, so that both sides read and
// write the same memory in every run and the output never starts a whole number of pages past
// the input (its stores would then share the low 12 address bits of the loads that follow).
struct BlockPair
{
    static constexpr size_t kOutputOffset = kBlockFloats + 4096 / 2 / sizeof(float);
    alignas(4096) float floats[kOutputOffset + kBlockFloats];
    float* input() { return floats; }
    float* output() { return floats + kOutputOffset; }
};

BlockPair& Blocks()
{
    static BlockPair blocks;
    for (size_t i = 0; i < kBlockFloats; ++i)
        blocks.input()[i] = std::sin(0.01f * float(i));
    return blocks;
}

void BM_FaderAndMeter(benchmark::State& state)
{
    BlockPair& blocks = Blocks();
    float* input = blocks.input();
    float* output = blocks.output();
    MixerFaderState fader;
    InitMeterCoefficients(fader, 48000.0f);
    fader.flags.Set(kMixerFaderApplyGain | kMixerFaderMeter);
    AudioEffectState effect{};
    effect.effectData = &fader;
    bool high = false;
    for (auto _ : state)
    {
        high = !high;
        fader.targetGain.Set(high ? 0.6f : 0.5f);
        FaderProcess(&effect, input, output, kFrames, 2, 2);
        benchmark::DoNotOptimize(output);
    }
}

// Out of line and on a cache line of its own, as the unit's process call is out of line: where
// the loop lands in the code then does not follow the benchmark's other code.
__attribute__((noinline, aligned(64))) void ScaleBlock(const float* input, float* output, size_t count, float gain)
{
    for (size_t i = 0; i < count; ++i)
        output[i] = input[i] * gain;
}

void BM_PlainScalarGain(benchmark::State& state)
{
    BlockPair& blocks = Blocks();
    float* input = blocks.input();
    float* output = blocks.output();
    float gain = 0.5f;
    for (auto _ : state)
    {
        gain = gain == 0.5f ? 0.6f : 0.5f;
        ScaleBlock(input, output, kBlockFloats, gain);
        benchmark::DoNotOptimize(output);
    }
}
} // namespace

BENCHMARK(BM_MixerUpdateIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerUpdateInTransition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerUpdatePushingEverything)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FaderAndMeter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainScalarGain)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Three repetitions in a random order unless the command line chooses: the fader and its
    // reference run apart, and a change of the machine's load between them moved the ratio.
    BenchInterleavedRepetitions arguments(argc, argv, 3);
    benchmark::Initialize(arguments.Count(), arguments.Arguments());
    s_Mixer = new Mixer();
    if (!s_Mixer->Start())
    {
        fprintf(stderr, "The offline sound system or the mixer could not be started\n");
        return 1;
    }
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_MixerUpdateIdle", "BM_MixerUpdatePushingEverything", TimeGoal::None("idle is expected far below the full push"));
    reporter.TimeRatio("BM_MixerUpdateInTransition", "BM_MixerUpdatePushingEverything",
        TimeGoal::None("a transition changes most values every frame"));
    reporter.TimeRatio("BM_FaderAndMeter", "BM_PlainScalarGain", TimeGoal::AtMost(1.5));
    benchmark::Shutdown();
    return 0;
}
