// A camera's whole cull in the 1,024-cell city of 20,480 static box renderers, bound to the
// city's baked visibility: with occlusion culling on against the same camera culling by its
// planes alone (the camera's occlusion flag off), on two job workers.
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Modules/OcclusionCulling/OcclusionCullingData.h"
#include "Modules/OcclusionCulling/OcclusionCullingSettings.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Occlusion/BakedSceneData.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// The camera tests' device, screen and render manager, set up once for the process.
class CityCull : public cameratest::CameraTest
{
public:
    CityCull()
    {
        SetUp();
        SetMainThreadId();
        CreateJobSystem(2);
        InstallCulledRendererDispatch();
        SetOcclusionCullingInterface(&backEnd);
        CreateSceneManager();
        const pvstest::PVSScene city = pvstest::City(32, 20);
        const pvstest::BakedSceneData baked = pvstest::MakeActiveSceneData(city, int32_t(city.objects.size()), 0);
        data = baked.data;
        OcclusionCullingSettings& settings = *baked.settings;
        for (const pvstest::SceneObject& object : city.objects)
        {
            const pvstest::Box& b = object.box;
            rendertest::TestBoxRenderer* r = rendertest::NewRendererObject<rendertest::TestBoxRenderer>("Box");
            r->SetLocalBounds(AABB(Vector3f((b.min[0] + b.max[0]) * 0.5f, (b.min[1] + b.max[1]) * 0.5f, (b.min[2] + b.max[2]) * 0.5f),
                                   Vector3f((b.max[0] - b.min[0]) * 0.5f, (b.max[1] - b.min[1]) * 0.5f, (b.max[2] - b.min[2]) * 0.5f)));
            r->GetGameObject().Activate();
            settings.m_StaticRenderers.push_back(PPtr<Renderer>(r));
        }
        GetRendererScene().FlagOcclusionDataChanged();
        // At street level, looking down the street along +x and a little to the side.
        camera = NewCamera();
        camera->SetFov(60.0f);
        camera->SetAspect(1.0f);
        camera->SetNear(0.3f);
        camera->SetFar(1000.0f);
        Quaternionf rotation = Quaternionf::Identity();
        (void)LookRotationToQuaternion(Normalize(Vector3f(1, 0, 0.15f)), Vector3f(0, 1, 0), rotation);
        camera->GetGameObject().QueryTransform()->SetPositionAndRotation(Vector3f(330, 1.7f, 330), rotation);
    }

    // Culls once; answers the renderers kept and whether occlusion served the cull.
    int32_t Cull(bool& usedOcclusion)
    {
        CullResults* results = CreateCullResults();
        CullCamera(*camera, *results, 0);
        const int32_t kept = results->sceneCulling.visible[kCullSourceStatic].size + results->sceneCulling.visible[kCullSourceDynamic].size;
        usedOcclusion = results->useOcclusionCulling;
        DestroyCullResults(results);
        return kept;
    }

    void TestBody() override {}

    OcclusionCullingBackEnd backEnd;
    OcclusionCullingData* data = nullptr;
    Camera* camera = nullptr;
};

CityCull& City()
{
    static CityCull* s_City = new CityCull();
    return *s_City;
}

// Argument 1: occlusion culling on.
void BM_CameraCull(benchmark::State& state)
{
    CityCull& city = City();
    city.camera->SetOcclusionCulling(state.range(0) != 0);
    int32_t kept = 0;
    bool usedOcclusion = false;
    for (auto _ : state)
        kept = city.Cull(usedOcclusion);
    state.counters["kept"] = double(kept);
    state.counters["occlusion"] = usedOcclusion ? 1.0 : 0.0;
}
BENCHMARK(BM_CameraCull)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_CameraCull/1/real_time", "BM_CameraCull/0/real_time", TimeGoal::None("for information: the cull with occlusion on against off"));
    benchmark::Shutdown();
    return 0;
}
