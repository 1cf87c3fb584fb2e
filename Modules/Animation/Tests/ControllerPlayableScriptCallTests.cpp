// A controller playable's script calls: every call, the parameter calls too, refuses a deleted
// handle and a handle of another playable class before touching the playable.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Tests/AnimationScriptDomain.h"
#include "Modules/Director/DirectorScriptBindings.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
PlayableGraph* s_ProbeGraph = nullptr;

PlayableHandle MakeProbeHandle(int32_t kind)
{
    Playable* playable = kind == 1 ? static_cast<Playable*>(TOVAN_NEW(AnimationClipPlayable, kMemDirector)())
                                   : static_cast<Playable*>(TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)());
    s_ProbeGraph->AddPlayable(*playable);
    const PlayableHandle handle = playable->GetHandle();
    if (kind == 2)
    {
        s_ProbeGraph->DestroyPlayable(handle);
        s_ProbeGraph->DestroyPendingPlayables();
    }
    return handle;
}

std::string AskControllerProbe(const char* method)
{
    ScriptingClassPtr probe = FindScriptingClassInImage(animationscripts::TestScriptImage(), "AnimationBindingTests", "ControllerPlayableProbe");
    ScriptingObjectPtr text = InvokeStaticMethod(probe, method, nullptr);
    return ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)).c_str();
}

bool StartControllerProbe()
{
    if (!animationscripts::StartAnimationScriptDomain())
        return false;
    RegisterAnimationScriptBlocks();
    InstallPlayableExceptionHook();
    RegisterInternalCall("AnimationBindingTests.ControllerPlayableProbe::MakeHandle", reinterpret_cast<const void*>(&MakeProbeHandle));
    s_ProbeGraph = TOVAN_NEW(PlayableGraph, kMemDirector)();
    return true;
}

struct ProbeCase
{
    const char* method;
    const char* expected;
};
}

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
            {"Live", "float=0 next=0,0 layers=0"},
        };
        for (const ProbeCase& probe : cases)
        {
            const std::string seen = AskControllerProbe(probe.method);
            if (seen != probe.expected)
                printf("%s: %s\n", probe.method, seen.c_str());
            CHILD_CHECK(seen == probe.expected);
        }
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
