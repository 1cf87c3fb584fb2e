// One mixer evaluation: 4 weighted inputs accumulated into an output and completed with defaults,
// over 500 transforms (a position, a rotation and a scale each) and 200 floats. Ours
// (ValueArrayAccumulate x 4, ValueArrayFillDefaults) against a plain scalar loop computing the
// same weighted sums, hemisphere turns and normalisations, and against memcpy of the input bytes.
#include "Runtime/Animation/ValueArrayBlend.h"
#include "bench/BenchRatioReporter.h"
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int kTransforms = 500;
constexpr int kFloats = 200;
constexpr int kInputs = 4;
// The weights add up to 0.85 on purpose short of 1, so the defaults have a share of 0.15 to fill
// in.
const float kWeights[kInputs] = {0.1f, 0.2f, 0.3f, 0.25f};
// The value bytes of the inputs: what one evaluation reads.
constexpr size_t kInputBytes = size_t(kInputs) * (size_t(kTransforms) * 3 * 16 + size_t(kFloats) * 4);

// Holds the data of one evaluation. PlainEvaluate works on the same struct, so both sides read the
// same arrays and write the same output.
struct Ours
{
    // Everything below is allocated from this and must be given back to it in the destructor.
    LabelAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant = nullptr;
    ValueArray* inputs[kInputs] = {};
    ValueArray* defaults = nullptr;
    ValueArray* output = nullptr;
    ValueArrayMask* mask = nullptr;
    ValueArrayMask* written = nullptr;
    ValueArrayWeight* weights = nullptr;

