// What the animation assets and the module learn from managed classes: a controller's behaviours
// of one class, the two facts the module records for every script class, and the behaviour
// instances controller playables make of them.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Testing/Animation/ControllerStoredForm.h"
#include "Runtime/Testing/Animation/AnimatorSceneSupport.h"
#include "Runtime/Testing/Animation/OneStateController.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Modules/Animation/Scripting/StateMachineMessages.h"
#include "Runtime/Testing/Animation/AnimationScriptDomain.h"
#include "Runtime/Animation/AnimatorStateInfo.h"
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
ScriptingClassPtr TestClass(const char* name)
{
    return FindScriptingClassInImage(animationscripts::TestScriptImage(), "AnimationBindingTests", name);
}

MonoBehaviour* NewBehaviourOfClass(const char* className)
{
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    behaviour->SetClassAndInstance(TestClass(className), nullptr);
    return behaviour;
}
}

TEST(ControllerScripts, BehavioursOfAClassComeInStoredOrderAndOtherClassesAreRefused)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        MonoBehaviour* fast = NewBehaviourOfClass("FastIdle");
        MonoBehaviour* wave = NewBehaviourOfClass("Wave");
        MonoBehaviour* idle = NewBehaviourOfClass("Idle");
        MonoBehaviour* gone = NewBehaviourOfClass("Idle");
        // The behaviours are stored by id: write them into the controller's stored form.
        AnimatorController* controller = NewObject<AnimatorController>();
        controller->SetName("Moves");
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*controller, bytes);
        // An empty controller ends with the behaviour count and the flag: store four ids there
        // (a reference outside a serialized file is its id and 8 zero bytes).
        bytes.resize_uninitialized(bytes.size() - 8);
        auto append = [&bytes](int32_t value) {
            for (int b = 0; b < 4; ++b)
                bytes.push_back(uint8_t(uint32_t(value) >> (8 * b)));
        };
        append(4);
        for (MonoBehaviour* behaviour : {fast, wave, gone, idle})
        {
            append(behaviour->GetInstanceID());
            append(0);
            append(0);
        }
        append(1);
        CHILD_CHECK(ReadObjectFromByteArray(*controller, bytes));
        CHILD_CHECK(controller->GetBehaviours().size() == 4);
        DestroySingleObject(gone);

        LogCapture log;
        dynamic_array<InstanceID> idles = controller->GetBehavioursOfClass(TestClass("Idle"));
        CHILD_CHECK(idles.size() == 2 && idles[0] == fast->GetInstanceID() && idles[1] == idle->GetInstanceID());
        dynamic_array<InstanceID> all = controller->GetBehavioursOfClass(GetAnimationScriptingClasses().stateMachineBehaviour);
        CHILD_CHECK(all.size() == 3);
        CHILD_CHECK(log.Entries().empty());
        dynamic_array<InstanceID> foo = controller->GetBehavioursOfClass(TestClass("Foo"));
        CHILD_CHECK(foo.empty());
        CHILD_CHECK(log.Count("'Foo' is not a sub class of 'StateMachineBehaviour'") == 1);
        // The stored list keeps the id of the destroyed behaviour.
        CHILD_CHECK(controller->GetBehaviours().size() == 4);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(ControllerScripts, ScriptCachesLearnWhetherTheirClassIsABehaviourOrShared)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        CHILD_CHECK(GetGlobalCallbacks().didCreateScriptCacheEntry.Register(&SetupAnimationScriptClassFlags));
        struct Case
        {
            const char* className;
            bool behaviour;
            bool shared;
        };
        for (const Case& c : {Case{"FastIdle", true, false}, Case{"SharedMarker", false, true}, Case{"Mover", false, false}})
        {
            MonoScriptCache* cache = CreateScriptCache(TestClass(c.className), false, nullptr, 0);
            CHILD_CHECK(cache->isStateMachineBehaviour == c.behaviour);
            CHILD_CHECK(cache->isSharedBetweenAnimators == c.shared);
            MonoScriptCache::Release(cache);
        }
        // Once the module is cleaned up new caches are not marked.
        CleanupAnimationModule();
        MonoScriptCache* cache = CreateScriptCache(TestClass("FastIdle"), false, nullptr, 0);
        CHILD_CHECK(!cache->isStateMachineBehaviour);
        MonoScriptCache::Release(cache);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A behaviour class answers a state machine message only with a method below the base class that
