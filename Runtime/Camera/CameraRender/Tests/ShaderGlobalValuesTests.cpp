/*
 * Checks how global shader values are routed by property ID. An ID inside the built-in vector or
 * matrix range goes to the built-in parameter tables, and other IDs, including ones past the end
 * of a table, become ordinary entries in the property sheet. Reads take the same route as writes,
 * and names without a value give defaults. The last test works on the sheet directly and covers
 * the limits on array sizes.
 */
#include "Runtime/Camera/CameraRender/ShaderGlobalValues.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
int32_t Name(const char* text) { return FastPropertyName::FromName(text).index; }

// Gives the sixteen elements different values, so a transposed or shifted copy cannot compare
// equal. Filled(3) holds 3, 4, 5 and so on up to 18.
Matrix4x4f Filled(float value)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = value + float(i);
    return m;
}

class ShaderGlobalValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureShaderRuntime();
        builtins.Init();
    }
    ShaderPropertySheet sheet{kMemShader};
    BuiltinShaderParamValues builtins{};
    // Has to stay below the two members it is built from, because members are constructed in
    // declaration order. What globals writes is visible in sheet and builtins, which the tests
    // inspect directly.
    ShaderGlobals globals{sheet, builtins};

    // Leaves out the changed counter, which the tests check separately.
    bool BuiltinsEqual(const BuiltinShaderParamValues& other) const
    {
        return memcmp(builtins.vectors, other.vectors, sizeof(builtins.vectors)) == 0 &&
               memcmp(builtins.matrices, other.matrices, sizeof(builtins.matrices)) == 0;
    }
};

TEST_F(ShaderGlobalValuesTest, BuiltinIdsIndexOnlyInsideTheirTables)
{
    struct Case { const char* name; uint32_t id; int32_t vector; int32_t matrix; };
    // The ranges start at 0x40000000 for vectors and 0x80000000 for matrices, and the rest of the
    // ID is the index. 0x7FFFFFFF thus means vector 0x3FFFFFFF, far past the table, and must give
    // -1 and not an index. 0xC0000001 lies beyond both ranges.
    const Case cases[] = {
        {"first vector", 0x40000000u, 0, -1},
        {"last vector", 0x40000000u + uint32_t(kBuiltinVectorParamCount - 1), kBuiltinVectorParamCount - 1, -1},
        {"one past the vectors", 0x40000000u + uint32_t(kBuiltinVectorParamCount), -1, -1},
        {"forged vector id", 0x7FFFFFFFu, -1, -1},
        {"first matrix", 0x80000000u, -1, 0},
        {"one past the matrices", 0x80000000u + uint32_t(kBuiltinMatrixParamCount), -1, -1},
        {"forged matrix id", 0xBFFFFFFFu, -1, -1},
        {"texture id", 0xC0000001u, -1, -1},
        {"ordinary name", 5u, -1, -1},
        {"unset name", 0xFFFFFFFFu, -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.vector, BuiltinVectorIndex(int32_t(c.id)));
        EXPECT_EQ(c.matrix, BuiltinMatrixIndex(int32_t(c.id)));
    }
}

TEST_F(ShaderGlobalValuesTest, BuiltinMatrixGoesToTheDeviceAndNotTheSheet)
{
    const int32_t view = int32_t(0x80000000u | uint32_t(kShaderMatView));
    globals.SetMatrix(view, Filled(3.0f));
    EXPECT_EQ(0, sheet.GetPropertyCount());
    // One write raises the counter by one, which is how a change to the tables becomes noticeable.
    EXPECT_EQ(1, builtins.changed);
    const Matrix4x4f read = globals.GetMatrix(view);
    EXPECT_EQ(0, memcmp(&read, &builtins.matrices[kShaderMatView], sizeof(read)));
    // Element 1 of Filled(3) is 3 + 1.
    EXPECT_EQ(4.0f, read.m_Data[1]);
}

