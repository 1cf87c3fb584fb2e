// Sampling a clip's curves. Streamed: 300 curves of 30 s keyed 30 times a second, played forward
// at 60 Hz through the clip's forward-reading cache, against a plain per-curve binary search over
// the keys and a Hermite evaluation of the segment found. Dense: 1,000 curves sampled at random
// times, against copying the two frames each sample touches.
#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Animation/KeyframeSegment.h"
#include "Runtime/Testing/Animation/ClipStreamPacker.h"
#include "bench/BenchRatioReporter.h"
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Times EvaluateClip on a streamed clip and on a dense clip, each beside a hand-written reference
// that works on the same data. Streamed() and Dense() build their fixture on the first call and
// keep it as a static, so set-up stays outside the timed loops and both benchmarks of a pair share
// it. ClipMemory and ClipOutput are reused from call to call, so whatever EvaluateClip leaves in
// them carries over to the next sample. main runs the registered benchmarks first and only then
// asks the reporter for the time ratio of each pair.
constexpr int kStreamedCurves = 300;
constexpr float kSeconds = 30.0f;
constexpr int kKeysPerSecond = 30;
constexpr int kFrames60Hz = int(kSeconds * 60.0f);
constexpr int kDenseCurves = 1000;
// One more than 30 * 30, so that both ends of the range have a frame: 901 frames, the last at 30
// s.
constexpr int kDenseFrames = int(kSeconds) * kKeysPerSecond + 1;
constexpr int kDenseSamples = 1000;

struct StreamedFixture
{
    // Declared first and so destroyed last; the destructor body returns the clip, memory and
    // output to it before any member goes away.
    LabelAllocator allocator{kMemAnimation};
    std::vector<AnimationCurve> curves;
    Clip* clip = nullptr;
    ClipMemory* memory = nullptr;
    ClipOutput* output = nullptr;

    StreamedFixture()
    {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        dynamic_array<StreamedKey> keys;
        curves.resize(kStreamedCurves);
        for (int c = 0; c < kStreamedCurves; ++c)
        {
            // The bound is inclusive: 901 keys per curve, from 0 s to 30 s. Playback ends at frame
            // 1799, about 29.98 s, so no sampled time reaches the last key.
            for (int k = 0; k <= int(kSeconds) * kKeysPerSecond; ++k)
            {
                Keyframe key(float(k) / kKeysPerSecond, unit(random));
                key.inSlope = key.outSlope = unit(random) * 2.0f;
                curves[c].AddKey(key);
            }
            // Every curve appends to the one array under its index c; the whole array is packed
            // once after the loop.
            AppendCurveSegments(curves[c], c, keys);
        }
        dynamic_array<uint32_t> words = PackStreamedKeys(keys);
        TestClipDefinition d;
        d.streamWords = words.data();
        d.streamWordCount = uint32_t(words.size());
        d.streamCurveCount = kStreamedCurves;
        clip = CreateTestClip(d, allocator);
        memory = CreateClipMemory(*clip, allocator);
        output = CreateClipOutput(*clip, allocator);
    }
    ~StreamedFixture()
    {
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
        DestroyClip(clip, allocator);
    }
};

StreamedFixture& Streamed()
{
    static StreamedFixture fixture;
    return fixture;
}

// upper_bound finds the first key strictly later than t, so a time exactly on a key belongs to the
// segment on its right: t = 0 gives right = key 1 and the segment from key 0 to key 1. Before the
// first key and from the last key on, the end value is held. The curve needs at least one key,
// because the end values are read without a check.
float PlainEvaluate(const AnimationCurve& curve, float t)
{
    const auto& keys = curve.GetKeys();
    const Keyframe* right = std::upper_bound(keys.begin(), keys.end(), t, keyframe_segment::TimeLess());
    if (right == keys.begin())
        return keys[0].value;
    if (right == keys.end())
        return keys[keys.size() - 1].value;
    return keyframe_segment::HermiteInterpolate(right[-1], right[0], t);
}

