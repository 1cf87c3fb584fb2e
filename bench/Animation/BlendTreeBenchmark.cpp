// Blend-tree evaluation per call (a 1D node of 8 leaves, freeform directional nodes of 8 and 16,
// a direct node of 8) against a plain scalar loop computing the same 1D weights; and the read of
// a controller of 1,000 states with 4 transitions each, plain and by type tree, against memcpy
// of its bytes.
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Animation/BlendTreeEvaluation.h"
#include "Runtime/Testing/Animation/BlobTransferHelpers.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// These are value IDs, not indices. TreeRun gives the value at index i the ID i + 1, so kX is
// float 0 and kY is float 1, the two slots RunTree writes.
constexpr uint32_t kX = 1, kY = 2;

struct TreeRun
{
    // The allocator is declared first so that it is constructed before, and destroyed after, the
    // members that point into it. Those pointers are valid only while the TreeRun lives.
    ChainedBlockAllocator allocator{kMemAnimation};
    ValueArrayConstant* layout = nullptr;
    ValueArray* values = nullptr;
    BlendTreeConstant* tree = nullptr;
    BlendTreeInput input;
    BlendTreeOutput* output = nullptr;
    BlendTreeWorkspace* workspace = nullptr;

    // Kind 0: 1D; 2: freeform directional; 4: direct; n leaves.
    TreeRun(uint32_t kind, uint32_t n)
    {
        // Two blend inputs come first, then one weight per leaf. With 8 leaves that makes 10
        // floats with the IDs 1 to 10.
        std::vector<uint32_t> types(2 + n, kFloatType);
        layout = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), allocator);
        for (uint32_t i = 0; i < types.size(); ++i)
            layout->m_ValueArray[i].m_ID = i + 1;
        values = CreateValueArray(*layout, allocator);
        std::vector<uint32_t> children, parameters;
        std::vector<float> thresholds;
        std::vector<Vector2f> positions;
        for (uint32_t i = 0; i < n; ++i)
        {
            // Node 0 is the root, so leaf i is node i + 1. This holds only while the leaves are
            // pushed right after the root, in order.
            children.push_back(i + 1);
            // The ID 3 + i names the float at index 2 + i, where this leaf's direct weight is
            // stored below.
            parameters.push_back(3 + i);
            // Thresholds rise in steps of one from 0 to n - 1, which is also the range RunTree
            // walks for a one-dimensional node.
            thresholds.push_back(float(i));
            // The positions lie evenly around the origin with radii alternating between 1 and 2.
            // With 8 leaves, child 0 sits at (1, 0) and child 1 at 45 degrees and radius 2, about
            // (1.41, 1.41).
            float angle = 6.2831853f * float(i) / float(n);
            float radius = i % 2 == 0 ? 1.0f : 2.0f;
            positions.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
            values->m_FloatValues[2 + i] = 0.1f * float(i);
        }
        std::vector<BlendTreeNodeConstant*> nodes;
        // All the arrays are filled for every kind, but each node takes only those it needs. A
        // kind that is neither 1D nor direct is passed on to the two-dimensional constructor.
        if (kind == kBlendTree1d)
            nodes.push_back(CreateBlendTreeNode1d(kX, n, children.data(), thresholds.data(), allocator));
        else if (kind == kBlendTreeDirect)
            nodes.push_back(CreateBlendTreeNodeDirect(n, children.data(), parameters.data(), true, allocator));
        else
            nodes.push_back(CreateBlendTreeNode2d(kX, kY, kind, n, children.data(), positions.data(), allocator));
        for (uint32_t i = 0; i < n; ++i)
            nodes.push_back(CreateBlendTreeLeafNode(i, false, 1.0f, 0.0f, allocator));
        tree = CreateBlendTreeConstant(uint32_t(nodes.size()), nodes.data(), allocator);
        input = BlendTreeInput{layout, values};
        // Output and workspace are both sized for n + 1 nodes, the root and its leaves. They are
        // reused by every evaluation, so the timed loop does not create them.
        output = CreateBlendTreeOutput(n + 1, allocator);
        workspace = CreateBlendTreeWorkspace(n + 1, allocator);
    }
};

// Inputs walked per call so that no branch settles on one answer.
float InputAt(uint64_t i, float range) { return range * float(i % 97) / 97.0f; }

