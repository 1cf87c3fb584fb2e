/*
 * Checks the tables of built-in shader parameters from both sides: a name resolves to its first
 * index, an index gives back its name and array size, and unknown names or indices are reported as
 * such. The last test checks the values that Init gives a parameter block.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"

namespace
{
// The array size is asked for by index and not by name: index 0 answers 8 for the whole light
// array, while index 3, an element inside it, answers 1.
struct VectorLookupCase
{
    const char* name;
    int index;
    int arraySize;
};

TEST(BuiltinShaderParams, VectorNamesAndArraysResolveToTheirFirstIndex)
{
    const VectorLookupCase cases[] = {
        {"tovan_LightColor", 0, 8},
        {"tovan_LightColor3", 3, 1},
        {"glstate_light2_position", 10, 1},
        {"_ShadowOffsets", 47, 4},
        {"tovan_CameraWorldClipPlanes", 87, 6},
        {"tovan_MotionVectorsParams", 113, 1},
    };
    for (const VectorLookupCase& c : cases)
    {
        int index = -1;
        ASSERT_TRUE(FindBuiltinVector(c.name, &index)) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
        EXPECT_EQ(c.arraySize, GetBuiltinVectorArraySize(index)) << c.name;
    }
}

TEST(BuiltinShaderParams, ShadowMatrixAliasesNameMatrixSix)
{
    for (const char* name : {"_World2Shadow", "tovan_WorldToShadow0", "tovan_World2Shadow0"})
    {
        int index = -1;
        ASSERT_TRUE(FindBuiltinMatrix(name, &index)) << name;
        EXPECT_EQ(6, index) << name;
    }
    int index = -1;
    ASSERT_TRUE(FindBuiltinMatrix("tovan_WorldToShadow", &index));
    EXPECT_EQ(4, GetBuiltinMatrixArraySize(index));
}

TEST(BuiltinShaderParams, OrdinaryNamesAreNotBuiltins)
{
    // A null index pointer goes with these lookups, which only ask whether the name exists; the
    // empty name must not match either.
    for (const char* name : {"_Object2World", "_World2Object", "_MainTex", ""})
    {
        EXPECT_FALSE(FindBuiltinVector(name, nullptr)) << name;
        EXPECT_FALSE(FindBuiltinMatrix(name, nullptr)) << name;
        EXPECT_FALSE(FindBuiltinTexture(name, nullptr)) << name;
        EXPECT_FALSE(FindBuiltinInstancedMatrix(name, nullptr)) << name;
    }
}

TEST(BuiltinShaderParams, NamesOutsideTheTablesAreNoninit)
{
    // 114, 22, 23 and 6 are the first indices past the end of their tables, and -1 tests the lower
    // bound.
    EXPECT_STREQ("<noninit>", GetBuiltinVectorName(114));
    EXPECT_STREQ("<noninit>", GetBuiltinMatrixName(22));
    EXPECT_STREQ("<noninit>", GetBuiltinTextureName(23));
    EXPECT_STREQ("<noninit>", GetBuiltinInstancedMatrixName(6));
    EXPECT_STREQ("<noninit>", GetBuiltinVectorName(-1));
    EXPECT_STREQ("tovan_StereoEyeIndex", GetBuiltinVectorName(111));
    EXPECT_STREQ("tovan_MatrixVP", GetBuiltinInstancedMatrixName(5));
    int index = -1;
    ASSERT_TRUE(FindBuiltinInstancedMatrix("tovan_WorldToObject", &index));
    EXPECT_EQ(1, index);
}

TEST(BuiltinShaderParams, OnlyTheEightArrayNamesAreArrayNames)
{
    int arrays = 0;
    for (const char* name : {"tovan_LightColor", "tovan_LightPosition", "tovan_SpotDirection", "tovan_LightAtten", "_ShadowOffsets",
                             "tovan_ShadowSplitSpheres", "tovan_CameraWorldClipPlanes", "tovan_WorldToShadow"})
        arrays += IsNotBuiltinArrayName(name) ? 0 : 1;
    EXPECT_EQ(8, arrays);
    EXPECT_TRUE(IsNotBuiltinArrayName("tovan_LightColor0"));
    EXPECT_TRUE(IsNotBuiltinArrayName("_World2Shadow"));
}

TEST(BuiltinShaderParams, ValuesStartZeroExceptLightPositionsAndTextures)
{
    BuiltinShaderParamValues values;
    // Filled with a nonzero pattern first, so a field that Init skips cannot pass for zero.
    memset(&values, 0x5A, sizeof(values));
    values.Init();
    EXPECT_EQ(0, values.changed);
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
        EXPECT_EQ(i >= 8 && i < 16 ? 1.0f : 0.0f, values.vectors[i][0]) << i;
    EXPECT_EQ(0.0f, values.vectors[8][1]);
    EXPECT_EQ(0.0f, values.matrices[21].Get(3, 3));
    // The last texture entry shows that the loop over them reaches the end.
    const BuiltinTextureEnv& env = values.textures[22];
    EXPECT_EQ(0, env.textureID);
    EXPECT_EQ(1, env.multiplier);
    EXPECT_EQ(-1, env.samplerIndex);
}
}