// takes the message's parameters; anything else leaves the slot empty without a word.
TEST(ControllerScripts, StateMachineMessagesFillTheirSlotsOnlyWithMatchingMethods)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        LogCapture log;
        MonoScriptCache* fast = CreateScriptCache(TestClass("FastIdle"), false, nullptr, 0);
        CHILD_CHECK(fast->methods[kSlotOnStateEnter] != nullptr);
        CHILD_CHECK(fast->methods[kSlotOnStateUpdate] == nullptr);
        CHILD_CHECK(fast->methods[kSlotOnStateMachineEnter] == nullptr);
        MonoScriptCache* wave = CreateScriptCache(TestClass("Wave"), false, nullptr, 0);
        CHILD_CHECK(wave->methods[kSlotOnStateMachineEnter] != nullptr);
        CHILD_CHECK(wave->methods[kSlotOnStateEnter] == nullptr);
        CHILD_CHECK(wave->methods[kSlotOnStateMove] == nullptr);
        CHILD_CHECK(log.Entries().empty());
        MonoScriptCache::Release(fast);
        MonoScriptCache::Release(wave);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

namespace
{
// With a state key, every behaviour is registered for that state of layer 0, in list order. With
// `motion`, every clip the states' trees name (indices 0 to 4) is that clip.
AnimatorController* ControllerWithBehaviours(std::initializer_list<MonoBehaviour*> behaviours, AnimationAllocator& pool, uint32_t stateKey = 0,
    AnimationClip* motion = nullptr)
{
    controllertest::StoredController stored;
    if (motion != nullptr)
        for (int i = 0; i < 5; ++i)
            stored.m_AnimationClips.push_back(PPtr<AnimationClip>(motion));
    if (stateKey != 0)
    {
        for (uint32_t word : {stateKey, 0u, 0u, uint32_t(behaviours.size())})
            stored.ranges.push_back(word);
        for (uint32_t i = 0; i < behaviours.size(); ++i)
            stored.m_StateMachineBehaviourIndices.push_back(i);
    }
    stored.m_Name = "Moves";
    stored.constant = controller_test::MakeController(pool);
    // States 0 to 2 answer the full path hashes 500 to 502.
    const StateMachineConstant& machine = *stored.constant->m_StateMachineArray[0];
    for (uint32_t i = 0; i < machine.m_StateConstantCount; ++i)
        machine.m_StateConstantArray[i]->m_FullPathID = 500 + i;
    for (MonoBehaviour* behaviour : behaviours)
        stored.m_StateMachineBehaviours.push_back(PPtr<MonoBehaviour>(behaviour));
    AnimatorController* controller = NewObject<AnimatorController>();
    if (!ReadObjectFromByteArray(*controller, controllertest::WriteStored(stored, pool)))
        return nullptr;
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    return controller;
}

// A behaviour running a script of the test assembly: its copies keep their class.
MonoBehaviour* ScriptedBehaviour(const char* className)
{
    MonoScript* script = NewObject<MonoScript>();
    script->Init(core::string(), core::string(className), core::string("AnimationBindingTests"), core::string(animationscripts::kScriptAssembly), false);
    script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    behaviour->SetScript(script->GetInstanceID());
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return behaviour;
}

bool Alive(InstanceID id)
{
    return PPtr<MonoBehaviour>::FromInstanceID(id).Get() != nullptr;
}
}

