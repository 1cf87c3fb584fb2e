// The Animator's frame through the director's stages: a dense clip moving a child along x through a
// clip playable and an output targeting the Animator, with the job system's two workers. Culling,
// update modes, shared hierarchies and a shared mixer, and an update requested from inside a pass.
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <algorithm>
#include <vector>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/AnimationMixerPlayable.h"
#include "Modules/Animation/Animator/AnimationMotionXToDeltaPlayable.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Modules/Animation/Animator/AnimatorOverrideController.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Testing/Animation/AnimationModuleTestDouble.h"
#include "Runtime/Testing/Animation/AnimatorSceneSupport.h"
#include "Runtime/Testing/Animation/ControllerStoredForm.h"
#include "Runtime/Testing/Animation/OneStateController.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Testing/Animation/BindingTestSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/AnimationEventFiring.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipMotion.h"
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Testing/Animation/SyntheticHumanoid.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Animation/ClipStreamPacker.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Threads/ThreadId.h"

namespace animatorframetest
{
std::vector<float> s_FiredEvents;
const Component* s_EventTarget = nullptr;

void RecordEvent(const AnimationEvent& event, Component* target, const void*, const AnimatorStateInfo*, const AnimatorClipInfo*)
{
    if (target == s_EventTarget)
        s_FiredEvents.push_back(event.time);
}
int s_MoveCalls = 0;
Animator* s_UpdateFromMove = nullptr;

// A component that answers "OnAnimatorMove" (counting it) and may ask its Animator for an update.
class MoveProbe : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(MoveProbe, Behaviour)
public:
    using Super::Super;
    static void OnMove(Object*, int32_t, MessageData&)
    {
        ++s_MoveCalls;
        if (s_UpdateFromMove != nullptr)
            s_UpdateFromMove->Update(0.1f);
    }
    static void InitializeClass() { GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnAnimatorMove, &OnMove, nullptr); }

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
IMPLEMENT_OBJECT_CLASS(MoveProbe, {.persistentTypeID = kFirstTestPersistentTypeID + 16911, .callbacks = {.initialize = MoveProbe::InitializeClass}})

// A native component that keeps the Transform in place by handling the built-in move.
class BuiltinMoveBlocker : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(BuiltinMoveBlocker, Behaviour)
public:
    using Super::Super;
    static void OnMoveBuiltin(Object*, int32_t, MessageData& data) { data.GetPointer<RootMotionData>()->handled = 1; }
    static void InitializeClass()
    {
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnAnimatorMoveBuiltin, &OnMoveBuiltin, nullptr);
    }

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
IMPLEMENT_OBJECT_CLASS(BuiltinMoveBlocker, {.persistentTypeID = kFirstTestPersistentTypeID + 16912,
                                            .callbacks = {.initialize = BuiltinMoveBlocker::InitializeClass}})

using StageDriver = animatorscene::StageRunner;

class AnimatorFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        SetMainThreadIdIfUnset();
        if (!JobSystemExists())
            CreateJobSystem(2);
        driver = new StageDriver();
        OnAnimationEngineInitialized();
        module = std::make_unique<AnimationModuleTestDouble>();
        module->onEvent = &RecordEvent;
        s_FiredEvents.clear();
        s_MoveCalls = 0;
        s_UpdateFromMove = nullptr;
    }
    void TearDown() override
    {
        for (GameObject* go : gameObjects)
            DestroyGameObjectHierarchy(*go);
        for (Object* o : objects)
            DestroySingleObject(o);
        module.reset();
        OnAnimationEngineCleanup();
        delete driver;
    }
    // A character with a child "Child" at the origin and an Animator.
    Animator* Character(int32_t cullingMode = 0, int32_t updateMode = 0)
    {
        GameObject* go = CreateGameObject("Character", "Transform", nullptr);
        gameObjects.push_back(go);
        child = bindingtest::MakeNode("Child", go);
        return AddAnimator(*go, cullingMode, updateMode);
    }
    Animator* AddAnimator(GameObject& go, int32_t cullingMode, int32_t updateMode)
    {
        Animator* animator = static_cast<Animator*>(AddComponentByName(go, "Animator", nullptr));
        animator->SetCullingMode(cullingMode);
        animator->SetUpdateMode(updateMode);
        return animator;
    }
    // Child.x from 0 to 1 over one second: two dense frames of (x, y, z) at one frame a second.
    AnimationClip* MoveClip(float startX = 0.0f)
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        objects.push_back(clip);
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*clip, bytes);
        float* samples = AnimationNewArray<float>(clip->GetRuntimePool(), 6);
        const float values[6] = {startX, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
        std::copy(values, values + 6, samples);
        TestClipDefinition definition;
        definition.denseSamples = samples;
        definition.denseFrameCount = 2;
        definition.denseCurveCount = 3;
        definition.denseSampleCount = 6;
        definition.denseSampleRate = 1.0f;
        clip->GetMuscleClip()->m_Clip.Set(CreateTestClip(definition, clip->GetRuntimePool()));
        GenericBinding binding;
        binding.path = ComputeCRC32("Child", 5);
        binding.attribute = kBindTransformPosition;
        binding.typeID = 4;
        clip->GetBindingConstant().genericBindings.push_back(binding);
        return clip;
    }
    // The synthetic humanoid as a hierarchy of game objects under "Human" (nodes[0]), with an
    // Animator on its avatar.
    Animator* HumanCharacter(SyntheticHumanoid& humanoid, AnimationAllocator& heap, std::vector<GameObject*>& nodes)
    {
        humanoid.SetUp();
        Skeleton& skeleton = *humanoid.skeleton;
        GameObject* root = CreateGameObject("Human", "Transform", nullptr);
        gameObjects.push_back(root);
        nodes = {root};
        std::vector<std::string> paths{""};
        AvatarTOS tos;
        skeleton.m_ID[0] = 0;
        for (uint32_t i = 1; i < skeleton.m_Count; ++i)
        {
            const int32_t parent = skeleton.m_Node[i].m_ParentId;
            const std::string name = "B" + std::to_string(i);
            const std::string path = paths[parent].empty() ? name : paths[parent] + "/" + name;
            GameObject* node = bindingtest::MakeNode(name.c_str(), nodes[parent]);
            node->QueryTransform()->SetLocalPosition(Vector3f(humanoid.local->m_X[i].t.x, humanoid.local->m_X[i].t.y, humanoid.local->m_X[i].t.z));
            nodes.push_back(node);
            paths.push_back(path);
            skeleton.m_ID[i] = ComputeCRC32(path.c_str(), path.size());
            tos.emplace(skeleton.m_ID[i], core::string(path.c_str()));
        }
        AvatarConstant* constant = CreateAvatarConstant(&skeleton, humanoid.local, nullptr, humanoid.human, nullptr, -1, xform(), heap);
        Avatar* avatar = NewObject<Avatar>();
        objects.push_back(avatar);
        avatar->SetAvatarConstant(*constant, tos);
        DestroyAvatarConstant(constant, heap);
        Animator* animator = AddAnimator(*root, 0, 0);
        animator->SetAvatar(avatar);
        return animator;
    }
    // A playing graph at the Animator's stage with a clip playable behind an output to it.
    // With `between` (which the graph takes) the clip plays through it; null when they do not connect.
    AnimationClipPlayable* Play(Animator& animator, AnimationClip* clip, PlayableGraph** graphOut = nullptr, AnimationPlayable* between = nullptr)
    {
        PlayableGraph* graph = GetDirectorManagerPtr()->CreateGraph();
        AnimationClipPlayable* playable = TOVAN_NEW(AnimationClipPlayable, kMemDirector)();
        graph->AddPlayable(*playable);
        playable->SetClip(clip);
        if (between != nullptr)
        {
            graph->AddPlayable(*between);
            if (!Playable::Connect(playable, 0, between, -1))
                return nullptr;
        }
        AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph, "Clip");
        output->SetSourcePlayable(between != nullptr ? between : playable);
        output->SetTarget(&animator);
        graph->SetUpdatePass(animator.GetUpdateMode() == Animator::kUpdateModeAnimatePhysics ? 0 : 3);
        graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
        graph->Play();
        if (graphOut != nullptr)
            *graphOut = graph;
        return playable;
    }
    float ChildX() const { return child->QueryTransform()->GetLocalPosition().x; }
    // An Animator inside another's hierarchy and two characters whose outputs share one mixer of
    // one clip, every one moving its "Child" by MoveClip(); answers the four children.
    std::vector<GameObject*> AnimatorsSharingAHierarchyAndAPlayable()
    {
        Animator* outer = Character();
        GameObject* outerChild = child;
        GameObject* inner = bindingtest::MakeNode("Inner", gameObjects.back());
        GameObject* innerChild = bindingtest::MakeNode("Child", inner);
        Play(*outer, MoveClip());
        Play(*AddAnimator(*inner, 0, 0), MoveClip());
        Animator* left = Character();
        GameObject* leftChild = child;
        Animator* right = Character();
        GameObject* rightChild = child;
        PlayableGraph* graph = nullptr;
        AnimationClipPlayable* clip = Play(*left, MoveClip(), &graph);
        AnimationMixerPlayable* mixer = TOVAN_NEW(AnimationMixerPlayable, kMemDirector)();
        graph->AddPlayable(*mixer);
        if (!Playable::Connect(clip, 0, mixer, -1))
            return {};
        mixer->SetInputWeight(0, 1.0f);
        for (Animator* target : {left, right})
        {
            AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph, "Mixer");
            output->SetSourcePlayable(mixer);
            output->SetTarget(target);
        }
        return {outerChild, innerChild, leftChild, rightChild};
    }
    // A clip moving Child along x and the body 1 m along z over its second, by root motion.
    AnimationClip* RootMotionClip()
    {
        AnimationClip* clip = animatorscene::NewRootMotionClip("Child");
        objects.push_back(clip);
        return clip;
    }

    // A controller of one layer whose single looping state plays `clip`; `broken` stores a
    // transition to a state that does not exist. With `second`, a layer of weight 0 plays it.
    AnimatorController* OneStateController(AnimationClip* clip, bool broken = false, AnimationClip* second = nullptr)
    {
        AnimatorController* controller = animatorscene::NewOneStateController(clip, pool, broken, second);
        EXPECT_NE(controller, nullptr);
        if (controller != nullptr)
            objects.push_back(controller);
        return controller;
    }
    // The controller of a stored form, loaded as from a file.
    AnimatorController* LoadController(controllertest::StoredController& stored)
    {
        AnimatorController* controller = animatorscene::LoadStoredController(stored, pool);
        EXPECT_NE(controller, nullptr);
        if (controller != nullptr)
            objects.push_back(controller);
        return controller;
    }
    StateMachineConstant* OneStateMachine(uint32_t clipIndex, bool broken) { return animatorscene::NewOneStateMachine(clipIndex, broken, pool); }

    // A controller of one layer with two looping states "A" (the default, at `speedA`) and "B",
    // both playing `clip` over `leafDuration` times its length; scripts move between them.
    AnimatorController* TwoStateController(AnimationClip* clip, float speedA = 1.0f, float leafDuration = 1.0f)
    {
        using namespace controller_test;
        StateMachineConstant* machine = OneStateMachine(0, false);
        StateConstant* first = machine->m_StateConstantArray[0].Get();
        StateConstant* second = OneStateMachine(0, false)->m_StateConstantArray[0].Get();
        first->m_NameID = first->m_PathID = first->m_FullPathID = ComputeCRC32("A", 1);
        second->m_NameID = second->m_PathID = second->m_FullPathID = ComputeCRC32("B", 1);
        first->m_Speed = speedA;
        for (StateConstant* state : {first, second})
        {
            BlendTreeConstant& tree = *state->m_BlendTreeConstantArray[0];
            for (uint32_t node = 0; node < tree.m_NodeCount; ++node)
                tree.m_NodeArray[node]->m_Duration *= leafDuration;
        }
        machine->m_StateConstantCount = 2;
        machine->m_StateConstantArray.Set(References<StateConstant>(2, pool));
        machine->m_StateConstantArray[0].Set(first);
        machine->m_StateConstantArray[1].Set(second);
        LayerConstant* layers[1] = {CreateLayerConstant(0, 0, pool)};
        StateMachineConstant* machines[1] = {machine};
        ValueArrayConstant* layout = MakeLayout(pool);
        controllertest::StoredController stored;
        stored.m_Name = "TwoStates";
        stored.constant = CreateControllerConstant(1, layers, 1, machines, layout, CreateValueArray(*layout, pool), pool);
        stored.m_AnimationClips.push_back(PPtr<AnimationClip>(clip));
        return LoadController(stored);
    }

    ChainedBlockAllocator pool{kMemAnimation};
    StageDriver* driver = nullptr;
    // The module's operations, with the clip events recorded instead of reaching scripts.
    std::unique_ptr<AnimationModuleTestDouble> module;
    GameObject* child = nullptr;
    std::vector<GameObject*> gameObjects;
    std::vector<Object*> objects;
};

TEST_F(AnimatorFrameTest, ADenseClipMovesTheChildThroughTheStages)
{
    Animator* animator = Character();
    Play(*animator, MoveClip());
    for (int frame = 0; frame < 30; ++frame)
        driver->Frame();
    EXPECT_NEAR(ChildX(), 0.5f, 1e-4f);
    EXPECT_EQ(animator->GetVisible(), 1);
}

TEST_F(AnimatorFrameTest, AnAnimatorWithAControllerPlaysItsState)
{
    Animator* animator = Character();
    animator->SetRuntimeAnimatorController(OneStateController(MoveClip()));
    for (int frame = 0; frame < 30; ++frame)
        driver->Frame();
    EXPECT_NEAR(ChildX(), 0.5f, 1e-4f);
}

// The speed a script sets reaches the controller: half speed covers half the clip.
TEST_F(AnimatorFrameTest, AScriptSpeedScalesTheControllersStep)
{
    Animator* animator = Character();
    animator->SetRuntimeAnimatorController(OneStateController(MoveClip()));
    animator->SetSpeedForScript(0.5f);
    for (int frame = 0; frame < 30; ++frame)
        driver->Frame();
    EXPECT_NEAR(ChildX(), 0.25f, 1e-4f);
}

