// The culling range jobs with their filters over 100,000 scene nodes for one camera, at 1 and 2
// workers, against a hand-written SSE loop of the box-against-six-planes test over the same
// arrays; and render node preparation of 20,000 visible renderers with two materials each
// against a memcpy of the same node bytes, with the pages it took.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "bench/Camera/BuiltBenchMaterials.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCullingJobs.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
const int32_t kSceneNodes = 100000;
const int32_t kPreparedRenderers = 20000;
const int32_t kMaterialsPerRenderer = 2;
// Real materials, built once (see BuiltBenchMaterials.h).
std::vector<int32_t> s_BenchMaterialIDs;

struct BenchCullRenderer : BaseRenderer
{
    BenchCullRenderer() : BaseRenderer(kRendererIntermediate) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return kMaterialsPerRenderer; }
    // The index is not checked against the list, which starts out empty: BM_PrepareRenderNodes
    // fills it before it schedules any preparation. All renderers return the same two IDs.
    int32_t GetMaterialID(int32_t index) const override { return s_BenchMaterialIDs[size_t(index)]; }
};

// A camera at the origin looking along +z, 60 degrees, far 500.
CullingParameters MakeBenchParameters()
{
    // 0.5236 radians is 30 degrees, half the opening angle. The normals point inwards, so a point
    // is inside when n.p + d is not negative: at z = 100 the first plane asks for 0.866x + 50 >=
    // 0, or x of at least about -57.7. The last two planes keep z between 0.3 and 500.
    const float c = std::cos(0.5236f), s = std::sin(0.5236f);
    const Plane planes[6] = {Plane(c, 0, s, 0), Plane(-c, 0, s, 0), Plane(0, c, s, 0), Plane(0, -c, s, 0), Plane(0, 0, 1, -0.3f), Plane(0, 0, -1, 500)};
    CullingParameters parameters = CullingParameters();
    parameters.Init(LodCameraParameters(), 0xFFFFFFFFu, planes, 6);
    parameters.layerCull = kLayerCullPlanar;
    for (float& distance : parameters.layerFarCullDistances)
        distance = 500.0f;
    return parameters;
}

struct CullScene
{
    CullScene() : nodes(size_t(kSceneNodes)), bounds(size_t(kSceneNodes)), reference(size_t(kSceneNodes))
    {
        // A fixed seed gives the same boxes on each run with the same standard library, so timings
        // can be compared between runs.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> position(-600.0f, 600.0f);
        for (int32_t i = 0; i < kSceneNodes; ++i)
        {
            nodes[size_t(i)] = SceneNode::Make(&renderer, i & 31);
            // Heights are squeezed to a fifth, -120 to 120, while x and z span -600 to 600. Each
            // box is 2 units wide, so few of them straddle a plane.
            bounds[size_t(i)] = AABB(Vector3f(position(random), position(random) * 0.2f, position(random)), Vector3f(1, 1, 1));
        }
        parameters = MakeBenchParameters();
    }
    BenchCullRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> reference;
    CullingParameters parameters;
};

CullScene& Scene()
{
    // Built on the first call, which both culling benchmarks make before their timed loops, and
    // then shared, so they test the same nodes and planes.
    static CullScene s_Scene;
    return s_Scene;
}

void RestartJobSystem(int32_t workers)
{
    // Each benchmark leaves its job system running, and a benchmark function can be entered
    // repeatedly, so an existing system is stopped and then destroyed before one with the
    // requested worker count is created.
    if (JobSystemExists())
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    SetMainThreadId();
    CreateJobSystem(workers);
}

