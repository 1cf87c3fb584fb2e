// A controller playable's script calls: every call, the parameter calls too, refuses a deleted
// handle and a handle of another playable class before touching the playable.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Runtime/Testing/Animation/AnimationScriptDomain.h"
#include "Modules/Director/ScriptPlayables.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"

namespace
{
// The tests run static methods of a managed probe class, which call the playable script API and
// return what they saw as text, or call a script block's native function directly.
// StartControllerProbe has to come first: it starts the script domain, registers the native
// functions the probe calls and creates this graph, which the handle functions use without a null
// check. Each test runs in a child process of its own, so it begins with an empty graph.
PlayableGraph* s_ProbeGraph = nullptr;

// Called from managed code. Kind 1 gives a clip playable, which is the wrong class for controller
// calls; any other kind gives a controller playable, and kind 2 destroys it before its handle is
// returned.
PlayableHandle MakeProbeHandle(int32_t kind)
{
    // The casts give both branches the common type the conditional needs.
    Playable* playable = kind == 1 ? static_cast<Playable*>(TOVAN_NEW(AnimationClipPlayable, kMemDirector)())
                                   : static_cast<Playable*>(TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)());
    s_ProbeGraph->AddPlayable(*playable);
    // Taken while the playable exists, because the pointer must not be used after the destruction
    // below.
    const PlayableHandle handle = playable->GetHandle();
    if (kind == 2)
    {
        s_ProbeGraph->DestroyPlayable(handle);
        s_ProbeGraph->DestroyPendingPlayables();
    }
    return handle;
}

PlayableGraphHandle ProbeGraphHandle() { return s_ProbeGraph->GetHandle(); }

// The probe method must take no arguments and return a string, since its result is reinterpreted
// as one without a check.
std::string AskControllerProbe(const char* method)
{
    ScriptingClassPtr probe = FindScriptingClassInImage(animationscripts::TestScriptImage(), "AnimationBindingTests", "ControllerPlayableProbe");
    ScriptingObjectPtr text = InvokeStaticMethod(probe, method, nullptr);
    return ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)).c_str();
}

// Returns false without a graph if the domain does not start. Callers must check the result before
// they ask the probe anything.
bool StartControllerProbe()
{
    if (!animationscripts::StartAnimationScriptDomain())
        return false;
    RegisterAnimationScriptBlocks();
    StartDirectorPlayableScripts();
    RegisterInternalCall("AnimationBindingTests.ControllerPlayableProbe::MakeHandle", reinterpret_cast<const void*>(&MakeProbeHandle));
    // Both managed names lead to the same native function, so the call for a layer mixer handle
    // never returns a layer mixer, only a clip or controller playable.
    RegisterInternalCall("AnimationBindingTests.ControllerPlayableProbe::MakeLayerMixerHandle", reinterpret_cast<const void*>(&MakeProbeHandle));
    RegisterInternalCall("AnimationBindingTests.ControllerPlayableProbe::ProbeGraph", reinterpret_cast<const void*>(&ProbeGraphHandle));
    s_ProbeGraph = TOVAN_NEW(PlayableGraph, kMemDirector)();
    return true;
}

struct ProbeCase
{
    const char* method;
    const char* expected;
};
}

