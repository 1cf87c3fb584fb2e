// Split masks of shadow casters for pipeline-drawn shadows: splits without culling primitives,
// a cube face's side planes, the sphere of a cascade, and split data a script got wrong.
#include <gtest/gtest.h>
#include <limits>
#include <vector>
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterRecords.h"
#include "Runtime/Camera/ScriptableRenderLoop/ShadowSplitCulling.h"
#include "Runtime/Camera/ShadowCascades.h"
#include "Runtime/Math/AABB.h"

namespace
{
ShadowSplitData EmptySplit()
{
    ShadowSplitData split;
    split.Clear();
    return split;
}

ShadowSplitData SphereSplit(const Vector3f& center, float radius)
{
    ShadowSplitData split = EmptySplit();
    split.cullingSphere = Vector4f(center.x, center.y, center.z, radius);
    return split;
}

class ShadowSplitCullingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A light looking down -y: its third axis is (0, -1, 0).
        light.SetIdentity();
        light.Get(1, 1) = 0;
        light.Get(2, 1) = 1;
        light.Get(1, 2) = -1;
        light.Get(2, 2) = 0;
        // A camera box of 100 around the origin; planes face inwards.
        const float kHalf = 100;
        cameraPlanes[0] = Plane(1, 0, 0, kHalf);
        cameraPlanes[1] = Plane(-1, 0, 0, kHalf);
        cameraPlanes[2] = Plane(0, 1, 0, kHalf);
        cameraPlanes[3] = Plane(0, -1, 0, kHalf);
        cameraPlanes[4] = Plane(0, 0, 1, kHalf);
        cameraPlanes[5] = Plane(0, 0, -1, kHalf);
    }

    std::vector<uint32_t> Masks(const std::vector<ShadowSplitData>& splits)
    {
        std::vector<ShadowCasterPart> parts;
        for (const AABB& box : boxes)
            parts.push_back(ShadowCasterPart{&box, 0, 1u, 0, 1});
        CullShadowCasterSplits(parts.data(), parts.size(), light, splits.data(), int32_t(splits.size()), cameraPlanes);
        std::vector<uint32_t> out;
        for (const ShadowCasterPart& part : parts)
            out.push_back(part.splitMask);
        return out;
    }

    Matrix4x4f light;
    Plane cameraPlanes[6];
    std::vector<AABB> boxes = {AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(50, 5, -40), Vector3f(2, 2, 2)),
                               AABB(Vector3f(-80, 0, 80), Vector3f(0.5f, 0.5f, 0.5f))};
};

TEST_F(ShadowSplitCullingTest, SplitsWithoutSpheresOrPlanesKeepEveryCaster)
{
    ShadowSplitData zeroRadius = EmptySplit();
    zeroRadius.cullingSphere.w = 0;
    const std::vector<uint32_t> expected(boxes.size(), 15u);
    EXPECT_EQ(Masks({zeroRadius, zeroRadius, zeroRadius, zeroRadius}), expected);
    // A spot split: no planes and radius -infinity.
    EXPECT_EQ(Masks({EmptySplit()}), std::vector<uint32_t>(boxes.size(), 1u));
}

TEST_F(ShadowSplitCullingTest, CubeFaceDropsCastersBehindOneOfItsPlanes)
{
    // The +X face of a light at the origin: four planes through it, all facing +X.
    const float s = 0.70710677f;
    ShadowSplitData face = EmptySplit();
    face.cullingPlaneCount = 4;
    face.cullingPlanes[0] = Plane(s, s, 0, 0);
    face.cullingPlanes[1] = Plane(s, -s, 0, 0);
    face.cullingPlanes[2] = Plane(s, 0, s, 0);
    face.cullingPlanes[3] = Plane(s, 0, -s, 0);
    // The box at the light touches every plane; the one at +50 x lies inside; the one at -80 x
    // lies wholly behind.
    EXPECT_EQ(Masks({face}), (std::vector<uint32_t>{1u, 1u, 0u}));
}

TEST_F(ShadowSplitCullingTest, CasterInsideTheFirstSphereCastsOnlyIntoIt)
{
    boxes = {AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)), AABB(Vector3f(0, 20, 0), Vector3f(0.1f, 0.1f, 0.1f)),
             AABB(Vector3f(60, 0, 0), Vector3f(0.1f, 0.1f, 0.1f))};
    // The camera's floor is close below the casters, so the shadow of the first ends near it.
    cameraPlanes[2] = Plane(0, 1, 0, 1);
    const std::vector<ShadowSplitData> splits = {SphereSplit(Vector3f(0, 0, 0), 10), SphereSplit(Vector3f(0, 0, 0), 30), SphereSplit(Vector3f(0, 0, 0), 90),
                                                 SphereSplit(Vector3f(0, 0, 0), 200)};
    const std::vector<uint32_t> masks = Masks(splits);
    EXPECT_EQ(masks[0], 1u);
    // Above the first sphere, its shadow falls into it: from the first split to the one that holds it.
    EXPECT_EQ(masks[1], 3u);
    // Outside the first two spheres across the light.
    EXPECT_EQ(masks[2], 4u);
}

TEST_F(ShadowSplitCullingTest, UnreadablePlaneCountsKeepNoCaster)
{
    for (int32_t count : {11, 12, -1, std::numeric_limits<int32_t>::min()})
    {
        SCOPED_TRACE(count);
        ShadowSplitData bad = EmptySplit();
        bad.cullingPlaneCount = count;
        EXPECT_EQ(Masks({EmptySplit(), bad}), std::vector<uint32_t>(boxes.size(), 1u));
    }
    EXPECT_TRUE(IsValidShadowSplitPlaneCount(10));
    EXPECT_FALSE(IsValidShadowSplitPlaneCount(11));
}

TEST_F(ShadowSplitCullingTest, ThirtyTwoSplitsUseTheWholeMask)
{
    const std::vector<ShadowSplitData> splits(32, EmptySplit());
    EXPECT_EQ(Masks(splits), std::vector<uint32_t>(boxes.size(), ~0u));
}
}
