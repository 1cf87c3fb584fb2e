// The cost of the humanoid side of an Animator's frame: 100 humanoid Animators over a 55-bone
// T-pose rig, each playing a clip that bends the spine with foot IK on (both feet goals pinned at
// weight 1), against 100 generic Animators over the same rig (same bone count) playing a clip that
// moves the same bone, through the director's stages on two workers. The ratio is per frame.
// Look-at and hand goals come from "OnAnimatorIK", which the frame update does not send yet; the
// humanoid side measured here is the human pose, foot IK, the IK solve and the retargeting.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>
#include <vector>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/Tests/AnimatorSceneSupport.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/AvatarBuilder/Tests/HumanoidRig.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kAnimators = 100;
const float kDeltaTime = 1.0f / 60.0f;
// The clip slot of the spine's front-back muscle.
const int32_t kSpineFrontBackSlot = 42;

AnimationClip* MuscleClip()
{
    const float samples[2] = {0.0f, 1.0f};
    AnimationClip* clip = animatorscene::NewDenseClip(1, samples);
    ClipMuscleConstant& muscles = *clip->GetMuscleClip();
    ValueDelta* deltas = AnimationNewArray<ValueDelta>(clip->GetRuntimePool(), 1);
    deltas[0].m_Start = 0.0f;
    deltas[0].m_Stop = 1.0f;
    muscles.m_ValueArrayDelta.Set(deltas);
    muscles.m_ValueArrayDeltaCount = 1;
    muscles.m_IndexArray[kSpineFrontBackSlot] = 0;
    return clip;
}

AnimationClip* SpineClip()
{
    return animatorscene::NewPositionClip("Hips/Spine", {0.0f, 0.1f, 0.0f}, {0.0f, 0.2f, 0.05f});
}

class AnimatorScene
{
public:
    explicit AnimatorScene(bool human)
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        SetMainThreadIdIfUnset();
        if (!JobSystemExists())
            CreateJobSystem(2);
        m_Stages = std::make_unique<animatorscene::StageRunner>(kDeltaTime);
        CreatePropertyBindingCache();
        OnAnimationEngineInitialized();
        m_Clip = human ? MuscleClip() : SpineClip();
        for (int i = 0; i < kAnimators; ++i)
        {
            m_Rigs.push_back(std::make_unique<humanoidrig::Rig>());
            humanoidrig::Rig& rig = *m_Rigs.back();
            Avatar* avatar = NewObject<Avatar>();
            m_Avatars.push_back(avatar);
            (void)AvatarBuilder::BuildAvatar(*avatar, *rig.root, human ? rig.Describe() : HumanDescription(),
                AvatarBuilderOptions{human ? kHumanoidAvatar : kGenericAvatar, human});
            Animator* animator = static_cast<Animator*>(AddComponentByName(*rig.root, "Animator", nullptr));
            animator->SetAvatar(avatar);
            Play(*animator);
        }
        Frame();
    }
    ~AnimatorScene()
    {
        m_Rigs.clear();
        for (Avatar* avatar : m_Avatars)
            DestroySingleObject(avatar);
        DestroySingleObject(m_Clip);
        OnAnimationEngineCleanup();
        DestroyPropertyBindingCache();
        m_Stages.reset();
    }
    void Frame() { m_Stages->Frame(); }

private:
    void Play(Animator& animator)
    {
        // Both feet goals pinned at weight 1 for the humanoids.
        animatorscene::PlayClip(animator, m_Clip)->applyFootIK = true;
    }

    std::unique_ptr<animatorscene::StageRunner> m_Stages;
    AnimationClip* m_Clip = nullptr;
    std::vector<std::unique_ptr<humanoidrig::Rig>> m_Rigs;
    std::vector<Avatar*> m_Avatars;
};

void RunFrames(benchmark::State& state, bool human)
{
    AnimatorScene scene(human);
    for (auto _ : state)
        scene.Frame();
    state.SetItemsProcessed(state.iterations() * kAnimators);
}

void BM_AnimatorFrame_Generic(benchmark::State& state)
{
    RunFrames(state, false);
}

void BM_AnimatorFrame_HumanoidFootIK(benchmark::State& state)
{
    RunFrames(state, true);
}
}

BENCHMARK(BM_AnimatorFrame_Generic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorFrame_HumanoidFootIK)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_AnimatorFrame_HumanoidFootIK", "BM_AnimatorFrame_Generic",
        TimeGoal::None("reported only: the humanoid side's cost per frame over a generic Animator of the same bone count"));
    benchmark::Shutdown();
    return 0;
}