// Compares whole texts, so both the exception class and its message are fixed. Where a text has
// two parts around " | ", both parts must match.
TEST(ControllerPlayableScriptCalls, DeadHandlesAndHandlesOfAnotherClassAreRefusedAndALiveOneAnswersItsDefaults)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartControllerProbe());
        const ProbeCase cases[] = {
            {"Deleted", "InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted. | "
                        "InvalidOperationException: The playable passed as an argument is invalid. It may have been deleted."},
            {"OfAnotherClass", "InvalidCastException: The playable is not of the type the call expects. | "
                               "InvalidCastException: The playable is not of the type the call expects."},
            {"LayerMixerOfAnotherClass", "InvalidCastException: The playable is not of the type the call expects."},
            {"Live", "float=0 next=0,0 layers=0"},
        };
        for (const ProbeCase& probe : cases)
        {
            const std::string seen = AskControllerProbe(probe.method);
            // Prints the text before the check, so that a failure shows what the probe really
            // answered.
            if (seen != probe.expected)
                printf("%s: %s\n", probe.method, seen.c_str());
            CHILD_CHECK(seen == probe.expected);
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// The steps share one graph and build on each other, so the counts below depend on their order.
TEST(AnimationPlayableScriptCalls, CreationKeepsWhatItAddedAndOutputsOfOneNameShareTheirType)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartControllerProbe());
        // The mixer is in the graph with its handle written before its input count is refused.
        const std::string negative = AskControllerProbe("NegativeMixerInputs");
        if (negative != "ArgumentException: Playable Input Count cannot be a negative number.")
            printf("seen: %s\n", negative.c_str());
        CHILD_CHECK(negative == "ArgumentException: Playable Input Count cannot be a negative number.");
        // The graph was empty before, so this one playable is the mixer whose creation ended in
        // the exception: it is not taken back.
        CHILD_CHECK(s_ProbeGraph->GetPlayableCount() == 1);
        CHILD_CHECK(AskControllerProbe("CreatedWithoutAssets") == "clip=True controller=True");
        CHILD_CHECK(AskControllerProbe("PlayableTypes") == "AnimationClipPlayable AnimationMixerPlayable AnimationLayerMixerPlayable AnimatorControllerPlayable Playable");

        CHILD_CHECK(AskControllerProbe("TwoOutputsNamedA") == "target=True");
        CHILD_CHECK(s_ProbeGraph->GetOutputCountByKind(0) == 2);
        // An output's id is the CRC32 of its name, here the single byte of "A". Two outputs of one
        // name therefore share an id, and neither replaces the other.
        CHILD_CHECK(s_ProbeGraph->GetOutputByKind(0, 0)->GetId() == ComputeCRC32("A", 1));
        CHILD_CHECK(s_ProbeGraph->GetOutputByKind(0, 1)->GetId() == ComputeCRC32("A", 1));
        using GetOutput = uint8_t (*)(const PlayableGraphHandle*, int32_t, PlayableOutputHandle*);
        // Fetched from the script block and called directly. The function type above has to match
        // the native signature, because the lookup by name cannot check it.
        GetOutput getOutput = FindInternalCallInBlockAs<GetOutput>(GetAnimationPlayableGraphScriptBlock(),
            "TovanEngine.Animations.AnimationPlayableGraphExtensions::INTERNAL_CALL_InternalGetAnimationOutput");
        CHILD_CHECK(getOutput != nullptr);
        const PlayableGraphHandle graph = s_ProbeGraph->GetHandle();
        PlayableOutputHandle output;
        // Index 1 is the second of the two outputs, the last valid one.
        CHILD_CHECK(getOutput(&graph, 1, &output) == 1 && output.IsValid());
        PlayableOutputHandle untouched;
        // Index 2 is one past the end: the call answers 0 and the handle keeps its null node.
        CHILD_CHECK(getOutput(&graph, 2, &untouched) == 0 && untouched.node == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Sets each update mode on one Animator in turn and syncs the same graph to it again.
TEST(AnimationPlayableScriptCalls, AGraphTakesTheTimeModeAndStageOfItsAnimator)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartControllerProbe());
        GameObject* go = MakeGameObject("Rig", true);
        Animator* animator = static_cast<Animator*>(AddComponentByName(*go, "Animator", nullptr));
        CHILD_CHECK(animator != nullptr);
        using Sync = void (*)(const PlayableGraphHandle*, ScriptingObjectPtr);
        Sync sync = FindInternalCallInBlockAs<Sync>(GetAnimationPlayableGraphScriptBlock(),
            "TovanEngine.Animations.AnimationPlayableGraphExtensions::INTERNAL_CALL_InternalSyncUpdateAndTimeMode");
        CHILD_CHECK(sync != nullptr);
        const PlayableGraphHandle graph = s_ProbeGraph->GetHandle();
        struct ModeCase
        {
            int32_t updateMode;
            int32_t timeMode;
            int32_t stage;
        };
        // Mode 2 is the one that changes the time mode, and mode 1 the one that changes the stage.
        // Mode 0 comes last, so the stage must return from 0 to 3 rather than stay as the case
        // before left it.
        const ModeCase cases[] = {{2, 2, 3}, {1, 1, 0}, {0, 1, 3}};
        for (const ModeCase& mode : cases)
        {
            animator->SetUpdateMode(mode.updateMode);
            // The call receives the Animator as its managed wrapper, as a script would pass it.
            sync(&graph, GetScriptingWrapper(animator));
            CHILD_CHECK(s_ProbeGraph->GetTimeUpdateMode() == mode.timeMode && s_ProbeGraph->GetUpdatePass() == mode.stage);
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