void BM_Streamed_Ours(benchmark::State& state)
{
    StreamedFixture& f = Streamed();
    for (auto _ : state)
    {
        // Time advances 1/60 s a step, so about two samples fall in each 1/30 s segment. Each new
        // iteration starts at 0 again with the same memory, which is one jump back per 1,800
        // samples.
        for (int frame = 0; frame < kFrames60Hz; ++frame)
        {
            EvaluateClip(*f.clip, frame / 60.0f, *f.memory, *f.output);
            benchmark::DoNotOptimize(f.output->m_Values[frame % kStreamedCurves]);
        }
    }
}

void BM_Streamed_Plain(benchmark::State& state)
{
    StreamedFixture& f = Streamed();
    std::vector<float> output(kStreamedCurves);
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames60Hz; ++frame)
        {
            const float t = frame / 60.0f;
            for (int c = 0; c < kStreamedCurves; ++c)
                output[c] = PlainEvaluate(f.curves[c], t);
            benchmark::DoNotOptimize(output[frame % kStreamedCurves]);
        }
    }
}

struct DenseFixture
{
    LabelAllocator allocator{kMemAnimation};
    Clip* clip = nullptr;
    ClipMemory* memory = nullptr;
    ClipOutput* output = nullptr;
    std::vector<float> times;

    DenseFixture()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // Laid out frame by frame: the 1,000 values of frame 0, then those of frame 1, and so on.
        // BM_Dense_Memcpy depends on this order to find a frame.
        std::vector<float> samples(size_t(kDenseFrames) * kDenseCurves);
        for (float& s : samples)
            s = unit(random);
        TestClipDefinition d;
        d.denseSamples = samples.data();
        d.denseFrameCount = kDenseFrames;
        d.denseCurveCount = kDenseCurves;
        d.denseSampleRate = float(kKeysPerSecond);
        clip = CreateTestClip(d, allocator);
        memory = CreateClipMemory(*clip, allocator);
        output = CreateClipOutput(*clip, allocator);
        std::uniform_real_distribution<float> time(0.0f, kSeconds);
        times.resize(kDenseSamples);
        // Drawn after the samples from the same generator, so changing the frame or curve count
        // changes the times too.
        for (float& t : times)
            t = time(random);
    }
    ~DenseFixture()
    {
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
        DestroyClip(clip, allocator);
    }
};

DenseFixture& Dense()
{
    static DenseFixture fixture;
    return fixture;
}

void BM_Dense_Ours(benchmark::State& state)
{
    DenseFixture& f = Dense();
    for (auto _ : state)
        for (float t : f.times)
        {
            EvaluateClip(*f.clip, t, *f.memory, *f.output);
            benchmark::DoNotOptimize(f.output->m_Values[0]);
        }
}

void BM_Dense_Memcpy(benchmark::State& state)
{
    DenseFixture& f = Dense();
    const DenseClip& dense = f.clip->m_DenseClip;
    std::vector<float> frames(2 * size_t(kDenseCurves));
    for (auto _ : state)
        for (float t : f.times)
        {
            int32_t a, b;
            float r;
            DenseClipFrames(dense, t, a, b, r);
            // Frame a starts a * 1,000 floats into the array, so frame 2 begins at float 2,000.
            // The two copies move 8,000 bytes a sample and blend nothing.
            memcpy(frames.data(), dense.m_SampleArray.Get() + size_t(a) * kDenseCurves, kDenseCurves * sizeof(float));
            memcpy(frames.data() + kDenseCurves, dense.m_SampleArray.Get() + size_t(b) * kDenseCurves, kDenseCurves * sizeof(float));
            benchmark::DoNotOptimize(frames.data());
            // Nothing reads the copied floats, so without the escaped pointer and this barrier the
            // compiler could drop the copies.
            benchmark::ClobberMemory();
        }
}

void PrintGoal(const BenchRatioReporter& reporter, const char* ours, const char* reference, double goal)
{
    reporter.TimeRatio(ours, reference, TimeGoal::AtMost(goal));
}
}

BENCHMARK(BM_Streamed_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Streamed_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dense_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dense_Ours)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, which fills the reporter. The strings are the names BENCHMARK derives
    // from the functions, so a renamed function has to be renamed here as well.
    PrintGoal(reporter, "BM_Streamed_Ours", "BM_Streamed_Plain", 0.3);
    PrintGoal(reporter, "BM_Dense_Ours", "BM_Dense_Memcpy", 3.0);
    benchmark::Shutdown();
    return 0;
}