void BM_CullingRangeJobs(benchmark::State& state)
{
    CullScene& scene = Scene();
    RestartJobSystem(int32_t(state.range(0)));
    SceneCullingJobContext context;
    InitSceneCullingParameters(scene.parameters, context.parameters);
    context.lists[kCullSourceDynamic] = SceneCullingList{scene.nodes.data(), scene.bounds.data(), uint32_t(kSceneNodes)};
    SceneCullingBlock results;
    // The list is set up for all the nodes outside the timed loop and reused by every iteration,
    // so its allocation is not measured. It is freed by hand after the loop.
    results.visible[kCullSourceDynamic].Init(kSceneNodes);
    for (auto _ : state)
    {
        JobFenceList fences;
        // Scheduling and waiting are both timed, so the figure includes the job overhead. The size
        // may be read only after the fence is synced, since the jobs write it.
        JobFence fence = ScheduleSceneCullingJobs(fences, JobFence(), context, results);
        SyncJobFence(fence);
        benchmark::DoNotOptimize(results.visible[kCullSourceDynamic].size);
    }
    results.visible[kCullSourceDynamic].Free();
    // The rate is nodes per second over all iterations, and inverting it gives seconds per node.
    // An iteration of 500 microseconds yields 5e-9, which the library's console output shows as
    // 5n.
    state.counters["ns_per_node"] = benchmark::Counter(double(kSceneNodes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CullingRangeJobs)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Four planes per register: the box is outside when any plane's n.c + d + |n|.e is negative.
void BM_SSEPlaneLoop(benchmark::State& state)
{
    CullScene& scene = Scene();
    const Plane* planes = scene.parameters.cullingPlanes;
    // _mm_load_ps needs 16-byte alignment; with the arrays aligned, the second load at element 4
    // is aligned as well.
    alignas(16) float nx[8], ny[8], nz[8], d[8];
    for (int32_t i = 0; i < 8; ++i)
    {
        // Six planes have to fill eight lanes, so lanes 6 and 7 repeat plane 5. A repeated plane
        // cannot change the answer, because the lane results are only ORed together.
        const Plane& p = planes[i < 6 ? i : 5];
        nx[i] = p.normal.x;
        ny[i] = p.normal.y;
        nz[i] = p.normal.z;
        d[i] = p.distance;
    }
    // Negative zero has only the sign bit set, so the andnot below clears the sign and leaves |n|
    // in each lane.
    const __m128 signMask = _mm_set1_ps(-0.0f);
    __m128 px[2], py[2], pz[2], pd[2], ax[2], ay[2], az[2];
    for (int32_t b = 0; b < 2; ++b)
    {
        px[b] = _mm_load_ps(nx + 4 * b);
        py[b] = _mm_load_ps(ny + 4 * b);
        pz[b] = _mm_load_ps(nz + 4 * b);
        pd[b] = _mm_load_ps(d + 4 * b);
        ax[b] = _mm_andnot_ps(signMask, px[b]);
        ay[b] = _mm_andnot_ps(signMask, py[b]);
        az[b] = _mm_andnot_ps(signMask, pz[b]);
    }
    const AABB* bounds = scene.bounds.data();
    int32_t* out = scene.reference.data();
    for (auto _ : state)
    {
        int32_t count = 0;
        for (int32_t i = 0; i < kSceneNodes; ++i)
        {
            const AABB& box = bounds[i];
            const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y), cz = _mm_set1_ps(box.m_Center.z);
            const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y), ez = _mm_set1_ps(box.m_Extent.z);
            int outside = 0;
            for (int32_t b = 0; b < 2; ++b)
            {
                __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(px[b], cx), _mm_mul_ps(py[b], cy)), _mm_add_ps(_mm_mul_ps(pz[b], cz), pd[b]));
                // Adding |n|.e moves the test to the box corner furthest along the normal. For the
                // near plane with extent 1, a centre at z = -0.5 gives -0.5 - 0.3 + 1 = 0.2 and
                // the box is kept; z = -2 gives -1.3 and it is rejected.
                s = _mm_add_ps(s, _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax[b], ex), _mm_mul_ps(ay[b], ey)), _mm_mul_ps(az[b], ez)));
                outside |= _mm_movemask_ps(s);
            }
            // The index is always stored but count moves on only for a kept box, which avoids a
            // branch. If nodes 0 and 2 are kept and 1 is not, out[1] first holds 1 and is then
            // overwritten by 2. As count never exceeds i, the store stays within the array.
            out[count] = i;
            count += outside == 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_node"] = benchmark::Counter(double(kSceneNodes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SSEPlaneLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- Preparation ---------------------------------------------------------------------------------

// A renderer kind's job fill, as a mesh renderer's would be: block copy and built materials.
void BenchJobFill(RenderNodePrepareContext& context)
{
    // The body runs before any check, so the context must arrive with currentIndex on a renderer
    // of this kind. The loop then takes the whole run of such renderers and stops at endIndex or
    // at the first one of another kind.
    do
    {
        BaseRenderer& renderer = *context.GetRenderer(context.currentIndex);
        RenderNode& node = context.nodes[context.outputNodeIndex];
        CopyRendererData(renderer, node, 0.0f);
        node.customData = nullptr;
        node.cleanupCallback = nullptr;
        // The output index advances only when the materials were filled. A deferred renderer
        // leaves its half-written node to be overwritten by the next one, and the deferral comes
        // before currentIndex moves on, while the context still refers to that renderer.
        if (TryFillNodeMaterialsThreaded(renderer, context.pageBlock, node))
            ++context.outputNodeIndex;
        else
            context.DeferToMainThread();
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex && context.GetRendererSlot(context.currentIndex) == kRendererIntermediate);
}

