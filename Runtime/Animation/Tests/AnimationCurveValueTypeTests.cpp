// Vector and rotation curves: per-channel steps, and their stored forms.
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include <gtest/gtest.h>
#include <limits>

namespace
{
const float kInf = std::numeric_limits<float>::infinity();

template<class Curve>
void ExpectSameKeys(const Curve& a, const Curve& b)
{
    // A fatal check, because the loop below reads b with a's count and would index past b's keys
    // if it held fewer.
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (int i = 0; i < a.GetKeyCount(); ++i)
        EXPECT_TRUE(a.GetKey(i) == b.GetKey(i)) << i;
}

template<class Curve>
void ExpectByteRoundTrip(Curve& curve, size_t keyBytes)
{
    dynamic_array<uint8_t> bytes = WriteBinary(curve);
    // The stream holds a 4-byte key count, the keys, and 12 more bytes after them. Two float keys
    // give 4 + 2 * 16 + 12 = 48.
    ASSERT_EQ(bytes.size(), 4 + curve.GetKeyCount() * keyBytes + 12);
    Curve back;
    // Evaluates before the read, so the cache checks below look at a curve that has already been
    // used and not at a fresh one.
    back.Evaluate(0.5f);
    ASSERT_TRUE(ReadBinary(bytes, back));
    ExpectSameKeys(back, curve);
    EXPECT_FALSE(back.GetEvaluationCache().IsValid());
    EXPECT_FALSE(back.GetClampCache().IsValid());
    // The second write also covers state that the key comparison does not see, such as the
    // rotation order of a quaternion curve.
    dynamic_array<uint8_t> again = WriteBinary(back);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(memcmp(again.data(), bytes.data(), bytes.size()), 0);
}

// The meta flags of the "value" node of a curve's key.
template<class Curve>
uint32_t KeyValueFlags(Curve& curve)
{
    TypeTree tree;
    GenerateTypeTreeTransfer transfer(tree, 0, &curve, sizeof(curve));
    transfer.Transfer(curve, "Base");
    // Base > m_Curve > Array > data (Keyframe) > time, value, ...
    TypeTreeIterator key = tree.Root().Children().Children().Children().Next();
    // Next() moves past the first child, time. The name check below catches a changed field order,
    // which would make this return another node's flags.
    TypeTreeIterator value = key.Children().Next();
    EXPECT_STREQ(value.GetName(), "value");
    return value.GetNode().m_MetaFlag;
}
}

TEST(AnimationCurveValueTypes, VectorStepsOnlyTheSteppedChannel)
{
    AnimationCurveVec3 curve;
    KeyframeTpl<Vector3f> left(0, Vector3f(0, 0, 0)), right(1, Vector3f(1, 1, 1));
    // An infinite slope on one side of the segment is enough to step y. Halfway, y still holds the
    // left key's 0 while x and z reach 0.5.
    right.inSlope.y = kInf;
    curve.AddKey(left);
    curve.AddKey(right);
    for (Vector3f v : {curve.Evaluate(0.5f), curve.EvaluateWithoutCache(0.5f)})
    {
        EXPECT_FLOAT_EQ(v.x, 0.5f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_FLOAT_EQ(v.z, 0.5f);
    }
}

TEST(AnimationCurveValueTypes, RotationWithOneSteppedChannelHoldsTheWholeRotation)
{
    AnimationCurveQuat curve;
    KeyframeTpl<Quaternionf> left(0, Quaternionf(0, 0, 0, 1)), right(1, Quaternionf(1, 0, 0, 0));
    // z is 0 in both keys, so the step has no effect on z itself. It shows only because x and w
    // also keep the left key's values.
    left.outSlope.z = kInf;
    curve.AddKey(left);
    curve.AddKey(right);
    for (Quaternionf q : {curve.Evaluate(0.5f), curve.EvaluateWithoutCache(0.5f)})
        EXPECT_TRUE(q == Quaternionf(0, 0, 0, 1));

    AnimationCurveQuat empty;
    Quaternionf zero = empty.Evaluate(1.0f);
    // Without keys the result is four zeros, not the identity rotation.
    EXPECT_TRUE(zero == Quaternionf(0, 0, 0, 0));
}

TEST(AnimationCurveValueTypes, StoredFormsRoundTripByteForByte)
{
    AnimationCurve floats;
    floats.AddKey(Keyframe(0, 1));
    floats.AddKey(Keyframe(1, 2));
    EXPECT_EQ(WriteBinary(floats).size(), 48u);
    // A key stores its time and three values of the curve's type: 4 + 3 * 4 = 16 bytes here, 4 + 3
    // * 12 = 40 for vectors and 4 + 3 * 16 = 52 for quaternions.
    ExpectByteRoundTrip(floats, 16);

    AnimationCurveVec3 vectors;
    KeyframeTpl<Vector3f> v(0.5f, Vector3f(1, 2, 3));
    v.outSlope = Vector3f(4, 5, 6);
    vectors.AddKey(v);
    vectors.AddKey(KeyframeTpl<Vector3f>(2, Vector3f(7, 8, 9)));
    ExpectByteRoundTrip(vectors, 40);

    AnimationCurveQuat rotations;
    rotations.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    rotations.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0.5f, 0.5f, 0.5f, 0.5f)));
    rotations.SetRotationOrder(2);
    ExpectByteRoundTrip(rotations, 52);
}

TEST(AnimationCurveValueTypes, VectorAndRotationValueNodesCarryFlagBit21)
{
    const uint32_t bit21 = 1u << 21;
    AnimationCurve floats;
    AnimationCurveVec3 vectors;
    AnimationCurveQuat rotations;
    EXPECT_EQ(KeyValueFlags(floats) & bit21, 0u);
    EXPECT_EQ(KeyValueFlags(vectors) & bit21, bit21);
    EXPECT_EQ(KeyValueFlags(rotations) & bit21, bit21);
}
