/*
 * Checks how layouts are built from type codes and how the arrays made from them are placed,
 * initialised, copied and freed. A constant lists typed entries, each with an index into the array
 * of its kind; value arrays and weights take their counts from it. Copies between two layouts go
 * through a map of entry numbers and use those indices to find the values. Each test creates its
 * own layout and blocks and returns them to the fixture's allocator.
 */
#include "Runtime/Animation/ValueArray.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>

namespace
{
struct ValueArrayTest : ::testing::Test
{
    LabelAllocator allocator{kMemAnimation};

    // Builds a layout with one entry per code, in the order given; an empty list gives a layout
    // with no entries. The caller owns the result and must destroy it.
    ValueArrayConstant* FromTypes(std::initializer_list<uint32_t> types)
    {
        std::vector<uint32_t> list(types);
        return CreateValueArrayConstantFromTypes(list.data(), uint32_t(list.size()), allocator);
    }
};

TEST_F(ValueArrayTest, IndicesFromTypesCountEachKindSeparatelyWithBoolsAndTriggersTogether)
{
    ValueArrayConstant* constant = FromTypes({kFloatType, kPositionType, kFloatType, kTriggerType, kBoolType, 0, kLastType});
    ASSERT_NE(constant, nullptr);
    // Entry by entry: float 0, position 0, float 1, then the trigger takes 0 and the bool 1
    // because they share one count. The codes 0 and kLastType have no storage and keep index 0.
    const uint32_t expected[] = {0, 0, 1, 0, 1, 0, 0};
    for (uint32_t i = 0; i < constant->m_Count; ++i)
        EXPECT_EQ(constant->m_ValueArray[i].m_Index, expected[i]) << i;
    DestroyValueArrayConstant(constant, allocator);

    // A layout without entries is still an object, but its entry pointer is null. Destroying it
    // works, and so does destroying a null layout.
    ValueArrayConstant* empty = CreateValueArrayConstant(kFloatType, 0, allocator);
    EXPECT_TRUE(empty->m_ValueArray.IsNull());
    DestroyValueArrayConstant(empty, allocator);
    DestroyValueArrayConstant(nullptr, allocator);
}

// Of the 15 codes, 8 have storage: one position, rotation, scale and integer, two floats, and a
// bool and a trigger counted together as two bools. The other 7 must add nothing, so counting by
// table needs a range check before the lookup.
TEST_F(ValueArrayTest, KindCountsSkipEveryCodeWithoutStorageHoweverLarge)
{
    // Codes come from stored constants: unknown and huge ones occupy nothing.
    ValueArrayConstant* constant = FromTypes({kPositionType, 0xFFFFFFFFu, kQuaternionType, 2, kScaleType, 15, 16, kFloatType,
        kIntType, kLastType, kBoolType, 5, kTriggerType, 0x80000000u, kFloatType});
    ASSERT_NE(constant, nullptr);
    const ValueKindCounts counts = CountValueKinds(*constant);
    EXPECT_EQ(counts.positions, 1u);
    EXPECT_EQ(counts.rotations, 1u);
    EXPECT_EQ(counts.scales, 1u);
    EXPECT_EQ(counts.floats, 2u);
    EXPECT_EQ(counts.ints, 1u);
    EXPECT_EQ(counts.bools, 2u);
    DestroyValueArrayConstant(constant, allocator);
}

TEST_F(ValueArrayTest, ValueArrayIsOneAlignedBlockWithArraysInKindOrderAndNeutralValues)
{
    ValueArrayConstant* constant = FromTypes({kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType, kBoolType});
    ValueArray* values = CreateValueArray(*constant, allocator);
    ASSERT_NE(values, nullptr);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(values);
    // The block as a whole is aligned to 64 bytes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values) % 64, 0u);
    auto offset = [base](const void* p) { return size_t(static_cast<const uint8_t*>(p) - base); };
    // The first array begins right behind the header. Position, rotation and scale take 16 bytes
    // each, then the float and the integer 4 each, which gives the offsets 0, 16, 32, 48, 52 and
    // 56.
    EXPECT_EQ(offset(values->m_PositionValues.Get()), sizeof(ValueArray));
    EXPECT_EQ(offset(values->m_QuaternionValues.Get()), sizeof(ValueArray) + 16);
    EXPECT_EQ(offset(values->m_ScaleValues.Get()), sizeof(ValueArray) + 32);
    EXPECT_EQ(offset(values->m_FloatValues.Get()), sizeof(ValueArray) + 48);
    EXPECT_EQ(offset(values->m_IntValues.Get()), sizeof(ValueArray) + 52);
    EXPECT_EQ(offset(values->m_BoolValues.Get()), sizeof(ValueArray) + 56);
    // Values start out neutral for their kind: the identity rotation, scale one in all four lanes,
    // and zero for the rest.
    EXPECT_EQ(values->m_QuaternionValues[0], float4(0, 0, 0, 1));
    const float3& scale = values->m_ScaleValues[0];
    EXPECT_EQ(scale.x, 1.0f);
    EXPECT_EQ(scale.w, 1.0f);
    EXPECT_EQ(values->m_PositionValues[0].w, 0.0f);
    EXPECT_EQ(values->m_FloatValues[0], 0.0f);
    EXPECT_FALSE(values->m_BoolValues[0]);
    DeallocateWithAllocator(values, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST_F(ValueArrayTest, CopyHasTheSourcesShapeAndEveryValueOfEachKind)
{
    ValueArrayConstant* constant = FromTypes({kPositionType, kPositionType, kQuaternionType, kScaleType, kScaleType, kFloatType,
        kFloatType, kFloatType, kIntType, kBoolType, kBoolType});
    ValueArray* source = CreateValueArray(*constant, allocator);
    ASSERT_NE(source, nullptr);
    // Each kind is written at its last index, so a copy that stopped one element short would be
    // noticed.
    source->m_PositionValues[1] = float3(1, 2, 3);
    source->m_QuaternionValues[0] = float4(0.5f, 0.5f, 0.5f, 0.5f);
    source->m_ScaleValues[1] = float3(4, 5, 6);
    source->m_FloatValues[2] = 7.0f;
    source->m_IntValues[0] = -8;
    source->m_BoolValues[1] = true;
    ValueArray* copy = CreateValueArrayCopy(*source, allocator);
    ASSERT_NE(copy, nullptr);
    const ValueKindCounts a = CountsOf(*source), b = CountsOf(*copy);
    EXPECT_EQ(b.positions, a.positions);
    EXPECT_EQ(b.rotations, a.rotations);
    EXPECT_EQ(b.scales, a.scales);
    EXPECT_EQ(b.floats, a.floats);
    EXPECT_EQ(b.ints, a.ints);
    EXPECT_EQ(b.bools, a.bools);
    // Compares bytes, so the fourth lane of positions and scales has to be copied as well.
    auto same = [](const void* x, const void* y, size_t bytes) { return memcmp(x, y, bytes) == 0; };
    EXPECT_TRUE(same(copy->m_PositionValues.Get(), source->m_PositionValues.Get(), 2 * sizeof(float3)));
    EXPECT_TRUE(same(copy->m_QuaternionValues.Get(), source->m_QuaternionValues.Get(), sizeof(float4)));
    EXPECT_TRUE(same(copy->m_ScaleValues.Get(), source->m_ScaleValues.Get(), 2 * sizeof(float3)));
    EXPECT_TRUE(same(copy->m_FloatValues.Get(), source->m_FloatValues.Get(), 3 * sizeof(float)));
    EXPECT_EQ(copy->m_IntValues[0], -8);
    EXPECT_FALSE(copy->m_BoolValues[0]);
    EXPECT_TRUE(copy->m_BoolValues[1]);
    DeallocateWithAllocator(copy, allocator);

    // An empty source gives an empty array with null value pointers.
    ValueArrayConstant* none = FromTypes({});
    // Created from a layout with no entries: the array object exists, but it has no values to
    // point at.
    ValueArray* empty = CreateValueArray(*none, allocator);
    ValueArray* emptyCopy = CreateValueArrayCopy(*empty, allocator);
    ASSERT_NE(emptyCopy, nullptr);
    EXPECT_TRUE(emptyCopy->m_PositionValues.IsNull());
    EXPECT_TRUE(emptyCopy->m_BoolValues.IsNull());
    DeallocateWithAllocator(emptyCopy, allocator);
    DeallocateWithAllocator(empty, allocator);
    DestroyValueArrayConstant(none, allocator);
    DeallocateWithAllocator(source, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST_F(ValueArrayTest, BoolsAndTriggersOnlyGiveFiveNullArrays)
{
    ValueArrayConstant* constant = FromTypes({kBoolType, kTriggerType, kBoolType});
    ValueArray* values = CreateValueArray(*constant, allocator);
    // The trigger is stored among the bools, so the three entries give a count of 3.
    EXPECT_EQ(values->m_BoolCount, 3u);
    EXPECT_TRUE(values->m_PositionValues.IsNull());
    EXPECT_TRUE(values->m_QuaternionValues.IsNull());
    EXPECT_TRUE(values->m_ScaleValues.IsNull());
    EXPECT_TRUE(values->m_FloatValues.IsNull());
    EXPECT_TRUE(values->m_IntValues.IsNull());
    DeallocateWithAllocator(values, allocator);

    // A float array takes only the floats of a layout. There are none here, and the three bools
    // are left out as well.
    ValueArray* floats = CreateFloatValueArray(*constant, allocator);
    EXPECT_EQ(floats->m_FloatCount, 0u);
    EXPECT_EQ(floats->m_BoolCount, 0u);
    DeallocateWithAllocator(floats, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

// Two positions, one float and one integer give four weights in a row: positions at 0, the float
// at 2, the integer at 3. Rotations and scales are empty, yet their pointers are not null; they
// point to where the next kind begins, so only the counts tell that there is nothing to read.
TEST_F(ValueArrayTest, WeightBlockPlacesFloatsAfterScalesAndBeforeInts)
{
    ValueArrayConstant* constant = FromTypes({kPositionType, kIntType, kPositionType, kFloatType});
    ValueArrayWeight* weight = CreateValueArrayWeight(*constant, allocator);
    const float* block = weight->m_PositionValues.Get();
    EXPECT_EQ(weight->m_QuaternionValues.Get(), block + 2);
    EXPECT_EQ(weight->m_ScaleValues.Get(), block + 2);
    EXPECT_EQ(weight->m_FloatValues.Get(), block + 2);
    EXPECT_EQ(weight->m_IntValues.Get(), block + 3);
    // Weights are zero after creation.
    EXPECT_EQ(block[3], 0.0f);
    SetValueArrayWeight(*weight, 0.5f);
    EXPECT_EQ(weight->m_IntValues[0], 0.5f);
    DestroyValueArrayWeight(weight, allocator);
    DestroyValueArrayWeight(nullptr, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

// ID 9 occurs at entries 1 and 2 and the lower one is returned. An unknown ID, a null layout and
// an empty layout all give -1.
TEST_F(ValueArrayTest, FindValueIndexAnswersTheFirstMatchOrMinusOne)
{
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatType, 3, allocator);
    constant->m_ValueArray[0].m_ID = 7;
    constant->m_ValueArray[1].m_ID = 9;
    constant->m_ValueArray[2].m_ID = 9;
    EXPECT_EQ(FindValueIndex(constant, 9), 1);
    EXPECT_EQ(FindValueIndex(constant, 8), -1);
    EXPECT_EQ(FindValueIndex(nullptr, 9), -1);
    ValueArrayConstant* empty = CreateValueArrayConstant(kFloatType, 0, allocator);
    EXPECT_EQ(FindValueIndex(empty, 0), -1);
    DestroyValueArrayConstant(empty, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

TEST_F(ValueArrayTest, CopiesThroughAMapSkipUnmappedEntriesAndTypeMismatches)
{
    ValueArrayConstant* source = FromTypes({kFloatType, kFloatType, kIntType});
    // Maps hold entry numbers, not indices within a kind. Entry 2 here is the second float, so its
    // value is found at float index 1.
    ValueArrayConstant* destination = FromTypes({kFloatType, kIntType, kFloatType});
    ValueArray* from = CreateValueArray(*source, allocator);
    ValueArray* to = CreateValueArray(*destination, allocator);
    from->m_FloatValues[0] = 1.5f;
    from->m_FloatValues[1] = 2.5f;
    from->m_IntValues[0] = 4;

    // Destination 0 <- source 1; destination 1 (int) <- source 0 (float): skipped; destination 2 unmapped.
    const int32_t byDestination[] = {1, 0, -1};
    ValueArrayCopyByDestinationMap(*source, *from, *destination, *to, byDestination);
    EXPECT_EQ(to->m_FloatValues[0], 2.5f);
    // A float is not converted for an integer entry; the integer keeps its initial 0.
    EXPECT_EQ(to->m_IntValues[0], 0);
    EXPECT_EQ(to->m_FloatValues[1], 0.0f);

    // Source 2 (int) -> destination 1 (int); source 0 -> destination 2; source 1 unmapped.
    const int32_t bySource[] = {2, -1, 1};
    ValueArrayCopyBySourceMap(*source, *from, *destination, *to, bySource);
    EXPECT_EQ(to->m_IntValues[0], 4);
    EXPECT_EQ(to->m_FloatValues[1], 1.5f);

    DeallocateWithAllocator(from, allocator);
    DeallocateWithAllocator(to, allocator);
    DestroyValueArrayConstant(source, allocator);
    DestroyValueArrayConstant(destination, allocator);
}

TEST_F(ValueArrayTest, CountedFloatArrayIsZeroedAndNullWhenEmpty)
{
    CountedFloatArray array;
    CreateCountedFloatArray(array, 3, allocator);
    EXPECT_EQ(GetCountedFloat(array, 2), 0.0f);
    array.m_Data[1] = 5.0f;
    // Filled with 9 so that values really copied can be told from the initial ones.
    float copy[2] = {9, 9};
    // Copies the first 2 of the 3 floats, as many as the target has room for.
    CopyCountedFloats(array, 2, copy);
    EXPECT_EQ(copy[1], 5.0f);
    // The array is freed before it is created again, because creation puts a new pointer in the
    // same object.
    DestroyCountedFloatArray(array, allocator);
    // A count of zero allocates nothing and leaves the pointer null, and such an array can still
    // be destroyed.
    CreateCountedFloatArray(array, 0, allocator);
    EXPECT_TRUE(array.m_Data.IsNull());
    DestroyCountedFloatArray(array, allocator);
}
}
