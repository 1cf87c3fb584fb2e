// Rebinding generic Animators against the plain work at its core. Each of 1,000 Animators drives a
// 60-bone hierarchy from 10 clips of 60 position bindings (the same 60 bone paths); one rebind
// frees and rebuilds its avatar data, its clip set and its curve bindings. The reference hashes
// the same 60,000 paths with CRC-32 and finds each in a sorted array of the clip set's path
// hashes. A load-time cost: reported per 1,000 Animators.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Modules/Animation/Animator/AnimationPlayable.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Bindings/AnimationSetBindings.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Animation/ClipStreamPacker.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kAnimators = 1000;
const int kBones = 60;
const int kClips = 10;

// Reports the scene's clips to the Animator that its output targets.
class ClipSource final : public AnimationPlayable
{
public:
    void CollectAnimationClips(AnimationClipList& clips) override
    {
        for (AnimationClip* clip : *source)
            clips.push_back(clip);
    }
    const std::vector<AnimationClip*>* source = nullptr;
};

std::string BonePath(int bone)
{
    return "Bone" + std::to_string(bone);
}

struct RebindScene
{
    std::vector<AnimationClip*> clips;
    std::vector<Animator*> animators;
    std::vector<std::string> paths;
    std::vector<uint32_t> sortedHashes;
    PlayableGraph* graph = nullptr;

    RebindScene()
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        CreateDirectorManager();
        // Curves bind through the cache that the module starts with the engine.
        CreatePropertyBindingCache();
        std::vector<float> samples(size_t(kBones) * 3 * 2, 0.0f);
        for (int c = 0; c < kClips; ++c)
        {
            AnimationClip* clip = NewObject<AnimationClip>();
            dynamic_array<uint8_t> bytes;
            WriteObjectToByteArray(*clip, bytes);  // gives the clip its default compiled form
            TestClipDefinition definition;
            definition.denseSamples = samples.data();
            definition.denseFrameCount = 2;
            definition.denseCurveCount = kBones * 3;
            definition.denseSampleCount = uint32_t(samples.size());
            clip->GetMuscleClip()->m_Clip.Set(CreateTestClip(definition, clip->GetRuntimePool()));
            for (int b = 0; b < kBones; ++b)
            {
                GenericBinding binding;
                const std::string path = BonePath(b);
                binding.path = ComputeCRC32(path.c_str(), path.size());
                binding.attribute = kBindTransformPosition;
                binding.typeID = 4;
                clip->GetBindingConstant().genericBindings.push_back(binding);
            }
            clips.push_back(clip);
        }
        for (int b = 0; b < kBones; ++b)
        {
            paths.push_back(BonePath(b));
            sortedHashes.push_back(ComputeCRC32(paths.back().c_str(), paths.back().size()));
        }
        std::sort(sortedHashes.begin(), sortedHashes.end());

        graph = GetDirectorManagerPtr()->CreateGraph();
        for (int a = 0; a < kAnimators; ++a)
        {
            GameObject* go = CreateGameObject("Character", "Transform", nullptr);
            for (int b = 0; b < kBones; ++b)
            {
                GameObject* bone = CreateGameObject(BonePath(b).c_str(), "Transform", nullptr);
                bone->QueryTransform()->SetParent(go->QueryTransform());
            }
            Animator* animator = static_cast<Animator*>(AddComponentByName(*go, "Animator", nullptr));
            ClipSource* source = TOVAN_NEW(ClipSource, kMemDirector)();
            source->source = &clips;
            graph->AddPlayable(*source);
            AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph, "Clips");
            output->SetSourcePlayable(source);
            output->SetTarget(animator);
            animators.push_back(animator);
        }
    }
};

RebindScene& Scene()
{
    static RebindScene scene;
    return scene;
}

void BM_AnimatorRebind_Ours(benchmark::State& state)
{
    RebindScene& scene = Scene();
    for (auto _ : state)
    {
        for (Animator* animator : scene.animators)
            animator->Rebind(false);
        benchmark::DoNotOptimize(scene.animators.back()->GetControllerBinding().curveBindings);
    }
    if (scene.animators.back()->GetControllerBinding().curveBindings == nullptr ||
        scene.animators.back()->GetControllerBinding().curveBindings->transformCount != uint64_t(kBones))
        state.SkipWithError("the Animators did not bind their bones");
}

void BM_AnimatorRebind_HashAndSearch(benchmark::State& state)
{
    RebindScene& scene = Scene();
    for (auto _ : state)
    {
        uint32_t found = 0;
        for (int a = 0; a < kAnimators; ++a)
            for (const std::string& path : scene.paths)
            {
                const uint32_t hash = ComputeCRC32(path.c_str(), path.size());
                found += std::binary_search(scene.sortedHashes.begin(), scene.sortedHashes.end(), hash) ? 1u : 0u;
            }
        benchmark::DoNotOptimize(found);
    }
}
}

BENCHMARK(BM_AnimatorRebind_HashAndSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnimatorRebind_Ours)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The benchmark's thread is the main thread of an activated manager, as in the player: its
    // temporary arrays come from the thread's own allocator, not the locked fallback heap.
    SetMainThreadId();
    GetMemoryManager().InitializeMainThread();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_AnimatorRebind_Ours", "BM_AnimatorRebind_HashAndSearch", TimeGoal::AtMost(4.0));
    benchmark::Shutdown();
    return 0;
}
