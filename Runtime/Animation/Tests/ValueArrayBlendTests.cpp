/*
 * Checks the blending of value arrays, first on one value of each kind with results worked out by
 * hand, then on longer arrays against arithmetic done one value at a time. Accumulation adds
 * weighted inputs to an output while written flags and weights record what has arrived; filling in
 * the defaults afterwards reads those weights, so the calls must keep that order. Override and
 * additive blends read the written flag instead, to take either the output or the defaults as the
 * previous value. The long tests pick flag patterns that mix uniform blocks, mixed blocks and a
 * tail, and compare most results bit for bit.
 */
#include "Runtime/Animation/ValueArrayBlend.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// One value of every blended kind, with a mask selecting everything, a written mask and weights.
struct BlendFixture : ::testing::Test
{
    // Every block made in SetUp comes from this allocator and is handed back to it in TearDown.
    LabelAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant = nullptr;
    ValueArray* source = nullptr;
    ValueArray* defaults = nullptr;
    ValueArray* output = nullptr;
    ValueArrayMask* mask = nullptr;
    // Starts with every flag false, so the first write to a value does not build on what the
    // output held.
    ValueArrayMask* written = nullptr;
    ValueArrayWeight* weights = nullptr;

    void SetUp() override
    {
        // One entry per kind, so each kind's only value sits at index 0 of its own array.
        const uint32_t types[] = {kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType};
        // The layout must exist first, since the arrays, masks and weights below all take their
        // counts from it.
        constant = CreateValueArrayConstantFromTypes(types, 5, allocator);
        source = CreateValueArray(*constant, allocator);
        defaults = CreateValueArray(*constant, allocator);
        output = CreateValueArray(*constant, allocator);
        mask = CreateValueArrayMask(*constant, allocator);
        written = CreateValueArrayMask(*constant, allocator);
        weights = CreateValueArrayWeight(*constant, allocator);
        SetValueArrayMask(*mask, true);
    }
    void TearDown() override
    {
        for (ValueArray* values : {source, defaults, output})
            DeallocateWithAllocator(values, allocator);
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArrayMask(written, allocator);
        DestroyValueArrayWeight(weights, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
};

// Compares component by component, so q and -q count as different even though they are the same
// rotation. The hemisphere tests depend on that.
void ExpectNear(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

// A single input of weight 0.4 leaves 0.6 to be made up from the defaults. The float becomes 0.4 *
// 10 + 0.6 * 20 = 16 and the position's y becomes 0.4 * 8 + 0.6 * 1 = 3.8.
TEST_F(BlendFixture, AccumulateThenFillDefaultsCompletesWithTheMissingWeight)
{
    source->m_FloatValues[0] = 10.0f;
    defaults->m_FloatValues[0] = 20.0f;
    source->m_PositionValues[0] = float3(4.0f, 8.0f, 12.0f);
    defaults->m_PositionValues[0] = float3(1.0f, 1.0f, 1.0f);
    source->m_QuaternionValues[0] = float4(0.0f, 0.0f, std::sin(0.5f), std::cos(0.5f));
    ValueArrayAccumulate(*source, *mask, *output, *written, *weights, 0.4f);
    ValueArrayFillDefaults(defaults, *mask, *weights, *output);
    EXPECT_FLOAT_EQ(output->m_FloatValues[0], 0.4f * 10.0f + 0.6f * 20.0f);
    EXPECT_FLOAT_EQ(output->m_PositionValues[0].y, 0.4f * 8.0f + 0.6f);
    const float4& q = output->m_QuaternionValues[0];
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    // The default rotation was never assigned, so it is still the identity from creation and its
    // 0.6 adds to w only. The sum is about (0, 0, 0.192, 0.951) with length 0.970, which is why
    // the expected value has to be divided by its length.
    float4 expected(0.0f, 0.0f, 0.4f * std::sin(0.5f), 0.4f * std::cos(0.5f) + 0.6f);
    float length = std::sqrt(expected.z * expected.z + expected.w * expected.w);
    ExpectNear(q, float4(0.0f, 0.0f, expected.z / length, expected.w / length));
}

// Integers are chosen, not mixed. The second input replaces the first only when it is strictly
// heavier: 0.5 then 0.5 keeps 1, 0.3 then 0.6 gives 2, 0.6 then 0.3 keeps 1.
TEST_F(BlendFixture, IntsTakeTheHeaviestInputAndTheEarlierOneOnATie)
{
    struct Case { float first, second; int32_t expected; };
    for (Case c : {Case{0.5f, 0.5f, 1}, Case{0.3f, 0.6f, 2}, Case{0.6f, 0.3f, 1}})
    {
        // The weights still hold the previous case's result. Clearing the written flags is enough
        // to start over, because the first accumulation into an unwritten value restarts its
        // weight as well.
        SetValueArrayMask(*written, false);
        source->m_IntValues[0] = 1;
        ValueArrayAccumulate(*source, *mask, *output, *written, *weights, c.first);
        source->m_IntValues[0] = 2;
        ValueArrayAccumulate(*source, *mask, *output, *written, *weights, c.second);
        EXPECT_EQ(output->m_IntValues[0], c.expected) << c.first << " then " << c.second;
    }
}

// The two inputs are the same rotation with opposite signs. Added as they stand, 0.5 q - 0.5 q
// would cancel to zero; with the second one flipped to the side of the first, the sum is 0.5 q +
// 0.5 q = q.
TEST_F(BlendFixture, OppositeRotationsAccumulateInOneHemisphere)
{
    float4 q = math::Normalize(float4(0.1f, 0.2f, 0.3f, 0.9f));
    source->m_QuaternionValues[0] = q;
    ValueArrayAccumulate(*source, *mask, *output, *written, *weights, 0.5f);
    source->m_QuaternionValues[0] = float4(-q.x, -q.y, -q.z, -q.w);
    ValueArrayAccumulate(*source, *mask, *output, *written, *weights, 0.5f);
    // The weights add up to 1 and q has unit length, so the plain sum can be compared without a
    // fill or a normalisation.
    ExpectNear(output->m_QuaternionValues[0], q);
}

// A rotation of length 2 makes the difference visible: a blend that normalised would return w = 1,
// while the copy at weight 1 keeps w = 2.
TEST_F(BlendFixture, OverrideBlendAtFullWeightCopiesWithoutNormalising)
{
    source->m_QuaternionValues[0] = float4(0.0f, 0.0f, 0.0f, 2.0f);
    source->m_FloatValues[0] = 3.0f;
    ValueArrayBlend(*defaults, *source, *mask, false, *output, *written, 1.0f);
    EXPECT_EQ(output->m_QuaternionValues[0], float4(0.0f, 0.0f, 0.0f, 2.0f));
    EXPECT_EQ(output->m_FloatValues[0], 3.0f);
    EXPECT_TRUE(written->m_QuaternionValues[0]);
}

TEST_F(BlendFixture, OverrideBlendGoesTheShortWayAndFloatsLerpFromThePreviousValue)
{
    // With the flags set, the output's own values are the previous ones; left false, the blend
    // would start from the defaults.
    written->m_QuaternionValues[0] = true;
    written->m_FloatValues[0] = true;
    output->m_QuaternionValues[0] = float4(0.0f, 0.0f, 0.0f, 1.0f);
    output->m_FloatValues[0] = 2.0f;
    // The source is the identity with its sign flipped: the short way keeps the identity.
    source->m_QuaternionValues[0] = float4(0.0f, 0.0f, 0.0f, -1.0f);
    source->m_FloatValues[0] = 4.0f;
    ValueArrayBlend(*defaults, *source, *mask, false, *output, *written, 0.5f);
    ExpectNear(output->m_QuaternionValues[0], float4(0.0f, 0.0f, 0.0f, 1.0f));
    // (1 - 0.5) * 2 + 0.5 * 4 = 3.
    EXPECT_FLOAT_EQ(output->m_FloatValues[0], 3.0f);
    // Additive: s w + p.
    ValueArrayBlend(*defaults, *source, *mask, true, *output, *written, 0.5f);
    // The previous value is now the 3 left by the blend above, so the result is 4 * 0.5 + 3 = 5.
    // An additive blend does not scale the previous value down.
    EXPECT_FLOAT_EQ(output->m_FloatValues[0], 5.0f);
}

// An integer switches to the source only above weight 0.5. At exactly 0.5 the previous value is
// kept and the flag ends up false, even though the mask selects the value, and that changes which
// value the next blend starts from.
TEST_F(BlendFixture, IntsAtHalfWeightKeepThePreviousValueAndClearTheWrittenFlag)
{
    defaults->m_IntValues[0] = 7;
    source->m_IntValues[0] = 9;
    written->m_IntValues[0] = true;
    output->m_IntValues[0] = 5;
    // The flag is true on entry, so the previous value is the output's 5, not the default 7.
    ValueArrayBlend(*defaults, *source, *mask, false, *output, *written, 0.5f);
    EXPECT_EQ(output->m_IntValues[0], 5);
    EXPECT_FALSE(written->m_IntValues[0]);
    // Not written any more: the default is the previous value now.
    ValueArrayBlend(*defaults, *source, *mask, false, *output, *written, 0.5f);
    EXPECT_EQ(output->m_IntValues[0], 7);
    // Just over one half is enough to take the source's 9 and set the flag again.
    ValueArrayBlend(*defaults, *source, *mask, false, *output, *written, 0.51f);
    EXPECT_EQ(output->m_IntValues[0], 9);
    EXPECT_TRUE(written->m_IntValues[0]);
}

// With null defaults there is nothing to complete from, so the float and the position stay as they
// are although their weights are still 0. Rotations are still brought to unit length: w goes from
// 3 to 1.
TEST_F(BlendFixture, FillDefaultsWithoutDefaultsOnlyNormalisesRotations)
{
    output->m_QuaternionValues[0] = float4(0.0f, 0.0f, 0.0f, 3.0f);
    output->m_FloatValues[0] = 0.25f;
    output->m_PositionValues[0] = float3(1.0f, 2.0f, 3.0f);
    ValueArrayFillDefaults(nullptr, *mask, *weights, *output);
    ExpectNear(output->m_QuaternionValues[0], float4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(output->m_FloatValues[0], 0.25f);
    EXPECT_EQ(output->m_PositionValues[0], float3(1.0f, 2.0f, 3.0f));
    // The floats-only variant accepts null defaults too and leaves the value alone.
    ValueArrayFillDefaultsFloats(nullptr, *mask, *weights, *output);
    EXPECT_EQ(output->m_FloatValues[0], 0.25f);
}

// Subtraction works in place and turns the output into a difference from the reference: the float
// 4 becomes 4 - 1 = 3, and the rotation becomes the factor that, multiplied on the right of the
// reference, gives the value back.
TEST_F(BlendFixture, SubtractAndAddDeltaRoundTripAValue)
{
    float4 reference = math::Normalize(float4(0.0f, 0.3f, 0.0f, 0.95f));
    float4 value = math::Normalize(float4(0.2f, 0.0f, 0.1f, 0.9f));
    defaults->m_QuaternionValues[0] = reference;
    defaults->m_FloatValues[0] = 1.0f;
    output->m_QuaternionValues[0] = value;
    output->m_FloatValues[0] = 4.0f;
    ValueArraySubtract(*defaults, *mask, *output);
    EXPECT_EQ(output->m_FloatValues[0], 3.0f);
    // reference + (value - reference) at full weight is the value again.
    ValueArray* sum = CreateValueArray(*constant, allocator);
    // The sum has to start at the reference, because the delta is applied on top of what it
    // already holds.
    ValueArrayCopy(*defaults, *sum);
    // This test never assigns the source, so that argument carries creation values: zeros and the
    // identity rotation. The float comes out as 1 + 3 = 4.
    ValueArrayAddDelta(*output, *source, *mask, *sum, 1.0f);
    // The order of the factors matters, since quaternion products do not commute: reference first,
    // then the delta.
    ExpectNear(math::QuatMul(reference, output->m_QuaternionValues[0]), value);
    ExpectNear(sum->m_QuaternionValues[0], value);
    EXPECT_EQ(sum->m_FloatValues[0], 4.0f);
    // This array is not one of the fixture's, so TearDown does not free it.
    DeallocateWithAllocator(sum, allocator);
}

// Follows one flag pattern through the mask operations. In the two-mask calls the second argument
// is both an operand and the result.
TEST_F(BlendFixture, MaskedCopyAndMaskOperations)
{
    // The fixture's mask selects everything, so it is cleared before the float alone is switched
    // on.
    SetValueArrayMask(*mask, false);
    mask->m_FloatValues[0] = true;
    source->m_FloatValues[0] = 1.0f;
    source->m_IntValues[0] = 2;
    ValueArrayCopyMasked(*source, *output, *mask);
    EXPECT_EQ(output->m_FloatValues[0], 1.0f);
    // The integer is not selected, so the output keeps the 0 it was created with instead of the
    // source's 2.
    EXPECT_EQ(output->m_IntValues[0], 0);

    ValueArrayMaskOr(*mask, *written);
    EXPECT_TRUE(written->m_FloatValues[0]);
    EXPECT_FALSE(written->m_IntValues[0]);
    // Only the float flag was set, so inverting leaves it the only one clear.
    ValueArrayMaskInvert(*written);
    EXPECT_FALSE(written->m_FloatValues[0]);
    EXPECT_TRUE(written->m_IntValues[0]);
    // The mask selects just the float and the written flags now have everything but the float, so
    // nothing remains set.
    ValueArrayMaskAnd(*mask, *written);
    EXPECT_FALSE(written->m_IntValues[0]);
    // From all clear, only the float flag turns on; the integer flag shows that the other kinds
    // are not inverted.
    ValueArrayMaskInvertFloats(*written);
    EXPECT_TRUE(written->m_FloatValues[0]);
    EXPECT_FALSE(written->m_IntValues[0]);
}

// Bools and triggers have no mask flags, so such a layout gives a mask object whose five counts
// are zero and whose flag pointer is null. Code walking a mask has to go by the counts.
TEST(ValueArrayMask, AConstantWithoutMaskedKindsGivesNoBlock)
{
    LabelAllocator allocator(kMemAnimation);
    const uint32_t types[] = {kBoolType, kTriggerType};
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types, 2, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
    EXPECT_EQ(mask->m_PositionCount + mask->m_QuaternionCount + mask->m_ScaleCount + mask->m_FloatCount + mask->m_IntCount, 0u);
    EXPECT_TRUE(mask->m_PositionValues.IsNull());
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST(ValueArrayMask, AMaskMadeWithAValueEqualsOneMadeClearAndThenSet)
{
    LabelAllocator allocator(kMemAnimation);
    // The first five counts are the masked kinds and give 2 + 1 + 3 + 2 + 1 = 9 flags; the last
    // count, 4, adds none.
    const ValueKindCounts counts{2, 1, 3, 2, 1, 4};
    for (bool value : {true, false})
    {
        ValueArrayMask* made = CreateValueArrayMask(counts, value, allocator);
        ValueArrayMask* set = CreateValueArrayMask(counts, allocator);
        ASSERT_NE(made, nullptr);
        SetValueArrayMask(*set, value);
        EXPECT_EQ(made->m_PositionCount, 2u);
        EXPECT_EQ(made->m_IntCount, 1u);
        // Nine one-byte flags are compared from the start of the positions. This relies on the
        // five flag arrays lying directly behind one another in a single block.
        EXPECT_EQ(memcmp(made->m_PositionValues.Get(), set->m_PositionValues.Get(), 9), 0) << value;
        EXPECT_EQ(made->m_IntValues[0], value);
        DestroyValueArrayMask(made, allocator);
        DestroyValueArrayMask(set, allocator);
    }
}

// The whole-array accumulation and completion take four values at a time where their mask and
// written flags agree; every mixture of blocks (all selected and unwritten, all written, partly
// selected, partly written, weights above and below 1, the tail) must give the same bits as
// treating each value on its own.
TEST(ValueArrayAccumulate, BlocksOfFourGiveTheSameBitsAsSingleValues)
{
    LabelAllocator allocator{kMemAnimation};
    // 11 = 4 + 4 + 3: two full blocks and a tail of three.
    const uint32_t kCount = 11;
    std::vector<uint32_t> types;
    // Entries of the four kinds alternate in the layout, but each kind counts its own indices, so
    // value i of every kind belongs to round i of this loop.
    for (uint32_t i = 0; i < kCount; ++i)
        types.insert(types.end(), {kPositionType, kQuaternionType, kScaleType, kFloatType});
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types.data(), uint32_t(types.size()), allocator);
    constexpr int kInputs = 4;
    ValueArray* inputs[kInputs];
    ValueArrayMask* masks[kInputs];
    for (int k = 0; k < kInputs; ++k)
    {
        inputs[k] = CreateValueArray(*constant, allocator);
        masks[k] = CreateValueArrayMask(*constant, allocator);
    }
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    // Used for the completion only. The inputs have their own masks, while the defaults are
    // offered to every value.
    ValueArrayMask* all = CreateValueArrayMask(*constant, allocator);
    SetValueArrayMask(*all, true);
    ValueArray* whole = CreateValueArray(*constant, allocator);
    ValueArray* single = CreateValueArray(*constant, allocator);
    ValueArrayMask* wholeWritten = CreateValueArrayMask(*constant, allocator);
    ValueArrayMask* singleWritten = CreateValueArrayMask(*constant, allocator);
    ValueArrayWeight* wholeWeights = CreateValueArrayWeight(*constant, allocator);
    ValueArrayWeight* singleWeights = CreateValueArrayWeight(*constant, allocator);
    // Per input, which values its mask selects: the first block whole, the second partly, the
    // third (the tail of three) varying, so that later inputs meet partly written blocks; the last
    // input lifts some weights to 1 or above, where completion leaves the value alone.
    const char* selected[kInputs] = {"1111" "1011" "101", "1111" "1111" "011", "1111" "0111" "111", "0110" "1001" "010"};
    // The sums decide what completion does. Float 0 is skipped by the last input and reaches 0.3 -
    // 0.45 + 0.2 = 0.05, so it takes 0.95 of its default; float 1 is selected by all four and
    // reaches 1.55, so it takes nothing.
    const float kWeights[kInputs] = {0.3f, -0.45f, 0.2f, 1.5f};
    for (int k = 0; k < kInputs; ++k)
        for (uint32_t i = 0; i < kCount; ++i)
        {
            const float a = float(i) * 0.37f + float(k), b = float(k) - float(i) * 0.11f;
            inputs[k]->m_PositionValues[i] = float3(a, b, a * b);
            inputs[k]->m_ScaleValues[i] = float3(b, a, 1.0f + a);
            // These need not be unit rotations. Both paths receive the same numbers and only their
            // agreement is checked.
            inputs[k]->m_QuaternionValues[i] = float4(std::sin(a), -std::cos(b), 0.5f * a, (k == 1 ? -1.0f : 1.0f) * std::cos(a));
            inputs[k]->m_FloatValues[i] = a - 2.0f * b;
            // The defaults are written again for each input, so the values that count are those of
            // the last one, k = 3.
            defaults->m_PositionValues[i] = float3(b, 1.0f, -a);
            defaults->m_ScaleValues[i] = float3(1.0f, a, b);
            defaults->m_QuaternionValues[i] = float4(0.5f, -0.5f, std::cos(b), std::sin(a));
            defaults->m_FloatValues[i] = 3.0f - a;
            const bool on = selected[k][i] == '1';
            masks[k]->m_PositionValues[i] = masks[k]->m_QuaternionValues[i] = masks[k]->m_ScaleValues[i] = masks[k]->m_FloatValues[i] = on;
        }
    for (int k = 0; k < kInputs; ++k)
    {
        // Both paths must finish one input before the next begins. Float addition rounds at each
        // step, so another order of inputs could change the last bits.
        ValueArrayAccumulate(*inputs[k], *masks[k], *whole, *wholeWritten, *wholeWeights, kWeights[k]);
        for (int32_t i = 0; i < int32_t(kCount); ++i)
        {
            // The three indices are position, rotation and scale. The call does not touch floats,
            // which is why they are accumulated by hand below.
            ValueArrayAccumulateTransform(i, i, i, *inputs[k], *masks[k], *single, kWeights[k], *singleWritten, *singleWeights);
            if (!masks[k]->m_FloatValues[i])
                continue;
            float& o = single->m_FloatValues[i];
            float& ww = singleWeights->m_FloatValues[i];
            // The first input to reach a value discards whatever the output and weight held; later
            // ones add to it.
            if (!singleWritten->m_FloatValues[i])
                o = ww = 0.0f;
            singleWritten->m_FloatValues[i] = true;
            ww += kWeights[k];
            o += kWeights[k] * inputs[k]->m_FloatValues[i];
        }
    }
    // From here the weights are only read, so this must come after the last input.
    ValueArrayFillDefaults(defaults, *all, *wholeWeights, *whole);
    for (int32_t i = 0; i < int32_t(kCount); ++i)
    {
        ValueArrayFillDefaultsTransform(i, i, i, defaults, *all, *singleWeights, *single);
        float& o = single->m_FloatValues[i];
        // Completion applies below a total of 1 only. At 1.55 the factor 1 - 1.55 would be
        // negative and would take some of the default away.
        if (singleWeights->m_FloatValues[i] < 1.0f)
            o += (1.0f - singleWeights->m_FloatValues[i]) * defaults->m_FloatValues[i];
    }
    for (uint32_t i = 0; i < kCount; ++i)
    {
        SCOPED_TRACE(i);
        // Comparing bytes is stricter than comparing values: it tells 0 from -0, and it includes
        // the fourth lane of each float3.
        EXPECT_EQ(0, memcmp(&whole->m_PositionValues[i], &single->m_PositionValues[i], sizeof(float3)));
        EXPECT_EQ(0, memcmp(&whole->m_QuaternionValues[i], &single->m_QuaternionValues[i], sizeof(float4)));
        EXPECT_EQ(0, memcmp(&whole->m_ScaleValues[i], &single->m_ScaleValues[i], sizeof(float3)));
        EXPECT_EQ(0, memcmp(&whole->m_FloatValues[i], &single->m_FloatValues[i], sizeof(float)));
        EXPECT_EQ(wholeWeights->m_PositionValues[i], singleWeights->m_PositionValues[i]);
        EXPECT_EQ(wholeWeights->m_QuaternionValues[i], singleWeights->m_QuaternionValues[i]);
        EXPECT_EQ(wholeWeights->m_FloatValues[i], singleWeights->m_FloatValues[i]);
        EXPECT_EQ(wholeWritten->m_ScaleValues[i], singleWritten->m_ScaleValues[i]);
        EXPECT_EQ(wholeWritten->m_FloatValues[i], singleWritten->m_FloatValues[i]);
    }
    for (int k = 0; k < kInputs; ++k)
    {
        DeallocateWithAllocator(inputs[k], allocator);
        DestroyValueArrayMask(masks[k], allocator);
    }
    for (ValueArray* values : {defaults, whole, single})
        DeallocateWithAllocator(values, allocator);
    for (ValueArrayMask* m : {all, wholeWritten, singleWritten})
        DestroyValueArrayMask(m, allocator);
    DestroyValueArrayWeight(wholeWeights, allocator);
    DestroyValueArrayWeight(singleWeights, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

// ---- One transform binding ----------------------------------------------------------------------

TEST_F(BlendFixture, TransformAccumulateAndFillKeepThePositionsWLane)
{
    source->m_PositionValues[0] = float3(4.0f, 8.0f, 12.0f);
    defaults->m_PositionValues[0] = float3(2.0f, 2.0f, 2.0f);
    source->m_QuaternionValues[0] = float4(0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f));
    // Clears the written flags of the three indexed values only, so the accumulation that follows
    // starts fresh.
    ClearValueArrayMaskTransform(0, 0, 0, *written);
    ValueArrayAccumulateTransform(0, 0, 0, *source, *mask, *output, 0.25f, *written, *weights);
    // Set between the two steps, so the final check on w concerns the fill and not the
    // accumulation.
    output->m_PositionValues[0].w = 5.0f;
    ValueArrayFillDefaultsTransform(0, 0, 0, defaults, *mask, *weights, *output);
    const float3& p = output->m_PositionValues[0];
    // 0.25 * 4 + 0.75 * 2 = 2.5 for x, and 0.25 * 12 + 0.75 * 2 = 4.5 for z.
    EXPECT_FLOAT_EQ(p.x, 0.25f * 4.0f + 0.75f * 2.0f);
    EXPECT_FLOAT_EQ(p.z, 0.25f * 12.0f + 0.75f * 2.0f);
    EXPECT_EQ(p.w, 5.0f);
    const float4& q = output->m_QuaternionValues[0];
    // The rotation is about y and the default is the identity, so x and z stay zero and two
    // components are enough for the length.
    EXPECT_NEAR(q.y * q.y + q.w * q.w, 1.0f, 1e-5f);
}

// Covers both ends of the weight range for a single rotation. The -1 indices leave out position
// and scale.
TEST_F(BlendFixture, TransformBlendAtFullWeightCopiesTheRotationAndAtZeroKeepsThePrevious)
{
    source->m_QuaternionValues[0] = float4(0.0f, 0.0f, 0.0f, 2.0f);
    ValueArrayBlendTransform(-1, 0, -1, *defaults, *source, *mask, 1.0f, false, *output, *written);
    EXPECT_EQ(output->m_QuaternionValues[0], float4(0.0f, 0.0f, 0.0f, 2.0f));
    // Without this the previous value would be the rotation of length 2 just copied, not the
    // default.
    SetValueArrayMask(*written, false);
    // Weight 0 keeps the previous value, here the identity default, but it is still stored in the
    // output and the flag is still set.
    ValueArrayBlendTransform(-1, 0, -1, *defaults, *source, *mask, 0.0f, false, *output, *written);
    ExpectNear(output->m_QuaternionValues[0], float4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(written->m_QuaternionValues[0]);
}

TEST_F(BlendFixture, SubtractingTheIdentityReferenceOnlyNormalisesTheRotation)
{
    output->m_PositionValues[0] = float3(1.0f, 2.0f, 3.0f);
    // Fills all four lanes with 2, so the check on w below can notice a change there.
    output->m_ScaleValues[0] = float3(_mm_set1_ps(2.0f));
    output->m_QuaternionValues[0] = float4(0.0f, 0.0f, 0.0f, 4.0f);
    // The scale of this reference is zero, not one, and the scale of 2 must survive. For this
    // operation the neutral scale is therefore zero, as it is for positions.
    xform reference(float3(0.0f, 0.0f, 0.0f), float4(0.0f, 0.0f, 0.0f, 1.0f), float3(0.0f, 0.0f, 0.0f));
    SubtractTransformReference(0, 0, 0, reference, *output);
    EXPECT_EQ(output->m_PositionValues[0], float3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(output->m_ScaleValues[0].w, 2.0f);
    EXPECT_EQ(output->m_ScaleValues[0].x, 2.0f);
    ExpectNear(output->m_QuaternionValues[0], float4(0.0f, 0.0f, 0.0f, 1.0f));
}

// An index of -1 means the transform lacks that part. With all three at -1, each operation must
// leave the output and the written flag as they were.
TEST_F(BlendFixture, TransformOperationsWithNoIndicesChangeNothing)
{
    source->m_PositionValues[0] = float3(1.0f, 1.0f, 1.0f);
    // Not of unit length, so an operation that normalised it by mistake would change the bytes.
    output->m_QuaternionValues[0] = float4(0.0f, 0.0f, 0.0f, 3.0f);
    // Takes the bytes from the start of the object to just past the last integer. The arrays
    // follow the header in one block and the fixture has no bools, so this covers every value.
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(output), reinterpret_cast<uint8_t*>(output->m_IntValues.Get() + 1));
    bool writtenBefore = written->m_PositionValues[0];
    xform x;
    CopyValueArrayTransform(-1, -1, -1, *source, *output);
    ValueArrayAccumulateTransform(-1, -1, -1, *source, *mask, *output, 1.0f, *written, *weights);
    ValueArrayFillDefaultsTransform(-1, -1, -1, defaults, *mask, *weights, *output);
    ValueArrayBlendTransform(-1, -1, -1, *defaults, *source, *mask, 0.5f, false, *output, *written);
    SubtractTransformReference(-1, -1, -1, x, *output);
    AddTransformDelta(-1, -1, -1, x, x, *output, 1.0f);
    SetValueArrayMaskTransform(-1, -1, -1, *written, true);
    std::vector<uint8_t> after(reinterpret_cast<uint8_t*>(output), reinterpret_cast<uint8_t*>(output->m_IntValues.Get() + 1));
    EXPECT_EQ(before, after);
    EXPECT_EQ(written->m_PositionValues[0], writtenBefore);
}
}

namespace
{
// Long float arrays go through runs of four and eight flags at a time: a pattern of selected
// and written flags that mixes full runs, partial runs and a tail must give the per-value result.
TEST(ValueArrayLongBlend, RunsAndSingleValuesAgree)
{
    // 29 = 3 * 8 + 4 + 1, so runs of eight and of four both leave something over.
    const uint32_t n = 29;
    LabelAllocator allocator{kMemAnimation};
    std::vector<uint32_t> types(n, kFloatType);
    ValueArrayConstant* layout = CreateValueArrayConstantFromTypes(types.data(), n, allocator);
    ValueArray* source = CreateValueArray(*layout, allocator);
    ValueArray* defaults = CreateValueArray(*layout, allocator);
    ValueArray* output = CreateValueArray(*layout, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*layout, allocator);
    ValueArrayMask* written = CreateValueArrayMask(*layout, allocator);
    // Everything below 16 is selected; after that 18, 21, 24 and 27 are left out, which breaks up
    // the later runs.
    auto selected = [](uint32_t i) { return i < 16 || i % 3 != 0; };
    // Written are 4 to 7 as a full run of four, 21 to 28 up to the end, and the single values 1,
    // 11 and 16.
    auto wasWritten = [](uint32_t i) { return (i >= 4 && i < 8) || i > 20 || i % 5 == 1; };
    struct Mode
    {
        bool additive;
        float w;
    };
    // A full override, which copies, a partial override and an additive blend. Every array is
    // refilled for each mode, because the blend changes the output and the flags.
    for (const Mode mode : {Mode{false, 1.0f}, Mode{false, 0.25f}, Mode{true, 0.25f}})
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            // The three arrays are about 100 apart, so a result built from the wrong one is far
            // off.
            source->m_FloatValues[i] = float(i);
            defaults->m_FloatValues[i] = 100.0f + float(i);
            output->m_FloatValues[i] = 200.0f + float(i);
            mask->m_FloatValues[i] = selected(i);
            written->m_FloatValues[i] = wasWritten(i);
        }
        ValueArrayBlend(*defaults, *source, *mask, mode.additive, *output, *written, mode.w);
        for (uint32_t i = 0; i < n; ++i)
        {
            const float previous = wasWritten(i) ? 200.0f + float(i) : 100.0f + float(i);
            const float s = float(i);
            // With weight 0.25, value 2 was unwritten and gives 0.75 * 102 + 0.25 * 2 = 77; value
            // 5 was written and gives 0.75 * 205 + 0.25 * 5 = 155; value 18 is not selected and
            // stays 218.
            const float expected = !selected(i) ? 200.0f + float(i)
                : mode.additive             ? s * mode.w + previous
                : mode.w < 1.0f             ? (1.0f - mode.w) * previous + mode.w * s
                                            : s;
            EXPECT_FLOAT_EQ(output->m_FloatValues[i], expected) << i << " additive " << mode.additive << " w " << mode.w;
            // A blend sets the flag of each selected float and never clears one that is not
            // selected.
            EXPECT_EQ(written->m_FloatValues[i], selected(i) || wasWritten(i)) << i;
        }
    }
    // No source value is negative, so -1 marks the entries the masked copy did not touch.
    for (uint32_t i = 0; i < n; ++i)
        output->m_FloatValues[i] = -1.0f;
    ValueArrayCopyMasked(*source, *output, *mask);
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(output->m_FloatValues[i], selected(i) ? float(i) : -1.0f) << i;
    for (ValueArray* values : {source, defaults, output})
        DeallocateWithAllocator(values, allocator);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArrayMask(written, allocator);
    DestroyValueArrayConstant(layout, allocator);
}
} // namespace

namespace
{
// Sixteen floats go at once where all are selected and agree on being written: a block unwritten,
// one written, one with a single written float, one with a single unselected float and a tail
// must each give the single-value arithmetic exactly, in every mode.
TEST(ValueArrayLongBlend, BlocksOfSixteenGiveTheSingleValueArithmetic)
{
    // Four blocks of sixteen and a tail of five.
    const uint32_t n = 16 * 4 + 5;
    // Value 53 spoils the fourth block, 48 to 63, and value 66 spoils the tail.
    auto selected = [](uint32_t i) { return i != 53 && i != 66; };
    // The second block is wholly written, value 40 is the only written one in the third, and the
    // whole tail is written.
    auto wasWritten = [](uint32_t i) { return (i >= 16 && i < 32) || i == 40 || i >= 64; };
    LabelAllocator allocator{kMemAnimation};
    std::vector<uint32_t> types(n, kFloatType);
    ValueArrayConstant* layout = CreateValueArrayConstantFromTypes(types.data(), n, allocator);
    ValueArray* source = CreateValueArray(*layout, allocator);
    ValueArray* defaults = CreateValueArray(*layout, allocator);
    ValueArray* output = CreateValueArray(*layout, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*layout, allocator);
    ValueArrayMask* written = CreateValueArrayMask(*layout, allocator);
    struct Mode
    {
        bool additive;
        float w;
    };
    for (const Mode mode : {Mode{false, 1.0f}, Mode{false, 0.3f}, Mode{true, 0.7f}})
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            // Steps of 0.1, 0.3 and 0.7 are not exact in binary, so arithmetic done in a different
            // order can show up in the last bit.
            source->m_FloatValues[i] = 0.1f * float(i);
            defaults->m_FloatValues[i] = 7.0f - 0.3f * float(i);
            output->m_FloatValues[i] = 0.7f * float(i) - 3.0f;
            mask->m_FloatValues[i] = selected(i);
            written->m_FloatValues[i] = wasWritten(i);
        }
        ValueArrayBlend(*defaults, *source, *mask, mode.additive, *output, *written, mode.w);
        for (uint32_t i = 0; i < n; ++i)
        {
            // Computed again with the expression that filled the output, since the blend has
            // overwritten it.
            const float old = 0.7f * float(i) - 3.0f;
            const float previous = wasWritten(i) ? old : 7.0f - 0.3f * float(i);
            const float s = 0.1f * float(i);
            // Value 40 at weight 0.3: it was written, so the previous value is 0.7 * 40 - 3 = 25,
            // the source is 4, and the result is 0.7 * 25 + 0.3 * 4 = 18.7. The comparison below
            // is exact, so this must keep the same operations in the same order as the blend.
            const float expected = !selected(i) ? old
                : mode.additive             ? s * mode.w + previous
                : mode.w < 1.0f             ? (1.0f - mode.w) * previous + mode.w * s
                                            : s;
            EXPECT_EQ(output->m_FloatValues[i], expected) << i << " additive " << mode.additive << " w " << mode.w;
            EXPECT_EQ(written->m_FloatValues[i], selected(i) || wasWritten(i)) << i;
        }
    }
    for (ValueArray* values : {source, defaults, output})
        DeallocateWithAllocator(values, allocator);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArrayMask(written, allocator);
    DestroyValueArrayConstant(layout, allocator);
}

// Rotations go four at a time where the four are selected and agree on being written: blocks of
// every kind (unwritten, written, partly written, partly selected, the tail), rotations on either
// side of the previous one's hemisphere and every blend mode must give the bits of blending each
// rotation on its own.
TEST(ValueArrayRotationBlend, BlocksOfFourGiveTheSameBitsAsSingleRotations)
{
    // Four blocks of four and a tail of three.
    const uint32_t n = 19;
    // The pieces join into one string with a character per rotation. Read in columns with the line
    // below, they give the blocks: unwritten, written, partly written, partly selected, then the
    // tail.
    const char* selected = "1111" "1111" "1111" "1011" "110";
    const char* wasWritten = "0000" "1111" "0110" "1111" "010";
    LabelAllocator allocator{kMemAnimation};
    std::vector<uint32_t> types(n, kQuaternionType);
    ValueArrayConstant* layout = CreateValueArrayConstantFromTypes(types.data(), n, allocator);
    ValueArray* source = CreateValueArray(*layout, allocator);
    ValueArray* defaults = CreateValueArray(*layout, allocator);
    ValueArray* whole = CreateValueArray(*layout, allocator);
    ValueArray* single = CreateValueArray(*layout, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*layout, allocator);
    ValueArrayMask* wholeWritten = CreateValueArrayMask(*layout, allocator);
    ValueArrayMask* singleWritten = CreateValueArrayMask(*layout, allocator);
    struct Mode
    {
        bool additive;
        float w;
    };
    for (const Mode mode : {Mode{false, 0.3f}, Mode{false, 0.85f}, Mode{false, 1.0f}, Mode{true, 0.4f}})
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            // The sign flips y and w of every third rotation. Three does not divide four, so the
            // flipped ones fall on different places within each block.
            const float a = 0.3f * float(i), sign = i % 3 == 0 ? -1.0f : 1.0f;
            source->m_QuaternionValues[i] = float4(0.2f * std::sin(a), sign * std::sin(a + 0.4f), 0.1f, sign * std::cos(a));
            defaults->m_QuaternionValues[i] = float4(0.0f, std::sin(0.5f * a), 0.3f, std::cos(0.5f * a));
            // Both outputs must start from the same rotations, as written ones are blended from
            // them.
            whole->m_QuaternionValues[i] = single->m_QuaternionValues[i] = float4(std::cos(a), 0.0f, 0.25f, std::sin(a));
            mask->m_QuaternionValues[i] = selected[i] == '1';
            wholeWritten->m_QuaternionValues[i] = singleWritten->m_QuaternionValues[i] = wasWritten[i] == '1';
        }
        ValueArrayBlend(*defaults, *source, *mask, mode.additive, *whole, *wholeWritten, mode.w);
        // The single call takes the weight before the additive flag and the outputs, while the
        // whole-array call takes the weight last.
        for (int32_t i = 0; i < int32_t(n); ++i)
            ValueArrayBlendTransform(-1, i, -1, *defaults, *source, *mask, mode.w, mode.additive, *single, *singleWritten);
        for (uint32_t i = 0; i < n; ++i)
        {
            SCOPED_TRACE(testing::Message() << "rotation " << i << " additive " << mode.additive << " w " << mode.w);
            EXPECT_EQ(0, memcmp(&whole->m_QuaternionValues[i], &single->m_QuaternionValues[i], sizeof(float4)));
            EXPECT_EQ(wholeWritten->m_QuaternionValues[i], singleWritten->m_QuaternionValues[i]);
        }
    }
    // A masked copy skips a run of eight unselected entries, copies a run of eight selected ones
    // and goes entry by entry through the tail.
    const char* copied = "00000000" "11111111" "101";
    for (uint32_t i = 0; i < n; ++i)
    {
        mask->m_QuaternionValues[i] = copied[i] == '1';
        // A marker that shows which entries the copy left alone.
        whole->m_QuaternionValues[i] = float4(-1.0f, -1.0f, -1.0f, -1.0f);
    }
    ValueArrayCopyMasked(*source, *whole, *mask);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float4 expected = copied[i] == '1' ? source->m_QuaternionValues[i] : float4(-1.0f, -1.0f, -1.0f, -1.0f);
        EXPECT_EQ(0, memcmp(&whole->m_QuaternionValues[i], &expected, sizeof(float4))) << i;
    }
    for (ValueArray* values : {source, defaults, whole, single})
        DeallocateWithAllocator(values, allocator);
    for (ValueArrayMask* m : {mask, wholeWritten, singleWritten})
        DestroyValueArrayMask(m, allocator);
    DestroyValueArrayConstant(layout, allocator);
}
} // namespace
