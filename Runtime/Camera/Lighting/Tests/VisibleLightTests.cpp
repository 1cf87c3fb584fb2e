// Visible light records: group order and counters, the main light, near misses made from empty
// rectangles, spots beyond the far plane, shadows here, and the brightest directional light.
#include <cmath>
#include "Runtime/Camera/Lighting/VisibleLights.h"
#include "Runtime/Testing/Camera/LightingTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

using lightingtest::FindRecord;
using lightingtest::LightCullingTest;

namespace
{
// These tests place lights around a camera at the origin looking along +z, run Cull, and inspect
// the block of light records it returns. The side planes slope at 45 degrees, so a point moved
// sideways by d times the square root of 2 from a plane is d units away from it, and positions
// below are built that way. Records come out grouped by kind, with a counter for each group, and
// tests find a light's record through its shared data. The last test queries the brightest
// directional light directly, without culling. This constant is the sine and cosine of 45 degrees,
// the half angle of a quarter turn.
const float kHalfRootTwo = std::sqrt(0.5f);
// Rotations that turn a light's forward axis (+z) to +y and to -x.
const Quaternionf kFaceUp(-kHalfRootTwo, 0, 0, kHalfRootTwo);
// A quarter turn of -90 degrees about y, which takes (0, 0, 1) to (-1, 0, 0).
const Quaternionf kFaceLeft(0, -kHalfRootTwo, 0, kHalfRootTwo);

class VisibleLightTest : public LightCullingTest
{
protected:
    // The light is already active when its intensity and shadows are set, so its place in the
    // enabled order is the order of these calls.
    Light* Directional(float intensity, int32_t shadows = 0)
    {
        Light* light = NewLightOfType(kLightDirectional);
        light->SetIntensity(intensity);
        light->SetShadows(shadows);
        return light;
    }
    // Hands back the same light, so a turn can wrap the call that creates it.
    Light* Turned(Light* light, const Quaternionf& rotation)
    {
        light->GetGameObject().QueryComponent<Transform>()->SetRotation(rotation);
        return light;
    }
    // Records point at shared light data rather than at Light objects, so expected orders are
    // written as data pointers.
    std::vector<const SharedLightData*> Order(const ActiveLights& block)
    {
        std::vector<const SharedLightData*> order;
        for (const ActiveLight& record : block.lights)
            order.push_back(record.light);
        return order;
    }
};
}

// The lights are created in the reverse of the expected order, so the result must come from the
// grouping: directional lights with the main one first, then spots, points, near-miss spots and
// near-miss points.
TEST_F(VisibleLightTest, GroupsFollowTheirOrderWithTheirCounters)
{
    const float root2 = std::sqrt(2.0f);
    // The point lies 3 units above the top plane and its range is 2, so its sphere stops 1 unit
    // short of the view. That is close enough to be kept as a near miss.
    Light* nearMissPoint = NewLightOfType(kLightPoint, Vector3f(0, 50 + 3 * root2, 50));
    nearMissPoint->SetRange(2.0f);
    Light* nearMissSpot = NewLightOfType(kLightSpot, Vector3f(0, 50 + 3 * root2, 50));
    nearMissSpot->SetRange(2.0f);
    Light* point = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    Light* spot = NewLightOfType(kLightSpot, Vector3f(0, 0, 10));
    Light* dim = Directional(0.5f);
    Light* bright = Directional(1.0f);

    const ActiveLights& block = Cull();
    EXPECT_EQ(Order(block), (std::vector<const SharedLightData*>{&bright->GetLightData(), &dim->GetLightData(), &spot->GetLightData(),
                                                                &point->GetLightData(), &nearMissSpot->GetLightData(), &nearMissPoint->GetLightData()}));
    EXPECT_TRUE(block.hasMainLight);
    EXPECT_EQ(block.numDirLights, 2u);
    EXPECT_EQ(block.numSpotLights, 1u);
    EXPECT_EQ(block.numPointLights, 1u);
    EXPECT_EQ(block.numOffScreenSpotLights, 1u);
    EXPECT_EQ(block.numOffScreenPointLights, 1u);

    const ActiveLight& main = block.lights[0];
    EXPECT_EQ(main.lightType, kLightDirectional);
    EXPECT_EQ(main.shadowCasterIndex, -1);
    EXPECT_TRUE(main.isOnScreen);
    // A directional light reaches everywhere, so its bounds are infinite and its rectangle spans
    // the full width.
    EXPECT_TRUE(std::isinf(main.boundingBox.m_Extent.x));
    EXPECT_FLOAT_EQ(main.screenRect[1].width, 1.0f);
    EXPECT_FLOAT_EQ(main.luminance, 1.0f);
    // Every record holds a reference of its light's data.
    EXPECT_EQ(bright->GetLightData().GetRefCount(), 2);
}

