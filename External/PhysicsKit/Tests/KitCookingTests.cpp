// Cooking hulls and triangle meshes into the kit's bytes, and making meshes only from whole,
// valid bytes.
#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "External/PhysicsKit/CollisionMesh.h"
#include "External/PhysicsKit/Tests/KitFixture.h"

using kittest::KitTest;

namespace
{
// Collects cooked bytes in memory. Returning the full count tells the cooker that everything was
// written.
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

std::vector<pk::Vec3> CubeCorners(float half)
{
    std::vector<pk::Vec3> points;
    for (float x : {-half, half})
        for (float y : {-half, half})
            for (float z : {-half, half})
                points.push_back(pk::Vec3(x, y, z));
    return points;
}

// Deterministic points spread over a sphere of radius 1 (a Fibonacci spiral).
std::vector<pk::Vec3> SpherePoints(int count)
{
    std::vector<pk::Vec3> points;
    for (int i = 0; i < count; ++i)
    {
        // Takes the middle of equal height bands: with 2000 points the first y is 0.9995. The
        // poles themselves are not hit, so the radius below stays above zero.
        const float y = 1.0f - (float(i) + 0.5f) * 2.0f / float(count);
        const float r = std::sqrt(1.0f - y * y);
        points.push_back(pk::Vec3(r * std::cos(2.39996323f * float(i)), y, r * std::sin(2.39996323f * float(i))));
    }
    return points;
}

float Support(const pk::ConvexMesh& mesh, const pk::Vec3& d)
{
    // The largest dot product over the vertices is how far the hull reaches along d, a distance
    // when d has length 1. The start value lies below any vertex used here.
    float best = -1e30f;
    for (uint32_t i = 0; i < mesh.getNbVertices(); ++i)
    {
        const pk::Vec3& v = mesh.getVertices()[i];
        best = std::max(best, v.x * d.x + v.y * d.y + v.z * d.z);
    }
    return best;
}

// The hull computer works in fixed point: its vertices are the source points to within its
// rounding (about 2e-4 of the extent here).
bool IsInputPoint(const pk::Vec3& v, const std::vector<pk::Vec3>& points)
{
    // Compares the summed differences of the three axes, which is stricter than a straight-line
    // distance of the same size.
    for (const pk::Vec3& p : points)
        if (std::fabs(p.x - v.x) + std::fabs(p.y - v.y) + std::fabs(p.z - v.z) < 1e-3f)
            return true;
    return false;
}

class KitCookingTest : public KitTest
{
protected:
    // Cooks and loads in one go; null means that either step refused. The bytes die with the
    // stream on return, so the mesh must not depend on them, and the caller releases it.
    pk::ConvexMesh* CookConvex(const std::vector<pk::Vec3>& points, bool inflate = false, float inflation = 0.0f)
    {
        pk::ConvexMeshDesc desc;
        desc.points = points.data();
        desc.pointCount = uint32_t(points.size());
        desc.inflate = inflate;
        desc.inflation = inflation;
        VectorStream stream;
        if (!pk::cookConvexMesh(desc, stream))
            return nullptr;
        return pk::createConvexMesh(stream.data.data(), stream.data.size());
    }
    std::vector<uint8_t> CookTriangles(const std::vector<pk::Vec3>& points, const std::vector<uint16_t>& indices, bool flip = false)
    {
        pk::TriangleMeshDesc desc;
        desc.points = points.data();
        desc.pointCount = uint32_t(points.size());
        desc.triangles = indices.data();
        desc.triangleCount = uint32_t(indices.size() / 3);
        // Has to agree with the uint16_t vector, or the cooker would read the indices at the wrong
        // width.
        desc.sixteenBitIndices = true;
        desc.flipNormals = flip;
        VectorStream stream;
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is noted and
        // the bytes are returned anyway.
        EXPECT_TRUE(pk::cookTriangleMesh(desc, stream));
        return stream.data;
    }
};
} // namespace

