// Shapes over cooked meshes: rays, bounds, contacts and the references shapes hold.
#include <cmath>
#include <vector>
#include "External/PhysicsKit/CollisionMesh.h"
#include "External/PhysicsKit/GeometryQuery.h"
#include "External/PhysicsKit/MassProperties.h"
#include "External/PhysicsKit/Shape.h"
#include "External/PhysicsKit/Tests/KitFixture.h"

using kittest::KitTest;

namespace kitmeshshape
{
// Collects cooked data in memory. Successive writes are appended, so the vector ends up holding
// the whole stream in order.
class VectorStream : public pk::OutputStream
{
public:
    uint32_t write(const void* source, uint32_t count) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        data.insert(data.end(), bytes, bytes + count);
        return count;
    }
    std::vector<uint8_t> data;
};

// Triangles listed counter-clockwise seen from above face up (+y).
pk::TriangleMesh* MakeTriangles(const std::vector<pk::Vec3>& points, const std::vector<uint16_t>& indices)
{
    pk::TriangleMeshDesc desc;
    // The description points into the caller's vectors, which therefore have to stay alive and
    // unchanged until cooking is done.
    desc.points = points.data();
    desc.pointCount = uint32_t(points.size());
    desc.triangles = indices.data();
    desc.triangleCount = uint32_t(indices.size() / 3);
    // Has to agree with the uint16_t element type of the indices.
    desc.sixteenBitIndices = true;
    VectorStream stream;
    if (!pk::cookTriangleMesh(desc, stream))
        return nullptr;
    // The caller gets one reference and has to release it, also after a shape has taken its own.
    return pk::createTriangleMesh(stream.data.data(), stream.data.size());
}

// Gives the cooker just the eight corners, with no faces. The caller owns the returned mesh, or
// gets null if cooking fails.
pk::ConvexMesh* MakeCube(float half)
{
    std::vector<pk::Vec3> points;
    for (float x : {-half, half})
        for (float y : {-half, half})
            for (float z : {-half, half})
                points.push_back(pk::Vec3(x, y, z));
    pk::ConvexMeshDesc desc;
    desc.points = points.data();
    desc.pointCount = uint32_t(points.size());
    VectorStream stream;
    if (!pk::cookConvexMesh(desc, stream))
        return nullptr;
    return pk::createConvexMesh(stream.data.data(), stream.data.size());
}

// A 10 × 10 floor at y = 0 of two triangles.
pk::TriangleMesh* MakeFloor()
{
    // For 0, 3, 2 the edges from the first corner are (0, 0, 10) and (10, 0, 10); their cross
    // product is (0, 100, 0), so the triangle faces up. The second triangle comes out the same
    // way.
    return MakeTriangles({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 3, 2, 0, 2, 1});
}

class KitMeshShapeTest : public KitTest
{
};

