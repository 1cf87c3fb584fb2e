// The culling steps a camera pass adds, against plain loops doing the same arithmetic in the same
// run: per-object light lists for 10,000 nodes under 16 lights (one worker; none and four for
// information) against one thread that tests, weighs and std::sorts each node's lights; and a
// culling group pass over 100,000 spheres with 6 planes and 4 distances against a hand-written
// SSE loop of the same band and plane tests.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Culling/PerObjectLightLists.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Geometry/BoundsOverlap.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// Two scenes, one of nodes and lights and one of spheres, are built from fixed seeds when first
// asked for and then shared, so that a job version and its plain counterpart work on the same
// data. RestartJobSystem sets the worker count before the timed loop in all but the SSE loop.
// Results are kept alive with DoNotOptimize, and counters report the pair count or the time per
// sphere. After the run, main looks up the collected times by benchmark name and compares them.
const int32_t kNodes = 10000;
const int32_t kDirectionalLights = 2;
const int32_t kPointLights = 14;
const int32_t kSpheres = 100000;

struct LightScene
{
    // Nodes are unit cubes spread over 100 units in x and z but only 10 in y, so a light of range
    // 15 reaches some of them and misses others.
    LightScene() : queue(kMemRenderer), lights(kMemRenderer), pairs(kMemRenderer), offsets(kMemRenderer)
    {
        std::mt19937 random(9);
        std::uniform_real_distribution<float> place(-50.0f, 50.0f);
        for (int32_t i = 0; i < kNodes; ++i)
        {
            RenderNode node;
            // Clears the fields that are not set below; the cast to void* keeps compilers from
            // warning about a raw clear of a class type.
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            node.rendererData.worldBounds = AABB(Vector3f(place(random), place(random) * 0.1f, place(random)), Vector3f(0.5f, 0.5f, 0.5f));
            node.rendererData.lightmapIndex = kNoLightmap;
            queue.GetNodeArray().push_back(node);
        }
        for (int32_t i = 0; i < kDirectionalLights + kPointLights; ++i)
        {
            ActiveLight light;
            std::memset(static_cast<void*>(&light), 0, sizeof(light));
            const bool directional = i < kDirectionalLights;
            light.lightType = directional ? kLightDirectional : kLightPoint;
            light.cullingMask = 0xFFFFFFFFu;
            light.luminance = 1.0f + float(i % 3);
            light.worldPosition = Vector3f(place(random), 2.0f, place(random));
            light.range = 15.0f;
            light.boundingSphere = Vector4f(light.worldPosition.x, light.worldPosition.y, light.worldPosition.z, light.range);
            // The infinite extents make a directional light's box overlap every node, while a
            // point light's box has its range, 15, as half-size and so encloses its sphere.
            light.boundingBox = directional ? AABB(Vector3f(0, 0, 0), Vector3f(INFINITY, INFINITY, INFINITY)) : AABB(light.worldPosition, Vector3f(15, 15, 15));
            lights.lights.push_back(light);
        }
        // These counts must agree with the loop above, which puts the directional lights at
        // indices 0 and 1 and the point lights at 2 to 15.
        lights.numDirLights = kDirectionalLights;
        lights.numPointLights = kPointLights;
    }
    ~LightScene()
    {
        queue.GetNodeArray().clear();
        lights.lights.clear();
    }
    RenderNodeQueue queue;
    ActiveLights lights;
    // Output of the scheduled jobs, kept here so that it outlives each iteration's fence; the
    // plain loop fills vectors of its own.
    dynamic_array<PerObjectLightEntry> pairs;
    dynamic_array<uint32_t> offsets;
};

// The scene is created on the first call and never deleted, so no destructor of it runs at exit
// after main has taken the job system down.
LightScene& Lights()
{
    static LightScene* s_Scene = new LightScene();
    return *s_Scene;
}