// The highest score wins and a tie goes to the light enabled first. Shadows multiply the score by
// 16, so intensity 1 with shadows scores 16 and beats a plain 4. Render mode 2 rules a light out
// as main, whatever its score, but it still gets a record.
TEST_F(VisibleLightTest, MainLightRule)
{
    struct Case
    {
        const char* what;
        float intensities[2];
        int32_t shadows[2];
        int32_t renderModes[2];
        int32_t main;   // index of the main light, -1 for none
    };
    const Case cases[] = {
        {"equal scores: the first enabled", {1.0f, 1.0f}, {0, 0}, {0, 0}, 0},
        {"brighter wins", {0.5f, 1.0f}, {0, 0}, {0, 0}, 1},
        {"shadows count 16 times", {4.0f, 1.0f}, {0, 1}, {0, 0}, 1},
        {"render mode 2 is never main", {4.0f, 1.0f}, {0, 0}, {2, 0}, 1},
        {"render mode 2 alone", {4.0f, 1.0f}, {0, 0}, {2, 2}, -1},
    };
    for (const Case& c : cases)
    {
        Light* lights[2];
        for (int i = 0; i < 2; ++i)
        {
            lights[i] = Directional(c.intensities[i], c.shadows[i]);
            lights[i]->GetLightData().m_RenderMode = c.renderModes[i];
        }
        const ActiveLights& block = Cull();
        EXPECT_EQ(block.hasMainLight, c.main >= 0) << c.what;
        ASSERT_EQ(block.lights.size(), 2u) << c.what;
        // With no main light, the records keep the order in which the lights were enabled, so the
        // first light is expected in front.
        EXPECT_EQ(block.lights[0].light, &lights[c.main >= 0 ? c.main : 0]->GetLightData()) << c.what;
        // The shadow flag covers all directional lights, not just the main one.
        EXPECT_EQ(block.hasDirShadowLights, c.shadows[0] + c.shadows[1] != 0) << c.what;
        // Takes this case's pair off the list, so the next case culls exactly two lights.
        for (Light* light : lights)
            light->GetGameObject().Deactivate(kNormalDeactivate);
    }
}

// The sphere of radius 5 reaches into the view from 1 unit above it, but the cone points up and
// covers none of the screen. The empty rectangle moves the light out of the visible spots, so one
// counter reads 0 and the near-miss counter reads 1.
TEST_F(VisibleLightTest, VisibleSpotWithAnEmptyRectangleBecomesANearMiss)
{
    // One unit above the top plane, shining away from the view.
    Light* spot = Turned(NewLightOfType(kLightSpot, Vector3f(0, 20 + std::sqrt(2.0f), 20)), kFaceUp);
    spot->SetRange(5.0f);
    const ActiveLights& block = Cull();
    EXPECT_EQ(block.numSpotLights, 0u);
    ASSERT_EQ(block.numOffScreenSpotLights, 1u);
    const ActiveLight* record = FindRecord(block, spot);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->listSelector, kActiveLightNearMiss);
    EXPECT_FLOAT_EQ(record->fade, 1.0f);
    EXPECT_EQ(record->screenRect[0].width, 0.0f);
}

