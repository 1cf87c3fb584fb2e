// Script access to clip curves by path, type and property name: the routing of transform
// properties into channels of one curve, removal, and the refusals.
#include <gtest/gtest.h>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Animation/AnimationModuleTestDouble.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace curveaccesstests
{
// Counts clip-changed notifications. It is shared by all tests here, so SetUp sets it back to
// zero.
int s_CurveEditChanges = 0;

AnimationCurve TwoKeys(float first, float second)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, first));
    curve.AddKey(Keyframe(1.0f, second));
    return curve;
}

// Gives each test a fresh legacy clip, since SetCurve refuses other clips, and a module double
// whose hook counts the notifications.
class AnimationClipCurveAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testmanagers::EnsureManagerContext();
        clip = NewObject<AnimationClip>();
        clip->SetLegacy(true);
        s_CurveEditChanges = 0;
        // Installed after the clip has been made legacy, so the count covers only what the test
        // itself does.
        module.onClipChanged = [](AnimationClip*, AnimationClipStateNode&) { ++s_CurveEditChanges; };
    }
    void TearDown() override
    {
        DestroySingleObject(clip);
    }
    // Everything goes to the path "Body" with script 0, so tests differ only in property, type and
    // curve. A null curve asks for removal.
    void Set(const char* attribute, const AnimationCurve* curve, const RTTI* type = Transform::GetTypeStatic(), bool notify = true)
    {
        clip->SetCurve("Body", type, 0, attribute, curve, notify);
    }
    // Adds up all five curve lists, so a curve that landed in the wrong list is noticed as well.
    size_t CurveCount()
    {
        return clip->GetRotationCurves().size() + clip->GetEulerCurves().size() + clip->GetPositionCurves().size() +
               clip->GetScaleCurves().size() + clip->GetFloatCurves().size();
    }

    AnimationModuleTestDouble module;
    AnimationClip* clip = nullptr;
};
}

using namespace curveaccesstests;

TEST_F(AnimationClipCurveAccessTest, RefusalsLogAndChangeNothing)
{
    const AnimationCurve curve = TwoKeys(1.0f, 2.0f);
    {
        LogCapture log;
        clip->SetLegacy(false);
        Set("m_LocalPosition.x", &curve);
        EXPECT_TRUE(log.Contains("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"));
    }
    {
        LogCapture log;
        // Made legacy again so that the null type is the only reason left for the second refusal.
        clip->SetLegacy(true);
        Set("m_LocalPosition.x", &curve, nullptr);
        EXPECT_TRUE(log.Contains("Can't assign curve because the type does not inherit from Object."));
    }
    EXPECT_EQ(CurveCount(), 0u);
    EXPECT_EQ(s_CurveEditChanges, 0);
}

TEST_F(AnimationClipCurveAccessTest, ChannelsOfOnePropertyFillOneCurveWithTheDefaultForMissingOnes)
{
    // The getter is a member function pointer, which lets one loop check both the position and the
    // scale list.
    struct Case
    {
        const char* first;
        const char* second;
        AnimationClip::Vector3Curves& (AnimationClip::*curves)();
        // Value of the channels that have not been assigned: 0 for a position, 1 for a scale, so a
        // partly set curve neither moves nor flattens the object along the other axes.
        float fill;
    };
    const Case cases[] = {
        {"m_LocalPosition.x", "localPosition.y", &AnimationClip::GetPositionCurves, 0.0f},
        {"m_LocalScale.x", "localScale.y", &AnimationClip::GetScaleCurves, 1.0f},
    };
    const AnimationCurve x = TwoKeys(3.0f, 4.0f);
    const AnimationCurve y = TwoKeys(5.0f, 6.0f);
    for (const Case& c : cases)
    {
        Set(c.first, &x);
        // A reference to the clip's own list, so the checks after the second assignment see its
        // result without fetching it again.
        AnimationClip::Vector3Curves& curves = (clip->*c.curves)();
        ASSERT_EQ(curves.size(), 1u) << c.first;
        const AnimationCurveVec3& merged = curves[0].curve;
        ASSERT_EQ(merged.GetKeyCount(), 2);
        EXPECT_EQ(merged.GetKey(1).value, Vector3f(4.0f, c.fill, c.fill));

        // Uses the short spelling of the property and must still reach the record made through the
        // long one. The y values 5 and 6 join the x values 3 and 4, while z keeps the fill value.
        Set(c.second, &y);
        ASSERT_EQ(curves.size(), 1u) << c.second;
        EXPECT_EQ(curves[0].curve.GetKey(0).value, Vector3f(3.0f, 5.0f, c.fill));
        EXPECT_EQ(curves[0].curve.GetKey(1).value, Vector3f(4.0f, 6.0f, c.fill));
    }
    // Two cases with two assignments each, and every assignment notifies once.
    EXPECT_EQ(s_CurveEditChanges, 4);

    // Reading a channel back splits the curve.
    AnimationCurve out;
    ASSERT_TRUE(clip->GetCurve("Body", Transform::GetTypeStatic(), 0, "m_LocalScale.y", out));
    EXPECT_EQ(out.GetKey(1).value, 6.0f);
    // The path is part of the lookup: the same property under another path finds nothing.
    EXPECT_FALSE(clip->GetCurve("Legs", Transform::GetTypeStatic(), 0, "m_LocalScale.y", out));
}