TEST(StateMachineBehaviourInstances, ClonesPerPlayableAndSharedObjectsForMarkedClasses)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        CHILD_CHECK(GetGlobalCallbacks().didCreateScriptCacheEntry.Register(&SetupAnimationScriptClassFlags));
        MonoBehaviour* idle = ScriptedBehaviour("Idle");
        MonoBehaviour* shared = ScriptedBehaviour("SharedIdle");
        MonoBehaviour* wave = ScriptedBehaviour("Wave");
        MonoBehaviour* fast = ScriptedBehaviour("FastIdle");
        ChainedBlockAllocator pool(kMemAnimation);
        AnimatorController* controller = ControllerWithBehaviours({idle, shared, nullptr, wave, fast}, pool);
        CHILD_CHECK(controller != nullptr && controller->GetBehaviours().size() == 5);

        PlayableGraph graph;
        AnimatorControllerPlayable* playables[2];
        for (AnimatorControllerPlayable*& playable : playables)
        {
            playable = TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)();
            graph.AddPlayable(*playable);
            playable->SetController(controller);
            CHILD_CHECK(playable->IsInitialized());
        }
        const dynamic_array<InstanceID>& first = playables[0]->GetStateMachineBehaviours();
        const dynamic_array<InstanceID>& second = playables[1]->GetStateMachineBehaviours();
        CHILD_CHECK(first.size() == 5 && second.size() == 5);
        // The list keeps the controller's order; an empty entry stays empty.
        CHILD_CHECK(first[1] == shared->GetInstanceID() && second[1] == shared->GetInstanceID());
        CHILD_CHECK(first[2] == kInstanceIDNone);
        for (size_t i : {size_t(0), size_t(3), size_t(4)})
        {
            CHILD_CHECK(first[i] != second[i] && first[i] != controller->GetBehaviours()[i].GetInstanceID());
            MonoBehaviour* clone = PPtr<MonoBehaviour>::FromInstanceID(first[i]);
            CHILD_CHECK(clone != nullptr && clone->GetHideFlags() == 61);
        }

        // Derived classes answer for their base, in list order.
        const dynamic_array<InstanceID> idles = playables[0]->GetStateMachineBehaviours(TestClass("Idle"));
        CHILD_CHECK(idles.size() == 3 && idles[0] == first[0] && idles[1] == first[1] && idles[2] == first[4]);
        CHILD_CHECK(playables[0]->GetStateMachineBehaviour(TestClass("Wave"))->GetInstanceID() == first[3]);
        CHILD_CHECK(playables[0]->GetStateMachineBehaviour(TestClass("Mover")) == nullptr);

        const dynamic_array<InstanceID> clones(first);
        playables[0]->DestroyStateMachineBehaviours();
        CHILD_CHECK(playables[0]->GetStateMachineBehaviours().empty());
        CHILD_CHECK(Alive(shared->GetInstanceID()) && Alive(idle->GetInstanceID()));
        CHILD_CHECK(!Alive(clones[0]) && !Alive(clones[3]) && !Alive(clones[4]));
        CHILD_CHECK(Alive(second[0]));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

static int32_t StaticCount(const char* className, const char* method)
{
    return ScriptingInvocation::ConstructForClassMethod(TestClass(className), method).InvokeInt();
}

TEST(StateMachineBehaviourMessages, EachEnabledBehaviourGetsItsOwnArgumentsOrAWarning)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        const uint32_t kState = 77;
        ChainedBlockAllocator pool(kMemAnimation);
        AnimatorController* controller = ControllerWithBehaviours({ScriptedBehaviour("EnterCounter"), ScriptedBehaviour("EnterWithPlayable")}, pool, kState);
        CHILD_CHECK(controller != nullptr);
        PlayableGraph graph;
        AnimatorControllerPlayable* playable = TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)();
        graph.AddPlayable(*playable);
        playable->SetController(controller);
        CHILD_CHECK(playable->GetStateMachineBehaviours().size() == 2);
        StateMachineBehaviourDispatcher& dispatcher = playable->GetBehaviourDispatcher();
        AnimatorStateInfo info;
        info.fullPathHash = int32_t(kState);

        CHILD_CHECK(dispatcher.SendStateMessage(info, 0, kStateEnterMessage));
        CHILD_CHECK(StaticCount("EnterCounter", "Calls") == 1);
        CHILD_CHECK(StaticCount("EnterWithPlayable", "Calls") == 1);
        CHILD_CHECK(ScriptingInvocation::ConstructForClassMethod(TestClass("EnterWithPlayable"), "HadHandle").InvokeBool());
        // Another state, another layer, or a message nobody implements: no call.
        info.fullPathHash = 78;
        CHILD_CHECK(!dispatcher.SendStateMessage(info, 0, kStateEnterMessage));
        info.fullPathHash = int32_t(kState);
        CHILD_CHECK(!dispatcher.SendStateMessage(info, 1, kStateEnterMessage));
        CHILD_CHECK(!dispatcher.SendStateMessage(info, 0, kStateUpdateMessage));

        {
            LogCapture log;
            CHILD_CHECK(!dispatcher.SendStateMessage(info, 0, 3));
            CHILD_CHECK(log.Count("Unknow Message ID: 3") == 2);
        }

        MonoBehaviour* first = PPtr<MonoBehaviour>::FromInstanceID(playable->GetStateMachineBehaviours()[0]);
        first->SetEnabled(false);
        dispatcher.SendStateMessage(info, 0, kStateEnterMessage);
        CHILD_CHECK(StaticCount("EnterCounter", "Calls") == 1);
        CHILD_CHECK(StaticCount("EnterWithPlayable", "Calls") == 2);
        first->SetEnabled(true);
        dispatcher.SendStateMessage(info, 0, kStateEnterMessage);
        CHILD_CHECK(StaticCount("EnterCounter", "Calls") == 2);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// The frame's messages: a state is entered once, updated while it plays, left once, and moved on