TEST_F(KitMeshShapeTest, RaysOnATriangleMeshReportTheSourceTriangleAndFaceRule)
{
    // Triangle 0 is degenerate and dropped by the cooker; the floor's second source triangle
    // covers x + z > 0 at y = 0.
    pk::TriangleMesh* mesh = MakeTriangles({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {0, 0, 0, 0, 3, 2, 0, 2, 1});
    ASSERT_NE(mesh, nullptr);
    struct Case
    {
        const char* name;
        // The mesh covers 0 to 1 in x and z, so a scale of 3 takes it to 3: a ray at 2.5 hits and
        // one at 3.5 misses.
        pk::Vec3 scale;
        pk::Vec3 origin, direction;
        uint32_t flags;
        bool hits;
        // Not looked at when no hit is expected.
        float distance;
    };
    const Case cases[] = {
        {"from above", {1, 1, 1}, {0.5f, 2, 0.7f}, {0, -1, 0}, 0, true, 2.0f},
        {"from below without both sides", {1, 1, 1}, {0.5f, -2, 0.7f}, {0, 1, 0}, 0, false, 0.0f},
        {"from below with both sides", {1, 1, 1}, {0.5f, -2, 0.7f}, {0, 1, 0}, pk::kHitMeshBothSides, true, 2.0f},
        {"scaled out to where the unit mesh ends", {3, 1, 3}, {2.5f, 1, 2.5f}, {0, -1, 0}, 0, true, 1.0f},
        {"beyond the scaled mesh", {3, 1, 3}, {3.5f, 1, 2.5f}, {0, -1, 0}, 0, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        pk::RaycastHit hit;
        const bool found = pk::raycast(c.origin, c.direction, pk::Geometry::triangles(mesh, c.scale), pk::Transform(), 10.0f, hit, c.flags);
        ASSERT_EQ(found, c.hits);
        if (!found)
            continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        // Indices count the source triangles, including the dropped one, so the floor's two are 1
        // and 2. Either will do here, because the scaled ray at (2.5, 2.5) runs into the diagonal
        // they share.
        EXPECT_GE(hit.faceIndex, 1);
        EXPECT_LE(hit.faceIndex, 2);
        EXPECT_NEAR(std::fabs(hit.normal.y), 1.0f, 1e-4f);
        // The normal opposes the ray from both sides: a hit from below reports it pointing down,
        // which is why the line above compares the absolute value.
        EXPECT_LT(hit.normal.x * c.direction.x + hit.normal.y * c.direction.y + hit.normal.z * c.direction.z, 0.0f);
    }
    pk::RaycastHit hit;
    // With x greater than z the point lies on the triangle with corners (0, 0), (1, 1) and (1, 0).
    // The ray after it swaps the two and lands on the other one.
    ASSERT_TRUE(pk::raycast({0.9f, 1, 0.2f}, {0, -1, 0}, pk::Geometry::triangles(mesh, {1, 1, 1}), pk::Transform(), 10.0f, hit));
    EXPECT_EQ(hit.faceIndex, 2); // the source triangle 0, 2, 1
    ASSERT_TRUE(pk::raycast({0.2f, 1, 0.9f}, {0, -1, 0}, pk::Geometry::triangles(mesh, {1, 1, 1}), pk::Transform(), 10.0f, hit));
    EXPECT_EQ(hit.faceIndex, 1);
    mesh->release();
}

TEST_F(KitMeshShapeTest, ConvexMeshAnswersRaysAndBoundsAtItsScaleAndPose)
{
    pk::ConvexMesh* cube = MakeCube(0.5f);
    ASSERT_NE(cube, nullptr);
    // Doubling x makes the half extent 1, so at x = 10 the shape spans 9 to 11, while y still ends
    // at 0.5.
    const pk::Geometry geometry = pk::Geometry::convex(cube, {2, 1, 1});
    const pk::Transform pose(pk::Vec3(10, 0, 0));
    pk::RaycastHit hit;
    ASSERT_TRUE(pk::raycast({0, 0, 0}, {1, 0, 0}, geometry, pose, 20.0f, hit));
    EXPECT_NEAR(hit.distance, 9.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    // Passes 0.1 above the top, which a scale wrongly applied to y would turn into a hit.
    EXPECT_FALSE(pk::raycast({0, 0.6f, 0}, {1, 0, 0}, geometry, pose, 20.0f, hit));
    const pk::Bounds3 bounds = pk::getWorldBounds(geometry, pose);
    EXPECT_NEAR(bounds.minimum.x, 9.0f, 1e-4f);
    EXPECT_NEAR(bounds.maximum.x, 11.0f, 1e-4f);
    EXPECT_NEAR(bounds.maximum.y, 0.5f, 1e-4f);
    // A mesh-less or zero-scaled mesh geometry is not a geometry.
    EXPECT_FALSE(pk::Geometry::convex(nullptr, {1, 1, 1}).isValid());
    // A single zero or NaN component is enough to make the scale invalid.
    EXPECT_FALSE(pk::Geometry::convex(cube, {1, 0, 1}).isValid());
    EXPECT_FALSE(pk::Geometry::convex(cube, {1, NAN, 1}).isValid());
    cube->release();
}

TEST_F(KitMeshShapeTest, BallComesToRestOnAConcaveFloor)
{
    MakeScene();
    pk::TriangleMesh* floor = MakeFloor();
    ASSERT_NE(floor, nullptr);
    AddStatic(pk::Geometry::triangles(floor, {1, 1, 1}), {0, 0, 0});
    floor->release(); // the shape keeps it
    pk::RigidDynamic* ball = AddDynamic(pk::Geometry::sphere(0.5f), {0.3f, 2.0f, -0.2f});
    Step(0.02f, 150);
    // Resting on y = 0, the centre is one radius up.
    EXPECT_NEAR(ball->getGlobalPose().p.y, 0.5f, 0.03f);
}

TEST_F(KitMeshShapeTest, ConvexMeshBodyLandsOnABoxAndWeighsLikeItsBox)
{
    MakeScene();
    pk::ConvexMesh* cube = MakeCube(0.5f);
    ASSERT_NE(cube, nullptr);
    // Centred half a unit down with half extent 0.5, so its top is at y = 0.
    AddStatic(pk::Geometry::box({5, 0.5f, 5}), {0, -0.5f, 0});
    pk::RigidDynamic* body = AddDynamic(pk::Geometry::convex(cube, {1, 1, 1}), {0, 2, 0});
    // One reference from MakeCube and one taken by the body's shape. After the release below, the
    // shape's reference alone keeps the mesh for the steps.
    EXPECT_EQ(cube->getReferenceCount(), 2u);
    cube->release();
    ASSERT_TRUE(pk::setMassAndUpdateInertia(*body, 6.0f));
    EXPECT_NEAR(body->getMassSpaceInertiaTensor().x, 1.0f, 1e-4f); // m (b² + c²) / 12 for a unit cube
    Step(0.02f, 150);
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.03f);
}

TEST_F(KitMeshShapeTest, ShapesHoldTheirMeshAcrossGeometryChanges)
{
    pk::TriangleMesh* first = MakeFloor();
    pk::TriangleMesh* second = MakeFloor();
    ASSERT_TRUE(first && second);
    pk::Shape* shape = physics->createShape(pk::Geometry::triangles(first, {1, 1, 1}), *material);
    EXPECT_EQ(first->getReferenceCount(), 2u);
    // The same mesh at another scale must leave the count as it was, with neither a leaked nor a
    // lost reference.
    shape->setGeometry(pk::Geometry::triangles(first, {2, 2, 2}));
    EXPECT_EQ(first->getReferenceCount(), 2u);
    shape->setGeometry(pk::Geometry::triangles(second, {1, 1, 1}));
    // Changing meshes gives back the old reference and takes one on the new mesh.
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 2u);
    shape->release();
    // Releasing the shape drops its hold, leaving the reference this test got from MakeFloor.
    EXPECT_EQ(second->getReferenceCount(), 1u);
    first->release();
    second->release();
}
} // namespace kitmeshshape
