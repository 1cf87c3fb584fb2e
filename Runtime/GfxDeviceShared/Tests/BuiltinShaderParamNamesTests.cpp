/*
 * Checks the built-in vector, matrix and texture parameter tables in both directions: from text to
 * index with the Find functions, and from index to name or array size with the getters. The
 * expected indices are written as literal numbers, so moving a listed entry makes a test fail
 * instead of silently changing the numbering.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDeviceShared/BuiltinShaderParamNames.h"

namespace
{
// The three Find functions share one signature, so the pointer chooses the table and a single loop
// can cover them all.
struct LookupCase
{
    bool (*find)(const char*, int&);
    const char* text;
    int index;
};
}

TEST(BuiltinShaderParamNames, CanonicalNamesAliasesAndArrayBasesFindTheirIndex)
{
    // Different texts may share an index: the first two rows both give 0. An array's bare name
    // gives its first element, so tovan_WorldToShadow is 6 while _World2Shadow1, the next element,
    // is 7.
    const LookupCase cases[] = {
        {FindBuiltinVectorParam, "tovan_LightColor0", 0},
        {FindBuiltinVectorParam, "glstate_light0_diffuse", 0},
        {FindBuiltinVectorParam, "glstate_light3_spotDirection", 19},
        {FindBuiltinVectorParam, "tovan_CameraWorldClipPlanes", 87},
        {FindBuiltinVectorParam, "_Time", 73},
        {FindBuiltinVectorParam, "tovan_DeltaTime", 77},
        {FindBuiltinVectorParam, "tovan_MotionVectorsParams", 113},
        {FindBuiltinMatrixParam, "glstate_matrix_projection", 0},
        {FindBuiltinMatrixParam, "_World2Shadow1", 7},
        {FindBuiltinMatrixParam, "tovan_WorldToShadow", 6},
        {FindBuiltinMatrixParam, "tovan_MatrixNonJitteredVP", 21},
        {FindBuiltinTextureParam, "white", 0},
        {FindBuiltinTextureParam, "tovan_ProbeVolumeSH", 22},
    };
    for (const LookupCase& c : cases)
    {
        int index = -1;
        EXPECT_TRUE(c.find(c.text, index)) << c.text;
        EXPECT_EQ(index, c.index) << c.text;
    }
}

TEST(BuiltinShaderParamNames, UnknownOrDifferentlyCasedNamesAreNotFound)
{
    // A failed lookup must leave the output alone. The value -5 is no index, and it has to survive
    // all four failures to pass the last check.
    int index = -5;
    EXPECT_FALSE(FindBuiltinVectorParam("_MainTex", index));
    EXPECT_FALSE(FindBuiltinVectorParam("_time", index));
    EXPECT_FALSE(FindBuiltinMatrixParam("", index));
    EXPECT_FALSE(FindBuiltinTextureParam("White", index));
    EXPECT_EQ(index, -5);
}

TEST(BuiltinShaderParamNames, EveryCanonicalNameRoundTrips)
{
    // Two equal canonical names in one table would fail here, since a lookup can return only one
    // of their indices.
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(FindBuiltinVectorParam(GetBuiltinVectorParamName(i), index));
        EXPECT_EQ(index, i);
    }
    for (int i = 0; i < kBuiltinMatrixParamCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(FindBuiltinMatrixParam(GetBuiltinMatrixParamName(i), index));
        EXPECT_EQ(index, i);
    }
    for (int i = 0; i < kBuiltinTextureParamCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(FindBuiltinTextureParam(GetBuiltinTextureParamName(i), index));
        EXPECT_EQ(index, i);
    }
}

TEST(BuiltinShaderParamNames, IndicesOutsideTheTablesReadNoninit)
{
    // These are the first index past each table, such as 114 after the last vector entry 113, and
    // one negative index.
    EXPECT_STREQ(GetBuiltinVectorParamName(114), "<noninit>");
    EXPECT_STREQ(GetBuiltinVectorParamName(-1), "<noninit>");
    EXPECT_STREQ(GetBuiltinMatrixParamName(22), "<noninit>");
    EXPECT_STREQ(GetBuiltinTextureParamName(23), "<noninit>");
}

TEST(BuiltinShaderParamNames, ArraySizesStandAtTheFirstElement)
{
    // Element 0 reports the whole array's 8, while element 1 counts as a single value. The matrix
    // array at 6 likewise reports 4 and its second element, 7, reports 1.
    EXPECT_EQ(GetBuiltinVectorParamArraySize(0), 8);
    EXPECT_EQ(GetBuiltinVectorParamArraySize(1), 1);
    EXPECT_EQ(GetBuiltinVectorParamArraySize(24), 8);
    EXPECT_EQ(GetBuiltinVectorParamArraySize(47), 4);
    EXPECT_EQ(GetBuiltinVectorParamArraySize(55), 4);
    EXPECT_EQ(GetBuiltinVectorParamArraySize(87), 6);
    EXPECT_EQ(GetBuiltinMatrixParamArraySize(6), 4);
    EXPECT_EQ(GetBuiltinMatrixParamArraySize(7), 1);
}
