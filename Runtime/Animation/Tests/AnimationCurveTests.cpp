// The curve record: its defaults and its binary and JSON forms.
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstring>

namespace
{
// The second key's slopes differ from each other, as do the two infinity codes, so a form that
// swaps either pair fails the comparison.
AnimationCurve SampleCurve()
{
    AnimationCurve curve;
    curve.GetKeys().push_back(Keyframe(0.0f, 1.0f));
    Keyframe key(2.5f, -3.0f);
    key.inSlope = 0.25f;
    key.outSlope = 0.5f;
    curve.GetKeys().push_back(key);
    curve.SetInfinityCodes(AnimationCurve::kWrapPingPong, AnimationCurve::kWrapRepeat);
    curve.SetRotationOrder(1);
    return curve;
}

void ExpectSameCurve(const AnimationCurve& a, const AnimationCurve& b)
{
    // The count has to match before the loop, which indexes both curves by the first one's count.
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (int i = 0; i < a.GetKeyCount(); ++i)
        EXPECT_TRUE(a.GetKey(i) == b.GetKey(i)) << i;
    EXPECT_EQ(a.GetPreInfinityCode(), b.GetPreInfinityCode());
    EXPECT_EQ(a.GetPostInfinityCode(), b.GetPostInfinityCode());
    EXPECT_EQ(a.GetRotationOrder(), b.GetRotationOrder());
}
}

TEST(AnimationCurve, StartsEmptyAndClampedWithInvalidCaches)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.GetPreInfinityCode(), AnimationCurve::kWrapClamp);
    EXPECT_EQ(curve.GetPostInfinityCode(), AnimationCurve::kWrapClamp);
    EXPECT_EQ(curve.GetRotationOrder(), 4);
    EXPECT_FALSE(curve.GetEvaluationCache().IsValid());
    EXPECT_FALSE(curve.GetClampCache().IsValid());

    AnimationCurve copy = SampleCurve();
    AnimationCurve other(copy);
    // Changing a key in one curve must not reach the other, so copying has to duplicate the key
    // array and not share it.
    copy.GetKeys()[0].value = 9.0f;
    EXPECT_EQ(other.GetKey(0).value, 1.0f);
}

TEST(AnimationCurve, BinaryRoundTripIsCountKeysAndThreeWords)
{
    AnimationCurve curve = SampleCurve();
    dynamic_array<uint8_t> bytes = WriteBinary(curve);
    // Four bytes of count, two keys of four floats at 16 bytes each, then two infinity codes and
    // the rotation order at 4 bytes each: 4 + 32 + 12 = 48.
    ASSERT_EQ(bytes.size(), 4u + 2 * 16 + 12);
    int32_t count = 0;
    memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 2);

    AnimationCurve back;
    // The target already holds a key, so a read that appended instead of replacing would end with
    // three.
    back.GetKeys().push_back(Keyframe(7.0f, 7.0f));
    ASSERT_TRUE(ReadBinary(bytes, back));
    ExpectSameCurve(back, curve);
    EXPECT_FALSE(back.GetEvaluationCache().IsValid());
}

// A damaged count must not size an allocation: the keys are checked against the bytes left.
TEST(AnimationCurve, AKeyCountBeyondTheBytesFailsTheRead)
{
    AnimationCurve curve = SampleCurve();
    dynamic_array<uint8_t> bytes = WriteBinary(curve);
    // A count of 3 is the narrow case: three keys need 48 bytes and only 44 follow the count. The
    // -1 checks that a negative count is refused and not taken as a huge unsigned one.
    const int32_t counts[] = {0x7fffffff, 3, -1};
    for (int32_t count : counts)
    {
        dynamic_array<uint8_t> damaged = bytes;
        memcpy(damaged.data(), &count, 4);
        AnimationCurve back;
        EXPECT_FALSE(ReadBinary(damaged, back)) << count;
        EXPECT_LE(back.GetKeyCount(), 3) << count;
    }
}

TEST(AnimationCurve, JSONFormHasVersionedKeys)
{
    AnimationCurve curve = SampleCurve();
    std::string json = WriteJSON(curve);
    // The whole text is compared, so member order, the version on the curve and on each key, and
    // the "0.0" number format are all part of the stored form.
    EXPECT_EQ(json,
        "{\"v\":{\"serializedVersion\":\"2\",\"m_Curve\":["
        "{\"serializedVersion\":\"2\",\"time\":0.0,\"value\":1.0,\"inSlope\":0.0,\"outSlope\":0.0},"
        "{\"serializedVersion\":\"2\",\"time\":2.5,\"value\":-3.0,\"inSlope\":0.25,\"outSlope\":0.5}],"
        "\"m_PreInfinity\":0,\"m_PostInfinity\":1,\"m_RotationOrder\":1}}");
    AnimationCurve back;
    ReadJSON(json, back);
    ExpectSameCurve(back, curve);
}

TEST(AnimationCurve, JSONKeysOfAnotherKind)
{
    {
        LogCapture log;
        AnimationCurve curve = SampleCurve();
        // A number where the array belongs logs an error and leaves the two keys alone, but
        // reading goes on: the infinity code after it is still taken.
        ReadJSON("{\"v\":{\"m_Curve\":5,\"m_PreInfinity\":3}}", curve);
        EXPECT_TRUE(log.Contains("Unexpected node type."));
        EXPECT_EQ(curve.GetKeyCount(), 2);
        EXPECT_EQ(curve.GetPreInfinityCode(), 3);
    }
    AnimationCurve curve = SampleCurve();
    // Null is not treated like a wrong kind: it empties the key array. The rotation order is
    // absent from the text and keeps the sample's 1.
    ReadJSON("{\"v\":{\"m_Curve\":null}}", curve);
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.GetRotationOrder(), 1);

    // The curve was just emptied, so the new key has no earlier content to keep and starts from
    // the defaults.
    ReadJSON("{\"v\":{\"m_Curve\":[{}]}}", curve);
    ASSERT_EQ(curve.GetKeyCount(), 1);
    EXPECT_TRUE(curve.GetKey(0) == Keyframe());

    // Present keys keep what their members leave out.
    curve = SampleCurve();
    // The sample is restored first so both keys exist. Key 1 moves from time 2.5 to 1 and keeps
    // its outSlope of 0.5.
    ReadJSON("{\"v\":{\"m_Curve\":[{\"value\":4},{\"time\":1}]}}", curve);
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(0).value, 4.0f);
    EXPECT_EQ(curve.GetKey(1).time, 1.0f);
    EXPECT_EQ(curve.GetKey(1).outSlope, 0.5f);
}