// the root-motion pass; another state's behaviours hear nothing.
TEST(StateMachineBehaviourMessages, TheFrameEntersUpdatesAndLeavesTheStatesItPlays)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        const uint32_t kDefaultState = 502;
        ChainedBlockAllocator pool(kMemAnimation);
        AnimatorController* controller = ControllerWithBehaviours({ScriptedBehaviour("StateLife")}, pool, kDefaultState);
        CHILD_CHECK(controller != nullptr);
        PlayableGraph graph;
        AnimatorControllerPlayable* playable = TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)();
        graph.AddPlayable(*playable);
        playable->SetController(controller);
        CHILD_CHECK(playable->IsInitialized());
        const uint32_t kFrameMessages = kStateEnterMessage | kStateUpdateMessage | kStateExitMessage;
        auto count = [](const char* method) { return StaticCount("StateLife", method); };

        CHILD_CHECK(playable->SendBehaviourMessages(kFrameMessages));
        CHILD_CHECK(count("Enters") == 1 && count("Updates") == 1 && count("Exits") == 0);
        CHILD_CHECK(count("LastState") == int32_t(kDefaultState));
        playable->SendBehaviourMessages(kFrameMessages);
        CHILD_CHECK(count("Enters") == 1 && count("Updates") == 2 && count("Exits") == 0);
        CHILD_CHECK(playable->SendBehaviourMessages(kStateMoveMessage));
        CHILD_CHECK(count("Moves") == 1 && count("Updates") == 2);

        playable->GotoStateNormalized(0, 500, 0.0f, 0.0f, 0.0f);
        playable->UpdateStateMachines(0.1f);
        AnimatorStateInfo current;
        CHILD_CHECK(playable->GetAnimatorStateInfo(0, 0, current) && current.fullPathHash == 500);
        CHILD_CHECK(playable->SendBehaviourMessages(kFrameMessages));
        CHILD_CHECK(count("Exits") == 1 && count("LastState") == int32_t(kDefaultState));
        // State 500 has no behaviours: nothing more is heard.
        CHILD_CHECK(!playable->SendBehaviourMessages(kFrameMessages | kStateMoveMessage));
        CHILD_CHECK(count("Enters") == 1 && count("Updates") == 2 && count("Exits") == 1 && count("Moves") == 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

namespace
{
Animator* AnimatorInScriptDomain()
{
    if (!animationscripts::StartAnimationScriptDomain())
        return nullptr;
    RegisterAnimationScriptBlocks();
    SetMainThreadIdIfUnset();
    if (!JobSystemExists())
        CreateJobSystem(2);
    CreateDirectorManager();
    OnAnimationEngineInitialized();
    return static_cast<Animator*>(AddComponentByName(*MakeGameObject("Rig", true), "Animator", nullptr));
}

// The text a probe method of one Animator argument answers.
std::string AskAnimatorProbeOf(const char* method, Animator& animator)
{
    void* arguments[] = {GetScriptingWrapper(&animator)};
    ScriptingObjectPtr text = InvokeStaticMethod(TestClass("AnimatorProbe"), method, arguments);
    return std::string(ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)).c_str());
}

// The default state leaves only when the count is 3.
void KeepTheDefaultState(Animator& animator)
{
    animator.SetInteger(controller_test::kCount, 0);
}

