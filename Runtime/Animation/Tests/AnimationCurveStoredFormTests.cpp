// Vector and rotation curves read through a stored type tree and through JSON, next to the float
// curve whose forms they share.
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstring>

namespace
{
// The general template has no body, so only the three types specialized below can be used. Each
// channel gets a different number, so swapped or lost channels show up in a comparison.
template<class T> T Value(float base);
template<> float Value<float>(float base) { return base; }
template<> Vector3f Value<Vector3f>(float base) { return Vector3f(base, base + 1, base + 2); }
template<> Quaternionf Value<Quaternionf>(float base) { return Quaternionf(base, base + 1, base + 2, base + 3); }

template<class T>
AnimationCurveTpl<T> SampleCurve()
{
    AnimationCurveTpl<T> curve;
    KeyframeTpl<T> first(0.0f, Value<T>(1)), second(2.5f, Value<T>(-3));
    first.outSlope = Value<T>(0.5f);
    second.inSlope = Value<T>(0.25f);
    curve.AddKey(first);
    curve.AddKey(second);
    curve.SetInfinityCodes(AnimationCurveTpl<T>::kWrapPingPong, AnimationCurveTpl<T>::kWrapRepeat);
    // The order 1 differs from the default 4 and from the 2 in the read target, so a test can tell
    // a stored order from one that was left alone.
    curve.SetRotationOrder(1);
    return curve;
}

// The first argument is the curve that was read. Its rotation order is passed apart from the
// expected curve because an older form does not store one, and only the read curve must have empty
// caches.
template<class T>
void ExpectSameCurve(const AnimationCurveTpl<T>& a, const AnimationCurveTpl<T>& b, int32_t rotationOrder)
{
    ASSERT_EQ(a.GetKeyCount(), b.GetKeyCount());
    for (int i = 0; i < a.GetKeyCount(); ++i)
        EXPECT_TRUE(a.GetKey(i) == b.GetKey(i)) << i;
    EXPECT_EQ(a.GetPreInfinityCode(), b.GetPreInfinityCode());
    EXPECT_EQ(a.GetPostInfinityCode(), b.GetPostInfinityCode());
    EXPECT_EQ(a.GetRotationOrder(), rotationOrder);
    EXPECT_FALSE(a.GetEvaluationCache().IsValid());
    EXPECT_FALSE(a.GetClampCache().IsValid());
}

// A target whose caches hold a segment, so a read that forgets to drop them shows.
template<class T>
AnimationCurveTpl<T> TargetWithFilledCaches()
{
    AnimationCurveTpl<T> target;
    target.AddKey(KeyframeTpl<T>(0, Value<T>(9)));
    target.AddKey(KeyframeTpl<T>(1, Value<T>(8)));
    target.SetRotationOrder(2);
    // The two calls fill separate caches, one for Evaluate and one for EvaluateClamp, and the
    // comparison checks both.
    target.Evaluate(0.5f);
    target.EvaluateClamp(0.5f);
    return target;
}

// The curve as stored before it had a rotation order.
template<class T>
struct CurveWithoutRotationOrder
{
    // The member names match those of the current curve, so the safe read can pair them by name.
    // The infinity codes 1 and 0 are the reverse of the sample's, which shows that they really
    // come from this record.
    dynamic_array<KeyframeTpl<T>> m_Curve;
    int32_t m_PreInfinity = 1;
    int32_t m_PostInfinity = 0;
    DECLARE_SERIALIZE_NO_PPTR(AnimationCurve)
};
template<class T>
template<class TransferFunction>
void CurveWithoutRotationOrder<T>::Transfer(TransferFunction& transfer)
{
    // The version equals the one the current curve writes, so the missing rotation order is found
    // from the stored type tree and not from a version number.
    transfer.SetVersion(2);
    TRANSFER(m_Curve);
    transfer.Align();
    TRANSFER(m_PreInfinity);
    TRANSFER(m_PostInfinity);
}

template<class T>
void ExpectSafeReads()
{
    // The channel count tells in a failure message which value type was being read.
    SCOPED_TRACE(key_value::ChannelCount<T>());
    AnimationCurveTpl<T> stored = SampleCurve<T>();
    AnimationCurveTpl<T> same = TargetWithFilledCaches<T>();
    ASSERT_TRUE(SafeReadInto(stored, same, "AnimationCurve"));
    ExpectSameCurve(same, stored, 1);

    CurveWithoutRotationOrder<T> older;
    older.m_Curve = stored.GetKeys();
    AnimationCurveTpl<T> fromOlder = TargetWithFilledCaches<T>();
    ASSERT_TRUE(SafeReadInto(older, fromOlder, "AnimationCurve"));
    // The older record kept its own codes 1 and 0, so the expected curve is changed to match
    // before the comparison.
    stored.SetInfinityCodes(1, 0);
    // The rotation order stays at the target's 2: a member absent from the stored form leaves the
    // old value, neither the sample's 1 nor the default 4.
    ExpectSameCurve(fromOlder, stored, 2);

    // A key count beyond the bytes fails the read without sizing an allocation by it.
    AnimationCurveTpl<T> damaged = TargetWithFilledCaches<T>();
    LogCapture log;
    EXPECT_FALSE(SafeReadInto(stored, damaged, "AnimationCurve", [](dynamic_array<uint8_t>& bytes) {
        // The key count is the first four bytes of the record, so this overwrites just the count
        // with the largest 32-bit integer.
        const int32_t count = 0x7fffffff;
        memcpy(bytes.data(), &count, 4);
    }));
    // The target began with two keys. A failed read may leave fewer, but must not grow it.
    EXPECT_LE(damaged.GetKeyCount(), 2);
    EXPECT_GE(log.CountOfType(kLogTypeError), 1u);
}

template<class T>
void ExpectJSONRoundTrip(const char* firstValueText)
{
    SCOPED_TRACE(firstValueText);
    AnimationCurveTpl<T> curve = SampleCurve<T>();
    std::string json = WriteJSON(curve);
    // A round trip alone would still pass if writing and reading misnamed the channels in the same
    // way, so the text itself is checked too.
    EXPECT_NE(json.find(firstValueText), std::string::npos) << json;
    AnimationCurveTpl<T> back = TargetWithFilledCaches<T>();
    ReadJSON(json, back);
    ExpectSameCurve(back, curve, 1);
}
}