// A speed set before the controller exists still reaches the controller built later.
TEST_F(AnimatorFrameTest, ASpeedSetBeforeTheControllerScalesItsStep)
{
    Animator* animator = Character();
    animator->SetSpeedForScript(0.5f);
    animator->SetRuntimeAnimatorController(OneStateController(MoveClip()));
    for (int frame = 0; frame < 30; ++frame)
        driver->Frame();
    EXPECT_NEAR(ChildX(), 0.25f, 1e-4f);
}

TEST_F(AnimatorFrameTest, ARecordedControllerPlaysBackTheFrameOfATime)
{
    Animator* animator = Character();
    animator->SetRuntimeAnimatorController(OneStateController(MoveClip()));
    // Outside playback the time reads -1 and cannot be set.
    EXPECT_EQ(animator->GetPlaybackTime(), -1.0f);
    animator->SetPlaybackTime(0.5f);
    EXPECT_EQ(animator->GetPlaybackTime(), -1.0f);

    driver->Frame();
    animator->StartRecording(0);
    ASSERT_EQ(animator->GetRecorderMode(), Animator::kRecorderRecord);
    AnimatorStateInfo recordedState;
    for (int frame = 0; frame < 60; ++frame)
        driver->Frame();
    ASSERT_TRUE(animator->GetAnimatorStateInfo(0, true, recordedState));
    // Playback is refused while recording.
    animator->StartPlayback();
    EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderRecord);
    animator->StopRecording();
    EXPECT_EQ(animator->GetRecorderStartTime(), 0.0f);
    EXPECT_NEAR(animator->GetRecorderStopTime(), 59.0f / 60.0f, 1e-4f);

    animator->StartPlayback();
    ASSERT_EQ(animator->GetRecorderMode(), Animator::kRecorderPlayback);
    // A script's NaN or infinite time is ignored.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        animator->SetPlaybackTime(bad);
        EXPECT_EQ(animator->GetPlaybackTime(), -1.0f);
    }
    animator->SetPlaybackTime(0.5f);
    EXPECT_EQ(animator->GetPlaybackTime(), 0.5f);
    driver->Frame();
    // Time 0 is the end of the second frame the state played: time 0.5 is the clip at 0.5 + 2/60.
    const float recorded = 0.5f + 2.0f / 60.0f;
    EXPECT_NEAR(ChildX(), recorded, 1e-4f);
    // Playback holds the restored frame, and the state queries answer the recorded state there.
    driver->Frame();
    EXPECT_NEAR(ChildX(), recorded, 1e-4f);
    AnimatorStateInfo played;
    ASSERT_TRUE(animator->GetAnimatorStateInfo(0, true, played));
    EXPECT_EQ(played.nameHash, recordedState.nameHash);
    EXPECT_EQ(played.fullPathHash, recordedState.fullPathHash);
    EXPECT_NEAR(played.normalizedTime, recorded, 1e-3f);
    EXPECT_FALSE(animator->IsInTransition(0));

    animator->SetSpeed(-1.0f);
    animator->StopPlayback();
    EXPECT_EQ(animator->GetSpeed(), 0.0f);
    EXPECT_EQ(animator->GetRecorderMode(), Animator::kRecorderOffline);
}

TEST_F(AnimatorFrameTest, PlayingBackAnEmptyRecordingLeavesThePose)
{
    Animator* animator = Character();
    animator->SetRuntimeAnimatorController(OneStateController(MoveClip()));
    for (int frame = 0; frame < 10; ++frame)
        driver->Frame();
    const float x = ChildX();
    animator->StartRecording(5);
    animator->StopRecording();
    animator->StartPlayback();
    animator->SetPlaybackTime(0.25f);
    EXPECT_EQ(animator->GetPlaybackTime(), 0.0f);
    driver->Frame();
    EXPECT_NEAR(ChildX(), x, 1e-5f);
}

// A state's clip fires its events as the state plays; a layer of weight 0 fires none.
TEST_F(AnimatorFrameTest, AControllersStatesFireTheirClipsEvents)
{
    Animator* animator = Character();
    s_EventTarget = animator;
    AnimationClip* clips[2] = {MoveClip(), MoveClip()};
    const float times[2] = {0.5f, 0.25f};
    for (int c = 0; c < 2; ++c)
    {
        AnimationEvent event;
        event.time = times[c];
        event.functionName = "Step";
        clips[c]->GetEvents().push_back(event);
    }
    animator->SetRuntimeAnimatorController(OneStateController(clips[0], false, clips[1]));
    for (int frame = 0; frame < 45; ++frame)
        driver->Frame();
    EXPECT_EQ(s_FiredEvents, std::vector<float>{0.5f});
}

TEST_F(AnimatorFrameTest, AnAnimatorWithARefusedControllerKeepsItsPose)
{
    Animator* animator = Character();
    child->QueryTransform()->SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    LogCapture log;
    animator->SetRuntimeAnimatorController(OneStateController(MoveClip(), true));
    for (int frame = 0; frame < 10; ++frame)
        driver->Frame();
    EXPECT_EQ(ChildX(), 3.0f);
    EXPECT_EQ(log.Count("The Animator Controller (Mover) you have used is not valid. Animations will not play"), 1u) << log.All();
}

// Culled Animators without a renderer stay invisible and never write; a renderer below that
// becomes visible updates the Animator within the event.
TEST_F(AnimatorFrameTest, CulledAnimatorsWriteNothingUntilARendererIsSeen)
{
    for (int32_t mode : {1, 2})
    {
        Animator* animator = Character(mode);
        Play(*animator, MoveClip());
        for (int frame = 0; frame < 10; ++frame)
            driver->Frame();
        EXPECT_EQ(animator->GetVisible(), 0) << mode;
        EXPECT_EQ(ChildX(), 0.0f) << mode;
    }
    Animator* animator = Character(1);
    Renderer* renderer = static_cast<Renderer*>(AddComponentByName(*child, "MeshRenderer", nullptr));
    ASSERT_NE(renderer, nullptr);
    animator->RecomputeVisibility();
    ASSERT_EQ(animator->GetSubscribedRenderers().size(), 1u);
    Play(*animator, MoveClip());
    for (int frame = 0; frame < 30; ++frame)
        driver->Frame();
    EXPECT_EQ(ChildX(), 0.0f);
    renderer->InvokeEvent(kObjectEventBecameVisible);
    EXPECT_EQ(animator->GetVisible(), 1);
    EXPECT_GT(ChildX(), 0.4f);
}

// Animate-physics Animators run in the fixed step only.
TEST_F(AnimatorFrameTest, AnimatePhysicsAnimatorsMoveOnlyInTheFixedStep)
{
    Animator* animator = Character(0, Animator::kUpdateModeAnimatePhysics);
    Play(*animator, MoveClip());
    for (int frame = 0; frame < 5; ++frame)
        driver->Frame(false);
    EXPECT_EQ(ChildX(), 0.0f);
    for (int frame = 0; frame < 30; ++frame)
        driver->Frame(true);
    EXPECT_NEAR(ChildX(), 0.5f, 1e-4f);
}

