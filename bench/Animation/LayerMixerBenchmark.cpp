// The layer mixer stacking 4 layers of 1,000 floats, 100 positions and 100 rotations (each layer
// writes every value), against a plain loop doing a*w + b*(1 - w) for the floats and positions
// and a sign-aligned normalised blend of the rotations, on the same arrays.
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Times two ways of stacking the same four prepared poses. LayerScene builds one value layout,
// fills one array per layer and connects a PoseSource for each to the mixer. The mixer benchmark
// pulls those sources through ProcessAnimation into the scene's pose, while the plain loop reads
// the same arrays and weights directly and blends into vectors of its own. Both get the scene from
// Scene(), so they share one set of inputs, and main compares the two times once the runs are
// over.
const uint32_t kFloats = 1000;
const uint32_t kPositions = 100;
const uint32_t kRotations = 100;
const int kLayers = 4;

// Writes a prepared pose: every value, every mask entry.
class PoseSource final : public AnimationPlayable
{
public:
    // The fill lengths come from the mask itself, so the flags fit whatever layout the output pose
    // was created from.
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        ValueArrayCopy(*values, *output.pose->m_ValueArray);
        ValueArrayMask& mask = *output.pose->m_ValueArrayMask;
        std::fill_n(mask.m_FloatValues.Get(), mask.m_FloatCount, true);
        std::fill_n(mask.m_PositionValues.Get(), mask.m_PositionCount, true);
        std::fill_n(mask.m_QuaternionValues.Get(), mask.m_QuaternionCount, true);
    }
    // Borrowed from LayerScene::layerValues. It must be set before the mixer is processed, because
    // ProcessAnimation dereferences it.
    const ValueArray* values = nullptr;
};

struct LayerScene
{
    LabelAllocator allocator{kMemAnimation};
    ValueArrayConstant* layout = nullptr;
    ValueArray* defaults = nullptr;
    ValueArray* layerValues[kLayers] = {};
    AnimationNodeOutput* pose = nullptr;
    AnimationEvaluationConstant constant;
    AnimationEvaluationInput input;
    AnimationEvaluationOutput output;
    PlayableGraph graph;
    AnimationLayerMixerPlayable* mixer = nullptr;
    // The plain loop copies layer 0 without reading its weight, which matches the mixer's input
    // because that weight is 1. The later weights leave final shares of 0.105, 0.105, 0.09 and
    // 0.7, which add up to 1.
    const float weights[kLayers] = {1.0f, 0.5f, 0.3f, 0.7f};

    LayerScene()
    {
        std::vector<uint32_t> types;
        // One type per value, grouped by kind: 1,000 + 100 + 100 = 1,200 entries. Each kind is
        // then indexed from 0 in its own array.
        types.insert(types.end(), kFloats, kFloatType);
        types.insert(types.end(), kPositions, kPositionType);
        types.insert(types.end(), kRotations, kQuaternionType);
        layout = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), allocator);
        defaults = CreateValueArray(*layout, allocator);
        pose = CreateAnimationNodeOutput(*layout, false, false, false, allocator);
        constant.valueConstant = layout;
        constant.defaultValues = defaults;
        output.pose = pose;
        mixer = TOVAN_NEW(AnimationLayerMixerPlayable, kMemDirector)();
        graph.AddPlayable(*mixer);
        for (int l = 0; l < kLayers; ++l)
        {
            ValueArray* values = CreateValueArray(*layout, allocator);
            for (uint32_t i = 0; i < kFloats; ++i)
                values->m_FloatValues[i] = float(l + 1) * 0.01f * float(i);
            for (uint32_t i = 0; i < kPositions; ++i)
                values->m_PositionValues[i] = float3(float(l), float(i), 0.5f);
            for (uint32_t i = 0; i < kRotations; ++i)
            {
                const float a = 0.01f * float(i) + 0.3f * float(l);
                // Every other layer stores the opposite sign of the same turn.
                const float sign = (l % 2 == 0) ? 1.0f : -1.0f;
                // A unit quaternion for a turn of 2a about Y. Layer 1 at i = 0 has a = 0.3 and
                // stores about (0, -0.296, 0, -0.955); its dot product with layer 0 is negative,
                // so the sign alignment really gets used.
                values->m_QuaternionValues[i] = float4(0.0f, sign * std::sin(a), 0.0f, sign * std::cos(a));
            }
            layerValues[l] = values;
            PoseSource* source = TOVAN_NEW(PoseSource, kMemDirector)();
            graph.AddPlayable(*source);
            source->values = values;
            // Sources are connected in layer order and weights are set by l, so source l and
            // weight l must stay paired in this loop.
            Playable::Connect(source, 0, mixer, -1);
            mixer->SetInputWeight(l, weights[l]);
        }
        // Done once here, after the inputs are connected, so that the timed loop holds only the
        // processing.
        mixer->AllocateBindings(constant, nullptr);
    }
};

