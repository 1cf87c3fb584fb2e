/*
 * Checks frustum corners recovered from an inverse projection, slices cut between the near and far
 * faces, and the bounding spheres built on such corners, on tetrahedra and on light shapes. The
 * tests share one corner order: 0 to 3 on the near face and 4 to 7 on the far face, with corner i
 * + 4 behind corner i. Expected corners come from constants, while spheres are judged by their
 * geometry, mainly by whether they enclose each corner.
 */
#include <cmath>
#include "Runtime/Geometry/BoundingSpheres.h"
#include "Runtime/Geometry/FrustumCorners.h"
#include "Runtime/Geometry/Tests/GeometryTestSupport.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
#include "Runtime/Geometry/Tests/GeometryReference.inc"

const Vector3f kPerspectiveCorners[8] = {kPerspectiveCorner0, kPerspectiveCorner1, kPerspectiveCorner2, kPerspectiveCorner3,
                                         kPerspectiveCorner4, kPerspectiveCorner5, kPerspectiveCorner6, kPerspectiveCorner7};

Matrix4x4f Perspective(float fieldOfView, float aspect, float nearDistance, float farDistance)
{
    Matrix4x4f m;
    m.SetPerspective(fieldOfView, aspect, nearDistance, farDistance);
    return m;
}

TEST(FrustumCorners, InversePerspectiveGivesViewSpaceCorners)
{
    Matrix4x4f inverse;
    // Without a valid inverse the corners mean nothing, so the test stops here.
    ASSERT_TRUE(Perspective(60.0f, 1.0f, 1.0f, 10.0f).InvertGeneral(inverse));
    Vector3f corners[8];
    ComputeFrustumCorners(inverse, corners);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        // The tolerance grows with depth, as the corner coordinates do: 2e-5 at z = -1 and 2e-4 at
        // z = -10.
        EXPECT_VECTOR3_NEAR(kPerspectiveCorners[i], corners[i], 2e-5f * std::fabs(kPerspectiveCorners[i].z));
    }
    // Pins corner 2 to the upper right without relying on the table.
    EXPECT_GT(corners[2].x, 0.0f);
    EXPECT_GT(corners[2].y, 0.0f);
}

TEST(FrustumCorners, ZeroWZeroesOnlyThatCorner)
{
    // w = x + y + z + 3 vanishes at the cube corner (-1, -1, -1) alone.
    Matrix4x4f m;
    m.SetIdentity();
    // Row 3 produces w. Flipping one coordinate of the corner (-1, -1, -1) already gives w = 1 - 1
    // - 1 + 3 = 2, so the other corners divide normally.
    m.Get(3, 0) = m.Get(3, 1) = m.Get(3, 2) = 1.0f;
    m.Get(3, 3) = 3.0f;
    Vector3f corners[8];
    ComputeFrustumCorners(m, corners);
    EXPECT_TRUE(corners[0] == Vector3f(0.0f, 0.0f, 0.0f));
    for (int i = 1; i < 8; ++i)
        EXPECT_FALSE(corners[i] == Vector3f(0.0f, 0.0f, 0.0f)) << i;
    // Corner 6 is the cube corner (1, 1, 1), where w = 6.
    EXPECT_VECTOR3_NEAR(Vector3f(1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f), corners[6], 1e-7f);
}

