// A humanoid mixer of 4 weighted inputs over 500 transforms, 200 floats and a human and base human
// pose. Each input writes its whole prepared record (what a sampled clip hands the mixer), the mixer
// accumulates it and completes the output with the defaults. The reference is memcpy of the bytes
// the pass reads and writes: the 4 input records and the default values once each, and the output
// record once.
// The root-motion pass (root entries and the motion output) is reported against memcpy of those
// records, without a goal: its fixed per-input work outweighs bytes that few.
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/AnimationMixerPlayable.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "bench/BenchRatioReporter.h"
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int kTransforms = 500;
constexpr int kFloats = 200;
constexpr int kInputs = 4;
// The weights sum to 0.85, so the inputs leave 0.15 of the blend uncovered.
const float kWeights[kInputs] = {0.1f, 0.2f, 0.3f, 0.25f};

// The default values; a record adds their mask and both human poses.
constexpr size_t kValueBytes = size_t(kTransforms) * 3 * 16 + size_t(kFloats) * 4;
// Each position, rotation and scale counts as 16 bytes, so the values take 500 * 48 + 200 * 4 =
// 24,800 bytes. One mask byte per entry adds 1,700, which makes 26,500 before the two poses.
constexpr size_t kRecordBytes = kValueBytes + size_t(kTransforms) * 3 + size_t(kFloats) + 2 * sizeof(HumanPose);
// The root's position, rotation and scale with their mask bytes, and the motion output.
constexpr size_t kRootRecordBytes = 3 * 16 + 3 + sizeof(MotionOutput);

// Hands the mixer a prepared record in either pass.
class PreparedSource final : public AnimationPlayable
{
public:
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        AnimationNodeOutput& pose = *output.pose;
        CopyAnimationNodeValues(*prepared, pose);
        HumanPose::Copy(*pose.m_HumanPose, *prepared->m_HumanPose, false);
        HumanPose::Copy(*pose.m_BaseHumanPose, *prepared->m_BaseHumanPose, false);
        // Set outright, so the result does not depend on the prepared record's own flag, which
        // MixerSetup leaves unassigned.
        pose.m_HumanPoseFlag = true;
    }
    void ProcessRootMotion(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        AnimationNodeOutput& pose = *output.pose;
        // Entry 0 is the root because MixerSetup sets the three root indices to 0; a different
        // index there needs the same change here.
        pose.m_ValueArray->m_PositionValues[0] = prepared->m_ValueArray->m_PositionValues[0];
        pose.m_ValueArray->m_QuaternionValues[0] = prepared->m_ValueArray->m_QuaternionValues[0];
        pose.m_ValueArray->m_ScaleValues[0] = prepared->m_ValueArray->m_ScaleValues[0];
        pose.m_ValueArrayMask->m_PositionValues[0] = true;
        pose.m_ValueArrayMask->m_QuaternionValues[0] = true;
        pose.m_ValueArrayMask->m_ScaleValues[0] = true;
        *pose.m_MotionOutput = *prepared->m_MotionOutput;
        pose.m_MotionFlag = true;
    }
    // Borrowed from MixerSetup, and must be set before the first evaluation, since both passes
    // dereference it unchecked.
    const AnimationNodeOutput* prepared = nullptr;
};

// Fixing w at 1 before normalizing keeps the length between 1 and 2, so the division never meets
// zero. For example (-1, -1, -1, 1) has length 2 and becomes (-0.5, -0.5, -0.5, 0.5).
float4 UnitRotation(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    float4 q(unit(random), unit(random), unit(random), 1.0f);
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return float4(q.x / n, q.y / n, q.z / n, q.w / n);
}

// Builds the whole scene for one benchmark: four PreparedSource playables, each holding its own
// random record, feed one mixer whose result lands in `output`. The benchmarks call the mixer
// directly with `constant`, `input` and `evaluation`, so those must point at live data for as long
// as the setup exists.
struct MixerSetup
{
    // Declared first so that it is destroyed last; the layout, the defaults and the node records
    // all come from it and go back to it in the destructor.
    LabelAllocator allocator{kMemAnimation};
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    AnimationNodeOutput* inputs[kInputs] = {};
    AnimationNodeOutput* output = nullptr;
    AnimationEvaluationConstant constant;
    AnimationEvaluationInput input;
    AnimationEvaluationOutput evaluation;
    PlayableGraph graph;
    AnimationMixerPlayable* mixer = nullptr;