LayerScene& Scene()
{
    // Built on the first call, which both benchmarks make ahead of their timed loop; repeated runs
    // reuse it.
    static LayerScene scene;
    return scene;
}

void BM_LayerMixer_FourLayers(benchmark::State& state)
{
    LayerScene& scene = Scene();
    for (auto _ : state)
    {
        scene.mixer->ProcessAnimation(scene.constant, scene.input, scene.output);
        benchmark::DoNotOptimize(scene.pose->m_ValueArray->m_FloatValues.Get());
    }
}

// The same stacking written out: layer 0 copied, each further layer blended over the result.
void BM_LayerMixer_PlainLoop(benchmark::State& state)
{
    LayerScene& scene = Scene();
    std::vector<float> floats(kFloats);
    std::vector<float3> positions(kPositions);
    std::vector<float4> rotations(kRotations);
    for (auto _ : state)
    {
        const ValueArray& base = *scene.layerValues[0];
        // Each iteration starts again from layer 0; otherwise it would blend over the previous
        // iteration's result.
        std::copy_n(base.m_FloatValues.Get(), kFloats, floats.begin());
        std::copy_n(base.m_PositionValues.Get(), kPositions, positions.begin());
        std::copy_n(base.m_QuaternionValues.Get(), kRotations, rotations.begin());
        for (int l = 1; l < kLayers; ++l)
        {
            const ValueArray& layer = *scene.layerValues[l];
            const float w = scene.weights[l];
            const float keep = 1.0f - w;
            // Float 100 is 1, 2, 3 and 4 in the four layers, so it goes 1, then 1.5, then 3 * 0.3
            // + 1.5 * 0.7 = 1.95, then 4 * 0.7 + 1.95 * 0.3 = 3.385.
            for (uint32_t i = 0; i < kFloats; ++i)
                floats[i] = layer.m_FloatValues[i] * w + floats[i] * keep;
            for (uint32_t i = 0; i < kPositions; ++i)
            {
                const float3& a = layer.m_PositionValues[i];
                float3& b = positions[i];
                b = float3(a.x * w + b.x * keep, a.y * w + b.y * keep, a.z * w + b.z * keep);
            }
            for (uint32_t i = 0; i < kRotations; ++i)
            {
                const float4& a = layer.m_QuaternionValues[i];
                float4& b = rotations[i];
                const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
                // q and -q are the same turn, so a negative dot product flips the layer's share to
                // keep the two from cancelling.
                const float s = dot < 0.0f ? -w : w;
                float x = b.x * keep + a.x * s, y = b.y * keep + a.y * s, z = b.z * keep + a.z * s, q = b.w * keep + a.w * s;
                // With the signs aligned, the squared length is at least w * w + keep * keep,
                // which is 0.5 or more, so the root is never zero.
                const float inv = 1.0f / std::sqrt(x * x + y * y + z * z + q * q);
                b = float4(x * inv, y * inv, z * inv, q * inv);
            }
        }
        benchmark::DoNotOptimize(floats.data());
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(rotations.data());
    }
}
} // namespace

BENCHMARK(BM_LayerMixer_PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayerMixer_FourLayers)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The mixer's time is divided by the plain loop's, so 1.2 would mean 20 percent slower and
    // within the goal.
    reporter.TimeRatio("BM_LayerMixer_FourLayers", "BM_LayerMixer_PlainLoop", TimeGoal::AtMost(1.5));
    benchmark::Shutdown();
    return 0;
}
