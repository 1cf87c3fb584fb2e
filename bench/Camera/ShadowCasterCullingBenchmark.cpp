// One light's shadow caster culling of 100,000 scene nodes against 10 planes, in range jobs at 1
// and 2 workers, against a plain structure-of-arrays loop of the same box-against-planes test on
// one thread, in the same run.
#include <benchmark/benchmark.h>
#include <cmath>
#include <limits>
#include <random>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Camera/LightCasterCulling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
const int32_t kCasterNodes = 100000;
// Six camera planes plus the four diagonal ones added in the constructor; the plain loop uses this
// count to index the planes vector.
const int32_t kCasterPlanes = 10;

struct BenchCasterRenderer : BaseRenderer
{
    BenchCasterRenderer() : BaseRenderer(kRendererIntermediate) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int32_t) const override { return 1; }
};

struct CasterScene
{
    CasterScene()
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> position(-600.0f, 600.0f);
        SceneNode node = SceneNode::Make(&renderer, 0);
        // The flag is set on the one template node that is copied for all entries, so every node
        // counts as a caster and only the planes decide.
        node.SetCastShadows(1);
        for (int32_t i = 0; i < kCasterNodes; ++i)
        {
            nodes.push_back(node);
            bounds.push_back(AABB(Vector3f(position(random), position(random) * 0.2f, position(random)), Vector3f(1, 1, 1)));
            // The separate arrays repeat the boxes for the plain loop. The extents are written as
            // 1 here and in the AABB above, and both must stay equal for the two sides to test the
            // same boxes.
            cx.push_back(bounds.back().m_Center.x);
            cy.push_back(bounds.back().m_Center.y);
            cz.push_back(bounds.back().m_Center.z);
            ex.push_back(1.0f);
            ey.push_back(1.0f);
            ez.push_back(1.0f);
        }
        const float c = std::cos(0.5236f), s = std::sin(0.5236f);
        const Plane camera[6] = {Plane(c, 0, s, 0), Plane(-c, 0, s, 0), Plane(0, c, s, 0), Plane(0, -c, s, 0), Plane(0, 0, 1, -0.3f), Plane(0, 0, -1, 500)};
        for (const Plane& p : camera)
            planes.push_back(p);
        // 0.7071 makes the diagonal normals unit length. With |x| up to 600 and |y| up to 120, the
        // dot product reaches at most about 509, below the distance of 600, so these four planes
        // add work to the test but reject no box.
        const float d = std::sqrt(0.5f);
        planes.push_back(Plane(d, d, 0, 600));
        planes.push_back(Plane(-d, d, 0, 600));
        planes.push_back(Plane(d, -d, 0, 600));
        planes.push_back(Plane(-d, -d, 0, 600));
        CullingParameters culling = CullingParameters();
        culling.Init(LodCameraParameters(), 0xFFFFFFFFu, planes.data(), kCasterPlanes);
        InitSceneCullingParameters(culling, context.parameters);
        context.casters = ShadowCasterCullingContext();
        context.casters.lightCullingMask = 0xFFFFFFFFu;
        context.wantBounds = true;
        // The context holds pointers into this object's vectors, and each node points at its
        // renderer member, so a CasterScene must not be copied or have its vectors resized.
        // Scene() keeps one instance in place.
        context.lists[kCullSourceDynamic] = SceneCullingList{nodes.data(), bounds.data(), uint32_t(kCasterNodes)};
    }
    BenchCasterRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<float> cx, cy, cz, ex, ey, ez;
    std::vector<Plane> planes;
    LightCasterCullingContext context;
};

CasterScene& Scene()
{
    static CasterScene s_Scene;
    return s_Scene;
}

void RestartJobSystem(int32_t workers)
{
    // A system left by an earlier run is stopped before it is destroyed, so that each run gets
    // exactly the worker count it asked for.
    if (JobSystemExists())
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    SetMainThreadId();
    CreateJobSystem(workers);
}

void BM_LightCasterCullingJobs(benchmark::State& state)
{
    CasterScene& scene = Scene();
    RestartJobSystem(int32_t(state.range(0)));
    LightShadowCasters record = LightShadowCasters();
    record.casters.visible[kCullSourceDynamic].Init(kCasterNodes);
    const float infinity = std::numeric_limits<float>::infinity();
    for (auto _ : state)
    {
        // Empty bounds are min = +infinity and max = -infinity, so the first box replaces both.
        // Without the reset, each iteration would start from the bounds of the one before.
        record.minBounds = Vector3f(infinity, infinity, infinity);
        record.maxBounds = -record.minBounds;
        ScheduleLightCasterCulling(scene.context, record);
        // The record carries its own fence. It has to be synced before the size is read and before
        // the next iteration resets the bounds that the jobs write.
        SyncJobFence(record.fence);
        benchmark::DoNotOptimize(record.casters.visible[kCullSourceDynamic].size);
    }
    record.casters.visible[kCullSourceDynamic].Free();
    state.counters["ns_per_node"] = benchmark::Counter(double(kCasterNodes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LightCasterCullingJobs)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainCasterPlaneLoop(benchmark::State& state)
{
    CasterScene& scene = Scene();
    std::vector<int32_t> keptNodes(static_cast<size_t>(kCasterNodes));
    for (auto _ : state)
    {
        int32_t count = 0;
        for (int32_t i = 0; i < kCasterNodes; ++i)
        {
            bool inside = true;
            for (int32_t p = 0; p < kCasterPlanes; ++p)
            {
                const Plane& plane = scene.planes[size_t(p)];
                const float s = plane.normal.x * scene.cx[size_t(i)] + plane.normal.y * scene.cy[size_t(i)] + plane.normal.z * scene.cz[size_t(i)] +
                                plane.distance;
                const float r = std::fabs(plane.normal.x) * scene.ex[size_t(i)] + std::fabs(plane.normal.y) * scene.ey[size_t(i)] +
                                std::fabs(plane.normal.z) * scene.ez[size_t(i)];
                // A box stays while its furthest corner is on the inner side. For the far plane at
                // 500, a centre at z = 500.5 gives -0.5 + 1 = 0.5 and is kept, while z = 502 gives
                // -1 and is dropped. The plane loop has no early exit, so it visits all ten planes
                // for each box.
                inside = inside && s + r >= 0.0f;
            }
            // The store is unconditional and only count depends on the result, so a rejected index
            // is overwritten by the next node.
            keptNodes[size_t(count)] = i;
            count += inside ? 1 : 0;
        }
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_node"] = benchmark::Counter(double(kCasterNodes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainCasterPlaneLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Goal: one worker within 1.5 times the plain loop's time, and faster with two.
    reporter.TimeRatio("BM_LightCasterCullingJobs/1/real_time", "BM_PlainCasterPlaneLoop/real_time", TimeGoal::AtMost(1.5));
    // This ratio sets the jobs against themselves, showing whether a second worker gains anything.
    reporter.TimeRatio("BM_LightCasterCullingJobs/2/real_time", "BM_LightCasterCullingJobs/1/real_time", TimeGoal::AtMost(1.0));
    benchmark::Shutdown();
    return 0;
}