TEST(FrustumCorners, SlicesInterpolateBetweenTheFaces)
{
    Vector3f slice[8];
    // Fractions 0 and 1 must return the input corners exactly, not just closely.
    SliceFrustumCorners(kPerspectiveCorners, slice, 0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(slice[i] == kPerspectiveCorners[i]) << i;
    // Equal fractions collapse the slice to a single face, at z = -1 + 0.5 * (-9) = -5.5.
    SliceFrustumCorners(kPerspectiveCorners, slice, 0.5f, 0.5f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(slice[i] == slice[i + 4]) << i;
        EXPECT_NEAR(-5.5f, slice[i].z, 1e-6f);
    }
}

TEST(BoundingSpheres, CircumsphereOfTheUnitTetrahedron)
{
    const Vector3f points[4] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    Vector3f center;
    float radius = 0.0f;
    ComputeTetrahedronCircumsphere(points, center, radius);
    // The centre is equally far from the four points: sqrt(3 * 0.25) = sqrt(0.75).
    EXPECT_VECTOR3_NEAR(Vector3f(0.5f, 0.5f, 0.5f), center, 1e-6f);
    EXPECT_NEAR(std::sqrt(0.75f), radius, 1e-6f);

    // Coplanar points are left to the caller: the result is simply not finite.
    const Vector3f flat[4] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f)};
    ComputeTetrahedronCircumsphere(flat, center, radius);
    EXPECT_FALSE(std::isfinite(center.x) && std::isfinite(radius));
}

// Every corner of the slice lies within the sphere.
void ExpectEnclosesSlice(const Vector3f corners[8], const Vector3f& center, float radius)
{
    // The slack is relative to the radius, since corners that define the sphere lie right on its
    // surface and rounding may put them just outside.
    for (int i = 0; i < 8; ++i)
        EXPECT_LE(Magnitude(corners[i] - center), radius * (1.0f + 1e-5f)) << i;
}

TEST(BoundingSpheres, FrustumSliceSpheres)
{
    // A wide, shallow slice: the far diagonal is the diameter.
    Vector3f wide[8];
    SliceFrustumCorners(kPerspectiveCorners, wide, 0.5f, 0.6f);
    Vector3f center;
    float radius = 0.0f;
    ComputeFrustumBoundingSphere(wide, center, radius);
    // Corners 5 and 7 are opposite each other on the far face, so the expected centre is the
    // middle of that face.
    EXPECT_VECTOR3_NEAR((wide[5] + wide[7]) * 0.5f, center, 1e-5f);
    ExpectEnclosesSlice(wide, center, radius);

    // A long, narrow frustum: the sphere through four corners holds all eight.
    Matrix4x4f inverse;
    ASSERT_TRUE(Perspective(10.0f, 1.0f, 1.0f, 100.0f).InvertGeneral(inverse));
    Vector3f narrow[8];
    ComputeFrustumCorners(inverse, narrow);
    ComputeFrustumBoundingSphere(narrow, center, radius);
    // The centre must have left the far face, which shows that the far diagonal was not used as
    // the diameter here.
    EXPECT_GT(Magnitude(center - (narrow[5] + narrow[7]) * 0.5f), 1.0f);
    ExpectEnclosesSlice(narrow, center, radius);
    // The frustum is symmetric about its axis, so a sphere through two near and two far corners
    // passes through the rest as well.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(radius, Magnitude(narrow[i] - center), radius * 1e-4f) << i;
}

TEST(BoundingSpheres, LightShapes)
{
    Matrix4x4f light;
    light.SetIdentity();
    light.Get(0, 3) = 1.0f; // at (1, 0, 0), looking along +z
    Sphere sphere;
    ComputeConeBoundingSphere(light, sphere, 1.0f, 1.0f);
    EXPECT_EQ(1.0f, sphere.radius);
    // The centre sits one unit along +z from the light and the radius is 1, so the sphere just
    // reaches the light's position.
    EXPECT_TRUE(sphere.center == Vector3f(1.0f, 0.0f, 1.0f));

    Vector3f pyramid[5];
    ComputeSpotPyramidPoints(light, pyramid, 4.0f, 2.0f);
    // Point 0 is the apex. The base lies 4 along +z with half size 2, so x runs from 1 - 2 = -1 to
    // 1 + 2 = 3, and points 1 and 3 are opposite corners.
    EXPECT_TRUE(pyramid[0] == Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(pyramid[1] == Vector3f(-1.0f, -2.0f, 4.0f));
    EXPECT_TRUE(pyramid[3] == Vector3f(3.0f, 2.0f, 4.0f));
}
}
