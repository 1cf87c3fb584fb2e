/*
 * Checks the second-order and first-order light coefficients and the conversions between them. The
 * second-order form holds nine floats per colour channel and the first-order form four, with red,
 * green and blue stored one after another. The linear terms are ordered y, z, x in the former and
 * x, y, z in the latter, so conversions must reorder them. Filling arrays with their own indices
 * makes a misplaced coefficient visible.
 */
#include <gtest/gtest.h>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/SphericalHarmonicsL1.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3f.h"

TEST(SphericalHarmonicsL2, AmbientLightEvaluatesToItselfEverywhere)
{
    SphericalHarmonicsL2 sh;
    sh.Clear();
    sh.AddAmbientLight(ColorRGBAf(1, 1, 1));
    const Vector3f directions[3] = {Vector3f(0, 0, 1), Vector3f(0.6f, -0.8f, 0), Vector3f(-1, 0, 0)};
    ColorRGBAf out[3];
    sh.Evaluate(directions, 3, out);
    for (const ColorRGBAf& c : out)
        EXPECT_EQ(c, ColorRGBAf(1, 1, 1, 1));
}

TEST(SphericalHarmonicsL2, DirectionalLightAlongZ)
{
    SphericalHarmonicsL2 sh;
    sh.Clear();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 0, 0));
    for (int i = 0; i < 27; ++i)
    {
        // A light along z has no x or y part, so just the constant, the z term and the 3z² - 1
        // term are set. Green and blue, from index 9 on, stay 0 because the light is pure red.
        bool changed = i == 0 || i == 2 || i == 6;
        EXPECT_EQ(sh.sh[i] != 0.0f, changed) << i;
    }
    // The light is brightest where it comes from.
    const Vector3f directions[2] = {Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    ColorRGBAf out[2];
    sh.Evaluate(directions, 2, out);
    EXPECT_GT(out[0].r, out[1].r);
    EXPECT_EQ(out[0].g, 0.0f);
}

TEST(SphericalHarmonicsL2, ShaderFormAndSums)
{
    SphericalHarmonicsL2 sh;
    sh.Clear();
    float constants[SphericalHarmonicsL2::kShaderConstantCount];
    sh.GetShaderConstants(constants);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(constants[i], 0.0f);
    EXPECT_EQ(constants[27], 1.0f);

    for (int i = 0; i < 27; ++i)
        sh.sh[i] = float(i);
    sh.GetShaderConstants(constants);
    // Green starts at 9, so x, y and z are 12, 10 and 11. The -1 of its 3z² - 1 term (index 15) is
    // folded into the constant, giving 9 - 15.
    const float greenA[4] = {12, 10, 11, 9 - 15};
    // Blue starts at 18; the factor 3 of the same term goes to the z² slot, giving 3 * 24.
    const float blueB[4] = {22, 23, 3 * 24, 25};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(constants[4 + i], greenA[i]);
        EXPECT_EQ(constants[20 + i], blueB[i]);
    }
    EXPECT_EQ(constants[24], 8.0f);
    EXPECT_EQ(constants[26], 26.0f);

    SphericalHarmonicsL2 sum = sh;
    sum += sh;
    // 1 + 1 - 0.5 leaves 1.5 times each coefficient.
    sum.AddWeighted(sh, -0.5f);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(sum.sh[i], float(i) * 1.5f);
}

TEST(SphericalHarmonicsL2, FromL1)
{
    SphericalHarmonicsL1 l1;
    for (int i = 0; i < 12; ++i)
        l1.sh[i] = float(i + 1);
    SphericalHarmonicsL2 sh = SphericalHarmonicsL2::FromL1(l1);
    for (int c = 0; c < 3; ++c)
    {
        const float* k = sh.sh + 9 * c;
        const float* t = l1.sh + 4 * c;
        EXPECT_EQ(k[0], t[0]);
        EXPECT_EQ(k[1], 2 * t[2]);
        EXPECT_EQ(k[2], 2 * t[3]);
        EXPECT_EQ(k[3], 2 * t[1]);
        for (int i = 4; i < 9; ++i)
            EXPECT_EQ(k[i], 0.0f);
    }
    SphericalHarmonicsL2 weighted = sh;
    weighted.AddL1Weighted(l1, 1.0f);
    // Index 10 is green's y term, fed by l1.sh[6] = 7: the conversion gave 14 and the weighted sum
    // adds 14 more, 28 in all.
    EXPECT_EQ(weighted.sh[10], 4 * l1.sh[6]);

    // Back to first order: the constant and linear terms return, the linear ones doubled.
    SphericalHarmonicsL1 back;
    SphericalHarmonicsL1FromL2(back, sh.sh);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ(back.sh[4 * c], l1.sh[4 * c]);
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(back.sh[4 * c + i], 2 * l1.sh[4 * c + i]);
    }
}

TEST(SphericalHarmonicsL1, AddWeightedAndFromL2)
{
    float l2[27];
    for (int i = 0; i < 27; ++i)
        l2[i] = float(i);
    SphericalHarmonicsL1 sh;
    SphericalHarmonicsL1FromL2(sh, l2);
    // Each channel takes its constant and then entries 3, 1 and 2 of its nine; the quadratic
    // entries are dropped.
    const float expected[12] = {0, 3, 1, 2, 9, 12, 10, 11, 18, 21, 19, 20};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(sh.sh[i], expected[i]);

    SphericalHarmonicsL1 sum = sh;
    SphericalHarmonicsL1AddWeighted(sum, sh, 0.5f);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(sum.sh[i], expected[i] * 1.5f);
}
