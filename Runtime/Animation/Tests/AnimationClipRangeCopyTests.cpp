// Copying a time range of a clip's curves into another clip, with and without a loop key.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace rangecopytests
{
// Holds two empty clips, one to copy from and one to copy into. Tests fill the source and then
// inspect the destination.
class AnimationClipRangeCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testmanagers::EnsureManagerContext();
        source = NewObject<AnimationClip>();
        destination = NewObject<AnimationClip>();
    }
    void TearDown() override
    {
        DestroySingleObject(source);
        DestroySingleObject(destination);
    }
    // A float curve with keys (time, value) and linear slopes.
    void AddFloatCurve(std::initializer_list<std::pair<float, float>> keys, const char* attribute = "m_Value")
    {
        AnimationCurve curve;
        for (auto [time, value] : keys)
            curve.AddKey(Keyframe(time, value));
        source->AddFloatCurve(curve, "Body", Transform::GetTypeStatic(), attribute);
    }
    // Reduces a curve to its key times, so that one comparison checks the number of keys, their
    // order and their shift.
    std::vector<float> KeyTimes(const AnimationCurve& curve)
    {
        std::vector<float> times;
        for (int i = 0; i < curve.GetKeyCount(); ++i)
            times.push_back(curve.GetKey(i).time);
        return times;
    }

    AnimationClip* source = nullptr;
    AnimationClip* destination = nullptr;
};
}

using namespace rangecopytests;

TEST_F(AnimationClipRangeCopyTest, TheRangeIsCutShiftedAndEitherOrderOfItsEnds)
{
    // Cutting 1 to 2 out of these keys makes new keys at 1 and 2 and keeps the one at 1.5. Moving
    // the range start to zero then gives 0, 0.5 and 1.
    AddFloatCurve({{0.0f, 0.0f}, {1.5f, 3.0f}, {3.0f, 6.0f}});
    AddFloatCurve({}, "m_Empty");
    // An arbitrary ID, set to show that the script reference travels with the copied curve.
    source->GetFloatCurves()[0].script.SetInstanceID(42);
    // The second pass swaps the ends and must give the same result as the first.
    for (auto [start, end] : {std::pair{1.0f, 2.0f}, std::pair{2.0f, 1.0f}})
    {
        // A range copy appends to the destination, so the records of the first pass have to go
        // before the second.
        destination->GetFloatCurves().clear();
        AnimationClip::CopyCurvesInRange(*source, *destination, false, start, end);
        // The curve without keys leaves no record.
        ASSERT_EQ(destination->GetFloatCurves().size(), 1u);
        const FloatCurve& copy = destination->GetFloatCurves()[0];
        EXPECT_EQ(KeyTimes(copy.curve), (std::vector<float>{0.0f, 0.5f, 1.0f}));
        // Keys cut at the ends hold the source's values there.
        EXPECT_NEAR(copy.curve.GetKey(0).value, source->GetFloatCurves()[0].curve.EvaluateWithoutCache(1.0f), 1e-5f);
        EXPECT_NEAR(copy.curve.GetKey(2).value, source->GetFloatCurves()[0].curve.EvaluateWithoutCache(2.0f), 1e-5f);
        EXPECT_EQ(copy.attribute, "m_Value");
        EXPECT_EQ(copy.classID, Transform::GetTypeStatic());
        EXPECT_EQ(copy.script.GetInstanceID(), 42);
        // Outside the copied range the curve holds its end values.
        EXPECT_EQ(copy.curve.GetPreInfinityCode(), AnimationCurve::kWrapClamp);
        EXPECT_EQ(copy.curve.GetPostInfinityCode(), AnimationCurve::kWrapClamp);
    }
    // The source keeps its curves.
    EXPECT_EQ(source->GetFloatCurves()[0].curve.GetKeyCount(), 3);
}

TEST_F(AnimationClipRangeCopyTest, ALoopFrameAddsTheFirstValueOneSampleAfterTheEnd)
{
    // At 30 samples a second one sample lasts 1/30, so the loop key lands at 1 + 0.0333 = 1.0333.
    source->SetSampleRate(30.0f);
    AnimationCurveVec3 position;
    position.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 2.0f, 3.0f)));
    position.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(4.0f, 5.0f, 6.0f)));
    source->AddPositionCurve(position, "Body");
    // The third argument asks for the loop key; the two source keys therefore become three.
    AnimationClip::CopyCurvesInRange(*source, *destination, true, 0.0f, 1.0f);
    ASSERT_EQ(destination->GetPositionCurves().size(), 1u);
    const AnimationCurveVec3& copy = destination->GetPositionCurves()[0].curve;
    ASSERT_EQ(copy.GetKeyCount(), 3);
    EXPECT_NEAR(copy.GetKey(2).time, 1.0333333f, 1e-5f);
    EXPECT_EQ(copy.GetKey(2).value, Vector3f(1.0f, 2.0f, 3.0f));
}