TEST_F(ShaderGlobalValuesTest, ForgedBuiltinIdsBecomeOrdinaryGlobals)
{
    // A full copy taken before the writes, so that a stray write inside either table is caught,
    // whatever slot it hits.
    BuiltinShaderParamValues before = builtins;
    globals.SetVector(int32_t(0x7FFFFFFFu), Vector4f(1, 2, 3, 4));
    globals.SetMatrix(int32_t(0xBFFFFFFFu), Filled(7.0f));
    EXPECT_TRUE(BuiltinsEqual(before));
    EXPECT_EQ(0, builtins.changed);
    EXPECT_EQ(Vector4f(1, 2, 3, 4), globals.GetVector(int32_t(0x7FFFFFFFu)));
    EXPECT_EQ(7.0f, globals.GetMatrix(int32_t(0xBFFFFFFFu)).m_Data[0]);
    // One entry for each forged ID: they are kept under their own IDs and do not collide.
    EXPECT_EQ(2, sheet.GetPropertyCount());
}

TEST_F(ShaderGlobalValuesTest, AbsentNamesReadAsDefaults)
{
    // Looking the name up gives it an ID but no value. A matrix then reads as identity, a vector
    // and a float as zero, and an array as having no elements.
    const int32_t unknown = Name("_NeverSetAnywhere");
    Matrix4x4f identity;
    identity.SetIdentity();
    const Matrix4x4f read = globals.GetMatrix(unknown);
    EXPECT_EQ(0, memcmp(&identity, &read, sizeof(read)));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), globals.GetVector(unknown));
    EXPECT_EQ(0.0f, GetSheetFloat(sheet, unknown));
    EXPECT_EQ(0, GetSheetArray(sheet, unknown, kShaderPropFloat).count);
}

TEST_F(ShaderGlobalValuesTest, ArraysCapAtTheMaximumThenAtTheirFirstSize)
{
    const int32_t name = Name("_GlobalArr");
    // Each element equals its own index, so a value read back tells which input element it came
    // from.
    std::vector<float> values(2000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i);
    {
        LogCapture log;
        sheet.SetArrayProperty(FastPropertyName(name), kShaderPropFloat, values.data(), 2000);
        EXPECT_TRUE(log.Contains("Property (_GlobalArr) exceeds maximum allowed array size (2000). Cap to (1023).")) << log.All();
    }
    // The first 1023 elements are kept and the tail is dropped, so the last one, at index 1022,
    // reads 1022.
    SheetArrayView view = GetSheetArray(sheet, name, kShaderPropFloat);
    ASSERT_EQ(1023, view.count);
    EXPECT_EQ(1022.0f, static_cast<const float*>(view.data)[1022]);
    // The maximum is checked first: a later set above it is capped there, never past the first size.
    {
        LogCapture log;
        // 1500 exceeds both the maximum and the earlier size, but capping to 1023 already brings
        // it to that size, so the message about the maximum is the one expected.
        sheet.SetArrayProperty(FastPropertyName(name), kShaderPropFloat, values.data(), 1500);
        EXPECT_TRUE(log.Contains("Property (_GlobalArr) exceeds maximum allowed array size (1500). Cap to (1023).")) << log.All();
    }
    const int32_t small = Name("_GlobalSmallArr");
    sheet.SetArrayProperty(FastPropertyName(small), kShaderPropFloat, values.data(), 5);
    {
        LogCapture log;
        // Starts 100 elements further on to show that the contents are replaced although the size
        // stays at 5: index 4 now reads 104, where the first set had put 4.
        sheet.SetArrayProperty(FastPropertyName(small), kShaderPropFloat, values.data() + 100, 10);
        EXPECT_TRUE(log.Contains("Property (_GlobalSmallArr) exceeds previous array size (10 vs 5). Cap to previous size.")) << log.All();
    }
    view = GetSheetArray(sheet, small, kShaderPropFloat);
    ASSERT_EQ(5, view.count);
    EXPECT_EQ(104.0f, static_cast<const float*>(view.data)[4]);
    // The cap on the small array must not have touched the size of the other one.
    EXPECT_EQ(1023, GetSheetArray(sheet, name, kShaderPropFloat).count);
}
}