// Two Animators on one hierarchy are written by one job, and both get their values; one mixer fed
// to two Animators is evaluated by one job for both.
TEST_F(AnimatorFrameTest, AnimatorsSharingAHierarchyOrAPlayableEachGetTheirValues)
{
    const std::vector<GameObject*> moved = AnimatorsSharingAHierarchyAndAPlayable();
    ASSERT_EQ(moved.size(), 4u);
    for (int frame = 0; frame < 30; ++frame)
        driver->Frame();
    for (GameObject* go : moved)
        EXPECT_NEAR(go->QueryTransform()->GetLocalPosition().x, 0.5f, 1e-4f) << go->GetName();
}

// A frame of a few Animators runs on the calling thread, one of many runs as jobs: with enough
// characters to reach the workers, Animators sharing a playable or a hierarchy still each get
// their own values, and every other character its own clip's.
TEST_F(AnimatorFrameTest, ManyAnimatorsRunAsJobsEachGetTheirValues)
{
    const std::vector<GameObject*> moved = AnimatorsSharingAHierarchyAndAPlayable();
    ASSERT_EQ(moved.size(), 4u);
    std::vector<GameObject*> children;
    const int kOthers = 60;
    for (int i = 0; i < kOthers; ++i)
    {
        Play(*Character(), MoveClip(float(-i)));
        children.push_back(child);
    }
    for (int frame = 0; frame < 30; ++frame)
        driver->Frame();
    for (GameObject* go : moved)
        EXPECT_NEAR(go->QueryTransform()->GetLocalPosition().x, 0.5f, 1e-4f) << go->GetName();
    // Half way from -i to 1.
    for (int i = 0; i < kOthers; ++i)
        EXPECT_NEAR(children[size_t(i)]->QueryTransform()->GetLocalPosition().x, 0.5f * (1.0f - float(i)), 1e-4f) << i;
}

// An update asked for from inside the Animator's own root-motion step is refused with a warning.
TEST_F(AnimatorFrameTest, AnUpdateFromInsideThePassesIsRefused)
{
    Animator* animator = Character();
    ASSERT_NE(AttachNewComponentUnchecked(*gameObjects.back(), MoveProbe::GetTypeStatic()), nullptr);
    ASSERT_TRUE(gameObjects.back()->WillHandleMessage(kOnAnimatorMove));
    Play(*animator, MoveClip());
    s_UpdateFromMove = animator;
    LogCapture log;
    driver->Frame();
    driver->Frame();
    EXPECT_EQ(s_MoveCalls, 2);
    EXPECT_EQ(log.Count("Animator.Update cannot be called while the Animator is evaluating"), 2u) << log.All();
}

// A script's Animator.Update runs each pass once: one "OnAnimatorMove", one step of the state.
// A disabled Animator is updated the same way.
TEST_F(AnimatorFrameTest, OneUpdateRunsEachPassOnce)
{
    for (const bool enabled : {true, false})
    {
        SCOPED_TRACE(enabled);
        Animator* animator = Character();
        ASSERT_NE(AttachNewComponentUnchecked(*gameObjects.back(), MoveProbe::GetTypeStatic()), nullptr);
        animator->SetRuntimeAnimatorController(OneStateController(MoveClip()));
        animator->SetEnabled(enabled);
        s_MoveCalls = 0;
        animator->Update(0.25f);
        EXPECT_EQ(s_MoveCalls, 1);
        EXPECT_NEAR(ChildX(), 0.25f, 1e-4f);
        animator->Update(0.25f);
        EXPECT_EQ(s_MoveCalls, 2);
        EXPECT_NEAR(ChildX(), 0.5f, 1e-4f);
    }
}

// Events fire over the time each frame covered: one at 0 on the first real step, looping clips
// again on every cycle; a zero step enters nothing, and an Animator that fires no events calls none.
TEST_F(AnimatorFrameTest, EventsFireOverTheTimeEachFrameCovered)
{
    struct Case
    {
        const char* name;
        bool loop;
        bool fireEvents;
        float delta;
        int frames;
        std::vector<float> fired;
    };
    const Case cases[] = {
        {"once", false, true, 1.0f / 60.0f, 45, {0.0f, 0.5f}},
        {"looping", true, true, 1.0f / 60.0f, 80, {0.0f, 0.5f, 0.0f}},
        {"zero steps", false, true, 0.0f, 5, {}},
        {"not firing", false, false, 1.0f / 60.0f, 45, {}},
    };
    for (const Case& c : cases)
    {
        s_FiredEvents.clear();
        driver->SetDeltaTime(c.delta);
        Animator* animator = Character();
        s_EventTarget = animator;
        animator->SetFireEvents(c.fireEvents);
        AnimationClip* clip = MoveClip();
        clip->GetMuscleClip()->m_LoopTime = c.loop;
        for (float time : {0.0f, 0.5f})
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = "Step";
            clip->GetEvents().push_back(event);
        }
        Play(*animator, clip);
        for (int frame = 0; frame < c.frames; ++frame)
            driver->Frame();
        EXPECT_EQ(s_FiredEvents, c.fired) << c.name;
    }
}

// A looping state that is left fires its clip's events only up to the end of the transition
// that left it: a state playing at twice the speed runs past it within the transition's frames.
TEST_F(AnimatorFrameTest, ALeftStateFiresNoEventsPastTheEndOfItsExitTransition)
{
    Animator* animator = Character();
    s_EventTarget = animator;
    AnimationClip* clip = MoveClip();
    clip->GetMuscleClip()->m_LoopTime = true;
    for (float time : {0.2f, 0.38f})
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = "Step";
        clip->GetEvents().push_back(event);
    }
    animator->SetRuntimeAnimatorController(TwoStateController(clip, 2.0f));
    for (int frame = 0; frame < 6; ++frame)
        driver->Frame();
    // The transition of 0.09 s starts at 7/30 and ends at about 0.323; the state has reached 0.4
    // on the frame that completes it.
    animator->GotoState(0, ComputeCRC32("B", 1), true, 0.0f, 0.09f, 0.0f);
    for (int frame = 0; frame < 6; ++frame)
        driver->Frame();
    ASSERT_FALSE(animator->IsInTransition(0));
    EXPECT_EQ(s_FiredEvents, std::vector<float>{0.2f});
}

// Root motion moves the Animator's Transform by the clip's body motion, unless "OnAnimatorMove"
// takes it over or a receiver of the built-in move handles it; the deltas stay readable.
TEST_F(AnimatorFrameTest, RootMotionMovesTheTransformUnlessAReceiverTakesItOver)
{
    struct Case
    {
        const char* name;
        const RTTI* receiver;
        float moved;
    };
    const Case cases[] = {
        {"built-in move", nullptr, 1.0f},
        {"script move", MoveProbe::GetTypeStatic(), 0.0f},
        {"handled built-in move", BuiltinMoveBlocker::GetTypeStatic(), 0.0f},
    };
    for (const Case& c : cases)
    {
        Animator* animator = Character();
        animator->SetApplyRootMotion(true);
        if (c.receiver != nullptr)
        {
            ASSERT_NE(AttachNewComponentUnchecked(*gameObjects.back(), c.receiver), nullptr);
        }
        Play(*animator, RootMotionClip());
        Transform& root = *gameObjects.back()->QueryTransform();
        for (int frame = 0; frame < 60; ++frame)
        {
            driver->Frame();
            ASSERT_NEAR(animator->GetDeltaPosition().z, 1.0f / 60.0f, 1e-5f) << c.name << " frame " << frame;
            EXPECT_NEAR(animator->GetDeltaPosition().x, 0.0f, 1e-5f) << c.name;
        }
        EXPECT_NEAR(root.GetPosition().z, c.moved, 1e-3f) << c.name;
    }
}