void CallStatic(const char* className, const char* method, ScriptingObjectPtr argument)
{
    void* arguments[] = {argument};
    InvokeStaticMethod(TestClass(className), method, arguments);
}
}

// Through the Animator's own frame: the playing state is entered, updated, and left after a jump.
TEST(AnimatorBehaviourMessages, TheFrameTellsBehavioursOfTheStatesItPlays)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        Animator* animator = AnimatorInScriptDomain();
        CHILD_CHECK(animator != nullptr);
        ChainedBlockAllocator pool(kMemAnimation);
        animator->SetRuntimeAnimatorController(ControllerWithBehaviours({ScriptedBehaviour("StateLife")}, pool, 502));
        CHILD_CHECK(animator->HasStateMachineBehaviours());
        KeepTheDefaultState(*animator);
        auto count = [](const char* method) { return StaticCount("StateLife", method); };
        // One Update runs the prepare pass once: one update message each.
        animator->Update(0.1f);
        CHILD_CHECK(count("Enters") == 1 && count("Updates") == 1 && count("Exits") == 0);
        animator->Update(0.1f);
        CHILD_CHECK(count("Enters") == 1 && count("Updates") == 2);
        animator->GotoState(0, 500, false, 0.0f, 0.0f, 0.0f);
        animator->Update(0.1f);
        CHILD_CHECK(count("Exits") == 1 && count("LastState") == 502);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A behaviour taking the controller away while the behaviours are made or while it leaves a state.
TEST(AnimatorBehaviourMessages, ACallbackThatDropsTheControllerStopsTheBehavioursAfterIt)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        Animator* animator = AnimatorInScriptDomain();
        CHILD_CHECK(animator != nullptr);
        ChainedBlockAllocator pool(kMemAnimation);
        {
            AnimatorController* resetting = ControllerWithBehaviours({ScriptedBehaviour("AwakeResetter"), ScriptedBehaviour("StateLife")}, pool, 502);
            CallStatic("AwakeResetter", "Arm", GetScriptingWrapper(animator));
            LogCapture log;
            animator->SetRuntimeAnimatorController(resetting);
            CHILD_CHECK(log.Count("An animator Reset was caused during AwakeResetter::Awake. This will lead to undefined behaviour") == 1);
            CHILD_CHECK(animator->GetRuntimeAnimatorController() == nullptr && !animator->HasStateMachineBehaviours());
            animator->Update(0.1f);
            CHILD_CHECK(StaticCount("StateLife", "Enters") == 0);
        }
        animator->SetRuntimeAnimatorController(ControllerWithBehaviours({ScriptedBehaviour("ExitDropper"), ScriptedBehaviour("StateLife")}, pool, 502));
        KeepTheDefaultState(*animator);
        animator->Update(0.1f);
        CHILD_CHECK(StaticCount("StateLife", "Enters") == 1);
        animator->GotoState(0, 500, false, 0.0f, 0.0f, 0.0f);
        animator->Update(0.1f);
        CHILD_CHECK(StaticCount("ExitDropper", "Exits") == 1 && StaticCount("StateLife", "Exits") == 0);
        CHILD_CHECK(animator->GetRuntimeAnimatorController() == nullptr);
        animator->Update(0.1f);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Script calls on an Animator bound to a controller with parameters: an unknown name is reported,