void RunTree(benchmark::State& state, uint32_t kind, uint32_t n)
{
    // The tree is built before the timed loop starts; inside it only the input values change.
    TreeRun run(kind, n);
    uint64_t i = 0;
    for (auto _ : state)
    {
        // A one-dimensional node reads one input, as the plain loop does; the others read two.
        if (kind == kBlendTree1d)
            run.values->m_FloatValues[0] = InputAt(i, float(n - 1));
        else
        {
            // Both inputs run from -1.5 to just under 1.5. The factor 7 makes the second one move
            // at another stride: at i = 1 they are about -1.47 and -1.28. As 7 and 97 share no
            // factor, the second also visits all 97 steps.
            run.values->m_FloatValues[0] = InputAt(i, 3.0f) - 1.5f;
            run.values->m_FloatValues[1] = InputAt(i * 7, 3.0f) - 1.5f;
        }
        ++i;
        // The input refers to the value array made in the constructor, so the floats written just
        // above are seen without rebuilding it.
        EvaluateBlendTree(*run.tree, run.input, *run.output, *run.workspace, BlendTreeClipTable{});
        benchmark::DoNotOptimize(run.output->m_Leaves[0].m_Weight);
        benchmark::ClobberMemory();
    }
}

void BM_BlendTree_1d8(benchmark::State& state) { RunTree(state, kBlendTree1d, 8); }
void BM_BlendTree_Freeform8(benchmark::State& state) { RunTree(state, kBlendTreeFreeformDirectional2d, 8); }
void BM_BlendTree_Freeform16(benchmark::State& state) { RunTree(state, kBlendTreeFreeformDirectional2d, 16); }
void BM_BlendTree_Direct8(benchmark::State& state) { RunTree(state, kBlendTreeDirect, 8); }

// The same 1D weights by a plain loop over the thresholds, written into leaf entries.
void BM_BlendTree_Plain1d8(benchmark::State& state)
{
    // These are the thresholds TreeRun gives a tree of 8 leaves; the comparison holds only while
    // the two stay equal.
    float thresholds[8];
    for (int i = 0; i < 8; ++i)
        thresholds[i] = float(i);
    // Eight children plus one closing entry, so writing the end mark stays in bounds whatever
    // number of weights is listed.
    BlendTreeLeafOutput leaves[9];
    uint64_t i = 0;
    for (auto _ : state)
    {
        // Clamping to the outer thresholds means an input beyond either end gives its full weight
        // to the end child.
        float v = std::fmin(std::fmax(InputAt(i++, 7.0f), thresholds[0]), thresholds[7]);
        uint32_t listed = 0;
        for (uint32_t c = 0; c < 8; ++c)
        {
            float w;
            // Each weight falls linearly to zero at the neighbouring threshold. For v = 2.25,
            // child 2 gets (3 - 2.25) / 1 = 0.75 and child 3 gets (2.25 - 2) / 1 = 0.25. The test
            // for child 7 comes first, so thresholds[8] is never read.
            if (v >= thresholds[c])
                w = c == 7 ? 1.0f : (v > thresholds[c + 1] ? 0.0f : (thresholds[c + 1] - v) / (thresholds[c + 1] - thresholds[c]));
            else
                w = c == 0 ? 1.0f : (thresholds[c - 1] > v ? 0.0f : (v - thresholds[c - 1]) / (thresholds[c] - thresholds[c - 1]));
            // Children without weight are skipped, so the entries stay packed: for v = 2.25 the
            // list holds children 2 and 3 in its first two places.
            if (w > 0.0f)
            {
                leaves[listed].m_Weight = w;
                leaves[listed].m_ClipID = c;
                leaves[listed].m_LeafIndex = c;
                ++listed;
            }
        }
        // Marks the end of the list, so entries left from an earlier iteration with more weights
        // are not taken as part of this one.
        leaves[listed].m_ClipID = kInnerNodeClipID;
        benchmark::DoNotOptimize(leaves[0].m_Weight);
        benchmark::ClobberMemory();
    }
}

// ---- Controller read -------------------------------------------------------------------------------

struct StoredController
{
    ChainedBlockAllocator allocator{kMemAnimation};
    dynamic_array<uint8_t> bytes;
    TypeTree tree;
    // The size of the constant in its blob form, which the read benchmarks reserve before reading.
    size_t blobSize = 0;