TEST_F(AnimationClipRangeCopyTest, ARotationLoopKeyStaysOnTheSideOfTheKeyBeforeIt)
{
    // The last key in range is the first one negated: the same rotation, on the other side.
    const Quaternionf first(0.0f, 0.0f, 0.6f, 0.8f);
    AnimationCurveQuat rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, first));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, -first));
    source->AddRotationCurve(rotation, "Body");
    AnimationClip::CopyCurvesInRange(*source, *destination, true, 0.0f, 1.0f);
    ASSERT_EQ(destination->GetRotationCurves().size(), 1u);
    const AnimationCurveQuat& copy = destination->GetRotationCurves()[0].curve;
    ASSERT_EQ(copy.GetKeyCount(), 3);
    // The loop key repeats the first rotation, but its dot product with the key before it is
    // -(0.36 + 0.64) = -1. It is negated to match that neighbour; otherwise the components would
    // blend from one sign to the other and pass through zero.
    EXPECT_EQ(copy.GetKey(2).value, -first);
}

// One sample would last 1/0 seconds at this rate, so there is no finite time for a loop key. The
// keys in range are copied all the same.
TEST_F(AnimationClipRangeCopyTest, ASampleRateOfZeroCopiesWithoutALoopKeyAndWarnsOnce)
{
    AddFloatCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
    AddFloatCurve({{0.0f, 5.0f}, {1.0f, 6.0f}}, "m_Other");
    // The setter refuses a rate of 0, a stored clip can carry one: patch the written rate.
    const float marker = 1234.5f;
    // Exactly representable as a float, so the search below can compare with ==.
    source->SetSampleRate(marker);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*source, bytes);
    size_t patched = 0;
    // Tries every byte offset, because the place of the rate in the written data is not assumed.
    // Copying through memcpy keeps the unaligned reads valid.
    for (size_t i = 0; i + sizeof(float) <= bytes.size(); ++i)
    {
        float value;
        std::memcpy(&value, &bytes[i], sizeof(float));
        if (value == marker)
        {
            const float zero = 0.0f;
            std::memcpy(&bytes[i], &zero, sizeof(float));
            ++patched;
        }
    }
    // A single match shows that the rate, and nothing else, was overwritten.
    ASSERT_EQ(patched, 1u);
    ASSERT_TRUE(ReadObjectFromByteArray(*source, bytes));
    ASSERT_EQ(source->GetSampleRate(), 0.0f);

    // Capturing starts after the patched clip has been read, so only messages from the copy are
    // counted.
    LogCapture log;
    AnimationClip::CopyCurvesInRange(*source, *destination, true, 0.0f, 1.0f);
    ASSERT_EQ(destination->GetFloatCurves().size(), 2u);
    for (const FloatCurve& copy : destination->GetFloatCurves())
        EXPECT_EQ(KeyTimes(copy.curve), (std::vector<float>{0.0f, 1.0f}));
    // Two curves were copied but one warning came, so it is given once per copy and not once per
    // curve.
    EXPECT_EQ(log.Count("without a loop frame"), 1u);
}

TEST_F(AnimationClipRangeCopyTest, CopyAllCurvesReplacesEveryCurveVector)
{
    AddFloatCurve({{0.0f, 1.0f}, {1.0f, 2.0f}});
    AnimationCurveQuat rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    source->AddRotationCurve(rotation, "Arm");
    // Its list is empty in the source, so this record disappears only if empty lists are copied
    // over as well.
    destination->AddScaleCurve(AnimationCurveVec3(), "Old");
    AnimationClip::CopyAllCurves(*source, *destination);
    EXPECT_TRUE(destination->GetScaleCurves().empty());
    ASSERT_EQ(destination->GetRotationCurves().size(), 1u);
    EXPECT_EQ(destination->GetRotationCurves()[0].path, "Arm");
    ASSERT_EQ(destination->GetFloatCurves().size(), 1u);
    EXPECT_EQ(destination->GetFloatCurves()[0].curve.GetKeyCount(), 2);

    // A range copy of a clip into itself appends the cut copies after the originals.
    AnimationClip::CopyCurvesInRange(*source, *source, false, 0.0f, 0.5f);
    // One original plus one copy: the records appended during the copy are not cut in their turn.
    // The original stays at index 0, and the copy at index 1 ends with a key cut at 0.5.
    ASSERT_EQ(source->GetFloatCurves().size(), 2u);
    EXPECT_EQ(KeyTimes(source->GetFloatCurves()[1].curve), (std::vector<float>{0.0f, 0.5f}));
}
