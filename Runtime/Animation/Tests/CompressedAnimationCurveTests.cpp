// Key times of packed rotation curves: hundredths of a second counted from min(0, first key),
// stored as steps from the previous key.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animation/CompressedAnimationCurve.h"

namespace
{
AnimationCurveQuat CurveAtTimes(const std::vector<float>& times)
{
    // Every key holds the identity rotation, so the cases below differ only in their key times.
    AnimationCurveQuat curve;
    for (float t : times)
        curve.AddKey(KeyframeTpl<Quaternionf>(t, Quaternionf(0, 0, 0, 1)));
    return curve;
}

// The vector gets its size from the record before unpacking, because Unpack writes through a bare
// pointer. An empty record is not unpacked at all, since an empty vector has no storage to point
// to.
std::vector<uint32_t> StoredSteps(const CompressedAnimationCurve& record)
{
    std::vector<uint32_t> steps(record.m_Times.m_NumItems);
    if (!steps.empty())
    {
        EXPECT_TRUE(record.m_Times.Unpack(steps.data()));
    }
    return steps;
}
}

TEST(CompressedAnimationCurve, KeyTimesPackAsStepsOfHundredthsAndComeBack)
{
    struct Case
    {
        const char* what;
        std::vector<float> times;
        std::vector<uint32_t> steps;
        std::vector<float> decoded;
    };
    // In the first case 1.25 s is hundredth 125 and its predecessor 50, so the stored step is 75.
    // In the second, counting starts at -1 s, which gives steps 0 and 100; that start is not
    // recovered, so the curve comes back one second later.
    const Case cases[] = {
        {"steps from the previous key", {0.0f, 0.5f, 1.25f}, {0, 50, 75}, {0.0f, 0.5f, 1.25f}},
        {"a curve before time 0 starts at 0", {-1.0f, 0.0f}, {0, 100}, {0.0f, 1.0f}},
        {"hundredths are truncated", {0.333f}, {33}, {0.33f}},
        {"an empty curve", {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        CompressedAnimationCurve record;
        CompressQuatCurve(record, CurveAtTimes(c.times), "Root/Arm");
        EXPECT_EQ(StoredSteps(record), c.steps) << c.what;
        EXPECT_EQ(record.m_Values.m_NumItems, uint32_t(c.times.size())) << c.what;

        AnimationCurveQuat back;
        core::string path;
        ASSERT_TRUE(DecompressQuatCurve(record, back, path)) << c.what;
        EXPECT_EQ(path, "Root/Arm") << c.what;
        // This stops the test on a wrong key count, because the loop below indexes the decoded
        // curve by the expected count.
        ASSERT_EQ(back.GetKeyCount(), int(c.decoded.size())) << c.what;
        for (size_t k = 0; k < c.decoded.size(); ++k)
            EXPECT_EQ(back.GetKey(int(k)).time, c.decoded[k]) << c.what << ", key " << k;
    }
}