// In contrast to the upward spot above, an empty rectangle does not make this one a near miss: it
// stays in the visible spot group, marked as off screen. Shadows are requested on the light, yet
// the record refuses them.
TEST_F(VisibleLightTest, SpotBeyondTheFarPlaneIsOffScreenAndCastsNoShadows)
{
    // Half a unit right of the right plane, ten beyond the far plane, shining back into view.
    Light* spot = Turned(NewLightOfType(kLightSpot, Vector3f(110 + 0.5f * std::sqrt(2.0f), 0, 110)), kFaceLeft);
    spot->SetRange(2.0f);
    spot->SetShadows(1);
    const ActiveLights& block = Cull();
    ASSERT_EQ(block.numSpotLights, 1u) << "visible by its sphere";
    const ActiveLight* record = FindRecord(block, spot);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->isOnScreen);
    EXPECT_FALSE(record->castsShadows);
    EXPECT_EQ(record->screenRect[0].width, 0.0f);
    EXPECT_EQ(record->screenRect[0].height, 0.0f);
    EXPECT_TRUE(record->intersectsFar);
}

// A light may cast shadows here when it is within the shadow distance and, if a culling sphere is
// in force, inside that sphere too. The aside light is about 39 units from the camera and passes
// the first test, while the one at 80 fails it.
TEST_F(VisibleLightTest, ShadowsHereFollowDistanceAndTheCullingSphere)
{
    Light* nearLight = NewLightOfType(kLightPoint, Vector3f(0, 0, 10));
    nearLight->SetRange(1.0f);
    Light* farLight = NewLightOfType(kLightPoint, Vector3f(0, 0, 80));
    farLight->SetRange(1.0f);
    Light* aside = NewLightOfType(kLightPoint, Vector3f(25, 0, 30));
    aside->SetRange(1.0f);

    const ActiveLights& plain = Cull();
    EXPECT_TRUE(FindRecord(plain, nearLight)->castsShadows);
    EXPECT_TRUE(FindRecord(plain, aside)->castsShadows);
    EXPECT_FALSE(FindRecord(plain, farLight)->castsShadows) << "beyond the shadow distance";

    view.input.cullingSphereValid = 1;
    // From this centre the near light is 10 units away, within the radius of 15. The aside light
    // is about 26.9 away, and its range of 1 does not bring it back inside.
    view.input.cullingSphereCenter = Vector3f(0, 0, 20);
    view.input.cullingSphereRadius = 15.0f;
    // The square is a separate input, so it has to be changed together with the radius.
    view.input.cullingSphereRadiusSquared = 225.0f;
    const ActiveLights& sphered = Cull();
    EXPECT_TRUE(FindRecord(sphered, nearLight)->castsShadows);
    EXPECT_FALSE(FindRecord(sphered, aside)->castsShadows) << "outside the culling sphere";

    view.input.shadowDistance = 0.1f;
    EXPECT_FALSE(FindRecord(Cull(), nearLight)->castsShadows) << "shadows are not possible";
}

// Among intensities 1, 5, 3 and a point light of 9, the point light is the wrong type and the 5 is
// hidden, so the baked 3 wins. Passing true also skips baked lights and leaves the 1.
TEST_F(VisibleLightTest, BrightestDirectionalLightSkipsHiddenAndBakedLights)
{
    // With no lights at all the result is null, so callers must check it.
    EXPECT_EQ(FindBrightestDirectionalLight(false), nullptr);
    Light* plain = Directional(1.0f);
    Light* hidden = Directional(5.0f);
    hidden->SetHideFlags(61);
    Light* baked = Directional(3.0f);
    baked->GetLightData().m_Lightmapping = kLightmappingBaked;
    NewLightOfType(kLightPoint)->SetIntensity(9.0f);

    EXPECT_EQ(FindBrightestDirectionalLight(false), baked);
    EXPECT_EQ(FindBrightestDirectionalLight(true), plain);
    // This value shares just one bit with the 61 used before, so the light counts again and its 5
    // beats the baked 3.
    hidden->SetHideFlags(1);
    EXPECT_EQ(FindBrightestDirectionalLight(false), hidden) << "only all of the hidden-unsaved bits exclude";
}
