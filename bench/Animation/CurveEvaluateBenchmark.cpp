// A 16-key curve evaluated 1,000,000 times through its segment cache, against a plain Hermite
// evaluation that binary-searches the keys on every call: at increasing times (mostly cache hits)
// and at random times.
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/KeyframeSegment.h"
#include "bench/BenchRatioReporter.h"
#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr int kCalls = 1000000;

AnimationCurve MakeCurve()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    AnimationCurve curve;
    for (int i = 0; i < 16; ++i)
    {
        Keyframe key(i * 0.25f, unit(random) * 3.0f);
        key.inSlope = key.outSlope = unit(random) * 4.0f;
        curve.AddKey(key);
    }
    return curve;
}

std::vector<float> IncreasingTimes()
{
    std::vector<float> times(kCalls);
    for (int i = 0; i < kCalls; ++i)
        times[i] = 3.75f * i / kCalls;
    return times;
}

std::vector<float> RandomTimes()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> time(0.0f, 3.75f);
    std::vector<float> times(kCalls);
    for (float& t : times)
        t = time(random);
    return times;
}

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

// The sum of `evaluate` at every time, in four running sums. The cached side makes an out-of-line
// call on each miss, across which no float stays in a register, so its sums live in memory; a
// single sum would put an addition, a store and a reload (about 4 ns) on one serial chain and
// measure that instead of the evaluation. Four chains overlap. Kept out of line so that both
// sides run the same loop whatever the inliner decides for each.
template<class Evaluate>
[[gnu::noinline]] float Sum(const std::vector<float>& times, Evaluate evaluate)
{
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    size_t i = 0;
    for (; i + 4 <= times.size(); i += 4)
    {
        a += evaluate(times[i]);
        b += evaluate(times[i + 1]);
        c += evaluate(times[i + 2]);
        d += evaluate(times[i + 3]);
    }
    for (; i < times.size(); ++i)
        a += evaluate(times[i]);
    return (a + b) + (c + d);
}

void RunOurs(benchmark::State& state, const std::vector<float>& times)
{
    AnimationCurve curve = MakeCurve();
    for (auto _ : state)
        benchmark::DoNotOptimize(Sum(times, [&](float t) { return curve.Evaluate(t); }));
}

void RunPlain(benchmark::State& state, const std::vector<float>& times)
{
    AnimationCurve curve = MakeCurve();
    for (auto _ : state)
        benchmark::DoNotOptimize(Sum(times, [&](float t) { return PlainEvaluate(curve, t); }));
}

void BM_Increasing_Ours(benchmark::State& state) { RunOurs(state, IncreasingTimes()); }
void BM_Increasing_Plain(benchmark::State& state) { RunPlain(state, IncreasingTimes()); }
void BM_Random_Ours(benchmark::State& state) { RunOurs(state, RandomTimes()); }
void BM_Random_Plain(benchmark::State& state) { RunPlain(state, RandomTimes()); }
}

BENCHMARK(BM_Increasing_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Increasing_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Random_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Random_Ours)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_Increasing_Ours", "BM_Increasing_Plain", TimeGoal::AtMost(0.33));
    reporter.TimeRatio("BM_Random_Ours", "BM_Random_Plain", TimeGoal::AtMost(1.2));
    benchmark::Shutdown();
    return 0;
}