// A target set on a walking root is where the clip's motion puts the root at the target time: a
// fixed point of the world while the character walks towards it (and past it), placed through the
// root's own position, turn and scale; in a looping clip a later loop's target lies a cycle on.
TEST_F(AnimatorFrameTest, TheTargetIsWhereTheClipPutsTheRootAtTheTargetTime)
{
    struct Case
    {
        const char* name;
        bool loop;
        float targetTime;
        float scale;
        int frames;
    };
    const Case cases[] = {
        {"ahead in the clip", false, 0.75f, 1.0f, 55},
        {"scaled root", false, 0.75f, 2.0f, 40},
        {"in the next loop", true, 1.5f, 1.0f, 80},
    };
    const Vector3f start(2.0f, 0.0f, 3.0f);
    const Quaternionf quarterTurn(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    for (const Case& c : cases)
    {
        Animator* animator = Character();
        animator->SetApplyRootMotion(true);
        Transform& root = *gameObjects.back()->QueryTransform();
        root.SetPositionAndRotation(start, quarterTurn);
        root.SetLocalScale(Vector3f(c.scale, c.scale, c.scale));
        AnimationClip* clip = RootMotionClip();
        clip->GetMuscleClip()->m_LoopTime = c.loop;
        Play(*animator, clip);
        driver->Frame();
        animator->SetTarget(0, c.targetTime);
        // The clip walks 1 m along its z per clip length; the quarter turn takes its z to +x.
        const Vector3f expected = start + Vector3f(c.targetTime * c.scale, 0.0f, 0.0f);
        for (int frame = 0; frame < c.frames; ++frame)
        {
            driver->Frame();
            ASSERT_NEAR(animator->GetTargetPosition().x, expected.x, 1e-4f) << c.name << " frame " << frame;
            ASSERT_NEAR(animator->GetTargetPosition().z, expected.z, 1e-4f) << c.name << " frame " << frame;
            EXPECT_NEAR(animator->GetTargetPosition().y, 0.0f, 1e-5f) << c.name;
            EXPECT_GT(std::fabs(Dot(animator->GetTargetRotationForScript(), quarterTurn)), 0.99999f) << c.name;
        }
        EXPECT_GT(root.GetPosition().x, expected.x - 0.3f * c.scale) << c.name << ": the root walked towards the target";
    }
}

// Without linear velocity blending a frame of no time has no velocity.
TEST_F(AnimatorFrameTest, AFrameOfNoTimeHasNoVelocity)
{
    Animator* animator = Character();
    animator->SetApplyRootMotion(true);
    Play(*animator, RootMotionClip());
    driver->Frame();
    EXPECT_GT(animator->GetVelocity().z, 0.5f);
    driver->SetDeltaTime(0.0f);
    driver->Frame();
    EXPECT_EQ(animator->GetVelocity(), Vector3f(0, 0, 0));
    EXPECT_EQ(animator->GetAngularVelocity(), Vector3f(0, 0, 0));
}

// A looping clip whose absolute motion a motion-X-to-delta playable turns into root motion counts
// its whole loops into that motion: the body walks on at the clip's pace across the loop, where a
// motion that started over each loop would step it back by the clip's whole walk.
TEST_F(AnimatorFrameTest, AbsoluteMotionTurnedIntoDeltasWalksOnAcrossTheLoop)
{
    Animator* animator = Character();
    animator->SetApplyRootMotion(true);
    AnimationClip* clip = RootMotionClip();
    clip->GetMuscleClip()->m_LoopTime = true;
    ASSERT_NE(Play(*animator, clip, nullptr, TOVAN_NEW(AnimationMotionXToDeltaPlayable, kMemDirector)()), nullptr);
    driver->Frame();
    // Past the end of the first loop and into the second.
    for (int frame = 1; frame < 90; ++frame)
    {
        driver->Frame();
        ASSERT_NEAR(animator->GetDeltaPosition().z, 1.0f / 60.0f, 1e-4f) << "frame " << frame;
    }
}

namespace
{
// Passes its input's pose on and keeps the motion transform the clip gave it.
class MotionXProbe final : public AnimationPlayable
{
public:
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override
    {
        AnimationPlayable::ProcessRootMotion(constant, input, output);
        if (output.pose != nullptr && output.pose->m_MotionOutput != nullptr)
            seenZ = output.pose->m_MotionOutput->MotionX.t.z;
    }
    float seenZ = -100.0f;
};
} // namespace

// A clip whose motion starts half a metre along z: its motion transform is where the clip puts
// the root, or, with the start offset removed, how far it moved from the clip's first frame.
TEST_F(AnimatorFrameTest, RemovingTheStartOffsetMeasuresTheMotionFromTheClipsFirstFrame)
{
    const struct
    {
        bool removeStartOffset;
        float offset;
    } cases[] = {{false, 0.5f}, {true, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.removeStartOffset ? "start offset removed" : "start offset kept");
        Animator* animator = Character();
        animator->SetApplyRootMotion(true);
        const int32_t slots[] = {kMotionSlot + 2};
        const float from[] = {0.5f}, to[] = {1.5f};
        AnimationClip* clip = animatorscene::NewSlotClip(slots, from, to, 1);
        objects.push_back(clip);
        MotionXProbe* probe = TOVAN_NEW(MotionXProbe, kMemDirector)();
        AnimationClipPlayable* playable = Play(*animator, clip, nullptr, probe);
        ASSERT_NE(playable, nullptr);
        playable->removeStartOffset = c.removeStartOffset;
        for (int frame = 0; frame < 30; ++frame)
        {
            driver->Frame();
            ASSERT_NEAR(probe->seenZ, c.offset + float(playable->GetTime()), 1e-4f) << "frame " << frame;
        }
    }
}

// A clip of length 0 samples its start; a zero root rotation is written as the identity; a generic
// clip without a gravity curve gives full gravity.
TEST_F(AnimatorFrameTest, DegenerateClipValuesStayUsable)
{
    Animator* still = Character();
    AnimationClip* flat = MoveClip(0.25f);
    flat->GetMuscleClip()->m_StopTime = 0.0f;
    Play(*still, flat);
    GameObject* stillChild = child;

    Animator* turning = Character();
    turning->SetApplyRootMotion(true);
    AnimationClip* clip = RootMotionClip();
    // The root's rotation curve (four more dense curves) is all zero.
    ClipMuscleConstant& constant = *clip->GetMuscleClip();
    static const float samples[28] = {0};
    TestClipDefinition definition;
    definition.denseSamples = samples;
    definition.denseFrameCount = 2;
    definition.denseCurveCount = 14;
    definition.denseSampleCount = 28;
    definition.denseSampleRate = 1.0f;
    constant.m_Clip.Set(CreateTestClip(definition, clip->GetRuntimePool()));
    GenericBinding rootRotation;
    rootRotation.path = 0;
    rootRotation.attribute = kBindTransformRotation;
    rootRotation.typeID = 4;
    clip->GetBindingConstant().genericBindings.push_back(rootRotation);
    turning->SetApplyRootMotion(false);
    Play(*turning, clip);
    for (int frame = 0; frame < 20; ++frame)
        driver->Frame();
    EXPECT_EQ(stillChild->QueryTransform()->GetLocalPosition().x, 0.25f);
    const Quaternionf q = gameObjects.back()->QueryTransform()->GetLocalRotation();
    EXPECT_EQ(q, Quaternionf::Identity());

    Animator* moving = Character();
    moving->SetApplyRootMotion(true);
    Play(*moving, RootMotionClip());
    driver->Frame();
    const MotionOutput* motion = moving->GetAvatarBinding().poseBuffers->m_MotionOutput;
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->GravityWeight, 1.0f);
}

