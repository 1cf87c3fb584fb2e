// Four human poses mixed into one, 1,000 times per iteration: the mixer's clear, four weighted
// accumulations and finish, against a plain scalar loop doing the same weighted sums, sign
// alignment and normalisation on the same records.
#include "Runtime/Testing/Animation/HumanPoseTestHelpers.h"
#include "bench/BenchRatioReporter.h"
#include <cmath>
#include <random>
#include <vector>

namespace
{
// Each benchmark iteration performs this many mixes, so a reported time divided by 1,000 is the
// cost of one four-pose mix.
constexpr int kOutputs = 1000;
constexpr int kInputs = 16;
constexpr int kPerMix = 4;

// Both benchmarks build their own copy, and the fixed seeds give both the same poses, picks and
// weights, so their times compare the same work.
struct MixData
{
    std::vector<HumanPose> inputs;
    std::vector<HumanPose> outputs;
    int chosen[kOutputs][kPerMix];
    float weights[kOutputs][kPerMix];

    MixData() : inputs(kInputs), outputs(kOutputs)
    {
        for (int k = 0; k < kInputs; ++k)
            inputs[k] = MakeFilledPose(uint32_t(100 + k));
        std::mt19937 random(3);
        // The range includes both ends, so picks run from 0 to 15. They are drawn independently,
        // and one mix may use the same input twice.
        std::uniform_int_distribution<int> pick(0, kInputs - 1);
        for (int o = 0; o < kOutputs; ++o)
            for (int k = 0; k < kPerMix; ++k)
            {
                chosen[o][k] = pick(random);
                // Four weights of 0.25 sum to exactly 1, so the finish step has no missing weight
                // to fill in.
                weights[o][k] = 0.25f;
            }
    }
};

void ScalarClear(HumanPose& acc)
{
    for (uint32_t i = 0; i < 1 + kHumanGoalCount; ++i)
    {
        xform& x = i == 0 ? acc.m_RootX : acc.m_GoalArray[i - 1].m_X;
        x.t = float3(0, 0, 0);
        // All zeros rather than identity, because this is an empty sum: an identity start would
        // bias the result towards no rotation.
        x.q = float4(0, 0, 0, 0);
        // Scale is reset to one here and left alone by the accumulation and finish.
        x.s = float3(1, 1, 1);
    }
    for (float& m : acc.m_DoFArray)
        m = 0.0f;
    for (HandPose* hand : {&acc.m_LeftHandPose, &acc.m_RightHandPose})
        for (float& m : hand->m_DoFArray)
            m = 0.0f;
    for (float3& t : acc.m_TDoFArray)
        t = float3(0, 0, 0);
}

void ScalarAccumulate(HumanPose& acc, const HumanPose& p, float w)
{
    for (uint32_t i = 0; i < 1 + kHumanGoalCount; ++i)
    {
        xform& a = i == 0 ? acc.m_RootX : acc.m_GoalArray[i - 1].m_X;
        const xform& x = i == 0 ? p.m_RootX : p.m_GoalArray[i - 1].m_X;
        for (int lane = 0; lane < 3; ++lane)
            a.t[lane] += w * x.t[lane];
        // A quaternion and its negative are the same rotation, so each input is flipped to agree
        // with the sum so far. With a sum of (0, 0, 0, 0.25) and an input of (0, 0, 0, -1) at
        // 0.25, the dot is -0.25 and the flipped weight brings w to 0.5; unflipped, the two would
        // cancel. The first input meets a zero sum, gives a dot of 0 and keeps its sign.
        float dot = a.q.x * x.q.x + a.q.y * x.q.y + a.q.z * x.q.z + a.q.w * x.q.w;
        float sw = dot < 0.0f ? -w : w;
        for (int lane = 0; lane < 4; ++lane)
            a.q[lane] += sw * x.q[lane];
    }
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        acc.m_DoFArray[i] += w * p.m_DoFArray[i];
    for (uint32_t i = 0; i < kHandDoFCount; ++i)
    {
        acc.m_LeftHandPose.m_DoFArray[i] += w * p.m_LeftHandPose.m_DoFArray[i];
        acc.m_RightHandPose.m_DoFArray[i] += w * p.m_RightHandPose.m_DoFArray[i];
    }
    for (uint32_t j = 0; j < kHumanTranslationDoFCount; ++j)
        for (int lane = 0; lane < 3; ++lane)
            acc.m_TDoFArray[j][lane] += w * p.m_TDoFArray[j][lane];
}

void ScalarFinish(HumanPose& acc, float weightSum)
{
    // Weight short of 1 goes to the identity rotation: a sum of 0.75 adds 0.25 to w, and a sum
    // above 1 adds nothing. With no weight at all, the cleared quaternion becomes identity instead
    // of dividing by zero below.
    float missing = std::fmin(std::fmax(1.0f - weightSum, 0.0f), 1.0f);
    for (uint32_t i = 0; i < 1 + kHumanGoalCount; ++i)
    {
        // Only rotations are normalised; translations and muscles stay plain weighted sums.
        float4& q = (i == 0 ? acc.m_RootX : acc.m_GoalArray[i - 1].m_X).q;
        q.w += missing;
        float inverse = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        for (int lane = 0; lane < 4; ++lane)
            q[lane] *= inverse;
    }
}

void BM_Mix_Ours(benchmark::State& state)
{
    // Built before the timed loop, so generating the poses is not measured.
    MixData data;
    for (auto _ : state)
    {
        for (int o = 0; o < kOutputs; ++o)
        {
            HumanPose& out = data.outputs[o];
            // The outputs are reused in every iteration, so each must be cleared before anything
            // is added.
            HumanPose::ClearForBlend(out);
            float sum = 0.0f;
            for (int k = 0; k < kPerMix; ++k)
            {
                HumanPose::AccumulateWeighted(out, data.inputs[data.chosen[o][k]], data.weights[o][k]);
                sum += data.weights[o][k];
            }
            HumanPose::FinishBlend(out, sum);
        }
        // Keeps the compiler from treating the pose writes as unneeded.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOutputs);
}

void BM_Mix_Scalar(benchmark::State& state)
{
    MixData data;
    for (auto _ : state)
    {
        for (int o = 0; o < kOutputs; ++o)
        {
            HumanPose& out = data.outputs[o];
            ScalarClear(out);
            float sum = 0.0f;
            for (int k = 0; k < kPerMix; ++k)
            {
                ScalarAccumulate(out, data.inputs[data.chosen[o][k]], data.weights[o][k]);
                sum += data.weights[o][k];
            }
            ScalarFinish(out, sum);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOutputs);
}
}

BENCHMARK(BM_Mix_Scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix_Ours)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, which supplies the times, and the names must match the registered
    // functions.
    reporter.TimeRatio("BM_Mix_Ours", "BM_Mix_Scalar", TimeGoal::AtMost(1.0));
    benchmark::Shutdown();
    return 0;
}