TEST_F(AnimationClipCurveAccessTest, ADerivedTransformAnimatesItsPositionAsFloatsButItsScaleAsACurve)
{
    const AnimationCurve curve = TwoKeys(1.0f, 2.0f);
    // Only the exact Transform type sends its position to the position list in these tests. For
    // the derived type the position becomes a float curve that keeps its full property name and
    // the derived type, while the scale still goes to the scale list.
    const RTTI* rect = RectTransform::GetTypeStatic();
    Set("m_LocalPosition.x", &curve, rect);
    Set("m_LocalScale.x", &curve, rect);
    ASSERT_EQ(clip->GetFloatCurves().size(), 1u);
    EXPECT_EQ(clip->GetFloatCurves()[0].attribute, "m_LocalPosition.x");
    EXPECT_EQ(clip->GetFloatCurves()[0].classID, rect);
    EXPECT_TRUE(clip->GetPositionCurves().empty());
    EXPECT_EQ(clip->GetScaleCurves().size(), 1u);

    // A second assignment replaces the float curve; a null curve removes it.
    const AnimationCurve other = TwoKeys(7.0f, 8.0f);
    Set("m_LocalPosition.x", &other, rect);
    ASSERT_EQ(clip->GetFloatCurves().size(), 1u);
    EXPECT_EQ(clip->GetFloatCurves()[0].curve.GetKey(0).value, 7.0f);
    Set("m_LocalPosition.x", nullptr, rect);
    EXPECT_TRUE(clip->GetFloatCurves().empty());
}

TEST_F(AnimationClipCurveAccessTest, RotationsAreRemovedWholeAndAssignedByChannelLetter)
{
    const AnimationCurve curve = TwoKeys(0.5f, 1.0f);
    {
        LogCapture log;
        // The channel letter is checked after the record has been created, so the refused call
        // leaves a rotation curve without keys behind.
        Set("m_LocalRotation.q", &curve);
        EXPECT_TRUE(log.Contains("Can't assign curve because m_LocalRotation.q is not a valid Transform property."));
        ASSERT_EQ(clip->GetRotationCurves().size(), 1u);
        EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKeyCount(), 0);
    }
    // Fills the empty record left by the call above. Channels never assigned are 0, so the first
    // key is (0, 0, 0, 0.5), and it is not normalized.
    Set("m_LocalRotation.w", &curve);
    EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKey(0).value, Quaternionf(0.0f, 0.0f, 0.0f, 0.5f));
    {
        LogCapture log;
        // Removal works on the whole rotation: a null curve for a single channel is refused and
        // the record stays. The name without a channel letter, used at the end of this test,
        // removes it.
        Set("m_LocalRotation.x", nullptr);
        EXPECT_TRUE(log.Contains("Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire animation curve with m_LocalRotation."));
        EXPECT_EQ(clip->GetRotationCurves().size(), 1u);
    }
    // The short name reaches rotation curves only when setting: reading searches float curves.
    AnimationCurve out;
    EXPECT_TRUE(clip->GetCurve("Body", Transform::GetTypeStatic(), 0, "m_LocalRotation.w", out));
    EXPECT_FALSE(clip->GetCurve("Body", Transform::GetTypeStatic(), 0, "localRotation.w", out));

    Set("m_LocalRotation", nullptr);
    EXPECT_TRUE(clip->GetRotationCurves().empty());
}

TEST_F(AnimationClipCurveAccessTest, RemovingAnEulerCurveAlwaysDiscardsTheCompiledClip)
{
    const AnimationCurve curve = TwoKeys(10.0f, 20.0f);
    // Passes false for notify, here and in the removal, so that a notification later on cannot
    // come from that argument.
    Set("localEuler.z", &curve, Transform::GetTypeStatic(), false);
    ASSERT_EQ(clip->GetEulerCurves().size(), 1u);
    dynamic_array<uint8_t> bytes;
    // Writing the clip is what compiles it; the bytes themselves are not used. Without this step
    // there would be no compiled clip for the removal to discard.
    WriteObjectToByteArray(*clip, bytes);
    ASSERT_TRUE(clip->HasMuscleClip());
    // Cleared so that the count below belongs to the removal alone.
    s_CurveEditChanges = 0;

    // The curve was set through the short name with a channel, and the long name without one
    // removes it. The notification arrives although notify is false.
    Set("m_LocalEuler", nullptr, Transform::GetTypeStatic(), false);
    EXPECT_TRUE(clip->GetEulerCurves().empty());
    EXPECT_FALSE(clip->HasMuscleClip());
    EXPECT_EQ(s_CurveEditChanges, 1);
}