// a plain parameter is not curve driven and says nothing, and a match started from script is
// dropped at once by an interruption that does not complete it.
TEST(AnimatorScriptCallsWithController, ParametersAndAnInterruptedMatch)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        Animator* animator = AnimatorInScriptDomain();
        CHILD_CHECK(animator != nullptr);
        ChainedBlockAllocator pool(kMemAnimation);
        // Root motion gives the pass the motion record a match bends.
        animator->SetApplyRootMotion(true);
        animator->SetRuntimeAnimatorController(ControllerWithBehaviours({}, pool));
        KeepTheDefaultState(*animator);
        animator->Update(0.1f);
        auto ask = [animator](const char* method) { return AskAnimatorProbeOf(method, *animator); };
        struct Case
        {
            const char* method;
            const char* answer;
            const char* logged;
        };
        const Case cases[] = {
            {"MissingFloat", "float=0", "Parameter 'x' does not exist."},
            {"PlainParameterCurve", "curve=False", nullptr},
            {"InterruptedMatch", "started=True after=False", nullptr},
        };
        for (const Case& c : cases)
        {
            LogCapture log;
            const std::string seen = ask(c.method);
            if (seen != c.answer)
                printf("%s: %s\n", c.method, seen.c_str());
            CHILD_CHECK(seen == c.answer);
            if (c.logged != nullptr)
                CHILD_CHECK(log.Count(c.logged) == 1 && log.Entries().size() == 1);
            else
                CHILD_CHECK(log.Entries().empty());
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A script that sets a target on the root reads, after the next frame, where the clip's motion puts
// the root at the target time: ahead of the turned root along its walk, turned as the root is.
TEST(AnimatorScriptCallsWithController, ATargetIsWhereTheClipsMotionPutsTheRootAtTheTargetTime)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        Animator* animator = AnimatorInScriptDomain();
        CHILD_CHECK(animator != nullptr);
        ChainedBlockAllocator pool(kMemAnimation);
        animator->SetApplyRootMotion(true);
        Transform& root = *animator->GetGameObject().QueryTransform();
        const Quaternionf quarterTurn(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
        root.SetPositionAndRotation(Vector3f(2.0f, 0.0f, 3.0f), quarterTurn);
        animator->SetRuntimeAnimatorController(animatorscene::NewOneStateController(animatorscene::NewRootMotionClip("Child"), pool));
        animator->Update(0.1f);
        auto ask = [animator](const char* method) { return AskAnimatorProbeOf(method, *animator); };
        ask("AimAtTheRootAtThreeQuarters");
        animator->Update(0.1f);
        AnimatorStateInfo state;
        CHILD_CHECK(animator->GetAnimatorStateInfo(0, true, state));
        CHILD_CHECK(state.normalizedTime > 0.1f && state.normalizedTime < 0.5f);
        const std::string seen = ask("Target");
        float p[3], q[4];
        CHILD_CHECK(std::sscanf(seen.c_str(), "%f %f %f %f %f %f %f", &p[0], &p[1], &p[2], &q[0], &q[1], &q[2], &q[3]) == 7);
        // The clip walks 1 m along its z per second; the quarter turn takes that z to +x.
        const Vector3f expected = root.GetPosition() + Vector3f(0.75f - state.normalizedTime, 0.0f, 0.0f);
        if (!(std::fabs(p[0] - expected.x) < 1e-4f && std::fabs(p[1]) < 1e-4f && std::fabs(p[2] - expected.z) < 1e-4f))
            printf("seen %s, expected %.5f 0 %.5f\n", seen.c_str(), expected.x, expected.z);
        CHILD_CHECK(std::fabs(p[0] - expected.x) < 1e-4f && std::fabs(p[1]) < 1e-4f && std::fabs(p[2] - expected.z) < 1e-4f);
        CHILD_CHECK(std::fabs(q[0] * quarterTurn.x + q[1] * quarterTurn.y + q[2] * quarterTurn.z + q[3] * quarterTurn.w) > 0.9999f);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

namespace
{
std::string AskAnimatorProbe(const char* method, Animator& animator, int32_t layer = 0)
{
    void* arguments[] = {GetScriptingWrapper(&animator), &layer};
    ScriptingObjectPtr text = InvokeStaticMethod(TestClass("AnimatorProbe"), method, arguments);
    return std::string(ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)).c_str());
}

// The class names of a script's behaviour array, each marked when it is one of `originals`.
std::string BehaviourArray(ScriptingObjectPtr answer, std::initializer_list<MonoBehaviour*> originals)
{
    if (answer == nullptr)
        return "null";
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(answer);
    std::string text = std::to_string(GetScriptingArrayLength(array));
    for (int32_t i = 0; i < GetScriptingArrayLength(array); ++i)
    {
        ScriptingObjectPtr element = GetScriptingArrayObjectElement(array, i);
        auto* behaviour = static_cast<MonoBehaviour*>(GetScriptingObjectCachedPtr(element));
        text += std::string(" ") + GetScriptingClassName(GetScriptingObjectClass(element));
        for (MonoBehaviour* original : originals)
            if (behaviour == original)
                text += "(original)";
        if (behaviour != nullptr && behaviour->GetHideFlags() == 61)
            text += "(instance)";
    }
    return text;
}
}

