// The caster collection of a directional light with four stable-fit cascades over 1,000 caster
// nodes (one material slot each, its shader with a shadow caster pass): the caster parts and
// items, the caster bounds, the cascade fitting and each caster's cascade mask. The reference is a
// plain loop over the same nodes that keeps the same two records and grows the same bounds with
// the pass looked up once beforehand, in the same run: what the collection adds is the per-slot
// pass lookup and the cascades. Reported per caster.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterCollection.h"
#include "Runtime/Testing/Camera/StagePrograms.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"

namespace
{
const int32_t kCasters = 1000;

struct CollectionScene
{
    CollectionScene()
    {
        // The recording device is installed both globally and for this thread before the shader
        // and material are created; the destructor clears both once those are gone.
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        shader = MakeShadowCasterShader("ShadowCollectionBench/Caster");
        material = Material::CreateMaterial(shader, 0);
        light = SharedLightData::Create(kMemDefault);
        light->m_Type = kLightDirectional;
        // The light's third axis is (0, -1, 0), so it shines straight down from a height of 50.
        light->m_LocalToWorld.SetPositionAndBasis(Vector3f(0, 50, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
        (void)light->m_LocalToWorld.InvertGeneral(light->m_WorldToLocal);
        receivers = MinMaxAABB(Vector3f(-100, -1, -150), Vector3f(100, 1, 0));
        std::mt19937 random(5);
        std::uniform_real_distribution<float> spread(-60.0f, 60.0f);
        // Taking -|z| - 1 puts all casters at z between -61 and -1, in front of a camera that
        // looks along -z, and above the receiver slab.
        for (int32_t i = 0; i < kCasters; ++i)
            centres.push_back(Vector3f(spread(random), 1.0f, -std::abs(spread(random)) - 1.0f));
        // Sized once, because the render nodes keep pointers to single slots and a reallocation
        // would leave them dangling.
        slots.resize(kCasters);
    }
    ~CollectionScene()
    {
        light->Release();
        DestroySingleObject(material);
        DestroySingleObject(shader);
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    // A record as the shadow map set-up leaves it, its node queue filled.
    ShadowMapJob* MakeJob()
    {
        // The caller owns the job and deletes it. Both benchmarks delete one before making the
        // next, which matters because every call rewrites the same slots that the previous job's
        // nodes point to.
        ShadowMapJob* job = new ShadowMapJob(kMemDefault, *light);
        job->width = job->height = 2048;
        job->shadowProjection = 1;
        job->splits.count = 4;
        // Four cascades need five edges, rising from 0 to 1, so the array is one longer than the
        // split count.
        const float fractions[5] = {0.0f, 0.067f, 0.2f, 0.467f, 1.0f};
        std::memcpy(job->splits.fractions, fractions, sizeof(fractions));
        job->receiverBounds = &receivers;
        ShadowCullingInput& input = job->cullingInput;
        // Zeroing first gives fields not set below a known value.
        std::memset(static_cast<void*>(&input), 0, sizeof(input));
        input.implicitProjection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
        input.cameraToWorld.SetIdentity();
        // The camera matrix is the identity and so equals its own inverse, which lets it be
        // multiplied in directly. A moved or turned camera would need the inverse here.
        MultiplyMatrices4x4(input.implicitProjection, input.cameraToWorld, input.worldToClip);
        (void)input.worldToClip.InvertGeneral(input.clipToWorld);
        ExtractProjectionPlanes(input.worldToClip, input.cameraCullPlanes);
        Matrix4x4f shadowProjection;
        // Same view as the camera but ending at 150 instead of 1000. The far value has to agree
        // with shadowDistance below.
        shadowProjection.SetPerspective(60.0f, 1.5f, 0.3f, 150.0f);
        ExtractProjectionPlanes(shadowProjection, input.shadowCullPlanes);
        input.cameraNear = input.projectionNear = 0.3f;
        input.projectionFar = 1000.0f;
        input.shadowDistance = 150.0f;
        input.fieldOfView = 60.0f;
        job->stableFitProjection = input.implicitProjection;
        job->stableFitCameraToWorld = input.cameraToWorld;
        for (int32_t i = 0; i < kCasters; ++i)
        {
            // All slots refer to the same material, so each node leads to the same shader.
            slots[size_t(i)] = {material->AcquireSharedMaterialData(), -1};
            RenderNode node;
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            node.rendererData.worldBounds = AABB(centres[size_t(i)], Vector3f(0.5f, 0.5f, 0.5f));
            node.materialCount = 1;
            node.materials = &slots[size_t(i)];
            job->nodeQueue.GetNodeArray().push_back(node);
        }
        return job;
    }

    RecordingGfxDevice device;
    Shader* shader = nullptr;
    Material* material = nullptr;
    SharedLightData* light = nullptr;
    MinMaxAABB receivers;
    std::vector<Vector3f> centres;
    std::vector<RenderNodeMaterial> slots;
};

CollectionScene& Scene()
{
    static CollectionScene scene;
    return scene;
}

void BM_CollectShadowCasters(benchmark::State& state)
{
    CollectionScene& scene = Scene();
    for (auto _ : state)
    {
        // Collection writes its results into the job, so each iteration needs a fresh one.
        // Building and deleting it happen with the clock stopped, leaving only
        // CollectShadowCasters in the measurement.
        state.PauseTiming();
        ShadowMapJob* job = scene.MakeJob();
        state.ResumeTiming();
        CollectShadowCasters(*job);
        // Reads the last of the four cascades' matrices, so that the fitting cannot be treated as
        // unused.
        benchmark::DoNotOptimize(job->worldToShadow[3]);
        state.PauseTiming();
        delete job;
        state.ResumeTiming();
    }
    state.counters["ns_per_caster"] = benchmark::Counter(double(kCasters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CollectShadowCasters)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct PlainPart
{
    // Points into the job's node array, so it is valid only until the job is deleted.
    const AABB* bounds;
    int32_t node;
    uint32_t mask;
    // first and end form a half-open range into the items array; a node without usable materials
    // gets first == end. With one slot per caster, node 5 covers items 5 to 6.
    uint64_t first;
    uint64_t end;
};
struct PlainItem
{
    int32_t subMesh;
    int32_t subShader;
    Shader* shader;
    SharedMaterialData* material;
};

void BM_PlainCasterRecords(benchmark::State& state)
{
    CollectionScene& scene = Scene();
    for (auto _ : state)
    {
        state.PauseTiming();
        ShadowMapJob* job = scene.MakeJob();
        std::vector<PlainPart> parts;
        std::vector<PlainItem> items;
        state.ResumeTiming();
        // The start values lie far outside any caster, so the first box replaces them on every
        // axis.
        Vector3f lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        // Parts are reserved up front but items are not, so the timed section includes the growth
        // of the items vector. Both vectors are also freed with the clock running, at the end of
        // the loop body.
        parts.reserve(kCasters);
        for (uint32_t j = 0; j < job->nodeQueue.GetNodeCount(); ++j)
        {
            const RenderNode& node = job->nodeQueue.GetNode(j);
            // Taken before the slots are added, so that the part's range begins at this node's
            // first item.
            const uint64_t first = items.size();
            for (int32_t slot = 0; slot < node.materialCount; ++slot)
                if (node.materials[slot].sharedMaterialData != nullptr)
                    items.push_back(PlainItem{slot, 0, scene.shader, node.materials[slot].sharedMaterialData});
            const AABB& b = node.rendererData.worldBounds;
            parts.push_back(PlainPart{&b, int32_t(j), 1u, first, items.size()});
            for (int k = 0; k < 3; ++k)
            {
                // A caster centred at y = 1 with extent 0.5 stretches the bounds to cover 0.5 to
                // 1.5.
                lo[k] = std::min(lo[k], b.m_Center[k] - b.m_Extent[k]);
                hi[k] = std::max(hi[k], b.m_Center[k] + b.m_Extent[k]);
            }
        }
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
        state.PauseTiming();
        delete job;
        state.ResumeTiming();
    }
    state.counters["ns_per_caster"] = benchmark::Counter(double(kCasters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainCasterRecords)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Collection does more than the plain loop by design, so the ratio is printed without a limit.
    reporter.TimeRatio("BM_CollectShadowCasters/real_time", "BM_PlainCasterRecords/real_time", TimeGoal::None("the cost of the pass lookups and the cascades"));
    benchmark::Shutdown();
    return 0;
}