TEST(AnimationCurveStoredForms, SafeReadOfEveryValueType)
{
    ExpectSafeReads<float>();
    ExpectSafeReads<Vector3f>();
    ExpectSafeReads<Quaternionf>();
}

TEST(AnimationCurveStoredForms, JSONOfVectorAndRotationKeys)
{
    ExpectJSONRoundTrip<Vector3f>("\"time\":0.0,\"value\":{\"x\":1.0,\"y\":2.0,\"z\":3.0}");
    ExpectJSONRoundTrip<Quaternionf>("\"time\":0.0,\"value\":{\"x\":1.0,\"y\":2.0,\"z\":3.0,\"w\":4.0}");

    // Present keys keep the channels their members leave out.
    AnimationCurveVec3 curve = SampleCurve<Vector3f>();
    // The array shrinks from two keys to one, and that key is read over the existing one: only y
    // changes from 2 to 7, while x, z and the slopes stay.
    ReadJSON("{\"v\":{\"m_Curve\":[{\"value\":{\"y\":7}}]}}", curve);
    ASSERT_EQ(curve.GetKeyCount(), 1);
    EXPECT_TRUE(curve.GetKey(0).value == Vector3f(1, 7, 3));
    EXPECT_TRUE(curve.GetKey(0).outSlope == Vector3f(0.5f, 1.5f, 2.5f));
}