// Two sources at full weight: the second overrides the first; a source whose playable is gone is
// skipped and the other still plays.
TEST_F(AnimatorFrameTest, LaterSourcesOverrideAndGoneSourcesAreSkipped)
{
    Animator* animator = Character();
    Play(*animator, MoveClip());
    AnimationClip* back = MoveClip(0.0f);
    float* samples = back->GetMuscleClip()->m_Clip->m_DenseClip.m_SampleArray.Get();
    samples[3] = -1.0f;
    PlayableGraph* graph = nullptr;
    AnimationClipPlayable* second = Play(*animator, back, &graph);
    for (int frame = 0; frame < 30; ++frame)
        driver->Frame();
    EXPECT_NEAR(ChildX(), -0.5f, 1e-4f);

    graph->DestroyPlayable(second->GetHandle());
    for (int frame = 0; frame < 6; ++frame)
        driver->Frame();
    EXPECT_GT(ChildX(), 0.5f);
}

// A human character: the synthetic humanoid's bones as a Transform hierarchy under the Animator,
// an avatar naming each node by its path, and a clip bending the spine forward over one second
// through its first muscle.
TEST_F(AnimatorFrameTest, AHumanClipPosesTheSkeletonTransformsThroughTheAvatar)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoid humanoid(heap);
    std::vector<GameObject*> nodes;
    Animator* animator = HumanCharacter(humanoid, heap, nodes);
    AnimationClip* clip = animatorscene::NewMuscleClip(0, 0.0f, 1.0f);
    objects.push_back(clip);
    Play(*animator, clip);

    Transform& spine = *nodes[humanoid.Node(kSpine)]->QueryTransform();
    driver->Frame();
    ASSERT_TRUE(animator->IsAvatarBound());
    ASSERT_EQ(animator->GetEvaluationConstant().isHuman, 1);
    const Quaternionf early = spine.GetLocalRotation();
    for (int frame = 0; frame < 40; ++frame)
        driver->Frame();
    const Quaternionf late = spine.GetLocalRotation();
    const float dot = std::fabs(early.x * late.x + early.y * late.y + early.z * late.z + early.w * late.w);
    EXPECT_LT(dot, 0.9999f) << "the spine bends as its muscle grows";
    for (GameObject* node : nodes)
    {
        const Vector3f p = node->QueryTransform()->GetPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

// A human walk whose body leans forward: the target of the root is the walk's motion on the ground
// at the target time, that of the body stands above it at the clip's height and leans, and that of
// a foot goal stands where the clip puts the foot below the leaning body; each in the avatar's
// units times its human scale, on the turned root.
TEST_F(AnimatorFrameTest, AHumanTargetIsTheClipsRootBodyOrGoalAtTheTargetTime)
{
    LabelAllocator heap(kMemAnimation);
    const float lean = 0.5f * 0.5f;
    const Quaternionf leaning(std::sin(lean), 0.0f, 0.0f, std::cos(lean));
    const Vector3f foot(-0.1f, -0.9f, 0.05f);
    // The body from (0, 1, 0) to (0, 1, 1) leaning by `leaning`; the left foot goal below it.
    const int32_t slots[] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    const float from[] = {0, 1, 0, leaning.x, 0, 0, leaning.w, foot.x, foot.y, foot.z, 0, 0, 0, 1};
    const float to[] = {0, 1, 1, leaning.x, 0, 0, leaning.w, foot.x, foot.y, foot.z, 0, 0, 0, 1};
    struct Case
    {
        const char* name;
        int32_t target;
        Vector3f offset; // from the motion at the target time, in the avatar's units
        Quaternionf rotation;
    };
    const Case cases[] = {
        {"root", 0, Vector3f(0, 0, 0), Quaternionf::Identity()},
        {"body", 1, Vector3f(0, 1, 0), leaning},
        {"left foot", 2, Vector3f(0, 1, 0) + RotateVectorByQuaternion(leaning, foot), leaning},
    };
    const Quaternionf quarterTurn(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    for (const Case& c : cases)
    {
        SyntheticHumanoid humanoid(heap);
        std::vector<GameObject*> nodes;
        Animator* animator = HumanCharacter(humanoid, heap, nodes);
        animator->SetApplyRootMotion(true);
        Transform& root = *nodes[0]->QueryTransform();
        root.SetPositionAndRotation(Vector3f(2.0f, 0.0f, 3.0f), quarterTurn);
        AnimationClip* clip = animatorscene::NewSlotClip(slots, from, to, 14);
        objects.push_back(clip);
        // The walk's motion keeps to the ground: the body's height is the body's own.
        clip->GetMuscleClip()->m_KeepOriginalPositionY = true;
        AnimationClipPlayable* playable = Play(*animator, clip);
        driver->Frame();
        ASSERT_EQ(animator->GetEvaluationConstant().isHuman, 1);
        const float h = animator->GetHumanScale();
        animator->SetTarget(c.target, 0.75f);
        for (int frame = 0; frame < 20; ++frame)
        {
            driver->Frame();
            const float now = float(playable->GetTime());
            const Vector3f ahead = (Vector3f(0, 0, 0.75f - now) + c.offset) * h;
            const Vector3f expected = root.GetPosition() + RotateVectorByQuaternion(quarterTurn, ahead);
            const Vector3f seen = animator->GetTargetPosition();
            ASSERT_NEAR(seen.x, expected.x, 1e-4f) << c.name << " frame " << frame;
            ASSERT_NEAR(seen.y, expected.y, 1e-4f) << c.name << " frame " << frame;
            ASSERT_NEAR(seen.z, expected.z, 1e-4f) << c.name << " frame " << frame;
            EXPECT_GT(std::fabs(Dot(animator->GetTargetRotation(), quarterTurn * c.rotation)), 0.99999f) << c.name;
        }
    }
}

// ---- Parameters through the Animator ------------------------------------------------------------

TEST(AnimatorStringToHash, IsTheCrcOfTheName)
{
    EXPECT_EQ(Animator::StringToHash(""), 0);
    EXPECT_EQ(uint32_t(Animator::StringToHash("Idle")), 0x7C161A2Bu);
}

TEST_F(AnimatorFrameTest, ParametersReachEveryControllerOfTheAnimator)
{
    using namespace controller_test;
    Animator* animator = Character();
    PlayableGraph* clipGraph = nullptr;
    Play(*animator, MoveClip(), &clipGraph);
    float value = 5.0f;
    EXPECT_EQ(animator->GetFloat(kX, value), 64u);
    EXPECT_EQ(value, 0.0f);
    GetDirectorManagerPtr()->DestroyGraph(clipGraph->GetHandle());

    animator->SetRuntimeAnimatorController(OneStateController(MoveClip()));
    driver->Frame();
    ASSERT_EQ(animator->SetFloat(kX, 0.0f), kParameterSucceeded);
    EXPECT_EQ(animator->SetFloat(kX, 1.0f, 1.0f, 1.0f), kParameterSucceeded);
    ASSERT_EQ(animator->GetFloat(kX, value), kParameterSucceeded);
    EXPECT_FLOAT_EQ(value, 0.5f);
    animator->SetFloat(kX, 1.0f, 0.0f, 1.0f);
    animator->GetFloat(kX, value);
    EXPECT_EQ(value, 1.0f);

    // A second controller through another graph's output hears the same calls; an unbound one
    // adds its own code to the combined answer.
    PlayableGraph* other = GetDirectorManagerPtr()->CreateGraph();
    AnimatorControllerPlayable* second = TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)();
    other->AddPlayable(*second);
    second->SetController(OneStateController(MoveClip()));
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*other, "Second");
    output->SetSourcePlayable(second);
    output->SetTarget(animator);
    EXPECT_EQ(animator->SetTrigger(kTriggerA), kParameterSucceeded);
    bool set = false;
    EXPECT_EQ(second->GetBool(kTriggerA, set), kParameterSucceeded);
    EXPECT_TRUE(set);
    ASSERT_EQ(animator->GetBool(kTriggerA, set), kParameterSucceeded);
    EXPECT_TRUE(set);
    EXPECT_EQ(animator->GetLayerCount(), 1);
    EXPECT_TRUE(animator->HasState(0, 0));

    AnimatorControllerPlayable* unbound = TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)();
    other->AddPlayable(*unbound);
    unbound->SetController(nullptr);
    AnimationPlayableOutput* third = CreateAnimationPlayableOutput(*other, "Unbound");
    third->SetSourcePlayable(unbound);
    third->SetTarget(animator);
    EXPECT_EQ(animator->SetInteger(kCount, 2), kParameterSucceeded | kParameterNotInitialized);
    GetDirectorManagerPtr()->DestroyGraph(other->GetHandle());
}

