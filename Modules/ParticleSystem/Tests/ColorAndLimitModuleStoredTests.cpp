// The stored forms of the colour, colour-by-speed, custom-data and velocity-limit modules: the
// fields in stored order (which for the limit differs from the declaration order) and a streamed
// write read back into a fresh module.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Tests/StoredFieldNames.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"

// Stored data is checked on two paths: a walk that collects each module's field names through a
// type tree, and a binary write that is loaded into a second instance. The names are compared as
// exact lists, so renaming, adding or moving a stored field fails here. The round trip covers the
// limit, custom-data and colour-by-speed modules and compares chosen values only. The last test
// reads a newly built module set, without calling Reset() itself, and so pins the defaults.
TEST(ColorAndLimitModulesStored, FieldsInStoredOrder)
{
    TypeTree colorTree, speedTree, customTree, clampTree;
    ColorModule color;
    ColorBySpeedModule speed;
    CustomDataModule custom;
    ClampVelocityModule clamp;
    EXPECT_EQ(StoredFieldNames(color, colorTree), (std::vector<std::string>{"enabled", "gradient"}));
    EXPECT_EQ(StoredFieldNames(speed, speedTree), (std::vector<std::string>{"enabled", "gradient", "range"}));
    // Fifteen names: the enabled flag, then seven for each of the two sets. The digit after the
    // word is the first array index and the one after the underscore the second, so vector1_2
    // stands for vector[1][2].
    EXPECT_EQ(StoredFieldNames(custom, customTree),
        (std::vector<std::string>{"enabled", "mode0", "vectorComponentCount0", "color0", "vector0_0", "vector0_1", "vector0_2", "vector0_3", "mode1",
            "vectorComponentCount1", "color1", "vector1_0", "vector1_1", "vector1_2", "vector1_3"}));
    EXPECT_EQ(StoredFieldNames(clamp, clampTree),
        (std::vector<std::string>{"enabled", "x", "y", "z", "magnitude", "separateAxis", "inWorldSpace", "multiplyDragByParticleSize",
            "multiplyDragByParticleVelocity", "dampen", "drag"}));
}

TEST(ColorAndLimitModulesStored, StreamedWriteReadsBack)
{
    ClampVelocityModule clamp;
    clamp.Reset();
    clamp.SetEnabled(true);
    clamp.separateAxis = true;
    clamp.inWorldSpace = false;
    clamp.multiplyDragByParticleSize = false;
    clamp.dampen = 0.25f;
    clamp.y.Reset(kCurveModeRandomBetweenConstants, 4.0f);
    clamp.drag.Reset(kCurveModeConstant, 3.0f);
    // Not Reset before the read, so the checks below see only what the stream or the constructor
    // put there.
    ClampVelocityModule clampBack;
    ASSERT_TRUE(ReadBinary(WriteBinary(clamp), clampBack));
    EXPECT_TRUE(clampBack.GetEnabled());
    EXPECT_TRUE(clampBack.separateAxis);
    EXPECT_FALSE(clampBack.inWorldSpace);
    EXPECT_FALSE(clampBack.multiplyDragByParticleSize);
    // The test does not set this flag; it expects the true that Reset() leaves.
    EXPECT_TRUE(clampBack.multiplyDragByParticleVelocity);
    EXPECT_EQ(clampBack.dampen, 0.25f);
    EXPECT_EQ(clampBack.y.GetMode(), kCurveModeRandomBetweenConstants);
    EXPECT_EQ(clampBack.y.GetScalar(), 4.0f);
    EXPECT_EQ(clampBack.drag.GetScalar(), 3.0f);

    CustomDataModule custom;
    custom.Reset();
    custom.mode[1] = kCustomDataModeColor;
    custom.vectorComponentCount[0] = 3;
    custom.vector[1][2].Reset(kCurveModeConstant, 6.0f);
    // Red 2 and blue -1 lie outside [0, 1]; red must come back as 2, so storing does not clamp it
    // to 1.
    custom.color[1].GetMaxColor() = ColorRGBAf(2.0f, 0.5f, -1.0f, 1.0f);
    CustomDataModule customBack;
    customBack.Reset();
    ASSERT_TRUE(ReadBinary(WriteBinary(custom), customBack));
    EXPECT_EQ(customBack.mode[1], kCustomDataModeColor);
    EXPECT_EQ(customBack.vectorComponentCount[0], 3);
    EXPECT_EQ(customBack.vector[1][2].GetScalar(), 6.0f);
    EXPECT_EQ(customBack.color[1].GetMaxColor().r, 2.0f);

    ColorBySpeedModule speed;
    speed.Reset();
    // The default set checked below has an upper end of 1 and a single gradient, so 7 and the
    // two-gradient state show that the fields were really read.
    speed.range = Vector2f(0.5f, 7.0f);
    speed.gradient.Reset(kGradientModeRandomBetweenGradients);
    speed.gradient.EditMinGradient().SetMode(kGradientModeFixed);
    ColorBySpeedModule speedBack;
    speedBack.Reset();
    ASSERT_TRUE(ReadBinary(WriteBinary(speed), speedBack));
    EXPECT_EQ(speedBack.range.x, 0.5f);
    EXPECT_EQ(speedBack.range.y, 7.0f);
    EXPECT_EQ(speedBack.gradient.GetMode(), kGradientModeRandomBetweenGradients);
    // The pointer can be null, as the last test shows for the maximum gradient in the one-colour
    // state, so it is asserted before it is followed.
    ASSERT_NE(speedBack.gradient.GetMinGradient(), nullptr);
    EXPECT_EQ(speedBack.gradient.GetMinGradient()->GetMode(), kGradientModeFixed);
}

TEST(ColorAndLimitModulesStored, ModuleSetDefaults)
{
    ParticleSystemModules modules;
    EXPECT_FALSE(modules.m_ColorModule.GetEnabled());
    EXPECT_EQ(modules.m_ColorModule.gradient.GetMode(), kGradientModeGradient);
    EXPECT_EQ(modules.m_ColorBySpeedModule.gradient.GetMode(), kGradientModeGradient);
    EXPECT_EQ(modules.m_ColorBySpeedModule.range.y, 1.0f);
    EXPECT_EQ(modules.m_CustomDataModule.vectorComponentCount[1], 4);
    EXPECT_EQ(modules.m_CustomDataModule.color[0].GetMode(), kGradientModeColor);
    EXPECT_EQ(modules.m_CustomDataModule.color[0].GetMaxGradient(), nullptr);
    EXPECT_EQ(modules.m_ClampVelocityModule.magnitude.GetScalar(), 1.0f);
    EXPECT_EQ(modules.m_ClampVelocityModule.drag.GetScalar(), 0.0f);
}