    MixerSetup()
    {
        std::vector<uint32_t> types;
        // The layout gets 500 * 3 + 200 = 1,700 entries, and every value array and record below is
        // created from it.
        for (int i = 0; i < kTransforms; ++i)
            types.insert(types.end(), {kPositionType, kQuaternionType, kScaleType});
        types.insert(types.end(), kFloats, kFloatType);
        values = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), allocator);
        defaults = CreateValueArray(*values, allocator);
        // The fixed seed gives both benchmarks the same data. Defaults and records draw from this
        // one sequence in turn, so an extra draw early on changes every value after it.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        Fill(*defaults, random);
        // Uses the same layout and flags as the input records, because PreparedSource copies
        // values and both human poses from one kind to the other.
        output = CreateAnimationNodeOutput(*values, true, true, false, allocator);
        mixer = TOVAN_NEW(AnimationMixerPlayable, kMemDirector)();
        graph.AddPlayable(*mixer);
        for (int k = 0; k < kInputs; ++k)
        {
            AnimationNodeOutput* record = CreateAnimationNodeOutput(*values, true, true, false, allocator);
            Fill(*record->m_ValueArray, random);
            // Marks every entry as present, in line with kRecordBytes, which counts the full
            // record.
            SetValueArrayMask(*record->m_ValueArrayMask, true);
            for (HumanPose* pose : {record->m_HumanPose, record->m_BaseHumanPose})
            {
                // Only rotations and muscles are assigned below; the other fields keep what Clear
                // gives them.
                pose->Clear();
                pose->m_RootX.q = UnitRotation(random);
                for (HumanGoal& goal : pose->m_GoalArray)
                    goal.m_X.q = UnitRotation(random);
                for (float& muscle : pose->m_DoFArray)
                    muscle = unit(random);
            }
            ClearMotionOutput(*record->m_MotionOutput);
            record->m_MotionOutput->DeltaTime = 0.02f;
            record->m_MotionOutput->Velocity = float4(unit(random), 0.0f, unit(random), 0.0f);
            record->m_MotionOutput->AngularVelocity = float4(0.0f, unit(random), 0.0f, 0.0f);
            inputs[k] = record;
            PreparedSource* source = TOVAN_NEW(PreparedSource, kMemDirector)();
            graph.AddPlayable(*source);
            source->prepared = record;
            // With -1 the call names no input port. SetInputWeight(k) relies on this connection
            // having become input k, so connect and weight must stay paired and in loop order.
            Playable::Connect(source, 0, mixer, -1);
            mixer->SetInputWeight(k, kWeights[k]);
        }
        constant.valueConstant = values;
        constant.defaultValues = defaults;
        constant.isHuman = 1;
        constant.hasRootCurves = 1;
        // These index the separate position, rotation and scale arrays, not the mixed type list:
        // the first transform's types stand at 0, 1 and 2 in that list, yet each is entry 0 of its
        // own array.
        constant.rootPositionIndex = 0;
        constant.rootRotationIndex = 0;
        constant.rootScaleIndex = 0;
        evaluation.pose = output;
    }
    // The graph goes first because its sources still point at the records. The layout goes last,
    // after everything created from it.
    ~MixerSetup()
    {
        graph.DestroyAllPlayables();
        for (AnimationNodeOutput* record : inputs)
            DestroyAnimationNodeOutput(record, allocator);
        DestroyAnimationNodeOutput(output, allocator);
        DeallocateWithAllocator(defaults, allocator);
        DestroyValueArrayConstant(values, allocator);
    }

    static void Fill(ValueArray& array, std::mt19937& random)
    {
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (uint32_t i = 0; i < array.m_PositionCount; ++i)
            array.m_PositionValues[i] = float3(unit(random), unit(random), unit(random));
        for (uint32_t i = 0; i < array.m_QuaternionCount; ++i)
            array.m_QuaternionValues[i] = UnitRotation(random);
        // Unit scales draw no random numbers, so the floats continue the sequence right after the
        // rotations.
        for (uint32_t i = 0; i < array.m_ScaleCount; ++i)
            array.m_ScaleValues[i] = float3(1.0f, 1.0f, 1.0f);
        for (uint32_t i = 0; i < array.m_FloatCount; ++i)
            array.m_FloatValues[i] = unit(random);
    }
};