TEST_F(KitCookingTest, CubeHullKeepsItsEightCornersAndDropsInnerAndRepeatedPoints)
{
    std::vector<pk::Vec3> points = CubeCorners(0.5f);
    // One point inside the cube and one repeating a corner: ten points go in and eight may come
    // out.
    points.push_back(pk::Vec3(0.1f, 0.2f, -0.1f));
    points.push_back(pk::Vec3(0.5f, 0.5f, 0.5f));
    pk::ConvexMesh* mesh = CookConvex(points);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbVertices(), 8u);
    for (uint32_t i = 0; i < mesh->getNbVertices(); ++i)
        EXPECT_TRUE(IsInputPoint(mesh->getVertices()[i], points));
    mesh->release();
}

// Two thousand points on a sphere: at most 256 hull vertices, all of them source points, still
// reaching close to the sphere in every axis direction.
TEST_F(KitCookingTest, LargeHullIsReducedToTheVertexLimitInsideTheFullHull)
{
    const std::vector<pk::Vec3> points = SpherePoints(2000);
    pk::ConvexMesh* mesh = CookConvex(points);
    ASSERT_NE(mesh, nullptr);
    EXPECT_LE(mesh->getNbVertices(), pk::kMaxHullVertices);
    // The lower bound catches a reduction that throws away far more than the limit demands.
    EXPECT_GE(mesh->getNbVertices(), 100u);
    for (uint32_t i = 0; i < mesh->getNbVertices(); ++i)
        EXPECT_TRUE(IsInputPoint(mesh->getVertices()[i], points));
    for (const pk::Vec3& d : {pk::Vec3(1, 0, 0), pk::Vec3(-1, 0, 0), pk::Vec3(0, 1, 0), pk::Vec3(0, -1, 0), pk::Vec3(0, 0, 1), pk::Vec3(0, 0, -1)})
        EXPECT_GT(Support(*mesh, d), 0.95f);
    mesh->release();
}

TEST_F(KitCookingTest, InflationMovesEveryFacePlaneOutwards)
{
    pk::ConvexMesh* mesh = CookConvex(CubeCorners(0.5f), true, 0.1f);
    ASSERT_NE(mesh, nullptr);
    // A face at 0.5 moved out by 0.1 lies at 0.6, checked along both directions of each axis.
    for (const pk::Vec3& d : {pk::Vec3(1, 0, 0), pk::Vec3(-1, 0, 0), pk::Vec3(0, 1, 0), pk::Vec3(0, -1, 0), pk::Vec3(0, 0, 1), pk::Vec3(0, 0, -1)})
        EXPECT_NEAR(Support(*mesh, d), 0.6f, 1e-5f);
    EXPECT_LE(mesh->getNbVertices(), pk::kMaxHullVertices);
    mesh->release();
}

TEST_F(KitCookingTest, FlatOrTooFewPointsMakeNoHull)
{
    // Five points in the plane y = 0 enclose no volume, and three points cannot form a solid at
    // all.
    const std::vector<pk::Vec3> flat = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0.5f, 0, 0.5f}};
    const std::vector<pk::Vec3> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (const std::vector<pk::Vec3>* points : {&flat, &three})
    {
        errors.codes.clear();
        EXPECT_EQ(CookConvex(*points), nullptr);
        EXPECT_EQ(errors.codes.size(), 1u);
    }
}

