/*
 * Tests raycasts and world bounds on bare geometries and poses, without a scene or the fixture. A
 * table of rays covers hits, misses, a start inside the shape and a NaN origin, and one loop
 * checks every row. Quarter turns are used for the posed shapes because they merely swap axes,
 * which keeps the expected numbers easy to work out by hand.
 */
#include <cmath>
#include "External/PhysicsKit/GeometryQuery.h"
#include "External/PhysicsKit/Tests/KitFixture.h"

namespace kittest
{
namespace
{
// The sine and cosine of 45 degrees, as a quaternion stores half of the turn's angle.
const float kHalf = 0.70710678f;
// A quarter turn about y (local z becomes world x) and about z (local x becomes world y).
const pk::Quat kQuarterAboutY(0.0f, kHalf, 0.0f, kHalf);
const pk::Quat kQuarterAboutZ(0.0f, 0.0f, kHalf, kHalf);

// Compares each component on its own, and prints the label so that a failure names its case.
void ExpectVec(const pk::Vec3& got, const pk::Vec3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}
} // namespace

TEST(KitGeometryQuery, RaysMeetEachPrimitiveAtItsSurface)
{
    struct Case
    {
        const char* name;
        pk::Geometry geometry;
        pk::Transform pose;
        pk::Vec3 origin, direction;
        float maxDistance;
        // When this is false, the distance and normal in the row are placeholders that are not
        // compared.
        bool hits;
        // Measured from the origin to the surface. The turned box has its half extent of 3 along
        // x, so 5 - 3 = 2; the capsule's end lies at 1 + 0.5 = 1.5, so a ray from -5 travels 3.5.
        float distance;
        // A ray that starts inside reports distance 0 and a normal opposite to its direction.
        pk::Vec3 normal;
    } cases[] = {
        {"sphere", pk::Geometry::sphere(1.0f), pk::Transform(pk::Vec3(0, 0, 5)), pk::Vec3(), pk::Vec3(0, 0, 1), 100.0f, true, 4.0f, pk::Vec3(0, 0, -1)},
        {"sphere too far", pk::Geometry::sphere(1.0f), pk::Transform(pk::Vec3(0, 0, 5)), pk::Vec3(), pk::Vec3(0, 0, 1), 3.9f, false, 0.0f, pk::Vec3()},
        {"sphere behind", pk::Geometry::sphere(1.0f), pk::Transform(pk::Vec3(0, 0, -5)), pk::Vec3(), pk::Vec3(0, 0, 1), 100.0f, false, 0.0f, pk::Vec3()},
        {"turned box", pk::Geometry::box(pk::Vec3(1, 2, 3)), pk::Transform(pk::Vec3(5, 0, 0), kQuarterAboutY), pk::Vec3(), pk::Vec3(1, 0, 0), 100.0f, true, 2.0f, pk::Vec3(-1, 0, 0)},
        {"box passed by", pk::Geometry::box(pk::Vec3(1, 1, 1)), pk::Transform(pk::Vec3(5, 0, 0)), pk::Vec3(0, 1.5f, 0), pk::Vec3(1, 0, 0), 100.0f, false, 0.0f, pk::Vec3()},
        {"capsule end", pk::Geometry::capsule(0.5f, 1.0f), pk::Transform(), pk::Vec3(-5, 0, 0), pk::Vec3(1, 0, 0), 100.0f, true, 3.5f, pk::Vec3(-1, 0, 0)},
        {"capsule side", pk::Geometry::capsule(0.5f, 1.0f), pk::Transform(), pk::Vec3(0.5f, 5, 0), pk::Vec3(0, -1, 0), 100.0f, true, 4.5f, pk::Vec3(0, 1, 0)},
        {"upright capsule", pk::Geometry::capsule(0.5f, 1.0f), pk::Transform(pk::Vec3(), kQuarterAboutZ), pk::Vec3(0, 5, 0), pk::Vec3(0, -1, 0), 100.0f, true, 3.5f, pk::Vec3(0, 1, 0)},
        {"inside", pk::Geometry::box(pk::Vec3(1, 1, 1)), pk::Transform(), pk::Vec3(0.2f, 0, 0), pk::Vec3(1, 0, 0), 100.0f, true, 0.0f, pk::Vec3(-1, 0, 0)},
        {"NaN origin", pk::Geometry::sphere(1.0f), pk::Transform(), pk::Vec3(NAN, 0, 0), pk::Vec3(1, 0, 0), 100.0f, false, 0.0f, pk::Vec3()},
    };
    for (const Case& c : cases)
    {
        pk::RaycastHit hit;
        // A wrong answer ends the test here, before the hit's fields are compared.
        ASSERT_EQ(pk::raycast(c.origin, c.direction, c.geometry, c.pose, c.maxDistance, hit), c.hits) << c.name;
        if (!c.hits)
            continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.name;
        ExpectVec(hit.normal, c.normal, c.name);
        // Origin plus direction times distance is the hit point because the directions in the
        // table have unit length.
        const pk::Vec3 expectedPoint(c.origin.x + c.direction.x * c.distance, c.origin.y + c.direction.y * c.distance,
                                     c.origin.z + c.direction.z * c.distance);
        ExpectVec(hit.position, expectedPoint, c.name);
    }
}

TEST(KitGeometryQuery, WorldBoundsFollowTheTurn)
{
    // The turn swaps the x and z half extents, (1, 2, 3) to (3, 2, 1), so x runs from 5 - 3 = 2 to
    // 5 + 3 = 8.
    const pk::Bounds3 box = pk::getWorldBounds(pk::Geometry::box(pk::Vec3(1, 2, 3)), pk::Transform(pk::Vec3(5, 0, 0), kQuarterAboutY));
    ExpectVec(box.minimum, pk::Vec3(2, -2, -1), "box");
    ExpectVec(box.maximum, pk::Vec3(8, 2, 1), "box");
    // Upright, the capsule reaches 1.5 along y and 0.5 along x and z. The last argument scales
    // these extents by 2, giving 3 and 1.
    const pk::Bounds3 capsule = pk::getWorldBounds(pk::Geometry::capsule(0.5f, 1.0f), pk::Transform(pk::Vec3(), kQuarterAboutZ), 2.0f);
    ExpectVec(capsule.minimum, pk::Vec3(-1, -3, -1), "capsule");
    ExpectVec(capsule.maximum, pk::Vec3(1, 3, 1), "capsule");
}
} // namespace kittest
