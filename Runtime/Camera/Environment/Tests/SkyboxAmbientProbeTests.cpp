// The projection of rendered cube faces onto the ambient probe, and the value conversion it uses.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Camera/Environment/SkyboxAmbientProbe.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

TEST(SkyboxAmbientProbe, AUniformSkyOfOneGivesOneInTheFirstCoefficient)
{
    const int size = 64;
    std::vector<float> texels(size_t(size) * size * 3, 1.0f);
    // The value 1.0 is a fixed point of the conversion to linear, so both settings must give the
    // same probe.
    for (bool linearize : {false, true})
    {
        SphericalHarmonicsL2 probe;
        probe.Clear();
        // The faces add into one probe, so the sum reaches 1.0 only after all six; a face left out
        // or weighted wrongly shows up here.
        for (int face = 0; face < 6; ++face)
            AddCubeFaceToProbe(texels.data(), size, 3, face, linearize, probe);
        for (int channel = 0; channel < 3; ++channel)
        {
            // Each channel holds nine consecutive coefficients, so green starts at sh[9] and blue
            // at sh[18].
            EXPECT_NEAR(1.0f, probe.sh[channel * 9], 1e-3f) << "channel " << channel;
            for (int k = 1; k < 9; ++k)
                EXPECT_LT(std::fabs(probe.sh[channel * 9 + k]), 1e-3f) << "channel " << channel << " coefficient " << k;
        }
    }
}

TEST(SkyboxAmbientProbe, ASkyBrightAboveLightsTheUpwardCoefficient)
{
    // Only the +Y face is lit: the y term (coefficient 1) carries it, with the factor's sign.
    const int size = 16;
    std::vector<float> dark(size_t(size) * size * 3, 0.0f);
    std::vector<float> bright(size_t(size) * size * 3, 1.0f);
    SphericalHarmonicsL2 probe;
    probe.Clear();
    for (int face = 0; face < 6; ++face)
        AddCubeFaceToProbe(face == 2 ? bright.data() : dark.data(), size, 3, face, false, probe);
    EXPECT_GT(probe.sh[0], 0.0f);
    // Magnitudes are compared because the sign of coefficient 1 depends on the basis factor.
    EXPECT_GT(std::fabs(probe.sh[1]), std::fabs(probe.sh[2]));
    EXPECT_GT(std::fabs(probe.sh[1]), std::fabs(probe.sh[3]));
}

TEST(SkyboxAmbientProbe, ValuesConvertToLinearWithHdrAboveOne)
{
    struct Case
    {
        float value;
        float expected;
    };
    // The cases cover each branch: 0.04 takes the linear segment (about 0.0031), 0.5 the sRGB
    // curve (about 0.214), and 2.0 a plain 2.2 power (about 4.59).
    const Case cases[] = {{0.0f, 0.0f}, {0.04f, 0.04f / 12.92f}, {0.5f, std::pow((0.5f + 0.055f) / 1.055f, 2.4f)}, {1.0f, 1.0f}, {2.0f, std::pow(2.0f, 2.2f)}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, SkyboxValueToLinear(c.value)) << c.value;
}
