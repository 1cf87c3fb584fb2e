// The fill of a 32 x 32 x 32 proxy volume (32,768 probes in jobs of 64) over a generated mesh of
// 10,000 light probes (a 25 x 20 x 20 grid), on one thread and on two: the goal is a speed-up of at
// least 1.6 from the second thread, i.e. at most 0.625 times the one-thread time. Three threads are
// printed for comparison. The job system is made for each run with its worker count; llvmpipe plays
// no part.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/LightProbes/LightProbeData.h"
#include "Runtime/Camera/Probes/LightProbeProxyVolume.h"
#include "Runtime/Camera/Probes/LightProbeProxyVolumeManager.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Camera/LightProbeTestMeshes.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
const int kGrid[3] = {25, 20, 20};
const uint32_t kResolution = 32;

struct Scene
{
    LightProbeData mesh{kMemDefault, kMemDefault};
    std::vector<LightProbeTetrahedron> corners;
    std::vector<SphericalHarmonicsL2> coefficients;
    LightProbeContext context;
    LightProbeProxyVolume* volume = nullptr;
    Texture3D* texture = nullptr;
};

Scene& GetScene()
{
    static Scene* s_Scene = nullptr;
    if (s_Scene != nullptr)
        return *s_Scene;
    rendertest::EnsureRendererEnvironment();
    CreateGraphicsCapsInstance();
    s_Scene = new Scene();
    Scene& scene = *s_Scene;
    lightprobetest::BuildGridProbeMesh(kGrid[0], kGrid[1], kGrid[2], scene.mesh);
    for (const Tetrahedron& cell : scene.mesh.m_Tetrahedralization.m_Tetrahedra)
        scene.corners.push_back(LightProbeTetrahedron{{cell.indices[0], cell.indices[1], cell.indices[2], cell.indices[3]}});
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    scene.coefficients.resize(size_t(scene.mesh.GetProbeCount()));
    for (SphericalHarmonicsL2& sh : scene.coefficients)
        for (float& c : sh.sh)
            c = value(random);
    scene.context.probeSet = &scene.mesh;
    scene.context.tetrahedronCount = int32_t(scene.corners.size());
    scene.context.tetrahedra = scene.corners.data();
    scene.context.coefficients = scene.coefficients.data();
    scene.context.coefficientCount = int32_t(scene.coefficients.size());
    scene.context.flags = kLightProbeContextHasProbes | kLightProbeContextHasTetrahedra;

    GameObject* go = NewObject<GameObject>();
    Transform* transform = NewObject<Transform>();
    go->AppendComponent(transform);
    scene.volume = NewObject<LightProbeProxyVolume>();
    scene.volume->Reset();
    go->AppendComponent(scene.volume);
    transform->SetPosition(Vector3f(12.0f, 9.5f, 9.5f));
    scene.volume->SetBoundingBoxMode(kProxyVolumeCustomBox);
    scene.volume->SetBoundingBoxSize(Vector3f(24.0f, 19.0f, 19.0f));
    scene.volume->SetResolutionMode(kProxyVolumeCustomResolution);
    scene.volume->SetResolutionX(kResolution);
    scene.volume->SetResolutionY(kResolution);
    scene.volume->SetResolutionZ(kResolution);
    scene.volume->UpdateBounds();
    scene.volume->UpdateResolution();
    scene.texture = NewObject<Texture3D>();
    if (!scene.texture->InitTexture(int(4 * kResolution), int(kResolution), int(kResolution), TextureFormat::ARGBFloat, false))
        std::abort();
    return scene;
}

// The argument is the number of threads doing the fill. One thread is the fill without a job
// system, all in the calling thread; with n threads the job system has n - 1 workers, since the
// thread waiting on the fence runs jobs too.
void BM_ProxyVolumeFill(benchmark::State& state)
{
    Scene& scene = GetScene();
    const int32_t threads = int32_t(state.range(0));
    SetMainThreadId();
    if (threads > 1)
        CreateJobSystem(threads - 1);
    for (auto _ : state)
    {
        FillProxyVolumeTexture(scene.context, *scene.volume, *scene.texture);
        benchmark::ClobberMemory();
    }
    if (threads > 1)
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kResolution * kResolution * kResolution));
}

BENCHMARK(BM_ProxyVolumeFill)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_ProxyVolumeFill/2/real_time", "BM_ProxyVolumeFill/1/real_time", TimeGoal::AtMost(0.625));
    benchmark::Shutdown();
    return 0;
}