    Ours()
    {
        std::vector<uint32_t> types;
        // The types are interleaved per transform, with the floats at the end: 1,500 entries and
        // then 200.
        for (int i = 0; i < kTransforms; ++i)
            types.insert(types.end(), {kPositionType, kQuaternionType, kScaleType});
        types.insert(types.end(), kFloats, kFloatType);
        constant = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), allocator);
        // The fixed seed gives each instance the same values, so the two blend benchmarks work on
        // equal inputs although each builds its own.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (ValueArray*& input : inputs)
        {
            input = CreateValueArray(*constant, allocator);
            Fill(*input, random, unit);
        }
        defaults = CreateValueArray(*constant, allocator);
        Fill(*defaults, random, unit);
        output = CreateValueArray(*constant, allocator);
        mask = CreateValueArrayMask(*constant, allocator);
        // Records which values an evaluation has written. Evaluate clears it at the start of every
        // round.
        written = CreateValueArrayMask(*constant, allocator);
        weights = CreateValueArrayWeight(*constant, allocator);
        // With every value enabled no input is skipped, which is what the plain loop, having no
        // mask, computes.
        SetValueArrayMask(*mask, true);
    }
    // The constant is destroyed last, after the arrays, masks and weights that were laid out from
    // it.
    ~Ours()
    {
        for (ValueArray* values : inputs)
            DeallocateWithAllocator(values, allocator);
        DeallocateWithAllocator(defaults, allocator);
        DeallocateWithAllocator(output, allocator);
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArrayMask(written, allocator);
        DestroyValueArrayWeight(weights, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
    static void Fill(ValueArray& values, std::mt19937& random, std::uniform_real_distribution<float>& unit)
    {
        // The position count also bounds the scales and rotations. That holds because the
        // constructor adds one of each per transform.
        for (uint32_t i = 0; i < values.m_PositionCount; ++i)
        {
            values.m_PositionValues[i] = float3(unit(random), unit(random), unit(random));
            // Only x varies, between 0.9 and 1.1, so scales stay near 1 and never reach zero.
            values.m_ScaleValues[i] = float3(1.0f + unit(random) * 0.1f, 1.0f, 1.0f);
            // Rotations are stored at unit length, so a blend weight alone sets how much an input
            // adds.
            values.m_QuaternionValues[i] = math::Normalize(float4(unit(random), unit(random), unit(random), unit(random)));
        }
        for (uint32_t i = 0; i < values.m_FloatCount; ++i)
            values.m_FloatValues[i] = unit(random);
    }
    void Evaluate()
    {
        // Must come before the first input: with marks left from the last round, that input would
        // not count as the first.
        SetValueArrayMask(*written, false);
        for (int k = 0; k < kInputs; ++k)
            ValueArrayAccumulate(*inputs[k], *mask, *output, *written, *weights, kWeights[k]);
        // Runs after all inputs, because only then is the weight still missing from each value
        // known.
        ValueArrayFillDefaults(defaults, *mask, *weights, *output);
    }
};

// The same evaluation written as plain scalar code over the same data.
void PlainEvaluate(Ours& data)
{
    ValueArray& out = *data.output;
    const ValueArray& d = *data.defaults;
    for (int i = 0; i < kTransforms; ++i)
    {
        // Sums start from zero for each transform and are stored once at the end, so nothing of
        // the previous evaluation enters the result.
        float p[3] = {0, 0, 0}, s[3] = {0, 0, 0}, q[4] = {0, 0, 0, 0}, ww = 0.0f;
        for (int k = 0; k < kInputs; ++k)
        {
            const ValueArray& in = *data.inputs[k];
            float w = kWeights[k];
            ww += w;
            const float3& ip = in.m_PositionValues[i];
            const float3& is = in.m_ScaleValues[i];
            const float4& iq = in.m_QuaternionValues[i];
            p[0] += w * ip.x; p[1] += w * ip.y; p[2] += w * ip.z;
            s[0] += w * is.x; s[1] += w * is.y; s[2] += w * is.z;
            // A quaternion and its negative are the same rotation, so an input pointing away from
            // the sum is subtracted instead of added. With a sum of (0, 0, 0, 0.1), an input of
            // (0, 0, 0, -1) and weight 0.2, the dot product is -0.1 and the sum grows to 0.3
            // rather than flipping to -0.1. The first input meets a zero sum, so its dot product
            // is 0 and it keeps its sign.
            float sign = q[0] * iq.x + q[1] * iq.y + q[2] * iq.z + q[3] * iq.w < 0.0f ? -w : w;
            q[0] += sign * iq.x; q[1] += sign * iq.y; q[2] += sign * iq.z; q[3] += sign * iq.w;
        }
        // The share left for the defaults, 1 - 0.85 = 0.15 here.
        float rest = 1.0f - ww;
        const float3& dp = d.m_PositionValues[i];
        const float3& ds = d.m_ScaleValues[i];
        const float4& dq = d.m_QuaternionValues[i];
        float3& op = out.m_PositionValues[i];
        float3& os = out.m_ScaleValues[i];
        float4& oq = out.m_QuaternionValues[i];
        op.x = p[0] + rest * dp.x; op.y = p[1] + rest * dp.y; op.z = p[2] + rest * dp.z;
        os.x = s[0] + rest * ds.x; os.y = s[1] + rest * ds.y; os.z = s[2] + rest * ds.z;
        // The default rotation goes through the same hemisphere turn against the finished sum.
        float sign = q[0] * dq.x + q[1] * dq.y + q[2] * dq.z + q[3] * dq.w < 0.0f ? -rest : rest;
        q[0] += sign * dq.x; q[1] += sign * dq.y; q[2] += sign * dq.z; q[3] += sign * dq.w;
        // The weighted sum is not of unit length. It cannot be zero here: each turned term has a
        // dot product of at least 0 with the sum, so the length never falls below the 0.1 of the
        // first input.
        float r = 1.0f / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        oq.x = q[0] * r; oq.y = q[1] * r; oq.z = q[2] * r; oq.w = q[3] * r;
    }
    for (int i = 0; i < kFloats; ++i)
    {
        float sum = 0.0f, ww = 0.0f;
        for (int k = 0; k < kInputs; ++k)
        {
            sum += kWeights[k] * data.inputs[k]->m_FloatValues[i];
            ww += kWeights[k];
        }
        // Floats need no turn or normalisation. If all four inputs were 1 and the default 0, the
        // result would be 0.85.
        out.m_FloatValues[i] = sum + (1.0f - ww) * d.m_FloatValues[i];
    }
}

void BM_Blend_Ours(benchmark::State& state)
{
    // Built before the loop and freed on return, so neither is timed.
    Ours data;
    for (auto _ : state)
    {
        data.Evaluate();
        // Makes the compiler treat the output as read, so the stores of a round cannot be dropped.
        benchmark::ClobberMemory();
    }
    // Counts the inputs' bytes only, not the defaults or the output. All three benchmarks use the
    // same figure, which makes their bandwidths comparable.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kInputBytes));
}

void BM_Blend_Plain(benchmark::State& state)
{
    Ours data;
    for (auto _ : state)
    {
        PlainEvaluate(data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kInputBytes));
}

void BM_Blend_Memcpy(benchmark::State& state)
{
    // 4 * (500 * 48 + 200 * 4) = 99,200 bytes. Filling both buffers up front touches their memory
    // before the timing starts.
    std::vector<uint8_t> source(kInputBytes, 1), destination(kInputBytes);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), kInputBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kInputBytes));
}
}

BENCHMARK(BM_Blend_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blend_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Blend_Memcpy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The goal of 1.0 asks that the library's blend be no slower than the scalar loop.
    reporter.TimeRatio("BM_Blend_Ours", "BM_Blend_Plain", TimeGoal::AtMost(1.0));
    // The same input bytes: the blend's throughput against memcpy's.
    reporter.Bandwidth("BM_Blend_Ours", "BM_Blend_Memcpy", FractionGoal::None("for scale"));
    benchmark::Shutdown();
    return 0;
}
