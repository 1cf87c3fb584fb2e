// The environment cube from the scene's ambient settings and the hash that says when it must be
// captured again.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/GI/Enlighten/Inputs/GIEnvironment.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Testing/Camera/LightingTestSupport.h"

namespace
{
// Puts fresh RenderSettings into the manager slot for each test. The capture and the hash take no
// settings as arguments, so a test changes the settings object and calls them again to see the
// effect.
class GIEnvironmentTest : public lightingtest::LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        settings = NewObject<RenderSettings>();
        settings->Reset();
        SetManagerInContext(kRenderSettingsSlot, settings);
    }
    void TearDown() override
    {
        // The slot is emptied first so that it never points at a destroyed object. The skybox goes
        // after the settings that may refer to it, and the base class is torn down last.
        SetManagerInContext(kRenderSettingsSlot, nullptr);
        DestroySingleObject(settings);
        // Only a test that needs a skybox creates one.
        if (skybox != nullptr)
            DestroySingleObject(skybox);
        LightingTest::TearDown();
    }
    std::vector<float> Capture()
    {
        // Filled with -1 so that a texel the capture leaves unwritten fails FaceIs, which wants an
        // alpha of exactly 1.
        std::vector<float> cube(6 * kSize * kSize * 4, -1.0f);
        EXPECT_TRUE(CaptureGIEnvironment(kSize, cube.data()));
        return cube;
    }
    static bool FaceIs(const std::vector<float>& cube, int face, float r, float g, float b, float tolerance = 0.0f)
    {
        for (int t = 0; t < kSize * kSize; ++t)
        {
            // Faces follow one another, four floats to a texel: with kSize 2, face 3 starts at
            // texel 12, float 48.
            const float* texel = &cube[(size_t(face) * kSize * kSize + t) * 4];
            // The tolerance covers colour only, and its default of 0 asks for an exact match.
            if (std::fabs(texel[0] - r) > tolerance || std::fabs(texel[1] - g) > tolerance || std::fabs(texel[2] - b) > tolerance || texel[3] != 1.0f)
                return false;
        }
        return true;
    }

    static const int kSize = 2;
    RenderSettings* settings = nullptr;
    Material* skybox = nullptr;
};
}

TEST_F(GIEnvironmentTest, ThreeColoursLightTheirFacesAndAFlatColourEveryFace)
{
    settings->SetAmbientMode(1);
    // Channels of 0 and 1 come through the gamma conversion unchanged, so these faces can be
    // compared exactly.
    settings->SetAmbientColors(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1));
    std::vector<float> cube = Capture();
    EXPECT_TRUE(FaceIs(cube, 2, 1, 0, 0)) << "+Y takes the sky";
    EXPECT_TRUE(FaceIs(cube, 3, 0, 0, 1)) << "-Y takes the ground";
    for (int face : {0, 1, 4, 5})
        EXPECT_TRUE(FaceIs(cube, face, 0, 1, 0)) << "face " << face << " takes the equator";

    // A flat colour ignores the intensity; mode 0 without a skybox is the flat colour.
    for (int mode : {3, 0})
        for (float intensity : {1.0f, 3.0f})
        {
            settings->SetAmbientMode(mode);
            // The flat colour is the sky colour. Its 0.5 is a gamma value and arrives in the cube
            // as linear 0.2140; had an intensity of 3 been applied, it would be about 0.642.
            settings->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
            settings->SetAmbientIntensity(intensity);
            cube = Capture();
            for (int face = 0; face < 6; ++face)
                EXPECT_TRUE(FaceIs(cube, face, 0.2140f, 0.2140f, 0.2140f, 5e-5f)) << "mode " << mode << " face " << face;
        }
    // Without a buffer to write to, the capture reports failure.
    EXPECT_FALSE(CaptureGIEnvironment(kSize, nullptr));
}

TEST_F(GIEnvironmentTest, TheIntensityChangesTheHashOnlyWithASkybox)
{
    skybox = NewObject<Material>();
    struct Case
    {
        int32_t mode;
        bool withSkybox;
        // Whether raising the intensity must change the hash: only mode 0 with a skybox uses it.
        // Modes 1 and 3 ignore it even while a skybox is set.
        bool intensityCounts;
    } cases[] = {{0, true, true}, {0, false, false}, {1, true, false}, {3, true, false}};
    for (const Case& c : cases)
    {
        settings->SetAmbientMode(c.mode);
        settings->SetSkyboxMaterial(c.withSkybox ? skybox : nullptr);
        settings->SetAmbientIntensity(1.0f);
        // Taken after mode and skybox are set, so the intensity is the only difference between the
        // two hashes.
        const Hash128 before = ComputeEnvironmentHash();
        settings->SetAmbientIntensity(1.5f);
        EXPECT_EQ(ComputeEnvironmentHash() != before, c.intensityCounts) << "mode " << c.mode << " skybox " << c.withSkybox;
    }
    // The colours count wherever they are used, and the mode itself is hashed.
    settings->SetAmbientMode(1);
    const Hash128 trilight = ComputeEnvironmentHash();
    // Mode 1 lights the -Y face with the ground colour, so a new one must lead to a new capture.
    settings->SetAmbientGroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1));
    EXPECT_NE(ComputeEnvironmentHash(), trilight);
    settings->SetAmbientMode(3);
    const Hash128 flat = ComputeEnvironmentHash();
    // Nothing but the mode number changes here, so a differing hash shows that the number itself
    // goes in.
    settings->SetAmbientMode(4);
    EXPECT_NE(ComputeEnvironmentHash(), flat);
}

TEST(GIEnvironmentColours, GammaCurvesMeetTheirEnds)
{
    // The tolerance tells the sRGB curve from a plain power of 2.2, which would give about 0.2176.
    EXPECT_NEAR(GIGammaToLinear(0.5f), 0.2140f, 5e-5f);
    EXPECT_EQ(GIGammaToLinear(1.0f), 1.0f);
    // The sRGB formula carried on past 1 would give about 4.95 here, against 4.59 for the power.
    EXPECT_NEAR(GIGammaToLinear(2.0f), std::pow(2.0f, 2.2f), 1e-5f) << "above 1 the power 2.2";
    // Negative input is clamped to 0, as a fractional power of it would be NaN.
    EXPECT_EQ(GILinearToGamma(-1.0f), 0.0f);
    EXPECT_EQ(GILinearToGamma(1.0f), 1.0f);
    // Below 1 the two functions undo each other.
    EXPECT_NEAR(GILinearToGamma(GIGammaToLinear(0.7f)), 0.7f, 1e-5f);
}
