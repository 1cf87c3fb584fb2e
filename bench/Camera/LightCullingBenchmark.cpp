// Camera light culling of 1,000 point and spot lights on two workers against a plain loop that
// tests the same spheres against the same planes on one thread, the two taking turns in blocks
// within one run. The loop only
// counts what passes, while a cull also gathers the lights, keeps the near misses with their fades
// and projects every visible light's screen rectangles: so the cull's sphere stage alone, the
// gathering step alone and the cull's whole work on one thread without jobs are measured against
// the loop too, and the visible lights' rectangles in groups (eight lights with AVX) against
// light by light. The fixed cost of a cull: 8 lights and 128 (each one range, tested on the
// calling thread; the workers help from 129 lights on). Falloff tables: 10,000
// SetFalloffTable calls over 100 curves against hashing the same 52-byte samples alone.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightCullingRecord.h"
#include "Runtime/Camera/Lighting/LightSphereCulling.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Core/Hash/SpookyHash.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
const int kCulledLights = 1000;
const int kCurveCount = 100;
const int kFalloffCalls = 10000;

struct BenchView
{
    CullingParameters parameters = CullingParameters();
    ShadowCullingInput input = ShadowCullingInput();
};

// A camera at the origin looking along +z, 90 degrees, far 100.
BenchView MakeView()
{
    BenchView view;
    const float s = std::sqrt(0.5f);
    const Plane planes[6] = {Plane(s, 0, s, 0), Plane(-s, 0, s, 0), Plane(0, s, s, 0), Plane(0, -s, s, 0), Plane(0, 0, 1, -0.3f), Plane(0, 0, -1, 100.0f)};
    std::copy(planes, planes + 6, view.parameters.cullingPlanes);
    view.parameters.cullingPlaneCount = 6;
    view.parameters.cullingMask = 0xFFFFFFFFu;
    view.parameters.sceneMask = ~uint64_t(0);
    Matrix4x4f projection, flip;
    projection.SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
    flip.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4(projection, flip, view.input.worldToClip);
    view.input.cullingMask = 0xFFFFFFFFu;
    view.input.viewDir = Vector3f(0, 0, 1);
    view.input.projectionNear = view.input.cameraNear = 0.3f;
    view.input.cameraFar = view.input.projectionFar = 100.0f;
    view.input.shadowDistance = 50.0f;
    return view;
}

void EnsureLightingEnvironment()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    SetMainThreadId();
    testclasses::EnsureObjectModel();
    CreateJobSystem(2);
    LightManager::InitializeClass();
}

// Lights spread around the camera, about a third of them in view.
std::vector<Light*> MakeLights(int count, uint32_t seed)
{
    EnsureLightingEnvironment();
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> across(-150.0f, 150.0f), depth(-50.0f, 150.0f), reach(1.0f, 6.0f);
    std::vector<Light*> lights;
    for (int i = 0; i < count; ++i)
    {
        GameObject* go = NewObject<GameObject>();
        Transform* transform = NewObject<Transform>();
        go->AppendComponent(transform);
        Light* light = NewObject<Light>();
        light->Reset();
        go->AppendComponent(light);
        transform->SetPosition(Vector3f(across(random), across(random) * 0.3f, depth(random)));
        light->SetType(i % 2 == 0 ? kLightPoint : kLightSpot);
        light->SetRange(reach(random));
        go->Activate();
        lights.push_back(light);
    }
    return lights;
}

void DestroyLights(std::vector<Light*>& lights)
{
    for (Light* light : lights)
        DestroyGameObjectHierarchy(light->GetGameObject());
    lights.clear();
}

void CullOnce(const BenchView& view, CullResults& cull)
{
    LightCullingContext* context = CreateLightCullingContext(cull, view.parameters, view.input);
    dynamic_array<Light*> directional(kMemTempAlloc);
    GatherLightsForCulling(directional, *context);
    SetupLightCullingView(view.input, *context);
    JobFence fence;
    ScheduleLightCullingJobs(fence, JobFence(), *context);
    SyncJobFence(fence);
    benchmark::DoNotOptimize(context->visibleCount);
    DestroyLightCullingContext(context);
}

