// The batched vertex transform over 64 meshes of 200 vertices with position, normal and tangent,
// in vertices per second, against a straightforward matrix loop writing the same layout: goal at
// least 1x. The culled-renderer filter over 100,000 visible nodes (5 % with a will-render handler,
// 10 % of a type with callbacks) at 1 and 2 workers against a single-threaded std::copy_if over
// the same arrays: goal no slower than copy_if at 2 workers.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/Interface/TransformVerticesStrided.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const uint32_t kStridedMeshes = 64;
const uint32_t kStridedVertices = 200;
// Ten floats of 4 bytes: three for the position, three for the normal, four for the tangent. Both
// loops step by a literal 10 floats per vertex, so this stride, those literals and the byte
// offsets 12 and 24 have to change together.
const uint32_t kStridedStride = 40;   // position, normal, tangent
const int32_t kDispatchNodes = 100000;

struct StridedSetup
{
    StridedSetup() : source(size_t(kStridedMeshes) * kStridedVertices * kStridedStride / 4), out(size_t(kStridedMeshes) * kStridedVertices * 10)
    {
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = float(i % 97) * 0.25f;
        matrix.SetIdentity();
        // The shear adds half of y to x for all three vectors, while the translation adds 3 to y
        // for positions only. Input (1, 2, 3) becomes (2, 5, 3) as a position and (2, 2, 3) as a
        // normal.
        matrix.Get(0, 1) = 0.5f;
        matrix.Get(1, 3) = 3.0f;
    }
    std::vector<float> source;
    std::vector<float> out;
    Matrix4x4f matrix;
};

