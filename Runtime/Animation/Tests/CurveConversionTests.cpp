// Vector and rotation curves taken apart into float curves and merged back, and rotation curves
// through Euler-angle curves.
#include "Runtime/Animation/CurveConversion.h"
#include "Runtime/Animation/CurveTangents.h"
#include "Runtime/Math/Rotation.h"
#include <gtest/gtest.h>
#include <cmath>

TEST(CurveConversion, MergeIntoVectorCurve)
{
    AnimationCurve source;
    source.AddKey(Keyframe(0, 5));
    source.AddKey(Keyframe(1, 6));
    AnimationCurveVec3 target;
    // Channel 1 is y. The target is empty, so it takes its key times from the source, and x and z
    // are filled from the default vector. The default's own y of 2 is replaced by 5 and 6.
    MergeComponentCurve(source, 1, target, Vector3f(1, 2, 3));
    ASSERT_EQ(target.GetKeyCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(target.GetKey(i).value.x, 1.0f);
        EXPECT_EQ(target.GetKey(i).value.y, 5.0f + i);
        EXPECT_EQ(target.GetKey(i).value.z, 3.0f);
    }

    // A second channel with a key between: every key samples each channel from its own curve.
    AnimationCurve other;
    // A curve with one key has the same value everywhere, so z must be 9 at all three merged keys.
    // At the new time 0.5, y lies halfway between 5 and 6.
    other.AddKey(Keyframe(0.5f, 9));
    MergeComponentCurve(other, 2, target, Vector3f());
    ASSERT_EQ(target.GetKeyCount(), 3);
    EXPECT_EQ(target.GetKey(1).time, 0.5f);
    EXPECT_NEAR(target.GetKey(1).value.y, 5.5f, 1e-5f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(target.GetKey(i).value.z, 9.0f) << i;

    AnimationCurve parts[3];
    AnimationCurve* outputs[3] = {&parts[0], &parts[1], &parts[2]};
    SplitIntoComponentCurves(target, outputs);
    ASSERT_EQ(parts[1].GetKeyCount(), 3);
    EXPECT_EQ(parts[1].GetKey(2).value, 6.0f);
}

TEST(CurveConversion, RotationThroughEulerCurvesAndBack)
{
    AnimationCurveQuat rotations;
    const Vector3f angles[] = {Vector3f(0, 0, 0), Vector3f(0.3f, 0.2f, 0.1f), Vector3f(0.9f, -0.4f, 0.5f), Vector3f(1.2f, 0.1f, -0.3f)};
    for (int i = 0; i < 4; ++i)
        rotations.AddKey(KeyframeTpl<Quaternionf>(float(i), EulerToQuaternion(angles[i], RotationOrder(rotations.GetRotationOrder()))));
    // Runs only after all keys are in, because a slope is worked out from the neighbouring keys.
    for (int i = 0; i < 4; ++i)
        SmoothTangents(rotations, i, 0);

    AnimationCurve x, y, z;
    QuaternionCurveToEulerCurves(rotations, x, y, z);
    AnimationCurveQuat back;
    EulerCurvesToQuaternionCurve(x, y, z, back);
    ASSERT_EQ(back.GetKeyCount(), 4);
    // Samples the keys and the midpoints between them. Steps of 0.5 add up exactly, so t = 3 is
    // reached.
    for (float t = 0.0f; t <= 3.0f; t += 0.5f)
    {
        Quaternionf a = rotations.EvaluateWithoutCache(t), b = back.EvaluateWithoutCache(t);
        // Interpolating the four components does not keep unit length, and the dot product
        // measures the angle only between unit quaternions.
        a = a * (1.0f / Magnitude(a));
        b = b * (1.0f / Magnitude(b));
        // q and -q are the same rotation.
        EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, 1e-3f) << t;
    }
}
