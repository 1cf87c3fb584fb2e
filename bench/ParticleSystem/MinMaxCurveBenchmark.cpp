// Four-lane particle value evaluation against the key-framed curve called once per lane on the
// same curves and times, and four-wide gradient colours against the scalar gradient plus the byte
// conversion.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/Testing/Particles/SampleParticleCurves.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Measures curve and gradient evaluation done four lanes at a time against the same work done one
// value at a time. Shared arrays of random times and blend factors feed both sides, and each pair
// builds its curve or gradient with the same helper, so the two differ only in how they evaluate.
// Results are summed and handed to DoNotOptimize so the compiler can't drop the loops. The main
// function runs the registered pairs and checks the time of each against its reference.
constexpr int kEvaluations = 10000000;
constexpr int kGradientCalls = 1000000;
// Must stay a power of two, because indices wrap with a mask of kSamples - 1, and a multiple of
// four, so that a four-lane load never runs past the end.
constexpr int kSamples = 4096;

struct Inputs
{
    std::vector<float> times;
    std::vector<float> randoms;
    Inputs()
    {
        // The fixed seed makes the inputs repeatable. Times and randoms are drawn alternately from
        // one generator, so they form pairs by index.
        std::mt19937 generator(42);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kSamples; ++i)
        {
            times.push_back(unit(generator));
            randoms.push_back(unit(generator));
        }
    }
};
const Inputs& GetInputs()
{
    static Inputs inputs;
    return inputs;
}

MinMaxCurve MakeCurve(MinMaxCurveMode mode, bool general)
{
    // The last two arguments are fixed here so that both sides of a comparison get curves of the
    // same shape and scale.
    return particle_samples::MakeCurve(mode, general, 2.0f, 2.0f);
}

void Ours(benchmark::State& state, MinMaxCurveMode mode, bool general)
{
    MinMaxCurve curve = MakeCurve(mode, general);
    const Inputs& in = GetInputs();
    for (auto _ : state)
    {
        __m128 sum = _mm_setzero_ps();
        // Each pass covers four evaluations, so the loop makes 2.5 million calls for the same 10
        // million values the reference computes.
        for (int i = 0; i < kEvaluations; i += 4)
        {
            // Wraps through the samples: i = 4096 gives 0 and i = 4100 gives 4. As i moves in
            // fours, the highest start is 4092 and the load ends at 4095.
            int k = i & (kSamples - 1);
            sum = _mm_add_ps(sum, curve.Evaluate4(_mm_loadu_ps(&in.times[k]), _mm_loadu_ps(&in.randoms[k])));
        }
        benchmark::DoNotOptimize(sum);
    }
}

void Reference(benchmark::State& state, MinMaxCurveMode mode, bool general)
{
    MinMaxCurve source = MakeCurve(mode, general);
    // The reference evaluates its own copies of the key-framed curves and applies the scalar by
    // hand.
    AnimationCurve max = source.EditMaxCurve();
    AnimationCurve min = source.EditMinCurve();
    const float scalar = source.GetScalar();
    const Inputs& in = GetInputs();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kEvaluations; ++i)
        {
            int k = i & (kSamples - 1);
            float hi = max.Evaluate(in.times[k]) * scalar;
            // The second curve is evaluated just in this mode, so the single-curve reference pays
            // for one evaluation per value.
            if (mode == kCurveModeRandomBetweenCurves)
            {
                float lo = min.Evaluate(in.times[k]) * scalar;
                // Blends from the lower to the upper curve: lo = 1, hi = 3 and a random of 0.25
                // give 1.5.
                hi = lo + (hi - lo) * in.randoms[k];
            }
            sum += hi;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Optimized_Curve_Ours(benchmark::State& s) { Ours(s, kCurveModeCurve, false); }
void BM_Optimized_Curve_Reference(benchmark::State& s) { Reference(s, kCurveModeCurve, false); }
void BM_Optimized_TwoCurves_Ours(benchmark::State& s) { Ours(s, kCurveModeRandomBetweenCurves, false); }
void BM_Optimized_TwoCurves_Reference(benchmark::State& s) { Reference(s, kCurveModeRandomBetweenCurves, false); }
void BM_General_Curve_Ours(benchmark::State& s) { Ours(s, kCurveModeCurve, true); }
void BM_General_Curve_Reference(benchmark::State& s) { Reference(s, kCurveModeCurve, true); }
void BM_General_TwoCurves_Ours(benchmark::State& s) { Ours(s, kCurveModeRandomBetweenCurves, true); }
void BM_General_TwoCurves_Reference(benchmark::State& s) { Reference(s, kCurveModeRandomBetweenCurves, true); }

Gradient EightKeys(GradientMode mode)
{
    Gradient g;
    GradientColorKey colors[8];
    GradientAlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        // Keys are evenly spaced and include both ends, 0 and 1. Key 3 sits at 3/7, about 0.43,
        // with red 0.43, green 0.57, blue 0 and alpha 0.25.
        float t = float(i) / 7.0f;
        colors[i] = {ColorRGBAf(t, 1.0f - t, (i % 3) * 0.5f, 1.0f), t};
        alphas[i] = {(i % 2) ? 0.25f : 1.0f, t};
    }
    g.SetKeys(colors, 8, alphas, 8);
    g.SetMode(mode);
    return g;
}

