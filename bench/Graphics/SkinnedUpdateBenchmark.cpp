// The transform update of 1000 skinned renderers with 60 bones each (bounds from the bones): the
// manager's per-frame pass from the hierarchy caches on 0, 1 and 2 workers, and the renderer's own
// main-thread update (which takes its bone matrices from the same caches), against a flat
// parent-ordered TRS composition loop over as many bones.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr int kRenderers = 1000;
// With 1000 renderers this makes 60,000 bones per update, the same number the flat loop composes.
constexpr int kBones = 60;

// Bone k hangs below bone (k - 1) / 2: a shallow tree, parents first.
int ParentOf(int bone) { return bone == 0 ? -1 : (bone - 1) / 2; }

struct Scene
{
    // Declared first, so it is constructed before the constructor body creates the mesh.
    meshtest::MeshTest meshes;
    std::vector<SkinnedMeshRenderer*> renderers;

    Scene()
    {
        rendertest::EnsureRendererEnvironment();
        // An existing manager is kept; a new one is set up only when there is none.
        if (SkinnedMeshRendererManager::Get() == nullptr)
            SkinnedMeshRendererManager::Initialize();
        Mesh* mesh = meshtest::NewMesh("Skeleton");
        std::vector<Vector3f> positions(kBones);
        std::vector<BoneWeights4> weights(kBones);
        std::vector<Matrix4x4f> poses(kBones);
        for (int b = 0; b < kBones; ++b)
        {
            // One vertex per bone: vertex b follows bone b with full weight, so no bone is without
            // a vertex. The bind poses are identity matrices.
            positions[size_t(b)] = Vector3f(float(b), 0.5f, 0.25f);
            weights[size_t(b)] = BoneWeights4{{1, 0, 0, 0}, {b, 0, 0, 0}};
            poses[size_t(b)].SetIdentity();
        }
        mesh->SetVertices(positions.data(), kBones);
        (void)mesh->SetBoneWeights(weights.data(), kBones);
        mesh->SetBindposes(poses.data(), kBones);
        // The flat loop uses the same seed and range and also draws three numbers per bone in the
        // same order. A further draw from this generator would make the two sets of offsets
        // differ.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
        for (int r = 0; r < kRenderers; ++r)
        {
            SkinnedMeshRenderer* renderer = NewObject<SkinnedMeshRenderer>();
            renderer->Reset();
            rendertest::NewGameObjectWith("Skinned", renderer);
            std::vector<Transform*> bones(kBones);
            std::vector<InstanceID> ids(kBones);
            // Ascending order matters, because a bone's parent has a lower index and must already
            // exist: bones 5 and 6 hang below bone 2. Bone 0 has no parent bone and goes below the
            // renderer's own transform.
            for (int b = 0; b < kBones; ++b)
            {
                GameObject* go = NewObject<GameObject>();
                go->AppendComponent(NewObject<Transform>());
                bones[size_t(b)] = go->QueryTransform();
                // The skeleton hangs below the renderer, so that one hierarchy holds both.
                bones[size_t(b)]->SetParent(ParentOf(b) >= 0 ? bones[size_t(ParentOf(b))] : renderer->GetGameObject().QueryTransform());
                // Set after the parent, so the offset is relative to the parent bone.
                bones[size_t(b)]->SetLocalPosition(Vector3f(offset(random), offset(random), offset(random)));
                ids[size_t(b)] = bones[size_t(b)]->GetInstanceID();
            }
            // The mesh, bones and bounds settings are complete before the renderer is handed to
            // the manager.
            renderer->SetMesh(mesh);
            renderer->SetBones(ids.data(), kBones);
            renderer->SetUpdateWhenOffscreen(true);
            renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
            SkinnedMeshRendererManager::Get()->AddRenderer(*renderer);
            renderers.push_back(renderer);
        }
        // One rebuild after the last renderer was added covers them all and keeps this cost out of
        // the timed loops.
        SkinnedMeshRendererManager::Get()->RebuildInvalidCaches();
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_SkinnedUpdate_Jobs(benchmark::State& state)
{
    // This has to come first: building the scene initialises the manager, which the next line
    // dereferences.
    Scene& scene = TheScene();
    SkinnedMeshRendererManager& manager = *SkinnedMeshRendererManager::Get();
    SetMainThreadId();
    // The argument may be 0, which measures the pass without worker threads. The job system is
    // created per run, so each run gets its own worker count.
    CreateJobSystem(int32_t(state.range(0)));
    int32_t frame = 0;
    for (auto _ : state)
    {
        // Flagging is repeated in each iteration and comes before the update, as it marks the
        // renderers the pass then handles. Both calls are timed, and the frame number grows by one
        // per iteration.
        manager.FlagPerFrameRenderers();
        manager.UpdateDueRenderers(frame++, nullptr);
        benchmark::DoNotOptimize(scene.renderers.back()->GetRendererData().worldBounds);
    }
    StopJobSystem();
    DestroyJobSystem();
}

void BM_SkinnedUpdate_Renderer(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        // Updates the renderers one after another on the calling thread, without the manager's
        // pass and without creating a job system.
        for (SkinnedMeshRenderer* renderer : scene.renderers)
            renderer->UpdateTransformInfo();
        benchmark::DoNotOptimize(scene.renderers.back()->GetRendererData().worldBounds);
    }
}

struct FlatTRS
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

void BM_SkinnedUpdate_FlatTRS(benchmark::State& state)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
    std::vector<FlatTRS> local(size_t(kRenderers) * kBones);
    // Rotation is identity and scale is one, yet the loop below still builds and multiplies full
    // matrices, so these simple values do not shorten its work.
    for (FlatTRS& t : local)
        t = FlatTRS{Vector3f(offset(random), offset(random), offset(random)), Quaternionf::Identity(), Vector3f(1, 1, 1)};
    std::vector<Matrix4x4f> world(local.size());
    for (auto _ : state)
    {
        for (int r = 0; r < kRenderers; ++r)
        {
            const size_t base = size_t(r) * kBones;
            // Bones of renderer r fill entries 60r to 60r + 59. Going upwards, the parent's world
            // matrix is already computed in this pass: bone 5 of renderer 2 is entry 125 and reads
            // entry 122.
            for (int b = 0; b < kBones; ++b)
            {
                Matrix4x4f trs;
                trs.SetTRS(local[base + size_t(b)].position, local[base + size_t(b)].rotation, local[base + size_t(b)].scale);
                if (ParentOf(b) < 0)
                {
                    world[base + size_t(b)] = trs;
                    continue;
                }
                // The product is parent times local. It is formed in a copy, because the parent's
                // own matrix is still needed for its other child.
                Matrix4x4f m = world[base + size_t(ParentOf(b))];
                m *= trs;
                world[base + size_t(b)] = m;
            }
        }
        benchmark::DoNotOptimize(world.back());
    }
}
}

BENCHMARK(BM_SkinnedUpdate_FlatTRS)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time is used because part of the work may run on workers, whose CPU time the calling
// thread does not show. It also adds /real_time to the names used in main.
BENCHMARK(BM_SkinnedUpdate_Jobs)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinnedUpdate_Renderer)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The limit of 3 times the flat loop is the same for each worker count, including 0.
    for (const char* run : {"BM_SkinnedUpdate_Jobs/0/real_time", "BM_SkinnedUpdate_Jobs/1/real_time", "BM_SkinnedUpdate_Jobs/2/real_time"})
        reporter.TimeRatio(run, "BM_SkinnedUpdate_FlatTRS/real_time", TimeGoal::AtMost(3.0));
    reporter.TimeRatio("BM_SkinnedUpdate_Renderer/real_time", "BM_SkinnedUpdate_FlatTRS/real_time", TimeGoal::None("the main-thread update, for scale"));
    benchmark::Shutdown();
    return 0;
}
