// What the animation assets and the module learn from managed classes: a controller's behaviours
// of one class, and the two facts the module records for every script class.
#include <gtest/gtest.h>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Modules/Animation/Scripting/StateMachineMessages.h"
#include "Modules/Animation/Tests/AnimationScriptDomain.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Objects/SerializeToMemory.h"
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