void GradientOurs(benchmark::State& state, GradientMode mode)
{
    Gradient g = EightKeys(mode);
    const Inputs& in = GetInputs();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (int i = 0; i < kGradientCalls; ++i)
        {
            // Each call consumes four times, so the index wraps after 1024 calls.
            int k = (i * 4) & (kSamples - 1);
            Color32x4 out;
            EvaluateGradient4(&out, g, _mm_loadu_ps(&in.times[k]));
            // Takes a different channel from each lane, so all four lanes and all four channels
            // feed the result. At most 1020 is added per call, so a million calls stay below the
            // 32-bit limit.
            sum += out.lanes[0].r + out.lanes[1].g + out.lanes[2].b + out.lanes[3].a;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void GradientReference(benchmark::State& state, GradientMode mode)
{
    Gradient g = EightKeys(mode);
    const Inputs& in = GetInputs();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (int i = 0; i < kGradientCalls; ++i)
        {
            int k = (i * 4) & (kSamples - 1);
            ColorRGBA32 c[4];
            for (int lane = 0; lane < 4; ++lane)
                c[lane] = ColorToRGBA8(g.Evaluate(in.times[k + lane]));
            // Uses the same lane and channel picks as GradientOurs, so the summing costs are
            // alike.
            sum += c[0].r + c[1].g + c[2].b + c[3].a;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Gradient_Blend_Ours(benchmark::State& s) { GradientOurs(s, kGradientModeBlend); }
void BM_Gradient_Blend_Reference(benchmark::State& s) { GradientReference(s, kGradientModeBlend); }
void BM_Gradient_Fixed_Ours(benchmark::State& s) { GradientOurs(s, kGradientModeFixed); }
void BM_Gradient_Fixed_Reference(benchmark::State& s) { GradientReference(s, kGradientModeFixed); }
}

// Benchmarks run in registration order, while the ratios in main look them up by name, so a
// renamed function needs its string changed too.
BENCHMARK(BM_Optimized_Curve_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Optimized_Curve_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Optimized_TwoCurves_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Optimized_TwoCurves_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_General_Curve_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_General_Curve_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_General_TwoCurves_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_General_TwoCurves_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gradient_Blend_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gradient_Blend_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gradient_Fixed_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gradient_Fixed_Ours)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both sides compute the same number of values, so 0.2 asks for at least five times the
    // reference speed. The general curves below may take up to 10% longer than theirs.
    reporter.TimeRatio("BM_Optimized_Curve_Ours", "BM_Optimized_Curve_Reference", TimeGoal::AtMost(0.2));
    reporter.TimeRatio("BM_Optimized_TwoCurves_Ours", "BM_Optimized_TwoCurves_Reference", TimeGoal::AtMost(0.2));
    reporter.TimeRatio("BM_General_Curve_Ours", "BM_General_Curve_Reference", TimeGoal::AtMost(1.1));
    reporter.TimeRatio("BM_General_TwoCurves_Ours", "BM_General_TwoCurves_Reference", TimeGoal::AtMost(1.1));
    reporter.TimeRatio("BM_Gradient_Blend_Ours", "BM_Gradient_Blend_Reference", TimeGoal::None("for information"));
    reporter.TimeRatio("BM_Gradient_Fixed_Ours", "BM_Gradient_Fixed_Reference", TimeGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
