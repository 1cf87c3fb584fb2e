// The packed number arrays: bit sizes chosen from the range, NaN handling and the quaternion form.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Transfer/PackedBitVector.h"

// When all values are equal nothing is stored per value: the bit size is 0, the data is empty, and
// Unpack still gives back 2.5.
TEST(PackedBitVectors, PackingRules)
{
    PackedBitVectorFloat equal;
    const float same[3] = {2.5f, 2.5f, 2.5f};
    equal.Pack(same, 3, 4, 1, 16, false);
    EXPECT_EQ(equal.m_BitSize, 0);
    EXPECT_TRUE(equal.m_Data.empty());
    float out[3] = {};
    ASSERT_TRUE(equal.Unpack(out, 3, 12, 0, 1));
    EXPECT_EQ(out[2], 2.5f);

    struct Case { float top; int bits; bool adjust; int expected; };
    // Without adjustment the requested bits are kept up to 24, so 30 becomes 24. With it the size
    // follows the range: 4 is two doublings above 1, so 16 becomes 18, and 0.25 is two halvings
    // below, so 16 becomes 14.
    for (const Case& c : {Case{1.0f, 20, false, 20}, Case{1.0f, 30, false, 24}, Case{4.0f, 16, true, 18}, Case{0.25f, 16, true, 14}})
    {
        const float values[2] = {0.0f, c.top};
        PackedBitVectorFloat vector;
        vector.Pack(values, 2, 8, 1, c.bits, c.adjust);
        EXPECT_EQ(vector.m_BitSize, c.expected) << c.top;
        float back[2] = {};
        ASSERT_TRUE(vector.Unpack(back, 2, 8, 0, -1));
        EXPECT_EQ(back[1], c.top);
    }
    const float withNaN[3] = {0.0f, NAN, 1.0f};
    PackedBitVectorFloat nan;
    // A NaN among values from 0 to 1 reads back as 0 and does not spoil its neighbours' range.
    nan.Pack(withNaN, 3, 12, 1, 8, false);
    ASSERT_TRUE(nan.Unpack(out, 3, 12, 0, 1));
    EXPECT_EQ(out[1], 0.0f);

    struct IntCase { uint32_t maximum; int bits; };
    // The width is what the maximum needs: 5 is 101 in binary, 8 is 1000, and 0 needs no bits or
    // data.
    for (const IntCase& c : {IntCase{5, 3}, IntCase{8, 4}, IntCase{0, 0}})
    {
        const uint32_t values[2] = {0, c.maximum};
        PackedBitVectorInt vector;
        vector.Pack(values, 2);
        EXPECT_EQ(vector.m_BitSize, c.bits);
        EXPECT_EQ(vector.m_Data.empty(), c.bits == 0);
    }

    PackedBitVectorQuat quats;
    const float identity[8] = {0, 0, 0, 1, 0, 0, 0, -1};
    quats.Pack(identity, 2);
    // The low three bits are 3 here, the index of w, the largest component. The second quaternion
    // shows that the sign of w survives.
    EXPECT_EQ(quats.m_Data[0] & 7, 3);
    float back[8] = {};
    ASSERT_TRUE(quats.Unpack(back));
    EXPECT_NEAR(back[3], 1.0f, 1e-5f);
    EXPECT_NEAR(back[7], -1.0f, 1e-5f);
    EXPECT_NEAR(back[0], 0.0f, 2.0f / 511.0f);  // a 9-bit step
}
