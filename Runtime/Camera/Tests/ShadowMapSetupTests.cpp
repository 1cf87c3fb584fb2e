// Shadow map set-up: sizes from the screen and from a light's own resolution with their caps,
// cascade split distances, map layouts and formats, and receiver bounds that give no map.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Camera/ShadowMapSetup.h"

namespace
{
ShadowDeviceLimits DeviceWithMemory(float megabytes)
{
    ShadowDeviceLimits device;
    device.videoMemoryMB = megabytes;
    // Point lights need a renderable distance format. It is switched on here so that a test can
    // take it away to see the refusal; the other limits keep their defaults.
    device.renderable[kShadowMapFormatRGHalf] = true;
    return device;
}

TEST(ShadowMapSetup, SizesAndCaps)
{
    // The one rect value serves as both width and height fraction, so on a 1920 x 1080 screen the
    // width decides. The shift halves the size once per step.
    struct Case
    {
        const char* name;
        float memory;
        int32_t type;
        float rect;
        int32_t shift;
        int32_t custom;
        int32_t expected;
    };
    // Half the screen gives a spot 2 x 0.5 x 1920 = 1920, rounded up to 2048. The tiny spot gives
    // 19.2, which rounds to 32, shifts down by 3 to 4 and is raised to 16. A custom size ignores
    // both screen and shift: 3000 becomes 4096 even with a shift of 1.
    const Case cases[] = {
        {"custom rounds up", 1024.0f, kShadowLightDirectional, 0.0f, 1, 3000, 4096},
        {"screen capped by little memory at high", 256.0f, kShadowLightDirectional, 0.0f, 1, 0, 2048},
        {"screen capped by little memory at very high", 256.0f, kShadowLightDirectional, 0.0f, 0, 0, 4096},
        {"tiny spot gets the minimum", 1024.0f, kShadowLightSpot, 0.005f, 3, 0, 16},
        {"spot of half the screen", 1024.0f, kShadowLightSpot, 0.5f, 0, 0, 2048},
        {"point of a tenth", 256.0f, kShadowLightPoint, 0.1f, 0, 0, 256},
        {"area lights", 1024.0f, kShadowLightArea, 1.0f, 0, 0, 128},
        {"largest custom is capped", 1024.0f, kShadowLightDirectional, 0.0f, 0, std::numeric_limits<int32_t>::max(), 8192},
        {"largest custom spot is capped", 1024.0f, kShadowLightSpot, 0.0f, 0, std::numeric_limits<int32_t>::max(), 8192},
    };
    for (const Case& c : cases)
    {
        const ShadowDeviceLimits device = DeviceWithMemory(c.memory);
        EXPECT_EQ(CalculateShadowMapSize(device, 1920.0f, 1080.0f, c.type, c.rect, c.rect, c.shift, c.custom), c.expected) << c.name;
    }
}

TEST(ShadowMapSetup, CascadeSplits)
{
    ShadowCascadeSplits splits;
    CalculateShadowCascadeSplits(kShadowLightDirectional, false, true, 4, 0.33f, Vector3f(0.067f, 0.2f, 0.467f), 0.3f, 150.0f, splits);
    ASSERT_EQ(splits.count, 4);
    // Each split is near + fraction x (distance - near), so the first is 0.3 + 0.067 x 149.7 =
    // 10.3299. The list starts at the near plane and ends at the shadow distance. The 0.33 is the
    // two-cascade split and plays no part here.
    const float expected[] = {0.3f, 10.3299f, 30.24f, 70.2099f, 150.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(splits.distances[i], expected[i], 1e-4f) << i;

    CalculateShadowCascadeSplits(kShadowLightDirectional, false, true, 2, 0.25f, Vector3f(), 0.3f, 150.0f, splits);
    ASSERT_EQ(splits.count, 2);
    // With two cascades the last real split is entry 2, at 150. The unused entries go on by a
    // factor of 1.01, to 151.5 and 153.015, so the distances keep rising and lie beyond the shadow
    // distance.
    EXPECT_FLOAT_EQ(splits.distances[3], 150.0f * 1.01f);
    EXPECT_FLOAT_EQ(splits.distances[4], 150.0f * 1.01f * 1.01f);
    EXPECT_FLOAT_EQ(splits.fractions[3], 1.01f);

    // Each row fails one condition for cascades: a perspective camera, a tier that uses them, and
    // a directional light. Four are asked for each time, but a single one reaching to 150 comes
    // back.
    const struct
    {
        int32_t type;
        bool orthographic;
        bool tier;
    } single[] = {{kShadowLightDirectional, true, true}, {kShadowLightDirectional, false, false}, {kShadowLightSpot, false, true}};
    for (const auto& c : single)
    {
        CalculateShadowCascadeSplits(c.type, c.orthographic, c.tier, 4, 0.25f, Vector3f(0.1f, 0.2f, 0.5f), 0.3f, 150.0f, splits);
        EXPECT_EQ(splits.count, 1);
        EXPECT_FLOAT_EQ(splits.distances[1], 150.0f);
    }
}

TEST(ShadowMapSetup, LayoutsAndFormats)
{
    ShadowDeviceLimits device = DeviceWithMemory(1024.0f);
    ShadowMapLayout layout;
    ASSERT_TRUE(ChooseShadowMapLayout(device, kShadowLightDirectional, 2048, 2, layout));
    // Two cascades lie side by side, so the map is twice as wide as high; four fill a square.
    EXPECT_EQ(layout.width, 2 * layout.height);
    EXPECT_EQ(layout.format, kShadowMapFormatShadowMap);
    ASSERT_TRUE(ChooseShadowMapLayout(device, kShadowLightDirectional, 2048, 4, layout));
    EXPECT_EQ(layout.width, layout.height);

    ASSERT_TRUE(ChooseShadowMapLayout(device, kShadowLightPoint, 512, 1, layout));
    EXPECT_TRUE(layout.isCube);
    EXPECT_EQ(layout.format, kShadowMapFormatRGHalf);

    // Without native shadow maps a spot light falls back to a depth texture. The flag stays off
    // for the rest of the test.
    device.nativeShadowMaps = false;
    ASSERT_TRUE(ChooseShadowMapLayout(device, kShadowLightSpot, 512, 1, layout));
    EXPECT_EQ(layout.format, kShadowMapFormatDepth);

    device.renderToCubemap = false;
    EXPECT_FALSE(ChooseShadowMapLayout(device, kShadowLightPoint, 512, 1, layout));
    // Cube rendering is restored first, so the last refusal can only come from the missing
    // distance format.
    device.renderToCubemap = true;
    device.renderable[kShadowMapFormatRGHalf] = false;
    EXPECT_FALSE(ChooseShadowMapLayout(device, kShadowLightPoint, 512, 1, layout));
}

TEST(ShadowMapSetup, ReceiverBounds)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f min;
        Vector3f max;
        bool none;
    };
    // The first row is the usual empty box, with minimum and maximum swapped at infinity. The next
    // two show that either half of it is enough, and the last two that a single NaN or infinite
    // component is too. Only the finite box gives a map.
    const Case cases[] = {
        {Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf), true},
        {Vector3f(inf, inf, inf), Vector3f(1.0f, 1.0f, 1.0f), true},
        {Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(-inf, -inf, -inf), true},
        {Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f), false},
        {Vector3f(-1.0f, nan, -1.0f), Vector3f(1.0f, 1.0f, 1.0f), true},
        {Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, inf), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReceiverBoundsGiveNoShadowMap(c.min, c.max), c.none) << c.min.x << " " << c.min.y << " " << c.max.x << " " << c.max.z;
}