// Leaves exactly the requested state whatever ran before: an existing job system is stopped and
// destroyed first, and with 0 workers none is created in its place.
void RestartJobSystem(int32_t workers)
{
    if (JobSystemExists())
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    SetMainThreadId();
    if (workers > 0)
        CreateJobSystem(workers);
}

// The restart happens before the loop and is not timed. Scheduling and waiting are both inside it,
// so an iteration ends only when the lists are complete.
void BM_LightListJobs(benchmark::State& state)
{
    LightScene& scene = Lights();
    RestartJobSystem(int32_t(state.range(0)));
    LightListInput input;
    input.nodes = &scene.queue;
    input.lights = &scene.lights;
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleLightListJobs(input, scene.pairs, scene.offsets, fence);
        // An empty fence has nothing to wait for; otherwise the wait must come before the pairs
        // are read.
        if (!fence.IsEmpty())
            SyncJobFence(fence);
        benchmark::DoNotOptimize(scene.pairs.data());
    }
    // The plain loop reports the same counter, so a difference in the number of light and node
    // pairs shows up in the output.
    state.counters["pairs"] = double(scene.pairs.size());
}
// Wall time is used because work done on worker threads would not appear in the main thread's CPU
// time. It also adds the "/real_time" suffix that main has to use in the names.
BENCHMARK(BM_LightListJobs)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One thread: the same sphere-box tests and importance arithmetic, std::sort per node.
void BM_PlainLightListLoop(benchmark::State& state)
{
    LightScene& scene = Lights();
    // Removes workers left by an earlier benchmark, so that this loop runs without a job system.
    RestartJobSystem(0);
    std::vector<PerObjectLightEntry> pairs;
    // One more entry than nodes: node n owns the pairs from offsets[n] up to offsets[n + 1], and a
    // node without lights has two equal offsets.
    std::vector<uint32_t> offsets(kNodes + 1);
    const dynamic_array<ActiveLight>& lights = scene.lights.lights;
    for (auto _ : state)
    {
        // Clearing a vector keeps its capacity, so iterations after the first do not pay for
        // growing it again.
        pairs.clear();
        for (int32_t n = 0; n < kNodes; ++n)
        {
            const AABB& bounds = scene.queue.GetNode(uint32_t(n)).rendererData.worldBounds;
            const size_t first = pairs.size();
            offsets[size_t(n)] = uint32_t(first);
            for (size_t i = 0; i < lights.size(); ++i)
            {
                const ActiveLight& light = lights[i];
                float importance = light.luminance;
                if (light.lightType != kLightDirectional)
                {
                    const Sphere sphere(light.worldPosition, light.range);
                    if (!IntersectAABBSphere(bounds, sphere))
                        continue;
                    // The weight falls with squared distance relative to squared range. With
                    // luminance 2, range 15 and squared distance 9 it is 2 / (1 + 25 * 9 / 225) =
                    // 1; at a distance equal to the range only 1/26 of the luminance is left.
                    importance *= 1.0f / (1.0f + 25.0f * SqrMagnitude(light.worldPosition - bounds.m_Center) / (light.range * light.range));
                }
                pairs.push_back(PerObjectLightEntry{int32_t(i), importance});
            }
            // Sorts only the pairs this node added, strongest first. The start is kept as an index
            // because push_back may move the storage and invalidate an iterator.
            std::sort(pairs.begin() + std::ptrdiff_t(first), pairs.end(),
                      [](const PerObjectLightEntry& a, const PerObjectLightEntry& b) { return a.importance > b.importance; });
        }
        // Closes the last node's range.
        offsets[kNodes] = uint32_t(pairs.size());
        benchmark::DoNotOptimize(pairs.data());
    }
    state.counters["pairs"] = double(pairs.size());
}
BENCHMARK(BM_PlainLightListLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct SphereScene
{
    SphereScene()
    {
        std::mt19937 random(4);
        std::uniform_real_distribution<float> place(-100.0f, 100.0f);
        // Radii cycle through 0.5, 1.5, 2.5 and 3.5.
        for (int32_t i = 0; i < kSpheres; ++i)
            spheres.push_back(CullingGroupSphere{place(random), place(random), place(random), 0.5f + float(i % 4)});
        const Vector3f normals[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Normalize(Vector3f(0, 1, 1)), Vector3f(0, 0, -1)};
        // A point's signed distance is its dot product with the normal plus 60, so the first two
        // planes keep x between -60 and 60. A centre at x = -70 gives -10 against the first plane,
        // which no radius here can make up for.
        for (int32_t p = 0; p < 6; ++p)
            planes[p] = Plane(normals[p], 60.0f);
    }
    std::vector<CullingGroupSphere> spheres;
    Plane planes[6];
    // In ascending order. A sphere's band is the number of distances it lies beyond, so four
    // distances give bands 0 to 4.
    const float distances[4] = {10.0f, 30.0f, 60.0f, 90.0f};
};

SphereScene& Spheres()
{
    static SphereScene* s_Scene = new SphereScene();
    return *s_Scene;
}

void BM_CullingGroupPass(benchmark::State& state)
{
    SphereScene& scene = Spheres();
    RestartJobSystem(int32_t(state.range(0)));
    CullingGroup* group = TOVAN_NEW(CullingGroup, kMemCulling)(nullptr);
    // The same id as input.cameraInstanceID below.
    group->SetTargetCamera(1);
    group->SetBoundingSpheres(scene.spheres.data(), uint32_t(scene.spheres.size()), nullptr);
    group->SetBoundingDistances(scene.distances, 4);
    // The SSE loop measures its bands from this same point; change both together.
    group->SetReferencePoint(Vector3f(1, 2, 3));
    CullingGroupPassInput input;
    input.planes = scene.planes;
    input.planeCount = 6;
    input.cameraInstanceID = 1;
    input.send = nullptr;
    for (auto _ : state)
    {
        ProcessCullingGroups(input);
        benchmark::DoNotOptimize(group->GetCurrentStates());
    }
    // The library may call this function several times while it settles on an iteration count, so
    // each call frees the group it made.
    TOVAN_DELETE(group, kMemCulling);
    // Spheres times iterations divided by time, then inverted: a pass of 500 microseconds over
    // 100,000 spheres reports 5 ns each.
    state.counters["ns_per_sphere"] = benchmark::Counter(double(kSpheres), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CullingGroupPass)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Four spheres per step for the bands, then each sphere against the six planes in two blocks.
void BM_SSESphereLoop(benchmark::State& state)
{
    SphereScene& scene = Spheres();
    std::vector<uint8_t> states(kSpheres);
    // _mm_load_ps below requires 16-byte alignment.
    alignas(16) float nx[8], ny[8], nz[8], nd[8];
    for (int32_t i = 0; i < 8; ++i)
    {
        // Pads six planes to two full blocks of four by repeating the last one; testing a plane
        // twice cannot change the result.
        const Plane& p = scene.planes[i < 6 ? i : 5];
        nx[i] = p.normal.x;
        ny[i] = p.normal.y;
        nz[i] = p.normal.z;
        nd[i] = p.distance;
    }
    __m128 d2[4];
    for (int32_t d = 0; d < 4; ++d)
        d2[d] = _mm_set1_ps(scene.distances[d] * scene.distances[d]);
    const __m128 px = _mm_set1_ps(1), py = _mm_set1_ps(2), pz = _mm_set1_ps(3);
    const CullingGroupSphere* spheres = scene.spheres.data();
    for (auto _ : state)
    {
        alignas(16) int32_t bands[4];
        // Reads and writes four spheres per step without a tail loop, so kSpheres must stay a
        // multiple of 4.
        for (int32_t i = 0; i < kSpheres; i += 4)
        {
            // Each load takes x, y, z and radius as four adjacent floats. After the transpose s0
            // to s2 hold four x, y and z values and s3 the four radii.
            __m128 s0 = _mm_loadu_ps(&spheres[i].x), s1 = _mm_loadu_ps(&spheres[i + 1].x), s2 = _mm_loadu_ps(&spheres[i + 2].x), s3 = _mm_loadu_ps(&spheres[i + 3].x);
            _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
            const __m128 dx = _mm_sub_ps(s0, px), dy = _mm_sub_ps(s1, py), dz = _mm_sub_ps(s2, pz);
            // Squared distance to the reference point minus squared radius, compared with squared
            // band distances so that no square root is needed.
            const __m128 v = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)), _mm_mul_ps(s3, s3));
            __m128i count = _mm_setzero_si128();
            // A true comparison is all ones, which is -1 as an integer, so subtracting it adds 1.
            // For v = 1000 the squares 100 and 900 are below it and 3600 and 8100 are not, which
            // gives band 2.
            for (int32_t d = 0; d < 4; ++d)
                count = _mm_sub_epi32(count, _mm_castps_si128(_mm_cmplt_ps(d2[d], v)));
            _mm_store_si128(reinterpret_cast<__m128i*>(bands), count);
            for (int32_t k = 0; k < 4; ++k)
                states[size_t(i + k)] = uint8_t(bands[k]);
        }
        for (int32_t i = 0; i < kSpheres; ++i)
        {
            const CullingGroupSphere& s = spheres[i];
            const __m128 x = _mm_set1_ps(s.x), y = _mm_set1_ps(s.y), z = _mm_set1_ps(s.z), r = _mm_set1_ps(s.radius);
            bool outside = false;
            // The second block is skipped once a plane of the first has rejected the sphere.
            for (int32_t b = 0; b < 2 && !outside; ++b)
            {
                __m128 dist = _mm_add_ps(_mm_mul_ps(_mm_load_ps(nx + 4 * b), x), _mm_load_ps(nd + 4 * b));
                dist = _mm_add_ps(dist, _mm_mul_ps(_mm_load_ps(ny + 4 * b), y));
                dist = _mm_add_ps(dist, _mm_mul_ps(_mm_load_ps(nz + 4 * b), z));
                // A sphere is outside when its centre lies more than its radius behind at least
                // one plane.
                outside = _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(dist, r), _mm_setzero_ps())) != 0;
            }
            // Bit 7 holds visibility and the low seven bits hold the band.
            uint8_t state8 = outside ? uint8_t(states[size_t(i)] & 0x7F) : uint8_t(states[size_t(i)] | 0x80);
            // Beyond the last distance a sphere counts as not visible even inside the planes: 0x84
            // becomes 0x04, while 0x83 stays.
            if ((state8 & 0x7F) >= 4)
                state8 &= 0x7F;
            states[size_t(i)] = state8;
        }
        benchmark::DoNotOptimize(states.data());
    }
    state.counters["ns_per_sphere"] = benchmark::Counter(double(kSpheres), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SSESphereLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Names must match the registered ones, including argument and suffix, and the times exist
    // only after the run above.
    reporter.TimeRatio("BM_LightListJobs/1/real_time", "BM_PlainLightListLoop/real_time", TimeGoal::AtMost(1.2));
    reporter.TimeRatio("BM_LightListJobs/0/real_time", "BM_PlainLightListLoop/real_time", TimeGoal::None("for information: no job system, the lists' own work"));
    reporter.TimeRatio("BM_LightListJobs/4/real_time", "BM_PlainLightListLoop/real_time", TimeGoal::None("for information: four workers"));
    reporter.TimeRatio("BM_CullingGroupPass/0/real_time", "BM_SSESphereLoop/real_time", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_CullingGroupPass/4/real_time", "BM_SSESphereLoop/real_time", TimeGoal::None("for information: four workers"));
    // Benchmarks leave their job system running for the next one, so the last is taken down here;
    // a filtered run may have left none.
    if (JobSystemExists())
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    benchmark::Shutdown();
    return 0;
}