// Triangle 0 has a repeated corner, 2 repeats 1 from another corner, 3 has no area: the kept
// triangles remember their sources, and flipping turns every kept one.
TEST_F(KitCookingTest, TriangleMeshDropsDegenerateAndRepeatedTrianglesAndKeepsTheirSources)
{
    const std::vector<pk::Vec3> points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {2, 0, 0}};
    // In threes: (0,0,1) repeats a corner, (0,2,1) is kept, (2,1,0) is the same triangle started
    // from another corner, (0,1,4) lies on one line, and (0,3,2) is kept. The sources left are
    // therefore 1 and 4.
    const std::vector<uint16_t> indices = {0, 0, 1, 0, 2, 1, 2, 1, 0, 0, 1, 4, 0, 3, 2};
    for (bool flip : {false, true})
    {
        SCOPED_TRACE(flip);
        const std::vector<uint8_t> bytes = CookTriangles(points, indices, flip);
        pk::TriangleMesh* mesh = pk::createTriangleMesh(bytes.data(), bytes.size());
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->getNbTriangles(), 2u);
        EXPECT_EQ(mesh->getTrianglesRemap()[0], 1u);
        EXPECT_EQ(mesh->getTrianglesRemap()[1], 4u);
        // Flipping keeps the first corner and swaps the other two, so (0,2,1) becomes (0,1,2). The
        // remap is the same either way.
        const std::vector<uint32_t> expected = flip ? std::vector<uint32_t>{0, 1, 2, 0, 2, 3} : std::vector<uint32_t>{0, 2, 1, 0, 3, 2};
        EXPECT_EQ(std::vector<uint32_t>(mesh->getTriangles(), mesh->getTriangles() + 6), expected);
        mesh->release();
    }
}

// The tree built on loading answers rays with cooked triangle numbers that the remap turns back
// into the source's.
TEST_F(KitCookingTest, RayOnTheLoadedTreeHitsTheSourceTriangleThroughTheRemap)
{
    const std::vector<pk::Vec3> points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    // Source triangle 0 is a single point and is dropped, which shifts the numbers: cooked 0 is
    // source 1 and cooked 1 is source 2.
    const std::vector<uint8_t> bytes = CookTriangles(points, {0, 0, 0, 0, 2, 1, 0, 3, 2});
    pk::TriangleMesh* mesh = pk::createTriangleMesh(bytes.data(), bytes.size());
    ASSERT_NE(mesh, nullptr);
    struct Hit : btTriangleRaycastCallback
    {
        using btTriangleRaycastCallback::btTriangleRaycastCallback;
        btScalar reportHit(const btVector3&, btScalar fraction, int, int triangleIndex) override
        {
            hitTriangle = triangleIndex;
            // Returning the fraction shortens the ray to this hit, so a later report can only be a
            // nearer one.
            return fraction;
        }
        // Stays -1 when nothing is hit, which the check after the ray relies on before using it as
        // an index.
        int hitTriangle = -1;
    };
    // Straight down at x = 0.2, z = 0.8. The square's diagonal runs along x = z, so the ray lands
    // on the side of triangle (0,3,2), which is source 2.
    Hit hit(btVector3(0.2f, 1, 0.8f), btVector3(0.2f, -1, 0.8f));
    mesh->bvhShape()->performRaycast(&hit, btVector3(0.2f, 1, 0.8f), btVector3(0.2f, -1, 0.8f));
    ASSERT_GE(hit.hitTriangle, 0);
    EXPECT_EQ(mesh->getTrianglesRemap()[hit.hitTriangle], 2u);
    mesh->release();
}

TEST_F(KitCookingTest, MeshesLiveUntilTheLastReferenceGoes)
{
    pk::ConvexMesh* mesh = CookConvex(CubeCorners(1.0f));
    ASSERT_NE(mesh, nullptr);
    // Taken while the mesh exists, so a lower figure at the end shows that its memory was given
    // back.
    const size_t live = allocator.live;
    // The count goes from 1 to 2, back to 1 with the mesh still readable, and then to 0, which
    // frees it.
    mesh->acquireReference();
    mesh->release();
    EXPECT_EQ(mesh->getReferenceCount(), 1u);
    mesh->release();
    EXPECT_LT(allocator.live, live);
}

