// A clip's float curves bound to the fields of a compiled playable behaviour.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Modules/Animation/Animator/BoundCurveSet.h"
#include "Runtime/Testing/Animation/AnimationScriptDomain.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
// A straight line from (0, from) to (1, to).
AnimationCurve Line(float from, float to)
{
    AnimationCurve curve;
    AnimationCurve::KeyframeType keys[2] = {AnimationCurve::KeyframeType(0.0f, from), AnimationCurve::KeyframeType(1.0f, to)};
    for (AnimationCurve::KeyframeType& key : keys)
    {
        // The keys are one second apart, so the slope is simply the difference of the values. With
        // both tangents equal to it the curve is straight: Line(-1, 1) has slope 2 and gives -1 +
        // 2t.
        key.inSlope = key.outSlope = to - from;
        curve.AddKey(key);
    }
    return curve;
}

// Reads the field's raw bytes at its offset from the start of the object. T must have the size of
// the managed field, and the name must exist in the object's class.
template<class T>
T FieldOf(ScriptingObjectPtr object, const char* name)
{
    T value;
    const int32_t offset = GetScriptingFieldOffset(FindScriptingField(GetScriptingObjectClass(object), name));
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(object) + offset, sizeof(T));
    return value;
}
}

TEST(BoundCurveSetScripts, CurvesDriveTheFieldsTheyNameAndSkipTheOthers)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // The script domain is started in the child process, so the test process itself stays without
    // one.
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        ScriptingClassPtr klass = FindTestClass(animationscripts::TestScriptImage(), "AnimationBindingTests", "CurveKnobs");
        CHILD_CHECK(klass != nullptr);
        ScriptingObjectPtr knobs = CreateScriptingObject(klass);
        CHILD_CHECK(knobs != nullptr);

        AnimationClip* clip = NewObject<AnimationClip>();
        clip->AddFloatCurve(Line(0.0f, 2.0f), "", MonoBehaviour::GetTypeStatic(), "f");
        // Names no field of the class, so it is left out and the set counts two curves instead of
        // three.
        clip->AddFloatCurve(Line(3.0f, 3.0f), "", MonoBehaviour::GetTypeStatic(), "missing");
        clip->AddFloatCurve(Line(-1.0f, 1.0f), "", MonoBehaviour::GetTypeStatic(), "b");
        BoundCurveSet* set = CreateBoundCurveSet(clip, knobs);
        CHILD_CHECK(set != nullptr && set->GetCurveCount() == 2);

        // b follows -1 + 2t: 0.5 at 0.75, -0.01 at 0.495, 0.0005 at 0.50025.
        struct Case
        {
            float time;
            bool b;
        };
        // A bool follows the size of the value and not its sign: -0.01 sets it, while 0.0005 is
        // too small and clears it. The false case comes after the true ones, so it needs a real
        // write of 0.
        const Case cases[] = {{0.75f, true}, {0.495f, true}, {0.50025f, false}};
        for (const Case& c : cases)
        {
            set->Evaluate(knobs, c.time);
            // A managed bool takes one byte, hence the uint8_t.
            CHILD_CHECK(FieldOf<uint8_t>(knobs, "b") == (c.b ? 1 : 0));
        }
        // f follows 2t, which is 0.5 at 0.25.
        set->Evaluate(knobs, 0.25f);
        CHILD_CHECK(std::fabs(FieldOf<float>(knobs, "f") - 0.5f) < 1e-5f);
        DestroyBoundCurveSet(set);
        // Destroying also sets the caller's pointer to null.
        CHILD_CHECK(set == nullptr);

        // One key holds its value at every time.
        AnimationClip* held = NewObject<AnimationClip>();
        AnimationCurve one;
        one.AddKey(AnimationCurve::KeyframeType(0.5f, 7.0f));
        held->AddFloatCurve(one, "", MonoBehaviour::GetTypeStatic(), "f");
        BoundCurveSet* single = CreateBoundCurveSet(held, knobs);
        // Times before, at and after the only key.
        for (float time : {-3.0f, 0.5f, 40.0f})
        {
            single->Evaluate(knobs, time);
            CHILD_CHECK(FieldOf<float>(knobs, "f") == 7.0f);
        }
        DestroyBoundCurveSet(single);

        // A clip without float curves binds nothing; neither does a null object.
        AnimationClip* empty = NewObject<AnimationClip>();
        BoundCurveSet* none = CreateBoundCurveSet(empty, knobs);
        CHILD_CHECK(none != nullptr && none->GetCurveCount() == 0);
        none->Evaluate(knobs, 0.5f);
        // The 7 left by the held curve is still there, so evaluating the empty set wrote nothing.
        CHILD_CHECK(FieldOf<float>(knobs, "f") == 7.0f);
        DestroyBoundCurveSet(none);
        BoundCurveSet* unbound = CreateBoundCurveSet(clip, nullptr);
        CHILD_CHECK(unbound != nullptr && unbound->GetCurveCount() == 0);
        DestroyBoundCurveSet(unbound);
        // A null clip gives no set at all, unlike a null object or a clip without curves, which
        // give an empty set.
        CHILD_CHECK(CreateBoundCurveSet(nullptr, knobs) == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
