// The cost of the humanoid side of an Animator's frame: 100 humanoid Animators over a 55-bone
// T-pose rig, each playing a clip that bends the spine through a one-layer controller with foot IK
// (both feet goals pinned at weight 1), whose "OnAnimatorIK" receiver sets both hand goals and the
// look-at at weight 1; against 100 generic Animators over the same rig (same bone count) playing a
// clip that moves the same bone through the same controller, through the director's stages on two
// workers. The humanoid side measured: the human pose, the IK callback, two solves of feet, hands
// and look-at, the retargeting and the second write. The ratio is per frame.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>
#include <vector>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Runtime/Testing/Animation/AnimatorSceneSupport.h"
#include "Runtime/Testing/Animation/OneStateController.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Runtime/Testing/Animation/HumanoidRig.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kAnimators = 100;
const float kDeltaTime = 1.0f / 60.0f;
const int32_t kSpineFrontBack = 0;

const int32_t kLeftHandGoal = 2;
const int32_t kRightHandGoal = 3;
int64_t s_IKCalls = 0;

// What a script's "OnAnimatorIK" would do each frame: both hands to points within reach, the head
// looking ahead, all at weight 1.
class HandsAndLookAt : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(HandsAndLookAt, Behaviour)
public:
    using Super::Super;
    static void OnIK(Object* receiver, int32_t, MessageData&)
    {
        ++s_IKCalls;
        Animator* animator = static_cast<Component*>(receiver)->GetGameObject().QueryComponent<Animator>();
        if (animator == nullptr)
            return;
        const Vector3f root = static_cast<Component*>(receiver)->GetGameObject().QueryTransform()->GetPosition();
        animator->SetGoalPosition(kLeftHandGoal, root + Vector3f(-0.55f, 1.35f, 0.2f));
        animator->SetGoalPosition(kRightHandGoal, root + Vector3f(0.55f, 1.35f, 0.2f));
        for (int32_t goal : {kLeftHandGoal, kRightHandGoal})
        {
            animator->SetGoalWeightPosition(goal, 1.0f);
            animator->SetGoalWeightRotation(goal, 1.0f);
        }
        animator->SetLookAtPosition(root + Vector3f(0.3f, 1.7f, 1.0f));
        // Overall, body, head and eyes at 1 (the components are their products), clamped by half.
        animator->SetLookAtWeightComponent(0, 1.0f);
        animator->SetLookAtWeightComponent(1, 1.0f);
        animator->SetLookAtWeightComponent(2, 1.0f);
        animator->SetLookAtWeightComponent(3, 0.5f);
    }
    static void InitializeClass() { GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnAnimatorIK, &OnIK, nullptr); }

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
IMPLEMENT_OBJECT_CLASS(HandsAndLookAt, {.persistentTypeID = kFirstTestPersistentTypeID + 16941, .callbacks = {.initialize = HandsAndLookAt::InitializeClass}})

AnimationClip* SpineClip()
{
    return animatorscene::NewPositionClip("Hips/Spine", {0.0f, 0.1f, 0.0f}, {0.0f, 0.2f, 0.05f});
}

class AnimatorScene
{
public:
    explicit AnimatorScene(bool human)
    {
        animatorscene::EnsureAnimatorEnvironment();
        m_Stages = std::make_unique<animatorscene::StageRunner>(kDeltaTime);
        CreatePropertyBindingCache();
        OnAnimationEngineInitialized();
        m_Clip = human ? animatorscene::NewMuscleClip(kSpineFrontBack, 0.0f, 1.0f) : SpineClip();
        m_Controller = animatorscene::NewOneStateController(m_Clip, m_Pool, false, nullptr, true);
        for (int i = 0; i < kAnimators; ++i)
        {
            m_Rigs.push_back(std::make_unique<humanoidrig::Rig>());
            humanoidrig::Rig& rig = *m_Rigs.back();
            Avatar* avatar = NewObject<Avatar>();
            m_Avatars.push_back(avatar);
            (void)AvatarBuilder::BuildAvatar(*avatar, *rig.root, human ? rig.Describe() : HumanDescription(),
                AvatarBuilderOptions{human ? kHumanoidAvatar : kGenericAvatar, human});
            (void)AttachNewComponentUnchecked(*rig.root, HandsAndLookAt::GetTypeStatic());
            Animator* animator = static_cast<Animator*>(AddComponentByName(*rig.root, "Animator", nullptr));
            animator->SetAvatar(avatar);
            animator->SetRuntimeAnimatorController(m_Controller);
        }
        Frame();
    }
    ~AnimatorScene()
    {
        m_Rigs.clear();
        for (Avatar* avatar : m_Avatars)
            DestroySingleObject(avatar);
        if (m_Controller != nullptr)
            DestroySingleObject(m_Controller);
        DestroySingleObject(m_Clip);
        OnAnimationEngineCleanup();
        DestroyPropertyBindingCache();
        m_Stages.reset();
    }
    void Frame() { m_Stages->Frame(); }

private:
    std::unique_ptr<animatorscene::StageRunner> m_Stages;
    ChainedBlockAllocator m_Pool{kMemAnimation};
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    std::vector<std::unique_ptr<humanoidrig::Rig>> m_Rigs;
    std::vector<Avatar*> m_Avatars;
};

void RunFrames(benchmark::State& state, bool human)
{
    s_IKCalls = 0;
    AnimatorScene scene(human);
    // The humanoids' numbers mean nothing unless their IK pass runs.
    if (human && s_IKCalls != kAnimators)
    {
        state.SkipWithError("the humanoids' IK pass did not run once per Animator");
        return;
    }
    for (auto _ : state)
        scene.Frame();
    state.SetItemsProcessed(state.iterations() * kAnimators);
}

void BM_AnimatorFrame_Generic(benchmark::State& state)
{
    RunFrames(state, false);
}

void BM_AnimatorFrame_HumanoidIKLookAt(benchmark::State& state)
{
    RunFrames(state, true);
}
}

BENCHMARK(BM_AnimatorFrame_Generic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorFrame_HumanoidIKLookAt)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_AnimatorFrame_HumanoidIKLookAt", "BM_AnimatorFrame_Generic",
        TimeGoal::None("reported only: the humanoid side's cost per frame over a generic Animator of the same bone count"));
    benchmark::Shutdown();
    return 0;
}