void BM_TransformVerticesStrided(benchmark::State& state)
{
    StridedSetup s;
    for (auto _ : state)
    {
        for (uint32_t m = 0; m < kStridedMeshes; ++m)
        {
            const size_t vertex = size_t(m) * kStridedVertices;
            TransformVerticesStrided(s.out.data() + vertex * 10, s.matrix, int32_t(kStridedVertices),
                                     reinterpret_cast<const uint8_t*>(s.source.data() + vertex * 10), 12, 24, int32_t(kStridedStride), nullptr, 0, 0, 0, 0);
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStridedMeshes * kStridedVertices);
}
BENCHMARK(BM_TransformVerticesStrided);

void BM_PlainMatrixLoop(benchmark::State& state)
{
    StridedSetup s;
    for (auto _ : state)
    {
        for (uint32_t m = 0; m < kStridedMeshes; ++m)
        {
            const float* in = s.source.data() + size_t(m) * kStridedVertices * 10;
            float* o = s.out.data() + size_t(m) * kStridedVertices * 10;
            for (uint32_t v = 0; v < kStridedVertices; ++v, in += 10, o += 10)
            {
                for (int r = 0; r < 3; ++r)
                {
                    // Only the position adds the fourth column; the normal and tangent are
                    // directions and leave it out. None of the three is renormalised, and the
                    // tangent's fourth float is carried over unchanged below.
                    o[r] = s.matrix.Get(r, 0) * in[0] + s.matrix.Get(r, 1) * in[1] + s.matrix.Get(r, 2) * in[2] + s.matrix.Get(r, 3);
                    o[3 + r] = s.matrix.Get(r, 0) * in[3] + s.matrix.Get(r, 1) * in[4] + s.matrix.Get(r, 2) * in[5];
                    o[6 + r] = s.matrix.Get(r, 0) * in[6] + s.matrix.Get(r, 1) * in[7] + s.matrix.Get(r, 2) * in[8];
                }
                o[9] = in[9];
            }
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStridedMeshes * kStridedVertices);
}
BENCHMARK(BM_PlainMatrixLoop);

// A renderer of a type whose visible renderers are asked for (line) or not (sprite).
struct DispatchBenchRenderer : BaseRenderer
{
    explicit DispatchBenchRenderer(RendererType type) : BaseRenderer(type) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

void IgnoreVisibleLines(VisibleRendererList*, uint32_t, const CullingContext&, const CullingParameters&) {}

struct DispatchSetup
{
    DispatchSetup() : wanted(kRendererLine), other(kRendererSprite)
    {
        nodes.resize(kDispatchNodes);
        indices.resize(kDispatchNodes);
        for (int32_t i = 0; i < kDispatchNodes; ++i)
        {
            // Line nodes have i % 10 == 3, which gives 10,000 of them; flagged nodes have i % 20
            // == 7, another 5,000. A flagged index ends in 7 and a line index in 3, so the two
            // sets never overlap and 15,000 nodes pass the filter.
            nodes[size_t(i)] = SceneNode::Make(i % 10 == 3 ? &wanted : &other, 0);
            nodes[size_t(i)].SetFlag(kSceneNodeWillRenderBit, i % 20 == 7);
            indices[size_t(i)] = i;
        }
        cull = CreateCullResults();
        // The cull results borrow the storage of both vectors, so nodes and indices must not be
        // resized from here until the destructor has run.
        cull->sources.ranges[kCullSourceDynamic].nodes = nodes.data();
        cull->sources.ranges[kCullSourceDynamic].count = uint32_t(kDispatchNodes);
        cull->sceneCulling.visible[kCullSourceDynamic].indices = indices.data();
        cull->sceneCulling.visible[kCullSourceDynamic].size = kDispatchNodes;
        (void)GetGlobalCallbacks().visibleRenderersOfType[kRendererLine].Register(&IgnoreVisibleLines);
    }
    ~DispatchSetup()
    {
        // The index array belongs to the vector, so the list is detached before the cull results
        // are destroyed and the memory keeps a single owner.
        cull->sceneCulling.visible[kCullSourceDynamic].indices = nullptr;
        cull->sceneCulling.visible[kCullSourceDynamic].size = 0;
        DestroyCullResults(cull);
        // The callback registry is global and the benchmark library may enter a benchmark function
        // several times while it looks for an iteration count, so each setup takes its own
        // registration back.
        GetGlobalCallbacks().visibleRenderersOfType[kRendererLine].Unregister(&IgnoreVisibleLines);
    }
    DispatchBenchRenderer wanted;
    DispatchBenchRenderer other;
    std::vector<SceneNode> nodes;
    std::vector<int32_t> indices;
    CullResults* cull;
};

void BM_CulledDispatchFilter(benchmark::State& state)
{
    // The job system has to outlive its users: the inner block destroys the setup and the result
    // sets before DestroyJobSystem runs.
    CreateJobSystem(int32_t(state.range(0)));
    {
        DispatchSetup s;
        // Held across culls as the camera's dispatch holds its kept result sets.
        CulledDispatchResults out;
        for (auto _ : state)
        {
            DispatchCulledRenderers(*s.cull, out);
            benchmark::DoNotOptimize(out.willRender.data());
        }
    }
    DestroyJobSystem();
}
// Wall time is used because work done on worker threads does not show in the main thread's CPU
// time. It also adds "/real_time" to the reported name after the "/1" or "/2" of the argument, and
// main looks the results up by those full names.
BENCHMARK(BM_CulledDispatchFilter)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CopyIfFilter(benchmark::State& state)
{
    DispatchSetup s;
    // std::copy_if writes without a bounds check, so the output has room for the case where every
    // node passes.
    std::vector<int32_t> out(static_cast<size_t>(kDispatchNodes));
    for (auto _ : state)
    {
        auto end = std::copy_if(s.indices.begin(), s.indices.end(), out.begin(), [&](int32_t i) {
            // The flag is tested first, so the renderer pointer is followed only for nodes without
            // it.
            const SceneNode& n = s.nodes[size_t(i)];
            return n.GetFlag(kSceneNodeWillRenderBit) || n.renderer->GetRendererType() == kRendererLine;
        });
        // With 15,000 of 100,000 nodes kept, end still points at an element of out; a node mix
        // that keeps everything would leave nothing there to dereference.
        benchmark::DoNotOptimize(&*end);
    }
}
BENCHMARK(BM_CopyIfFilter)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_TransformVerticesStrided", "BM_PlainMatrixLoop", TimeGoal::AtMost(1.0));
    reporter.TimeRatio("BM_CulledDispatchFilter/2/real_time", "BM_CopyIfFilter/real_time", TimeGoal::AtMost(1.0));
    benchmark::Shutdown();
    return 0;
}
