// The Animator's script calls as a game script meets them: defaults without a controller, clip
// lists filled in place, and receivers whose engine object is gone.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Testing/Animation/AnimationScriptDomain.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"

namespace
{
// The probe is a script class in the test image. Its static methods make the calls as game code
// would and report what they saw.
ScriptingClassPtr AnimatorProbeClass()
{
    return FindScriptingClassInImage(animationscripts::TestScriptImage(), "AnimationBindingTests", "AnimatorProbe");
}

// For probe methods that take one Animator and return a string: the result is cast without a
// check, so any other return type would be misread.
std::string AskAnimatorProbe(const char* method, ScriptingObjectPtr animator)
{
    void* arguments[] = {animator};
    ScriptingObjectPtr text = InvokeStaticMethod(AnimatorProbeClass(), method, arguments);
    return ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(text)).c_str();
}

// A call that returns nothing gives -12345, which stands apart from 0, a real answer of
// HashOfNull.
int32_t AskAnimatorProbeInt(const char* method)
{
    ScriptingObjectPtr boxed = InvokeStaticMethod(AnimatorProbeClass(), method, nullptr);
    return boxed != nullptr ? UnboxScriptingInt(boxed) : -12345;
}

// The script domain and the script blocks have to be in place before the Animator is made and
// handed to scripts. If the domain does not start, the function returns false and leaves the
// pointer as the caller set it.
bool StartDomainWithAnimator(Animator*& animator)
{
    if (!animationscripts::StartAnimationScriptDomain())
        return false;
    RegisterAnimationScriptBlocks();
    GameObject* go = MakeGameObject("Rig", true);
    animator = static_cast<Animator*>(AddComponentByName(*go, "Animator", nullptr));
    return animator != nullptr;
}
}

// The script domain is started in a child process, so it leaves nothing behind for other tests.
// Whatever the child prints ends up in the failure message of the last check.
TEST(AnimatorScriptCalls, NamesHashAndAnAnimatorWithoutControllerAnswersItsDefaultsSilently)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        Animator* animator = nullptr;
        CHILD_CHECK(StartDomainWithAnimator(animator));
        CHILD_CHECK(uint32_t(AskAnimatorProbeInt("HashOfIdle")) == 0x7C161A2Bu);
        CHILD_CHECK(AskAnimatorProbeInt("HashOfNull") == 0);
        // Capturing starts after the hash calls, so the check for silence at the end covers the
        // Animator's answers alone.
        LogCapture log;
        const std::string seen = AskAnimatorProbe("WithoutController", GetScriptingWrapper(animator));
        // The text is printed before the check, because the check itself does not show what the
        // script returned.
        if (!(seen == "weight=-1 float=0 layers=0 index=-1 name=[] state=0,0,0,0,0,False transition=False clips=0"))
            printf("seen: %s\n", seen.c_str());
        CHILD_CHECK(seen == "weight=-1 float=0 layers=0 index=-1 name=[] state=0,0,0,0,0,False transition=False clips=0");
        const std::string body = AskAnimatorProbe("Body", GetScriptingWrapper(animator));
        if (body != "matching=False ownRoot=True parameters=0 behaviours=0 byKey=0 first=True delta=0,0,0 turn=1")
            printf("seen: %s\n", body.c_str());
        CHILD_CHECK(body == "matching=False ownRoot=True parameters=0 behaviours=0 byKey=0 first=True delta=0,0,0 turn=1");
        CHILD_CHECK(log.Entries().empty());
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// With no controller there are no clips to list, so the count is 0, yet the list must keep its
// capacity of 8 and not receive a smaller array.
TEST(AnimatorScriptCalls, AClipListKeepsALargeEnoughArrayAndANullListIsRefused)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        Animator* animator = nullptr;
        CHILD_CHECK(StartDomainWithAnimator(animator));
        const std::string filled = AskAnimatorProbe("ClipListKeepsItsArray", GetScriptingWrapper(animator));
        if (!(filled == "count=0 capacity=8"))
            printf("seen: %s\n", filled.c_str());
        CHILD_CHECK(filled == "count=0 capacity=8");
        // A null list must reach the script as a null reference exception that it can catch.
        const std::string refused = AskAnimatorProbe("NullClipList", GetScriptingWrapper(animator));
        if (!(refused == "null reference: (null)"))
            printf("seen: %s\n", refused.c_str());
        CHILD_CHECK(refused == "null reference: (null)");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A script can hold its wrapper longer than the engine object lives. Calls on such a wrapper must
