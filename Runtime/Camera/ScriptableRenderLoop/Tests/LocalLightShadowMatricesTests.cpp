// Spot and point light shadow matrices for pipelines: near and far planes, the face field of view,
// the face planes through the light, and every refusal with its cleared outputs.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ScriptableRenderLoop/LocalLightShadowMatrices.h"
#include "Runtime/Camera/ShadowCascades.h"
#include "Runtime/Camera/Light/SharedLightData.h"

namespace
{
// Computes shadow matrices for spot and point lights in a hand-made cull and checks them by taking
// the near plane, far plane and field of view back out of the projection. AddLight appends a
// visible light and returns its index; Spot and Point fill the output members with garbage, call
// the function under test and leave its results in view, projection and split for the test to
// read. All lights stand at this one point, which is off the origin on each axis, so that a
// missing translation shows.
const Vector3f kLightPosition(3, 4, 5);

// With p(2,2) = -(f+n)/(f-n) and p(2,3) = -2fn/(f-n), subtracting 1 leaves -2f/(f-n), so the
// quotient is n. For n = 1 and f = 3 the elements are -2 and -3, and -3 / -3 gives 1.
float ProjectionNear(const Matrix4x4f& p) { return p.Get(2, 3) / (p.Get(2, 2) - 1.0f); }
// Adding 1 leaves -2n/(f-n), so the quotient is f: with the same numbers, -3 / -1 gives 3.
float ProjectionFar(const Matrix4x4f& p) { return p.Get(2, 3) / (p.Get(2, 2) + 1.0f); }
// Element (1,1) is the cotangent of half the angle; a value of 1 means 90 degrees.
float VerticalFovDegrees(const Matrix4x4f& p) { return 2.0f * std::atan(1.0f / p.Get(1, 1)) * 180.0f / 3.14159265f; }

class LocalLightShadowMatricesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cull = CreateCullResults();
        // One caster list, which casterIndex 0 refers to. It stays empty, as the matrices are
        // expected without visible casters too.
        cull->shadowCasters.resize_initialized(1);
    }
    void TearDown() override { DestroyCullResults(cull); }

    // Index of the new visible light.
    int32_t AddLight(int32_t type, int32_t casterIndex, float range = 10.0f, float shadowNear = 0.2f)
    {
        // The reference from Create passes to the cull's entry, so nothing is added or released
        // here.
        SharedLightData* light = SharedLightData::Create(kMemDefault);
        light->m_Type = type;
        light->m_Range = range;
        light->m_Shadows.m_NearPlane = shadowNear;
        // The cotangent of half of 60 degrees, about 1.732. It is also set on point lights, whose
        // field of view does not follow it.
        light->m_SpotCotangent = 1.0f / std::tan(0.5f * 60.0f * 3.14159265f / 180.0f);
        light->m_LocalToWorld.SetTranslate(kLightPosition);
        // Must stay the inverse of the matrix above; for a plain translation that is the negated
        // offset. The light's axes remain those of the world.
        light->m_WorldToLocal.SetTranslate(-kLightPosition);
        ActiveLight active;
        std::memset(static_cast<void*>(&active), 0, sizeof(active));
        active.light = light;
        active.shadowCasterIndex = casterIndex;
        cull->activeLights.lights.push_back(active);
        return int32_t(cull->activeLights.lights.size()) - 1;
    }

    // Makes sure that results of an earlier call cannot pass for new ones. The bytes 0x7F give
    // large finite floats, which equal neither zero nor minus infinity.
    void Garble()
    {
        view.SetScale(Vector3f(7, 7, 7));
        projection = view;
        std::memset(static_cast<void*>(&split), 0x7F, sizeof(split));
    }
    bool Spot(int32_t light)
    {
        Garble();
        return ComputeSpotShadowMatricesAndCullingPrimitives(*cull, light, view, projection, split);
    }
    // The bias is in degrees and widens the face's 90.
    bool Point(int32_t light, int32_t face, float bias = 0.0f)
    {
        Garble();
        return ComputePointShadowMatricesAndCullingPrimitives(*cull, light, face, bias, view, projection, split);
    }

    // Cleared does not mean all zero: the matrices are exact identities, and the sphere's w is
    // minus infinity.
    void ExpectClearedOutputs()
    {
        EXPECT_TRUE(view.IsIdentity(0.0f));
        EXPECT_TRUE(projection.IsIdentity(0.0f));
        EXPECT_EQ(split.cullingPlaneCount, 0);
        // Goes over the whole fixed array, not just the first cullingPlaneCount entries, as that
        // count is 0 here.
        for (const Plane& plane : split.cullingPlanes)
            EXPECT_TRUE(plane.normal.x == 0 && plane.normal.y == 0 && plane.normal.z == 0 && plane.distance == 0);
        EXPECT_EQ(split.cullingSphere.x, 0.0f);
        EXPECT_EQ(split.cullingSphere.w, -std::numeric_limits<float>::infinity());
    }

    CullResults* cull = nullptr;
    Matrix4x4f view, projection;
    ShadowSplitData split;
};