TEST(ShadowMapSetup, ShadowsEnabledAndSoftShadowsAllowed)
{
    EXPECT_TRUE(AreShadowsEnabled(true, true, 1, 0.0f, false));
    // This differs from the line above only in the last argument, which makes the same level and
    // zero distance insufficient. The next line passes with that argument set, and the three after
    // it each spoil one of its other values.
    EXPECT_FALSE(AreShadowsEnabled(true, true, 1, 0.0f, true));
    EXPECT_TRUE(AreShadowsEnabled(true, true, 2, 40.0f, true));
    EXPECT_FALSE(AreShadowsEnabled(false, true, 2, 40.0f, true));
    EXPECT_FALSE(AreShadowsEnabled(true, false, 2, 40.0f, true));
    EXPECT_FALSE(AreShadowsEnabled(true, true, 0, 40.0f, true));

    EXPECT_TRUE(AreSoftShadowsAllowed(true, true, 2, 40.0f));
    // Level 1 was enough for shadows in the first check of this test, but soft shadows need more.
    // Each refusal here changes one argument of the allowed call.
    EXPECT_FALSE(AreSoftShadowsAllowed(true, true, 1, 40.0f));
    EXPECT_FALSE(AreSoftShadowsAllowed(true, false, 2, 40.0f));
    EXPECT_FALSE(AreSoftShadowsAllowed(true, true, 2, 0.0f));
}
}
