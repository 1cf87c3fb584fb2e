// Shadow caster culling planes of a camera at the origin looking down -z, and of random camera
// and light set-ups: the planes kept, the silhouette edges added, the plane moved through a light
// just behind it, skipped planes, and the volume always holding the frustum.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include "Runtime/Camera/ShadowCullPlanes.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"

namespace
{
// The corners are unprojected through the inverse matrix rather than cut from the planes, so they
// give a second, separate description of the same frustum. The planes face inward: a point inside
// has a distance of zero or more to each of them.
struct TestFrustum
{
    Plane planes[kFrustumPlaneCount];
    Matrix4x4f clipToWorld;
    Vector3f position;
    Vector3f corners[8];
};

TestFrustum MakeFrustum(float fov, float aspect, float nearPlane, float farPlane, const Vector3f& position, const Quaternionf& rotation)
{
    TestFrustum f;
    Matrix4x4f worldToClip;
    worldToClip.SetPerspective(fov, aspect, nearPlane, farPlane);
    Matrix4x4f view;
    // The inverse of the camera's placement takes world points to camera space. Multiplied in on
    // the right of the projection, it is applied first.
    view.SetTRInverse(position, rotation);
    worldToClip *= view;
    ExtractProjectionPlanes(worldToClip, f.planes);
    for (Plane& plane : f.planes)
    {
        // Dividing normal and distance by the same length leaves the plane where it is but makes
        // GetDistanceToPoint return world units. The 0.005 offset and the tolerances in the tests
        // below depend on that.
        const float length = Magnitude(plane.normal);
        plane = Plane(plane.normal / length, plane.distance / length);
    }
    EXPECT_TRUE(worldToClip.InvertGeneral(f.clipToWorld));
    f.position = position;
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i pick the signs of x, y and z, so i = 5 is the clip-space corner (1,
        // -1, 1).
        const Vector3f clip((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
        float r[4];
        for (int row = 0; row < 4; ++row)
            r[row] = f.clipToWorld.Get(row, 0) * clip.x + f.clipToWorld.Get(row, 1) * clip.y + f.clipToWorld.Get(row, 2) * clip.z + f.clipToWorld.Get(row, 3);
        // The unprojected point is homogeneous, so it becomes a world position only after the
        // division by its w.
        f.corners[i] = Vector3f(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    }
    return f;
}

TestFrustum ForwardFrustum()
{
    return MakeFrustum(60.0f, 1.5f, 0.3f, 100.0f, Vector3f(), Quaternionf::Identity());
}

ShadowCullPlaneSet Build(const TestFrustum& f, int32_t lightType, const Vector3f& light, const uint8_t* skip = nullptr)
{
    // All flags zero means that no plane is skipped, which is what a null skip stands for.
    static const uint8_t kNone[kFrustumPlaneCount] = {};
    ShadowCullPlaneSet set;
    BuildShadowCullPlanes(false, f.planes, f.clipToWorld, f.position, lightType, light, 1.0f, 1.0f, set, skip != nullptr ? skip : kNone);
    return set;
}

const int32_t kPointLight = 2;

TEST(ShadowCullPlanes, DirectionalLightAlongTheViewKeepsTheFarPlaneAndItsEdges)
{
    const TestFrustum f = ForwardFrustum();
    const ShadowCullPlaneSet set = Build(f, kShadowCullDirectionalLight, Vector3f(0.0f, 0.0f, -1.0f));
    // The light travels away from the camera, so casters may stand anywhere on the near side. Only
    // the far plane can bound them, and each of its four edges with the side planes adds one more:
    // 1 + 4 = 5.
    ASSERT_EQ(set.count, 5);
    EXPECT_FLOAT_EQ(set.planes[0].normal.z, f.planes[kFrustumPlaneFar].normal.z);
    // An edge plane contains the light direction, here the z axis, so its normal has no z part.
    for (int32_t i = 1; i < 5; ++i)
        EXPECT_NEAR(set.planes[i].normal.z, 0.0f, 1e-5f) << i;
}

TEST(ShadowCullPlanes, PointLightsOnOrJustBehindAPlane)
{
    const TestFrustum f = ForwardFrustum();
    // On the near plane, left of the frustum: the near plane is kept but adds no edge, so only
    // the left plane's side and far edges are added.
    const Vector3f onNear(-5.0f, 0.0f, -0.3f);
    const ShadowCullPlaneSet set = Build(f, kPointLight, onNear);
    // The light lies outside the left plane only, so the other five planes are kept. They come
    // first in the set, and the planes from index 5 on are the added edges, each passing through
    // the light.
    EXPECT_EQ(set.count, 5 + 3);
    for (int32_t i = 5; i < set.count; ++i)
        EXPECT_NEAR(set.planes[i].GetDistanceToPoint(onNear), 0.0f, 1e-3f) << i;

    // 0.005 outside the left plane: the left plane is kept and moved through the light.
    const Plane& left = f.planes[kFrustumPlaneLeft];
    const Vector3f inside(0.0f, 0.0f, -10.0f);
    // Stepping back by the plane's own distance lands on the plane, and the extra 0.005 ends just
    // outside, at a signed distance of -0.005. Adding 0.005 to the plane's distance brings that
    // back to zero.
    const Vector3f behind = inside - left.normal * (left.GetDistanceToPoint(inside) + 0.005f);
    const ShadowCullPlaneSet shifted = Build(f, kPointLight, behind);
    ASSERT_GE(shifted.count, 1);
    EXPECT_NEAR(shifted.planes[0].distance, left.distance + 0.005f, 1e-4f);
    EXPECT_NEAR(shifted.planes[0].GetDistanceToPoint(behind), 0.0f, 1e-4f);
}

TEST(ShadowCullPlanes, SkippingEveryPlaneGivesNone)
{
    const uint8_t all[kFrustumPlaneCount] = {1, 1, 1, 1, 1, 1};
    const TestFrustum f = ForwardFrustum();
    // A skipped plane must not leave silhouette edges behind either, so the count is zero for both
    // kinds of light.
    EXPECT_EQ(Build(f, kShadowCullDirectionalLight, Vector3f(0.3f, -1.0f, 0.2f), all).count, 0);
    EXPECT_EQ(Build(f, kPointLight, Vector3f(30.0f, 4.0f, 10.0f), all).count, 0);
}

TEST(ShadowCullPlanes, RandomSetUpsStayWithinTenPlanesAndHoldTheFrustum)
{
    // The fixed seed makes runs of the same build draw the same set-ups, so the iteration number
    // in a failure message is enough to find the case again.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int iteration = 0; iteration < 100000; ++iteration)
    {
        Quaternionf rotation(unit(random), unit(random), unit(random), unit(random));
        const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w);
        // A quaternion this short would lose its precision when normalised, so the draw is
        // dropped. It still uses up an iteration.
        if (length < 0.1f)
            continue;
        rotation = Quaternionf(rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length);
        // The near plane falls between 0.1 and 1.9, the field of view between 30 and 110 degrees,
        // the aspect between 0.5 and 2.5, and the far plane 5 to 45 units beyond the near one.
        const float nearPlane = 0.1f + 0.9f * (unit(random) + 1.0f);
        const TestFrustum f = MakeFrustum(30.0f + 40.0f * (unit(random) + 1.0f), 0.5f + (unit(random) + 1.0f), nearPlane,
                                          nearPlane + 5.0f + 20.0f * (unit(random) + 1.0f), Vector3f(unit(random), unit(random), unit(random)) * 10.0f,
                                          rotation);
        const bool directional = (iteration & 1) == 0;
        Vector3f light = Vector3f(unit(random), unit(random), unit(random)) * (directional ? 1.0f : 60.0f);
        if (directional)
        {
            if (Magnitude(light) < 0.1f)
                continue;
            light = Normalize(light);
        }
        const ShadowCullPlaneSet set = Build(f, directional ? kShadowCullDirectionalLight : kPointLight, light);
        ASSERT_LE(set.count, kMaxShadowCullPlanes);
        // Point lights are checked for the plane count only; the containment check below is for
        // directional lights.
        if (!directional)
            continue;
        // The frustum is convex, so if its eight corners are inside a plane, all of it is. The
        // tolerance grows with the corner's distance from the origin, as float error does: 0.005
        // at 50 units.
        for (int32_t p = 0; p < set.count; ++p)
            for (const Vector3f& corner : f.corners)
                ASSERT_GE(set.planes[p].GetDistanceToPoint(corner), -1e-4f * std::max(1.0f, Magnitude(corner))) << iteration << " plane " << p;
    }
}
}
