// 10,000 "OnStateUpdate" messages a frame (100 states' worth of 100 behaviours of one state)
// delivered by a controller playable's dispatcher to mcs-compiled behaviours, against invoking the
// same methods directly through the scripting bridge with the same arguments.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Testing/Animation/ControllerStoredForm.h"
#include "Modules/Animation/Scripting/StateMachineMessages.h"
#include "Runtime/Testing/Animation/AnimationScriptDomain.h"
#include "Runtime/Animation/AnimatorStateInfo.h"
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// One iteration sends kMessagesPerFrame messages to a state holding kBehaviours behaviours: 100
// times 100 makes the 10,000 calls that both benchmarks perform.
const uint32_t kBehaviours = 100;
const int kMessagesPerFrame = 100;
// This value is stored as the first word of the behaviour range and later sent as fullPathHash.
// The two must agree, since the hash is what ties a message to the state's behaviours.
const uint32_t kState = 77;

struct MessageScene
{
    // The pool holds the controller constant and also serves the write of the stored form, so it
    // has to outlive both steps in SetUp.
    ChainedBlockAllocator pool{kMemAnimation};
    PlayableGraph graph;
    AnimatorControllerPlayable* playable = nullptr;
    std::vector<MonoBehaviour*> instances;
};
// Created by SetUp and read by both benchmarks, which therefore work on the same playable and
// behaviours.
MessageScene* s_Scene = nullptr;

// The script is initialised and awakened first, because the behaviour refers to it by instance ID
// and is itself awakened only once that script is set.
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

bool SetUp()
{
    if (!animationscripts::StartAnimationScriptDomain())
        return false;
    s_Scene = new MessageScene();
    MessageScene& scene = *s_Scene;
    controllertest::StoredController stored;
    stored.m_Name = "Updates";
    stored.constant = controller_test::MakeController(scene.pool);
    // The range is the four words 77, 0, 0, 100. The last one is the number of behaviours, so it
    // must equal the number of indices pushed below.
    for (uint32_t word : {kState, 0u, 0u, kBehaviours})
        stored.ranges.push_back(word);
    for (uint32_t i = 0; i < kBehaviours; ++i)
    {
        // Index i and behaviour i are appended together, so index 0 names the first behaviour and
        // index 99 the last. Both lists have to keep the same length.
        stored.m_StateMachineBehaviourIndices.push_back(i);
        stored.m_StateMachineBehaviours.push_back(PPtr<MonoBehaviour>(ScriptedBehaviour("UpdateCounter")));
    }
    AnimatorController* controller = NewObject<AnimatorController>();
    // The controller is filled by reading a serialized form rather than by setting its fields, and
    // a failed read ends the setup before the controller is awakened or used.
    if (!ReadObjectFromByteArray(*controller, controllertest::WriteStored(stored, scene.pool)))
        return false;
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The playable joins the graph before it receives its controller, and the controller has
    // already been read and awakened by then.
    scene.playable = TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)();
    scene.graph.AddPlayable(*scene.playable);
    scene.playable->SetController(controller);
    // The instances come from the playable's own list, not from the behaviours made above, so the
    // direct loop calls the objects that belong to the playable being measured.
    for (InstanceID id : scene.playable->GetStateMachineBehaviours())
        scene.instances.push_back(PPtr<MonoBehaviour>::FromInstanceID(id));
    // The size is tested first, so the first element is never read from an empty vector. A wrong
    // count fails the setup, as it would make the two benchmarks do different amounts of work.
    return scene.instances.size() == kBehaviours && scene.instances[0] != nullptr;
}

void BM_BehaviourMessages_Dispatcher(benchmark::State& state)
{
    MessageScene& scene = *s_Scene;
    // The state info is built once outside the timed loop and does not change between messages.
    AnimatorStateInfo info;
    info.fullPathHash = int32_t(kState);
    StateMachineBehaviourDispatcher& dispatcher = scene.playable->GetBehaviourDispatcher();
    // One send covers all behaviours of the state, so there is no inner loop over instances here
    // as there is in the direct version.
    for (auto _ : state)
        for (int m = 0; m < kMessagesPerFrame; ++m)
            benchmark::DoNotOptimize(dispatcher.SendStateMessage(info, 0, kStateUpdateMessage));
}

// The same calls made directly: the cached method of each behaviour, the same three arguments.
void BM_BehaviourMessages_DirectInvoke(benchmark::State& state)
{
    MessageScene& scene = *s_Scene;
    AnimatorStateInfo info;
    info.fullPathHash = int32_t(kState);
    for (auto _ : state)
        for (int m = 0; m < kMessagesPerFrame; ++m)
            for (MonoBehaviour* behaviour : scene.instances)
            {
                // A new invocation is built for every call because its arguments are appended one
                // by one; reusing it would add three more each time.
                ScriptingInvocation invocation = ScriptingInvocation::ConstructForObject(behaviour->GetInstance(), behaviour->GetScriptCache()->methods[kSlotOnStateUpdate]);
                // The order follows the parameters of OnStateUpdate: the animator, which is null
                // here, then the state info, then layer index 0. The struct is given by address,
                // so info must stay alive until Invoke returns.
                invocation.Arguments().AddNullObject();
                invocation.Arguments().AddStruct(&info);
                invocation.Arguments().AddInt(0);
                invocation.logObject = behaviour->GetInstanceID();
                // Cleared for each call, so an exception from one behaviour cannot be mistaken for
                // the next one's.
                ScriptingExceptionPtr exception = nullptr;
                invocation.Invoke(&exception);
                benchmark::DoNotOptimize(exception);
            }
}
} // namespace

BENCHMARK(BM_BehaviourMessages_DirectInvoke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BehaviourMessages_Dispatcher)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_ANIMATION_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime or the animation test scripts could not be started from %s\n", TOVAN_ANIMATION_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The dispatcher is the numerator: 1,200 microseconds against 1,000 for the direct calls gives
    // 1.2, within the goal of 1.5.
    reporter.TimeRatio("BM_BehaviourMessages_Dispatcher", "BM_BehaviourMessages_DirectInvoke", TimeGoal::AtMost(1.5));
    benchmark::Shutdown();
    return 0;
}