TEST_F(AnimatorFrameTest, TheParameterReportLogsOnlyASingleFailure)
{
    Animator* animator = Character();
    struct Case
    {
        uint32_t code;
        const char* message;
    };
    const Case cases[] = {
        {2, "Parameter type 'Hash 12345' does not match."},
        {4, "Parameter 'Hash 12345' does not exist."},
        {8, "Animator has not been initialized."},
        {16, "Parameter 'Hash 12345' is controlled by a curve."},
        {6, nullptr},
        {1, nullptr},
        {64, nullptr},
        {0, nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        animator->ReportParameterError(c.code, 12345);
        if (c.message == nullptr)
            EXPECT_TRUE(log.Entries().empty()) << c.code;
        else
            EXPECT_TRUE(log.Contains(c.message) && log.Entries().size() == 1) << c.code;
    }
}

// ---- Target matching ------------------------------------------------------------------------------

// A root-motion character of two states whose clip walks 1 m along z per second, bound by one frame.
class TargetMatchingTest : public AnimatorFrameTest
{
protected:
    // With `leafDuration` 0 the states have no length (once entered: the default state starts
    // with a length of 1).
    Animator* Walker(float leafDuration = 1.0f, float speed = 1.0f)
    {
        Animator* animator = Character();
        animator->SetApplyRootMotion(true);
        animator->SetRuntimeAnimatorController(TwoStateController(RootMotionClip(), speed, leafDuration));
        driver->Frame();
        return animator;
    }
    Vector3f RootPosition() const { return gameObjects.back()->QueryTransform()->GetPosition(); }
    float StateTime(const Animator& animator) const
    {
        AnimatorStateInfo info;
        EXPECT_TRUE(animator.GetAnimatorStateInfo(0, true, info));
        return info.normalizedTime;
    }
    void Match(Animator& animator, const Vector3f& position, float start, float target, const Quaternionf& rotation = Quaternionf::Identity())
    {
        Animator::MatchTargetWeightMask all;
        all.positionXYZWeight = Vector3f(1, 1, 1);
        all.rotationWeight = 1.0f;
        animator.MatchTarget(position, rotation, 0, all, start, target);
    }
    static int32_t StateB() { return int32_t(ComputeCRC32("B", 1)); }
};

// The root arrives at the target position and turned to the target rotation on the frame that
// reaches the target time, then the match is over and the clip walks on unbent.
TEST_F(TargetMatchingTest, TheRootReachesTheTargetAtTheTargetTime)
{
    Animator* animator = Walker();
    const Vector3f goal(0.3f, 0.0f, 0.8f);
    const Quaternionf quarterTurn(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    Match(*animator, goal, 0.2f, 0.6f, quarterTurn);
    ASSERT_TRUE(animator->IsMatchingTarget());
    int frames = 0;
    while (animator->IsMatchingTarget() && frames < 120)
    {
        driver->Frame();
        ++frames;
        if (StateTime(*animator) < 0.2f - 1e-4f)
        {
            EXPECT_NEAR(RootPosition().x, 0.0f, 1e-5f) << "no correction before the start time";
        }
    }
    EXPECT_FALSE(animator->IsMatchingTarget());
    EXPECT_NEAR(StateTime(*animator), 0.6f, 1.0f / 60.0f + 1e-4f);
    const Vector3f arrived = RootPosition();
    EXPECT_NEAR(arrived.x, goal.x, 1e-3f);
    EXPECT_NEAR(arrived.z, goal.z, 1e-3f);
    const Quaternionf turned = gameObjects.back()->QueryTransform()->GetRotation();
    EXPECT_GT(std::fabs(Dot(turned, quarterTurn)), 0.99999f);
    // The walk goes on along the turned root's forward axis, +x.
    driver->Frame();
    EXPECT_NEAR(RootPosition().z, arrived.z, 1e-4f);
    EXPECT_NEAR(RootPosition().x - arrived.x, 1.0f / 60.0f, 1e-4f);
}

// A start time already passed in this loop starts the match now while the target time is ahead,
// else the match waits for the next loop; a state that does not loop refuses the late target.
TEST_F(TargetMatchingTest, APassedStartTimeStartsNowOrInTheNextLoop)
{
    struct Case
    {
        const char* name;
        float start, target;
        bool startsNow;
    };
    const Case cases[] = {
        {"target ahead", 0.1f, 0.8f, true},
        {"target passed", 0.1f, 0.2f, false},
        {"start ahead", 0.7f, 0.9f, false},
    };
    for (const Case& c : cases)
    {
        Animator* animator = Walker();
        for (int frame = 0; frame < 20; ++frame)
            driver->Frame();
        const float now = StateTime(*animator);
        ASSERT_GT(now, 0.3f);
        Match(*animator, Vector3f(0, 0, 5), c.start, c.target);
        ASSERT_TRUE(animator->IsMatchingTarget()) << c.name;
        if (c.startsNow)
            EXPECT_FLOAT_EQ(animator->GetMatchStartTime(), now) << c.name;
        else
            EXPECT_FLOAT_EQ(animator->GetMatchStartTime(), c.start + (c.start < now ? 1.0f : 0.0f)) << c.name;
        const float before = RootPosition().z;
        driver->Frame();
        const float step = RootPosition().z - before;
        if (c.startsNow)
            EXPECT_GT(step, 2.0f / 60.0f) << c.name << ": the match bends the first step";
        else
            EXPECT_NEAR(step, 1.0f / 60.0f, 1e-4f) << c.name << ": the match waits";
    }
}

// A running match and a transition on layer 0 refuse a new match; an interruption without
// completion drops the match at once.
TEST_F(TargetMatchingTest, ASecondMatchOrOneDuringATransitionIsIgnored)
{
    Animator* animator = Walker();
    Match(*animator, Vector3f(0, 0, 2), 0.5f, 0.9f);
    Match(*animator, Vector3f(0, 0, 3), 0.6f, 0.7f);
    EXPECT_FLOAT_EQ(animator->GetMatchStartTime(), 0.5f);

    animator->InterruptMatchTarget(false);
    EXPECT_FALSE(animator->IsMatchingTarget());
    const float before = RootPosition().z;
    driver->Frame();
    EXPECT_NEAR(RootPosition().z - before, 1.0f / 60.0f, 1e-4f) << "nothing is corrected after the interruption";

    animator->GotoState(0, StateB(), false, 0.0f, 0.5f, 0.0f);
    driver->Frame();
    ASSERT_TRUE(animator->IsInTransition(0));
    Match(*animator, Vector3f(0, 0, 2), 0.0f, 0.9f);
    EXPECT_FALSE(animator->IsMatchingTarget());
}

// Leaving the matched state, or an interruption that completes, corrects fully at the next pass
// and ends the match there.
TEST_F(TargetMatchingTest, LeavingTheStateOrCompletingFinishesAtTheNextPass)
{
    struct Case
    {
        const char* name;
        bool leaveState;
    };
    for (const Case& c : {Case{"left the state", true}, Case{"interrupted with completion", false}})
    {
        Animator* animator = Walker();
        const Vector3f goal(1.0f, 0.0f, 4.0f);
        Match(*animator, goal, 0.8f, 0.9f);
        ASSERT_TRUE(animator->IsMatchingTarget());
        if (c.leaveState)
            animator->GotoState(0, StateB(), false, 0.0f, 0.0f, 0.0f);
        else
            animator->InterruptMatchTarget(true);
        driver->Frame();
        EXPECT_FALSE(animator->IsMatchingTarget()) << c.name;
        EXPECT_NEAR(RootPosition().x, goal.x, 1e-3f) << c.name;
        EXPECT_NEAR(RootPosition().z, goal.z, 1e-3f) << c.name;
    }
}

// Targets outside the six parts, and an Animator without a controller (no root motion to bend),
// refuse the match.
TEST_F(TargetMatchingTest, BadTargetsAndUnboundAnimatorsAreRefused)
{
    Animator* animator = Walker();
    Animator::MatchTargetWeightMask all;
    for (int32_t target : {-1, 6})
    {
        animator->MatchTarget(Vector3f(0, 0, 1), Quaternionf::Identity(), target, all, 0.0f, 0.9f);
        EXPECT_FALSE(animator->IsMatchingTarget()) << target;
    }
    Animator* still = Character();
    driver->Frame();
    still->MatchTarget(Vector3f(0, 0, 1), Quaternionf::Identity(), 0, all, 0.0f, 0.9f);
    EXPECT_FALSE(still->IsMatchingTarget());
}
// A state whose length is 0 (a tiny clip at a great speed: the length underflows, the time does not
// move) passes any normalized time at once: the next pass brings the root to the target whole and
// ends the match, and the walk goes on unbent.
TEST_F(TargetMatchingTest, AStateWithoutLengthArrivesAtTheNextPass)
{
    Animator* animator = Walker(1e-30f, 1e20f);
    AnimatorStateInfo info;
    ASSERT_TRUE(animator->GetAnimatorStateInfo(0, true, info));
    ASSERT_EQ(info.length, 0.0f);
    const Vector3f goal(0.3f, 0.0f, 0.8f);
    Match(*animator, goal, 0.0f, 0.5f);
    ASSERT_TRUE(animator->IsMatchingTarget());
    driver->Frame();
    EXPECT_FALSE(animator->IsMatchingTarget());
    const Vector3f arrived = RootPosition();
    EXPECT_NEAR(arrived.x, goal.x, 1e-3f);
    EXPECT_NEAR(arrived.z, goal.z, 1e-3f);
    driver->Frame();
    EXPECT_TRUE(std::isfinite(RootPosition().z));
    EXPECT_NEAR(RootPosition().x, arrived.x, 1e-4f) << "the match is over";
}

// A clip destroyed under a playing clip playable is forgotten: the graph goes on evaluating as
// without a clip instead of reading the freed clip.
TEST_F(AnimatorFrameTest, AClipDestroyedUnderItsPlayableIsForgotten)
{
    Animator* animator = Character();
    AnimationClip* clip = MoveClip();
    AnimationClipPlayable* playable = Play(*animator, clip);
    for (int frame = 0; frame < 10; ++frame)
        driver->Frame();
    objects.erase(std::find(objects.begin(), objects.end(), clip));
    DestroySingleObject(clip);
    for (int frame = 0; frame < 10; ++frame)
        driver->Frame();
    EXPECT_EQ(playable->GetLiveClip(), nullptr);
    EXPECT_EQ(playable->GetAnimationClip(), nullptr);
}

// An override recorded for the controller's clip reaches the Animator on its next frame.
TEST_F(AnimatorFrameTest, AnOverrideReplacesThePlayedClipOnTheNextFrame)
{
    Animator* animator = Character();
    AnimationClip* original = MoveClip();
    AnimatorController* controller = OneStateController(original);
    AnimatorOverrideController* override = NewObject<AnimatorOverrideController>();
    objects.push_back(override);
    override->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    override->SetController(controller->GetInstanceID());
    animator->SetRuntimeAnimatorController(override);
    for (int frame = 0; frame < 30; ++frame)
        driver->Frame();
    EXPECT_NEAR(ChildX(), 0.5f, 1e-4f);
    // The replacement runs x from 4 down to 1 over its second.
    override->SetClip(original->GetInstanceID(), MoveClip(4.0f)->GetInstanceID(), true);
    driver->Frame();
    EXPECT_GT(ChildX(), 2.0f);
    EXPECT_LT(ChildX(), 4.0f);
}
} // namespace animatorframetest