// A script asking for the behaviours of a class gets the instances the controller playable made,
// the derived classes too, in the controller's order, as an array of that class.
TEST(AnimatorScriptCallsWithController, GetBehavioursAnswersThePlayablesInstancesOfTheClass)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        Animator* animator = AnimatorInScriptDomain();
        CHILD_CHECK(animator != nullptr);
        ChainedBlockAllocator pool(kMemAnimation);
        MonoBehaviour* idle = ScriptedBehaviour("Idle");
        MonoBehaviour* wave = ScriptedBehaviour("Wave");
        MonoBehaviour* fast = ScriptedBehaviour("FastIdle");
        animator->SetRuntimeAnimatorController(ControllerWithBehaviours({idle, wave, fast}, pool));
        KeepTheDefaultState(*animator);
        animator->Update(0.1f);
        void* arguments[] = {GetScriptingWrapper(animator)};
        const std::string idles = BehaviourArray(InvokeStaticMethod(TestClass("AnimatorProbe"), "IdleBehaviours", arguments), {idle, wave, fast});
        const std::string waves = BehaviourArray(InvokeStaticMethod(TestClass("AnimatorProbe"), "WaveBehaviours", arguments), {idle, wave, fast});
        if (idles != "2 Idle(instance) FastIdle(instance)" || waves != "1 Wave(instance)")
            printf("idles: %s | waves: %s\n", idles.c_str(), waves.c_str());
        CHILD_CHECK(idles == "2 Idle(instance) FastIdle(instance)");
        CHILD_CHECK(waves == "1 Wave(instance)");
        // Without a controller there are no instances to answer.
        animator->SetRuntimeAnimatorController(nullptr);
        CHILD_CHECK(BehaviourArray(InvokeStaticMethod(TestClass("AnimatorProbe"), "IdleBehaviours", arguments), {}) == "0");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// The clip-information queries of each layer: the clip its state plays at its weight in the state