void BM_MixerAnimationPass_Ours(benchmark::State& state)
{
    MixerSetup setup;
    for (auto _ : state)
    {
        setup.mixer->ProcessAnimation(setup.constant, setup.input, setup.evaluation);
        // Makes the compiler treat memory as observed, so the pass's writes can't be dropped or
        // merged across iterations.
        benchmark::ClobberMemory();
    }
    // The same sum that CopyRecords reports for this pass, which keeps the two throughput figures
    // comparable: 5 * 26,500 + 24,800 = 157,300 bytes plus ten human poses.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t((kInputs + 1) * kRecordBytes + kValueBytes));
}

// Runs without a preceding ProcessAnimation, since PreparedSource fills the root entries and the
// motion output itself.
void BM_MixerRootMotionPass_Ours(benchmark::State& state)
{
    MixerSetup setup;
    for (auto _ : state)
    {
        setup.mixer->ProcessRootMotion(setup.constant, setup.input, setup.evaluation);
        benchmark::ClobberMemory();
    }
}

// Copies the input records of `bytes` each and `extraBytes` more into one destination, then a record
// into the output.
void CopyRecords(benchmark::State& state, size_t bytes, size_t extraBytes)
{
    // The input records lie back to back with the extra bytes behind them. All three buffers are
    // filled on construction, which keeps first-touch page costs out of the timed loop.
    std::vector<unsigned char> sources(kInputs * bytes + extraBytes, 1);
    // Sized for the larger of the two, because records and extra bytes are copied to the same
    // start.
    std::vector<unsigned char> read(bytes > extraBytes ? bytes : extraBytes);
    std::vector<unsigned char> written(bytes);
    for (auto _ : state)
    {
        // Each copy overwrites the one before; only the amount of memory moved matters, not the
        // final contents.
        for (int k = 0; k < kInputs; ++k)
            std::memcpy(read.data(), sources.data() + k * bytes, bytes);
        if (extraBytes != 0)
            std::memcpy(read.data(), sources.data() + kInputs * bytes, extraBytes);
        std::memcpy(written.data(), read.data(), bytes);
        // Lets the buffer's address escape, so that the clobber below covers its contents and the
        // last copy is kept.
        benchmark::DoNotOptimize(written.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t((kInputs + 1) * bytes + extraBytes));
}

void BM_MixerAnimationPass_Memcpy(benchmark::State& state) { CopyRecords(state, kRecordBytes, kValueBytes); }
// The root pass counts no default values, so nothing extra is copied and the total is five root
// records.
void BM_MixerRootMotionPass_Memcpy(benchmark::State& state) { CopyRecords(state, kRootRecordBytes, 0); }
}

BENCHMARK(BM_MixerAnimationPass_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerAnimationPass_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerRootMotionPass_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerRootMotionPass_Ours)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, which fills the reporter with times. The strings have to match the
    // registered function names, so a renamed benchmark needs the change here too. A run of 40
    // microseconds against 10 for memcpy would sit right at the limit of 4.
    reporter.TimeRatio("BM_MixerAnimationPass_Ours", "BM_MixerAnimationPass_Memcpy", TimeGoal::AtMost(4.0));
    reporter.TimeRatio("BM_MixerRootMotionPass_Ours", "BM_MixerRootMotionPass_Memcpy",
        TimeGoal::None("reported only: a few hundred bytes against fixed per-input work"));
    benchmark::Shutdown();
    // The exit code does not reflect whether the ratio goal was met.
    return 0;
}