// Bytes are outside input: anything but a whole valid mesh of the asked kind gives null with one
// report; nothing is read past the end (the address sanitizer watches).
TEST_F(KitCookingTest, CookedBytesAreValidatedBeforeUse)
{
    const std::vector<uint8_t> triangles = CookTriangles({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 1});
    VectorStream convexStream;
    const std::vector<pk::Vec3> corners = CubeCorners(0.5f);
    pk::ConvexMeshDesc desc;
    desc.points = corners.data();
    desc.pointCount = 8;
    ASSERT_TRUE(pk::cookConvexMesh(desc, convexStream));
    const std::vector<uint8_t> convex = convexStream.data;

    // Works on its own copy, so each case differs from the valid bytes in just one 32-bit field.
    auto patched = [](std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    const uint32_t nanBits = 0x7FC00000u;
    // The triangle bytes have a 24-byte header and then three vertices of 12 bytes, so the first
    // index is at offset 60. Writing 3 there is the smallest index out of range for three
    // vertices.
    const size_t firstIndex = 24 + 3 * 12;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool convexKind;
    };
    // The mesh is complete here and only the total length is wrong, so the loader must compare
    // sizes exactly.
    std::vector<uint8_t> longer = triangles;
    longer.push_back(0);
    const Case cases[] = {
        {"foreign bytes", std::vector<uint8_t>(64, 0xAB), false},
        {"wrong magic", patched(triangles, 0, 0x12345678u), false},
        {"newer version", patched(triangles, 4, 2), false},
        {"convex bytes read as triangles", convex, false},
        {"triangle bytes read as convex", triangles, true},
        {"one byte too many", longer, false},
        {"vertex count beyond the bytes", patched(triangles, 12, 0xFFFFFFFFu), false},
        {"triangle count beyond the tree", patched(triangles, 16, 1u << 21), false},
        {"non-finite coordinate", patched(triangles, 24 + 4, nanBits), false},
        {"index beyond the vertices", patched(triangles, firstIndex, 3), false},
        {"unknown flags", patched(triangles, 20, 1), false},
        {"convex with three vertices", patched(convex, 12, 3), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        errors.codes.clear();
        // Selects the loader, not the kind of bytes: two cases hand one kind to the other kind's
        // loader.
        if (c.convexKind)
            EXPECT_EQ(pk::createConvexMesh(c.bytes.data(), c.bytes.size()), nullptr);
        else
            EXPECT_EQ(pk::createTriangleMesh(c.bytes.data(), c.bytes.size()), nullptr);
        EXPECT_EQ(errors.codes.size(), 1u);
    }
    // Tries every shorter length from 0 up, so the cut falls inside each field once; the size is
    // printed if a length is accepted.
    for (size_t size = 0; size < triangles.size(); ++size)
        EXPECT_EQ(pk::createTriangleMesh(triangles.data(), size), nullptr) << size;
    for (size_t size = 0; size < convex.size(); ++size)
        EXPECT_EQ(pk::createConvexMesh(convex.data(), size), nullptr) << size;
    EXPECT_EQ(pk::createTriangleMesh(nullptr, 0), nullptr);
}

// Every single-byte change of valid bytes gives null or a mesh whose indices stay in range.
TEST_F(KitCookingTest, MutatedBytesGiveNullOrAValidMesh)
{
    const std::vector<uint8_t> valid = CookTriangles({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 2, 1, 1, 2, 3});
    for (size_t i = 0; i < valid.size(); ++i)
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(valid[i] ^ 0x40)})
        {
            std::vector<uint8_t> bytes = valid;
            bytes[i] = value;
            pk::TriangleMesh* mesh = pk::createTriangleMesh(bytes.data(), bytes.size());
            // Null is a correct answer for damaged bytes; only a mesh that was accepted has to
            // prove that its indices are in range.
            if (!mesh)
                continue;
            for (uint32_t k = 0; k < mesh->getNbTriangles() * 3; ++k)
                EXPECT_LT(mesh->getTriangles()[k], mesh->getNbVertices());
            // Released on each pass, as one mesh may be made for every byte and value tried.
            mesh->release();
        }
}
