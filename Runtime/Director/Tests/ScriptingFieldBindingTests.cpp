/*
 * Checks how a binding reads and writes one member of a script object's raw bytes as a float,
 * chosen by element type and byte offset. Binding builds the description and ObjectData supplies
 * the zeroed bytes, which the value tests change through the binding or directly. Booleans, floats
 * and doubles are converted, while an integer member is neither written nor read.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Director/ScriptingFieldBinding.h"

namespace
{
// A script object's data with members at unaligned offsets.
struct ObjectData
{
    uint8_t bytes[32] = {};
};

ScriptingFieldBinding Binding(uint32_t elementType, int32_t offset)
{
    ScriptingFieldBinding binding;
    binding.elementType = elementType;
    binding.offset = offset;
    return binding;
}
}

TEST(ScriptingFieldBinding, BooleanMemberIsSetOutsideTheThreshold)
{
    // The threshold lies between 0.0005 and 0.002 in magnitude and the sign does not matter. NaN
    // counts as false and infinity as true.
    const struct
    {
        float value;
        uint8_t stored;
    } cases[] = {{0.002f, 1}, {-0.002f, 1}, {0.0005f, 0}, {-0.0005f, 0}, {NAN, 0}, {0.0f, 0}, {INFINITY, 1}};
    ScriptingFieldBinding binding = Binding(kScriptingElementTypeBoolean, 5);
    for (const auto& c : cases)
    {
        ObjectData data;
        // Neither 0 nor 1, so a write that did not happen would show.
        data.bytes[5] = 7;
        binding.SetFloatValue(data.bytes, c.value);
        EXPECT_EQ(data.bytes[5], c.stored) << c.value;
        EXPECT_EQ(binding.GetFloatValue(data.bytes), float(c.stored));
    }
    ObjectData data;
    // A stored 9 reads as 1.0, not 9.0.
    data.bytes[5] = 9;
    EXPECT_EQ(binding.GetFloatValue(data.bytes), 1.0f);
}

TEST(ScriptingFieldBinding, FloatMembersTakeTheValueAndDoubleMembersWidenAndNarrow)
{
    ObjectData data;
    ScriptingFieldBinding single = Binding(kScriptingElementTypeFloat, 1);
    single.SetFloatValue(data.bytes, 0.1f);
    EXPECT_EQ(single.GetFloatValue(data.bytes), 0.1f);

    ScriptingFieldBinding wide = Binding(kScriptingElementTypeDouble, 9);
    wide.SetFloatValue(data.bytes, 0.1f);
    double stored;
    // Copied bytewise because offset 9 is not aligned for a double.
    memcpy(&stored, data.bytes + 9, sizeof(stored));
    // The float is widened exactly and keeps its rounding, so the result is double(0.1f) and not
    // 0.1.
    EXPECT_EQ(stored, double(0.1f));
    stored = 1.0 / 3.0;
    memcpy(data.bytes + 9, &stored, sizeof(stored));
    EXPECT_EQ(wide.GetFloatValue(data.bytes), float(1.0 / 3.0));
}

TEST(ScriptingFieldBinding, MembersOfOtherTypesAreLeftAloneAndReadZero)
{
    ObjectData data;
    // The pattern shows a stray write in any of the 32 bytes.
    memset(data.bytes, 0xAB, sizeof(data.bytes));
    ScriptingFieldBinding integer = Binding(8 /* 32-bit integer */, 4);
    integer.SetFloatValue(data.bytes, 5.0f);
    for (uint8_t b : data.bytes)
        EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(integer.GetFloatValue(data.bytes), 0.0f);
}

TEST(ScriptingFieldBinding, CopyKeepsAllThreeWords)
{
    ScriptingFieldBinding original = Binding(kScriptingElementTypeDouble, -16);
    original.reserved = 3;
    ScriptingFieldBinding copy(original);
    EXPECT_EQ(copy.elementType, 13u);
    EXPECT_EQ(copy.offset, -16);
    EXPECT_EQ(copy.reserved, 3u);
}