// Steps past the renderer without writing a node, so a renderer handled here adds nothing to the
// output.
void BenchMainFill(RenderNodePrepareContext& context)
{
    ++context.currentIndex;
}

struct PrepareScene
{
    PrepareScene() : nodes(size_t(kPreparedRenderers)), indices(size_t(kPreparedRenderers)), source(size_t(kPreparedRenderers)), target(size_t(kPreparedRenderers))
    {
        renderers.reset(new BenchCullRenderer[kPreparedRenderers]);
        for (int32_t i = 0; i < kPreparedRenderers; ++i)
        {
            nodes[size_t(i)] = SceneNode::Make(&renderers[i], 0);
            indices[size_t(i)] = i;
        }
        // The bytes are only ever copied by the memcpy benchmark and never read as nodes, so any
        // fill value will do.
        std::memset(static_cast<void*>(source.data()), 1, source.size() * sizeof(RenderNode));
    }
    std::unique_ptr<BenchCullRenderer[]> renderers;
    std::vector<SceneNode> nodes;
    std::vector<int32_t> indices;
    std::vector<RenderNode> source;
    std::vector<RenderNode> target;
};

void BM_PrepareRenderNodes(benchmark::State& state)
{
    static PrepareScene s_Prepare;
    RestartJobSystem(2);
    // The materials are kept between entries of this function, so they are built only once.
    if (s_BenchMaterialIDs.empty())
        s_BenchMaterialIDs = benchmaterials::MakeBuiltMaterials(kMaterialsPerRenderer);
    RegisterRenderNodeCallbacks(kRendererIntermediate, &BenchMainFill, &BenchJobFill, nullptr, nullptr);
    const SceneNode* views[kRenderNodeVisibleListCount] = {};
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount];
    views[kCullSourceDynamic] = s_Prepare.nodes.data();
    lists[kCullSourceDynamic].indices = s_Prepare.indices.data();
    lists[kCullSourceDynamic].count = uint32_t(kPreparedRenderers);
    int32_t pages = 0;
    for (auto _ : state)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        // Begin's result goes straight into End, so the measured time covers scheduling, the jobs
        // and the final merge on this thread.
        benchmark::DoNotOptimize(EndPrepareRenderNodes(BeginPrepareRenderNodes(queue, views, lists, RenderNodeLODData(), 0, nullptr)));
        // The page count has to be read before Cleanup. Cleanup itself is not timed, but the
        // queue's constructor and its destructor at the end of the loop body are.
        pages = queue.GetPageAllocator().GetPageCount();
        state.PauseTiming();
        queue.Cleanup();
        state.ResumeTiming();
    }
    ClearRenderNodeCallbacks();
    state.counters["ns_per_node"] = benchmark::Counter(double(kPreparedRenderers), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["pages"] = double(pages);
    // Material entries per page, plus one page per job that starts its block.
    state.counters["page_bound"] = double(kPreparedRenderers * kMaterialsPerRenderer * sizeof(RenderNodeMaterial) / PageAllocator::kPageSize + kRenderNodeMaxJobs);
}
BENCHMARK(BM_PrepareRenderNodes)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MemcpyPreparedNodes(benchmark::State& state)
{
    static PrepareScene s_Copy;
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(s_Copy.target.data()), s_Copy.source.data(), s_Copy.source.size() * sizeof(RenderNode));
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_node"] = benchmark::Counter(double(kPreparedRenderers), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MemcpyPreparedNodes)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Goal: the single-worker culling jobs, overhead included, at most twice the SSE loop's time.
    reporter.TimeRatio("BM_CullingRangeJobs/1/real_time", "BM_SSEPlaneLoop/real_time", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_CullingRangeJobs/2/real_time", "BM_SSEPlaneLoop/real_time", TimeGoal::None("for information"));
    reporter.Bandwidth("BM_PrepareRenderNodes/real_time", "BM_MemcpyPreparedNodes/real_time", FractionGoal::None("for information"));
    // The last benchmark that needed a job system left it running. None exists if a command-line
    // filter selected only the loops without jobs, hence the check.
    if (JobSystemExists())
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    benchmark::Shutdown();
    return 0;
}