void RunLightCulling(benchmark::State& state, int lightCount)
{
    std::vector<Light*> lights = MakeLights(lightCount, 11);
    const BenchView view = MakeView();
    CullResults* cull = CreateCullResults();
    for (auto _ : state)
        CullOnce(view, *cull);
    state.SetItemsProcessed(state.iterations() * lightCount);
    DestroyCullResults(cull);
    DestroyLights(lights);
}

void BM_LightCulling1000(benchmark::State& state) { RunLightCulling(state, kCulledLights); }
void BM_LightCulling8(benchmark::State& state) { RunLightCulling(state, 8); }
void BM_LightCulling128(benchmark::State& state) { RunLightCulling(state, 128); }

// The spheres a cull of the lights tests: gathered as the cull gathers them.
std::vector<Vector4f> GatherSpheres(const BenchView& view, CullResults& cull)
{
    LightCullingContext* context = CreateLightCullingContext(cull, view.parameters, view.input);
    dynamic_array<Light*> directional(kMemTempAlloc);
    GatherLightsForCulling(directional, *context);
    std::vector<Vector4f> spheres(context->spheres, context->spheres + context->lightCount);
    DestroyLightCullingContext(context);
    return spheres;
}

// What the cull's jobs do, run in turn on this thread: the sphere stage and the rectangles of the
// visible lights, after the same gathering.
void BM_LightCullingWorkOnOneThread(benchmark::State& state)
{
    std::vector<Light*> lights = MakeLights(kCulledLights, 11);
    const BenchView view = MakeView();
    CullResults* cull = CreateCullResults();
    for (auto _ : state)
    {
        LightCullingContext* context = CreateLightCullingContext(*cull, view.parameters, view.input);
        dynamic_array<Light*> directional(kMemTempAlloc);
        GatherLightsForCulling(directional, *context);
        SetupLightCullingView(view.input, *context);
        const LightSphereCounts counts = CullLightSpheres(view.parameters.cullingPlanes, view.parameters.cullingPlaneCount, context->spheres, 0,
                                                          context->lightCount, context->visible, context->nearMiss, context->fades);
        ComputeLightVolumeScreenRects(view.input, context->volumes, context->recordSlots, context->visible, counts.visible, context->screenRects,
                                      context->eyeMasks);
        benchmark::DoNotOptimize(counts);
        DestroyLightCullingContext(context);
    }
    state.SetItemsProcessed(state.iterations() * kCulledLights);
    DestroyCullResults(cull);
    DestroyLights(lights);
}

// The gathering step alone: the walk over the light manager's lights that fills the spheres.
void BM_LightGathering(benchmark::State& state)
{
    std::vector<Light*> lights = MakeLights(kCulledLights, 11);
    const BenchView view = MakeView();
    CullResults* cull = CreateCullResults();
    for (auto _ : state)
    {
        LightCullingContext* context = CreateLightCullingContext(*cull, view.parameters, view.input);
        dynamic_array<Light*> directional(kMemTempAlloc);
        GatherLightsForCulling(directional, *context);
        benchmark::DoNotOptimize(context->lightCount);
        DestroyLightCullingContext(context);
    }
    state.SetItemsProcessed(state.iterations() * kCulledLights);
    DestroyCullResults(cull);
    DestroyLights(lights);
}

// The same spheres against the same planes, counted, on one thread.
void PlainLoopOnce(const BenchView& view, const std::vector<Vector4f>& spheres)
{
    int visible = 0;
    for (const Vector4f& s : spheres)
    {
        bool inside = true;
        for (int p = 0; p < view.parameters.cullingPlaneCount; ++p)
            inside &= view.parameters.cullingPlanes[p].GetDistanceToPoint(Vector3f(s.x, s.y, s.z)) > -s.w;
        visible += inside ? 1 : 0;
    }
    benchmark::DoNotOptimize(visible);
}

