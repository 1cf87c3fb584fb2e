// The animation module's script machinery: the class cache across domain reloads and the record
// layouts native code copies in place.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Testing/Animation/AnimationScriptDomain.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

// Runs in a child process, so the scripting runtime and the domain reload stay out of the test
// process. The child passes by returning 0, and its printed output becomes the failure message.
TEST(AnimationScriptMachinery, TheClassCacheIsBuiltOnceWhollyAndAgainAfterAReload)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        // Capturing starts after the domain is up, so messages from the start itself do not count
        // against the cache.
        LogCapture log;
        AnimationScriptingClasses* first = &GetAnimationScriptingClasses();
        CHILD_CHECK(&GetAnimationScriptingClasses() == first);
        // The legacy state's class is optional and comes with the legacy animation calls.
        const ScriptingClassPtr* slots = reinterpret_cast<const ScriptingClassPtr*>(first);
        const ScriptingClassPtr* legacyState = &first->animationState;
        // Reads the record as a plain array of class pointers. That holds while the record
        // consists of exactly kAnimationScriptingClassCount pointers; a field of another type
        // would be taken for a slot.
        for (int slot = 0; slot < kAnimationScriptingClassCount; ++slot)
        {
            if (&slots[slot] == legacyState)
                continue;
            // Printed before the check ends the child, so the failure output tells which slot was
            // empty.
            if (slots[slot] == nullptr)
                printf("slot %d is empty\n", slot);
            CHILD_CHECK(slots[slot] != nullptr);
        }
        CHILD_CHECK(log.Entries().empty());

        ClearAnimationScriptingClasses();
        CHILD_CHECK(GetAnimationScriptingClassesIfBuilt() == nullptr);
        (void)GetAnimationScriptingClasses();
        // The reload frees the cache before the old domain goes and builds it in the new one.
        GetMonoManager().ReloadAssembly();
        // Asks for the cache without building it. GetAnimationScriptingClasses would build a
        // missing one here and hide a reload that had not done so.
        AnimationScriptingClasses* rebuilt = GetAnimationScriptingClassesIfBuilt();
        CHILD_CHECK(rebuilt != nullptr);
        // The fresh lookup runs in the reloaded domain, so a match shows that the slot was filled
        // from that domain and not carried over.
        CHILD_CHECK(rebuilt->animator == FindScriptingClass(kAnimationModuleAssembly, "TovanEngine", "Animator"));
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A managed probe describes the records as the runtime laid them out, and the whole text is
// compared at once. A change of size or offset on the managed side shows up here before native
// code copies a record wrongly.
TEST(AnimationScriptMachinery, ManagedRecordsHaveTheLayoutNativeCodeCopies)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        ScriptingClassPtr probe = FindScriptingClassInImage(animationscripts::TestScriptImage(), "AnimationBindingTests", "RecordLayoutProbe");
        ScriptingObjectPtr text = InvokeStaticMethod(probe, "All", nullptr);
        const std::string seen = ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)).c_str();
        // Each record gives its name, its size and its field offsets. AnimatorStateInfo has nine
        // offsets four bytes apart, so the last field starts at 32 and ends at the size, 36. The
        // records with nothing after the colon are compared by size alone.
        const char* expected = "AnimatorStateInfo 36: 0 4 8 12 16 20 24 28 32 | AnimatorTransitionInfo 24: 0 4 8 12 16 20"
                               " | AnimatorClipInfo 8: 0 4 | MatchTargetWeightMask 16: 0 12 | AnimationClipPlayable 16: | AnimatorControllerPlayable 16:"
                               " | AnimationPlayableOutput 16: | PlayableGraph 16:";
        if (seen != expected)
            printf("seen: %s\n", seen.c_str());
        CHILD_CHECK(seen == expected);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// An assembly that lacks a required class logs it by name; a missing optional class leaves its slot
// empty without a word.
TEST(AnimationScriptMachinery, AMissingRequiredClassIsLoggedAndAMissingOptionalOneIsNot)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        // This test opens its own copy of the module from the test data, so it starts the bare
        // runtime instead of the animation script domain used above. The assembly has to be open
        // before the first request for the classes, which looks them up in it.
        const std::string path = MonoTestDataPath("WithoutHumanBone/TovanEngine.AnimationModule.dll");
        CHILD_CHECK(g_ScriptingRuntime.mono_domain_assembly_open(GetRootScriptingDomain(), path.c_str()) != nullptr);
        LogCapture log;
        const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
        CHILD_CHECK(log.Count("Unable to find type [TovanEngine.AnimationModule.dll]TovanEngine.HumanBone") == 1);
        // Together with the line above, this shows that HumanBone is the sole class reported: one
        // message by its full name, and one message of this kind in total.
        CHILD_CHECK(log.Count("Unable to find") == 1);
        CHILD_CHECK(log.Count("AnimatorClipInfo") == 0);
        // Both slots are empty although one class was logged, so a null slot alone does not tell a
        // required class from an optional one.
        CHILD_CHECK(classes.humanBone == nullptr && classes.animatorClipInfo == nullptr);
        // A missing required class does not stop the build; other slots are still filled.
        CHILD_CHECK(classes.animator != nullptr && classes.stateMachineBehaviour != nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