    StoredController()
    {
        const uint32_t kStates = 1000, kTransitions = 4;
        StateMachineConstant* machine = AnimationNew<StateMachineConstant>(allocator);
        // Here and below, each count is set beside the array it describes and must match its
        // length, as the writer has only the count to go by.
        machine->m_StateConstantCount = kStates;
        machine->m_StateConstantArray.Set(AnimationNewArray<OffsetPtr<StateConstant>>(allocator, kStates));
        machine->m_MotionSetCount = 1;
        for (uint32_t s = 0; s < kStates; ++s)
        {
            StateConstant* state = AnimationNew<StateConstant>(allocator);
            state->m_NameID = s;
            state->m_TransitionConstantCount = kTransitions;
            state->m_TransitionConstantArray.Set(AnimationNewArray<OffsetPtr<TransitionConstant>>(allocator, kTransitions));
            for (uint32_t t = 0; t < kTransitions; ++t)
            {
                TransitionConstant* transition = AnimationNew<TransitionConstant>(allocator);
                // The remainder keeps destinations in range: state 0 leads to 1, 2, 3 and 4, and
                // state 999 wraps to 0, 1, 2 and 3. No state leads to itself.
                transition->m_DestinationState = (s + t + 1) % kStates;
                transition->m_ConditionConstantCount = 1;
                transition->m_ConditionConstantArray.Set(AnimationNewArray<OffsetPtr<ConditionConstant>>(allocator, 1));
                transition->m_ConditionConstantArray[0].Set(AnimationNew<ConditionConstant>(allocator));
                state->m_TransitionConstantArray[t].Set(transition);
            }
            state->m_BlendTreeCount = 1;
            state->m_BlendTreeConstantArray.Set(AnimationNewArray<OffsetPtr<BlendTreeConstant>>(allocator, 1));
            // Every state gets its own single-clip tree, so the read has to build 1,000 separate
            // trees as well as the states.
            state->m_BlendTreeConstantArray[0].Set(CreateSingleClipBlendTree(s, allocator));
            state->m_BlendTreeConstantIndexCount = 1;
            state->m_BlendTreeConstantIndexArray.Set(AnimationNewArray<int32_t>(allocator, 1));
            machine->m_StateConstantArray[s].Set(state);
        }
        LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
        ControllerConstant* constant = CreateControllerConstant(1, &layer, 1, &machine, nullptr, nullptr, allocator);
        // This is the stored stream that all three read benchmarks use, as the source to parse or
        // to copy.
        bytes = Write(*constant, allocator);
        dynamic_array<uint8_t> blob;
        // The constant is written a second time, as a blob, only to learn its size; the blob
        // itself is dropped when the constructor ends.
        BlobWrite writer(blob);
        writer.Transfer(*constant, "Base");
        blobSize = blob.size();
        // A default constant is enough here, because the type tree describes the fields and not
        // the values they hold.
        ControllerConstant layout;
        Describe(layout, tree);
    }
};

StoredController& Stored()
{
    // Built on the first call and shared afterwards. Each benchmark calls this before its timed
    // loop, so the building is not measured.
    static StoredController stored;
    return stored;
}

void BM_ControllerRead_Plain(benchmark::State& state)
{
    StoredController& stored = Stored();
    ChainedBlockAllocator target(kMemAnimation);
    for (auto _ : state)
    {
        // Releasing first discards the constant of the previous iteration, so memory does not grow
        // from read to read. Reserving the blob size next gives the new constant its room up
        // front. Both steps are inside the timing.
        target.Release();
        target.Reserve(stored.blobSize);
        ControllerConstant* constant = AnimationNew<ControllerConstant>(target);
        bool ok = Read(stored.bytes, *constant, target);
        benchmark::DoNotOptimize(ok);
    }
    // The rate counts stored bytes in all three read benchmarks, which makes their figures
    // comparable even though the constant in memory has another size.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.bytes.size()));
}

void BM_ControllerRead_Safe(benchmark::State& state)
{
    StoredController& stored = Stored();
    ChainedBlockAllocator target(kMemAnimation);
    for (auto _ : state)
    {
        target.Release();
        target.Reserve(stored.blobSize);
        ControllerConstant* constant = AnimationNew<ControllerConstant>(target);
        // The only difference from the plain read is that the stored type tree guides it, so the
        // ratio of the two shows what that costs.
        bool ok = SafeRead(stored.tree, stored.bytes, *constant, target);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.bytes.size()));
}

void BM_ControllerRead_Memcpy(benchmark::State& state)
{
    StoredController& stored = Stored();
    // Allocated once outside the loop, so only the copying is timed.
    std::vector<uint8_t> destination(stored.bytes.size());
    for (auto _ : state)
    {
        memcpy(destination.data(), stored.bytes.data(), stored.bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.bytes.size()));
}
}

BENCHMARK(BM_BlendTree_Plain1d8);
BENCHMARK(BM_BlendTree_1d8);
BENCHMARK(BM_BlendTree_Freeform8);
BENCHMARK(BM_BlendTree_Freeform16);
BENCHMARK(BM_BlendTree_Direct8);
BENCHMARK(BM_ControllerRead_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ControllerRead_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ControllerRead_Safe)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_BlendTree_1d8", "BM_BlendTree_Plain1d8", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_BlendTree_Freeform16", "BM_BlendTree_Freeform8", TimeGoal::None("twice the children: quadratic work is about 4"));
    reporter.TimeRatio("BM_ControllerRead_Plain", "BM_ControllerRead_Memcpy", TimeGoal::AtMost(5.0));
    // The goal is relative to the plain read, not to memcpy. With both goals just met, this read
    // could take 5 times 3, or 15 times, as long as the copy.
    reporter.TimeRatio("BM_ControllerRead_Safe", "BM_ControllerRead_Plain", TimeGoal::AtMost(3.0));
    benchmark::Shutdown();
    return 0;
}