void BM_PlainSpherePlaneLoop(benchmark::State& state)
{
    std::vector<Light*> lights = MakeLights(kCulledLights, 11);
    const BenchView view = MakeView();
    CullResults* cull = CreateCullResults();
    const std::vector<Vector4f> spheres = GatherSpheres(view, *cull);
    for (auto _ : state)
        PlainLoopOnce(view, spheres);
    state.SetItemsProcessed(state.iterations() * int64_t(spheres.size()));
    DestroyCullResults(cull);
    DestroyLights(lights);
}

// The cull and the plain loop in blocks of 16 that take turns within one run, so that the host's
// drift (the plain loop alone moves by almost 2x over seconds here) reaches both alike: the ratio
// of their median blocks is the comparison that follows the code rather than the host.
void BM_LightCullingInterleavedWithPlainLoop(benchmark::State& state)
{
    const int kBlock = 16;
    std::vector<Light*> lights = MakeLights(kCulledLights, 11);
    const BenchView view = MakeView();
    CullResults* cull = CreateCullResults();
    const std::vector<Vector4f> spheres = GatherSpheres(view, *cull);
    BenchTakingTurns turns;
    for (auto _ : state)
    {
        turns.Run(
            [&] {
                for (int i = 0; i < kBlock; ++i)
                    CullOnce(view, *cull);
            },
            [&] {
                for (int i = 0; i < kBlock; ++i)
                    PlainLoopOnce(view, spheres);
            });
    }
    if (turns.Reference() > 0.0)
    {
        state.counters["cull_us"] = turns.Ours() * 1e6 / kBlock;
        state.counters["plain_us"] = turns.Reference() * 1e6 / kBlock;
        state.counters["ratio"] = turns.Ours() / turns.Reference();
    }
    DestroyCullResults(cull);
    DestroyLights(lights);
}

