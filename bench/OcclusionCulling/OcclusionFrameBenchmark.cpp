// A whole frame of the 1,024-cell city with occlusion culling on against the same frame with the
// camera's occlusion flag off: 20,480 static mesh renderers (unit cubes scaled to the city's boxes,
// one colour material) bound to the city's baked visibility, one street-level camera, through the
// renderers' update and the render manager (culling, the forward loop's preparation and its draws)
// on the GL device over Mesa's software renderer and its 64 x 64 EGL surface. Blocks of frames of
// each setting alternate, each ended by glFinish; the figures are the medians of the per-frame
// block times: wall time and the process's CPU time over all its threads (job workers and the
// software renderer's own).
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Modules/OcclusionCulling/OcclusionCullingSettings.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/Testing/Occlusion/BakedSceneData.h"

namespace
{
const int kFramesPerBlock = 10;
const int kBlocks = 10;

double Now(clockid_t clock)
{
    timespec now = {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct CityFrame
{
    GfxDeviceGLES* device = nullptr;
    OcclusionCullingBackEnd backEnd;
    Camera* camera = nullptr;
    size_t boxes = 0;

    bool Build(GfxDeviceGLES& gl)
    {
        device = &gl;
        SetOcclusionCullingInterface(&backEnd);
        CreateSceneManager();
        Shader* shader = roadpixels::LoadColourShader(false);
        Mesh* cube = roadpixels::NewUnitCube();
        if (shader == nullptr || cube == nullptr)
            return false;
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetColor(FastPropertyName::FromName("_Color"), Vector4f(0.8f, 0.6f, 0.4f, 1.0f));
        const pvstest::PVSScene city = pvstest::City(32, 20);
        const pvstest::BakedSceneData baked = pvstest::MakeActiveSceneData(city, int32_t(city.objects.size()), 0);
        OcclusionCullingSettings& settings = *baked.settings;
        for (const pvstest::SceneObject& object : city.objects)
        {
            const pvstest::Box& b = object.box;
            MeshRenderer* renderer = roadpixels::NewMeshRendererObject("Box", *cube, *material);
            Transform& transform = *renderer->GetGameObject().QueryComponent<Transform>();
            // The unit cube spans -0.5 to 0.5 on each axis.
            transform.SetPosition(Vector3f((b.min[0] + b.max[0]) * 0.5f, (b.min[1] + b.max[1]) * 0.5f, (b.min[2] + b.max[2]) * 0.5f));
            transform.SetLocalScale(Vector3f(b.max[0] - b.min[0], b.max[1] - b.min[1], b.max[2] - b.min[2]));
            renderer->GetGameObject().Activate();
            settings.m_StaticRenderers.push_back(PPtr<Renderer>(renderer));
        }
        boxes = city.objects.size();
        GetRendererScene().FlagOcclusionDataChanged();
        // The street camera of the query and cull benchmarks: at eye height, looking down the
        // street along +x and a little to the side.
        const float position[3] = {330.0f, 1.7f, 330.0f};
        camera = roadpixels::NewCamera(position);
        camera->SetFar(1000.0f);
        Quaternionf rotation = Quaternionf::Identity();
        (void)LookRotationToQuaternion(Normalize(Vector3f(1, 0, 0.15f)), Vector3f(0, 1, 0), rotation);
        camera->GetGameObject().QueryComponent<Transform>()->SetRotation(rotation);
        return true;
    }

    // Per-frame wall and process CPU seconds of one block of frames with the given setting.
    void Block(bool occlusion, double& wall, double& cpu)
    {
        camera->SetOcclusionCulling(occlusion);
        device->GetApi().gl.glFinish();
        const double startWall = Now(CLOCK_MONOTONIC);
        const double startCpu = Now(CLOCK_PROCESS_CPUTIME_ID);
        for (int f = 0; f < kFramesPerBlock; ++f)
            roadpixels::RenderFrame();
        device->GetApi().gl.glFinish();
        wall = (Now(CLOCK_MONOTONIC) - startWall) / kFramesPerBlock;
        cpu = (Now(CLOCK_PROCESS_CPUTIME_ID) - startCpu) / kFramesPerBlock;
    }

    // The pixels that are not the background after one frame with the given setting.
    int CoveredPixels(bool occlusion)
    {
        camera->SetOcclusionCulling(occlusion);
        roadpixels::RenderFrame();
        std::vector<uint8_t> pixels(size_t(roadpixels::kSize * roadpixels::kSize * 4));
        if (!device->CaptureScreenshot(0, 0, roadpixels::kSize, roadpixels::kSize, pixels.data()))
            return -1;
        int covered = 0;
        for (size_t p = 0; p + 3 < pixels.size(); p += 4)
            covered += pixels[p] != uint8_t(roadpixels::kClearByte) ? 1 : 0;
        return covered;
    }
};

CityFrame* s_City = nullptr;

// The medians of one kind of time per frame with occlusion on and off in microseconds, and their
// ratio, as counters named after `kind`.
void SetMedianCounters(benchmark::State& state, const std::string& kind, const std::vector<double>& on, const std::vector<double>& off)
{
    state.counters["on_" + kind + "us"] = BenchMedian(on) * 1e6;
    state.counters["off_" + kind + "us"] = BenchMedian(off) * 1e6;
    state.counters[kind + "ratio"] = BenchMedian(on) / BenchMedian(off);
}

void BM_CityFrame(benchmark::State& state)
{
    CityFrame& city = *s_City;
    // Warm-up of both settings: the bind, programs, buffers and caches.
    const int coveredOff = city.CoveredPixels(false);
    const int coveredOn = city.CoveredPixels(true);
    std::vector<double> onWall, offWall, onCpu, offCpu;
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocks; ++b)
        {
            double wall = 0, cpu = 0;
            city.Block(false, wall, cpu);
            offWall.push_back(wall);
            offCpu.push_back(cpu);
            city.Block(true, wall, cpu);
            onWall.push_back(wall);
            onCpu.push_back(cpu);
        }
    }
    SetMedianCounters(state, "", onWall, offWall);
    SetMedianCounters(state, "cpu_", onCpu, offCpu);
    state.counters["boxes"] = double(city.boxes);
    state.counters["covered_px_on"] = coveredOn;
    state.counters["covered_px_off"] = coveredOff;
}
BENCHMARK(BM_CityFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

int Scenario(GfxDeviceGLES& device)
{
    s_City = new CityFrame();
    if (!s_City->Build(device))
        return 2;
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.CounterTimeRatio("BM_CityFrame", "ratio", "the same frame with occlusion off (median wall time per frame)",
                              TimeGoal::None("for information"));
    reporter.CounterTimeRatio("BM_CityFrame", "cpu_ratio", "the same frame with occlusion off (process CPU time per frame)",
                              TimeGoal::None("for information"), "BM_CityFrame CPU");
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    benchmark::Initialize(&argc, argv);
    BenchAddEnvironmentContext("LP_NUM_THREADS");
    const int result = roadpixels::RunOnEgl(&Scenario);
    benchmark::Shutdown();
    // The scene, the device and the object model end with the process.
    fflush(stdout);
    _exit(result);
}