TEST_F(LocalLightShadowMatricesTest, NearPlaneFollowsRangeAndShadowNearPlane)
{
    struct Case
    {
        float range, shadowNear, expectedNear;
    };
    // The expected values fit the larger of the shadow near plane and a floor of 1 percent of the
    // range, itself capped at 0.1. Range 5 gives the floor 0.05, which beats 0.01 but not 0.2;
    // range 100 would give 1 and is held at 0.1, which 0.3 exceeds.
    const Case cases[] = {{5, 0.2f, 0.2f}, {5, 0.01f, 0.05f}, {100, 0.01f, 0.1f}, {100, 0.3f, 0.3f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " near " << c.shadowNear);
        const int32_t spot = AddLight(kLightSpot, 0, c.range, c.shadowNear);
        const int32_t point = AddLight(kLightPoint, 0, c.range, c.shadowNear);
        ASSERT_TRUE(Spot(spot));
        EXPECT_NEAR(ProjectionNear(projection), c.expectedNear, 1e-4 * c.range);
        // Looser than the near plane's tolerance, because the divisor is a small difference: with
        // near 0.1 and far 100, p(2,2) + 1 is only about -0.002, and float rounding weighs more.
        EXPECT_NEAR(ProjectionFar(projection), c.range, 1e-3 * c.range);
        ASSERT_TRUE(Point(point, 0));
        EXPECT_NEAR(ProjectionNear(projection), c.expectedNear, 1e-4 * c.range);
        // A point light's far plane lies 1 percent past its range, 101 for a range of 100, while a
        // spot light's lies at the range itself.
        EXPECT_NEAR(ProjectionFar(projection), c.range * 1.01f, 1e-3 * c.range);
    }
}

TEST_F(LocalLightShadowMatricesTest, SpotViewLooksDownTheLightAxisWithItsCone)
{
    const int32_t spot = AddLight(kLightSpot, 0);
    ASSERT_TRUE(Spot(spot));
    // A point one unit ahead of the light along its local +z lies at view z = -1.
    const Vector3f ahead = view.MultiplyPoint3(kLightPosition + Vector3f(0, 0, 1));
    EXPECT_NEAR(ahead.x, 0.0f, 1e-5);
    EXPECT_NEAR(ahead.z, -1.0f, 1e-5);
    EXPECT_NEAR(VerticalFovDegrees(projection), 60.0f, 1e-3);
    // A spot light gets no planes, yet the split must still be written, since Spot filled it with
    // garbage before the call.
    EXPECT_EQ(split.cullingPlaneCount, 0);
    EXPECT_EQ(split.cullingSphere.w, -std::numeric_limits<float>::infinity());
}

TEST_F(LocalLightShadowMatricesTest, FieldOfViewBiasWidensThePointFace)
{
    const int32_t point = AddLight(kLightPoint, 0);
    // 90 degrees for a cube face plus the bias of 2 gives 92.
    ASSERT_TRUE(Point(point, 3, 2.0f));
    EXPECT_NEAR(VerticalFovDegrees(projection), 92.0f, 1e-3);
}

TEST_F(LocalLightShadowMatricesTest, FacePlanesPassThroughTheLightAndFaceTheirAxis)
{
    const int32_t point = AddLight(kLightPoint, 0);
    ASSERT_TRUE(Point(point, 0));
    ASSERT_EQ(split.cullingPlaneCount, 4);
    for (int k = 0; k < 4; ++k)
    {
        const Plane& plane = split.cullingPlanes[k];
        // The signed distance of the light from the plane; zero means that the plane passes
        // through it.
        const float atLight = Dot(plane.normal, kLightPosition) + plane.distance;
        EXPECT_NEAR(atLight, 0.0f, 1e-5);
        // Only the signs count: one unit along +X must be inside all four planes, and one unit the
        // other way outside them all.
        const float alongX = Dot(plane.normal, kLightPosition + Vector3f(1, 0, 0)) + plane.distance;
        EXPECT_GT(alongX, 0.0f);
        const float againstX = Dot(plane.normal, kLightPosition - Vector3f(1, 0, 0)) + plane.distance;
        EXPECT_LT(againstX, 0.0f);
    }
    // Face 0 looks along +X: a point ahead of the light on +X is in front of the view.
    EXPECT_LT(view.MultiplyPoint3(kLightPosition + Vector3f(2, 0, 0)).z, 0.0f);
}

TEST_F(LocalLightShadowMatricesTest, RefusalsClearEveryOutput)
{
    const int32_t spot = AddLight(kLightSpot, 0);
    const int32_t point = AddLight(kLightPoint, 0);
    const int32_t unshadowedSpot = AddLight(kLightSpot, -1);
    const int32_t unshadowedPoint = AddLight(kLightPoint, -1);
    // The first index past the end, 4 with the lights added above.
    const int32_t visibleCount = int32_t(cull->activeLights.lights.size());
    struct Case
    {
        const char* name;
        bool spot;
        int32_t light, face;
    };
    const Case cases[] = {
        {"spot without shadows", true, unshadowedSpot, 0}, {"point without shadows", false, unshadowedPoint, 0},
        {"spot call on a point light", true, point, 0},     {"point call on a spot light", false, spot, 0},
        {"face 6", false, point, 6},                        {"face -1", false, point, -1},
        {"spot index past the lights", true, visibleCount, 0}, {"point index past the lights", false, visibleCount, 0},
        {"negative index", true, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The face is used only by the point rows; the spot rows carry a 0 that nothing reads.
        EXPECT_FALSE(c.spot ? Spot(c.light) : Point(c.light, c.face));
        ExpectClearedOutputs();
    }
}
}