// end in a managed exception and not reach the freed Animator.
TEST(AnimatorScriptCalls, ADestroyedAnimatorRaisesAnEmptyNullReference)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        Animator* animator = nullptr;
        CHILD_CHECK(StartDomainWithAnimator(animator));
        // Taken while the Animator still exists, since the wrapper is obtained through the engine
        // object that the next line destroys.
        ScriptingObjectPtr wrapper = GetScriptingWrapper(animator);
        DestroyObjectChecked(animator);
        const std::string destroyed = AskAnimatorProbe("Destroyed", wrapper);
        // The expected text holds one plain answer, controlled=False, followed by the exception.
        if (destroyed != "controlled=False null reference: []")
            printf("seen: %s\n", destroyed.c_str());
        CHILD_CHECK(destroyed == "controlled=False null reference: []");
        const std::string seen = AskAnimatorProbe("ReadFloat", wrapper);
        if (!(seen == "null reference: []"))
            printf("seen: %s\n", seen.c_str());
        CHILD_CHECK(seen == "null reference: []");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Backwards play needs recorded frames: without them a negative speed stops the Animator.
TEST(AnimatorScriptCalls, ANegativeSpeedIsKeptOnlyOverARecordingAndPlaybackTimeIsMinusOneOutsidePlayback)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        Animator* animator = nullptr;
        CHILD_CHECK(StartDomainWithAnimator(animator));
        const std::string seen = AskAnimatorProbe("SpeedAndRecording", GetScriptingWrapper(animator));
        // The speed reads 0 while idle and -1 once recording has begun. The playback time is -1 in
        // both states, because recording is not playback.
        const char* expected = "idle speed=0 playback=-1 recording speed=-1 playback=-1 mode=Record";
        if (seen != expected)
            printf("seen: %s\n", seen.c_str());
        CHILD_CHECK(seen == expected);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// A parameter crosses to a managed object and back with its name, type and defaults; the record's
// controller stays its own.
TEST(AnimatorScriptCalls, AParameterCrossesToAManagedObjectAndBack)
{
    // Only the domain is needed here: the conversion functions are called directly, without an
    // Animator or a probe method.
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        AnimatorControllerParameterRecord parameter;
        parameter.m_Name = "Speed";
        parameter.m_Type = kParameterTypeInt;
        // The three defaults all differ from zero or false, so a field lost on the way would show
        // up in the comparison.
        parameter.m_DefaultFloat = 1.5f;
        parameter.m_DefaultInt = -4;
        parameter.m_DefaultBool = true;
        parameter.m_Controller = InstanceID(17);
        ScriptingObjectPtr object = CreateScriptingObject(GetAnimationScriptingClasses().animatorControllerParameter);
        CHILD_CHECK(animationscript::ParameterToScripting(parameter, object));
        AnimatorControllerParameterRecord back;
        // This id differs from the 17 of the source record, so the later check can tell a kept
        // controller from a copied one.
        back.m_Controller = InstanceID(99);
        CHILD_CHECK(animationscript::ParameterFromScripting(object, back));
        CHILD_CHECK(back.m_Name == "Speed" && back.m_Type == kParameterTypeInt && back.m_DefaultFloat == 1.5f && back.m_DefaultInt == -4);
        CHILD_CHECK(back.m_DefaultBool && back.m_Controller == InstanceID(99));
        // A null object is refused with false, and the record keeps the name read before.
        CHILD_CHECK(!animationscript::ParameterFromScripting(nullptr, back) && back.m_Name == "Speed");
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