// The cull's own sphere stage over the same spheres on one thread: visible and near-miss lists
// with the fades, no gathering, rectangles or jobs.
void BM_LightSphereStage(benchmark::State& state)
{
    std::vector<Light*> lights = MakeLights(kCulledLights, 11);
    const BenchView view = MakeView();
    CullResults* cull = CreateCullResults();
    const std::vector<Vector4f> spheres = GatherSpheres(view, *cull);
    const int32_t count = int32_t(spheres.size());
    std::vector<int32_t> visible(spheres.size()), nearMiss(spheres.size());
    std::vector<float> fades(spheres.size());
    for (auto _ : state)
    {
        const LightSphereCounts counts = CullLightSpheres(view.parameters.cullingPlanes, view.parameters.cullingPlaneCount, spheres.data(), 0,
                                                          count, visible.data(), nearMiss.data(), fades.data());
        benchmark::DoNotOptimize(counts);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
    DestroyCullResults(cull);
    DestroyLights(lights);
}

// The rectangles alone of the lights that pass the sphere stage: light by light, and a group of
// lights at a time as the cull's jobs compute them.
template<bool kInGroups>
void RunLightRectangles(benchmark::State& state)
{
    std::vector<Light*> lights = MakeLights(kCulledLights, 11);
    const BenchView view = MakeView();
    CullResults* cull = CreateCullResults();
    LightCullingContext* context = CreateLightCullingContext(*cull, view.parameters, view.input);
    dynamic_array<Light*> directional(kMemTempAlloc);
    GatherLightsForCulling(directional, *context);
    SetupLightCullingView(view.input, *context);
    const LightSphereCounts counts = CullLightSpheres(view.parameters.cullingPlanes, view.parameters.cullingPlaneCount, context->spheres, 0,
                                                      context->lightCount, context->visible, context->nearMiss, context->fades);
    for (auto _ : state)
    {
        if (kInGroups)
        {
            ComputeLightVolumeScreenRects(view.input, context->volumes, context->recordSlots, context->visible, counts.visible, context->screenRects,
                                          context->eyeMasks);
        }
        else
        {
            for (int32_t k = 0; k < counts.visible; ++k)
            {
                const int32_t i = context->visible[k];
                ComputeLightVolumeScreenRect(view.input, context->volumes[context->recordSlots[i]], &context->screenRects[2 * i], context->eyeMasks[i]);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * counts.visible);
    DestroyLightCullingContext(context);
    DestroyCullResults(cull);
    DestroyLights(lights);
}

void BM_LightRectanglesOneByOne(benchmark::State& state) { RunLightRectangles<false>(state); }
void BM_LightRectanglesInGroups(benchmark::State& state) { RunLightRectangles<true>(state); }

std::vector<std::vector<float>> Curves()
{
    std::vector<std::vector<float>> curves(kCurveCount, std::vector<float>(13));
    for (int c = 0; c < kCurveCount; ++c)
        for (int i = 0; i < 13; ++i)
            curves[size_t(c)][size_t(i)] = 0.01f * float(c + 1) + 0.05f * float(i);
    return curves;
}

void BM_SetFalloffTable(benchmark::State& state)
{
    std::vector<Light*> lights = MakeLights(1, 3);
    const std::vector<std::vector<float>> curves = Curves();
    for (auto _ : state)
    {
        for (int i = 0; i < kFalloffCalls; ++i)
            benchmark::DoNotOptimize(lights[0]->SetFalloffTable(curves[size_t(i % kCurveCount)].data(), 13));
    }
    state.SetItemsProcessed(state.iterations() * kFalloffCalls);
    DestroyLights(lights);
}

void BM_SpookyHashOfSamples(benchmark::State& state)
{
    const std::vector<std::vector<float>> curves = Curves();
    for (auto _ : state)
    {
        for (int i = 0; i < kFalloffCalls; ++i)
        {
            uint64_t a = 0, b = 0;
            SpookyHash::Hash128(curves[size_t(i % kCurveCount)].data(), 52, &a, &b);
            benchmark::DoNotOptimize(a);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFalloffCalls);
}
}

BENCHMARK(BM_LightSphereStage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightCullingWorkOnOneThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightGathering)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightRectanglesOneByOne)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightRectanglesInGroups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightCulling8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightCulling128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetFalloffTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpookyHashOfSamples)->Unit(benchmark::kMicrosecond);

// The host's speed drifts over seconds on a shared machine, enough to move the cull's ratio by
// half. The goal's ratio comes from the interleaved blocks; the cull and its plain loop also run
// as alternating rounds of their own, whose fastest are compared for information.
const int kAlternatedRounds = 3;

int main(int argc, char** argv)
{
    for (int round = 0; round < kAlternatedRounds; ++round)
    {
        benchmark::RegisterBenchmark("BM_LightCulling1000", BM_LightCulling1000)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_PlainSpherePlaneLoop", BM_PlainSpherePlaneLoop)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("BM_LightCullingInterleavedWithPlainLoop", BM_LightCullingInterleavedWithPlainLoop)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.CounterTimeRatio("BM_LightCullingInterleavedWithPlainLoop", "ratio", "BM_PlainSpherePlaneLoop (interleaved blocks, medians)",
                              TimeGoal::AtMost(1.5), "BM_LightCulling1000");
    reporter.TimeRatio("BM_LightCulling1000", "BM_PlainSpherePlaneLoop", TimeGoal::None("fastest of separate rounds, which follow the host's drift"));
    reporter.TimeRatio("BM_LightSphereStage", "BM_PlainSpherePlaneLoop", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_LightCullingWorkOnOneThread", "BM_PlainSpherePlaneLoop", TimeGoal::None("it also gathers and projects"));
    reporter.TimeRatio("BM_LightGathering", "BM_PlainSpherePlaneLoop", TimeGoal::None("the gathering step's share"));
    reporter.TimeRatio("BM_LightRectanglesInGroups", "BM_LightRectanglesOneByOne", TimeGoal::None("the rectangles of the visible lights"));
    reporter.TimeRatio("BM_SetFalloffTable", "BM_SpookyHashOfSamples", TimeGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