// (the second layer's own weight of 0 does not enter), nothing for the destination outside a
// transition and nothing for a layer that does not exist; a list is cleared before it is filled.
TEST(AnimatorScriptCallsWithController, ClipInformationListsTheClipsOfEachLayersStates)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        Animator* animator = AnimatorInScriptDomain();
        CHILD_CHECK(animator != nullptr);
        ChainedBlockAllocator pool(kMemAnimation);
        AnimationClip* clips[2];
        const char* names[2] = {"Walk", "Wave"};
        for (int i = 0; i < 2; ++i)
        {
            clips[i] = NewObject<AnimationClip>();
            clips[i]->Reset();
            clips[i]->SetName(names[i]);
            clips[i]->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        }
        animator->SetRuntimeAnimatorController(animatorscene::NewOneStateController(clips[0], pool, false, clips[1]));
        animator->Update(0.1f);
        struct Case
        {
            int32_t layer;
            const char* expected;
        };
        const Case cases[] = {
            {0, "current 1 [1 Walk@1] list 1 Walk@1 | next 0 [0] list 0"},
            {1, "current 1 [1 Wave@1] list 1 Wave@1 | next 0 [0] list 0"},
            {2, "current 0 [0] list 0 | next 0 [0] list 0"},
        };
        for (const Case& c : cases)
        {
            const std::string seen = AskAnimatorProbe("ClipInformation", *animator, c.layer);
            if (seen != c.expected)
                printf("layer %d: %s\n", c.layer, seen.c_str());
            CHILD_CHECK(seen == c.expected);
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A script's cross-fade checks no transition condition until it completes: the playing state's
// transition, whose condition holds from the fade's second step, is not taken during the fade, and
// the destination's, which holds all along, is taken in the step after the fade ends.
TEST(AnimatorScriptCallsWithController, ACrossFadeChecksNoTransitionConditionUntilItCompletes)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        Animator* animator = AnimatorInScriptDomain();
        CHILD_CHECK(animator != nullptr);
        ChainedBlockAllocator pool(kMemAnimation);
        // State 502 leaves for the entry (state 501) when the count is 3; state 501 leaves for 502
        // while x > 0.5, and x is 1.5 from the start. Both transitions take no time.
        animator->SetRuntimeAnimatorController(ControllerWithBehaviours({}, pool));
        KeepTheDefaultState(*animator);
        animator->Update(0.125f);
        CHILD_CHECK(AskAnimatorProbe("Transition", *animator) == "current 502 transition False next 0");
        void* arguments[] = {GetScriptingWrapper(animator)};
        InvokeStaticMethod(TestClass("AnimatorProbe"), "CrossFadeTo501", arguments);
        // A fade of 0.5 s in steps of 0.125 s ends with the fourth step; a step checks the
        // conditions before it completes the fade.
        const char* expected[] = {
            "current 502 transition True next 501",
            "current 502 transition True next 501",
            "current 502 transition True next 501",
            "current 501 transition False next 0",
            "current 502 transition False next 0",
        };
        for (const char* step : expected)
        {
            animator->Update(0.125f);
            const std::string seen = AskAnimatorProbe("Transition", *animator);
            if (seen != step)
                printf("seen: %s, expected %s\n", seen.c_str(), step);
            CHILD_CHECK(seen == step);
            animator->SetInteger(controller_test::kCount, 3);
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A script that records a cross-fade and plays the recording back reads, at each frame it seeks to
// through `playbackTime`, the state it read while recording that frame: the hashes, the normalized
// time and the in-transition flag, in and out of order. The Animator's next step replays a delta of
// 0 through the state machines: that holds every frame but frame 5, whose state 501 leaves for 502
// at once, as it did when frame 6 was recorded.
TEST(AnimatorScriptCallsWithController, APlaybackSeekAnswersTheRecordedFramesStateInformation)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        Animator* animator = AnimatorInScriptDomain();
        CHILD_CHECK(animator != nullptr);
        ChainedBlockAllocator pool(kMemAnimation);
        animator->SetRuntimeAnimatorController(ControllerWithBehaviours({}, pool, 0, animatorscene::NewRootMotionClip("Child")));
        KeepTheDefaultState(*animator);
        animator->Update(0.125f);
        AskAnimatorProbe("StartRecordingUnbounded", *animator);
        // Frames 0 and 1 play state 502; the fade to 501 starts with frame 2 and ends with frame 5;
        // frame 6 is back in 502 (501 leaves for it at once).
        std::vector<std::string> recorded;
        void* arguments[] = {GetScriptingWrapper(animator)};
        for (int frame = 0; frame < 7; ++frame)
        {
            if (frame == 2)
                InvokeStaticMethod(TestClass("AnimatorProbe"), "CrossFadeTo501", arguments);
            animator->Update(0.125f);
            recorded.push_back(AskAnimatorProbe("StateOfLayer", *animator));
        }
        CHILD_CHECK(recorded[0].find(",502 ") != std::string::npos && recorded[0].find("transition False") != std::string::npos);
        CHILD_CHECK(recorded[3].find(",502 ") != std::string::npos && recorded[3].find("transition True") != std::string::npos);
        CHILD_CHECK(recorded[5].find(",501 ") != std::string::npos && recorded[5].find("transition False") != std::string::npos);
        CHILD_CHECK(recorded[0] != recorded[1] && recorded[2] != recorded[3]);
        const std::string playing = AskAnimatorProbe("StopRecordingAndPlayBack", *animator);
        if (playing != "mode=Playback start=0 stop=0.75")
            printf("seen: %s\n", playing.c_str());
        CHILD_CHECK(playing == "mode=Playback start=0 stop=0.75");
        for (int frame : {3, 0, 5, 2, 6, 4, 1})
        {
            CHILD_CHECK(AskAnimatorProbe("SeekToFrame", *animator, frame) != "playback=-1");
            const std::string seeked = AskAnimatorProbe("StateOfLayer", *animator);
            animator->Update(0.125f);
            const std::string stepped = AskAnimatorProbe("StateOfLayer", *animator);
            const std::string& afterStep = recorded[size_t(frame == 5 ? 6 : frame)];
            if (seeked != recorded[size_t(frame)] || stepped != afterStep)
                printf("frame %d: recorded %s, seeked %s, stepped %s\n", frame, recorded[size_t(frame)].c_str(), seeked.c_str(), stepped.c_str());
            CHILD_CHECK(seeked == recorded[size_t(frame)]);
            CHILD_CHECK(stepped == afterStep);
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
