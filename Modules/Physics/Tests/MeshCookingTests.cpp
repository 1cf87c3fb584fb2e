// Cooking meshes into the kit's collision meshes, the cooking stream, and meshes made from
// stored cooked bytes.
#include <cstring>
#include <vector>
#include "External/PhysicsKit/CollisionMesh.h"
#include "Modules/Physics/Meshes/CookingStream.h"
#include "Modules/Physics/Meshes/MeshCooking.h"
#include "Modules/Physics/Tests/CollisionMeshTestMeshes.h"
#include "Modules/Physics/Tests/PhysicsTestFixture.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Testing/LogCapture.h"

using meshfixtures::NewCubeMesh;
using meshfixtures::NewMeshWith;
using meshfixtures::ScopedMesh;

namespace
{
float Support(const pk::ConvexMesh& mesh, const Vector3f& d)
{
    float best = -1e30f;
    for (uint32_t i = 0; i < mesh.getNbVertices(); ++i)
    {
        const pk::Vec3& v = mesh.getVertices()[i];
        best = std::max(best, v.x * d.x + v.y * d.y + v.z * d.z);
    }
    return best;
}

Matrix4x4f ScaleMatrix(const Vector3f& s)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = s.x;
    m.Get(1, 1) = s.y;
    m.Get(2, 2) = s.z;
    return m;
}
} // namespace

// Growth by 4096 bytes for small writes and by twice the write for large ones; reads stop at what
// was written, never in the uninitialised rest of the block.
TEST(CookingStream, GrowsByTheWriteSizeRuleAndReadsOnlyWrittenBytes)
{
    CookingStream stream(0, kMemTempAlloc);
    std::vector<uint8_t> small(10, 1), large(5000, 2);
    EXPECT_EQ(stream.write(small.data(), 10), 10u);
    EXPECT_EQ(stream.GetBufferSize(), 4096u);
    EXPECT_EQ(stream.write(large.data(), 5000), 5000u);
    EXPECT_EQ(stream.GetBufferSize(), 4096u + 10000u);
    EXPECT_EQ(stream.GetWrittenSize(), 5010u);
    std::vector<uint8_t> back(20000, 0xEE);
    EXPECT_EQ(stream.read(back.data(), 20000), 5010u);
    EXPECT_EQ(back[9], 1);
    EXPECT_EQ(back[5009], 2);
    EXPECT_EQ(back[5010], 0xEE);
    EXPECT_EQ(stream.read(back.data(), 1), 0u);
}

TEST(CookingStream, WrappedBytesAreReadableAndNeverWritten)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    CookingStream stream(bytes, 6);
    uint8_t out[4] = {};
    EXPECT_EQ(stream.write(bytes, 2), 0u);
    EXPECT_EQ(stream.read(out, 4), 4u);
    EXPECT_EQ(stream.read(out, 4), 2u);
    EXPECT_EQ(out[1], 6);
}

class MeshCookingTest : public physicstests::PhysicsTest
{
};

TEST_F(MeshCookingTest, CubeCooksToItsCornerHullAndInflatesByTheSkinWidth)
{
    ScopedMesh cube(NewCubeMesh("Cube"));
    MeshCookingOptions options;
    pk::ConvexMesh* plain = CreateConvexCollisionMesh(*cube, options);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getNbVertices(), 8u);
    plain->release();
    options.inflate = true;
    options.skinWidth = 0.1f;
    pk::ConvexMesh* inflated = CreateConvexCollisionMesh(*cube, options);
    ASSERT_NE(inflated, nullptr);
    EXPECT_NEAR(Support(*inflated, Vector3f(1, 0, 0)), 0.6f, 1e-5f);
    EXPECT_NEAR(Support(*inflated, Vector3f(0, -1, 0)), 0.6f, 1e-5f);
    inflated->release();
}

TEST_F(MeshCookingTest, FlatMeshMakesNoHullAndNamesTheMesh)
{
    ScopedMesh quad(NewMeshWith("Quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3}}}));
    LogCapture log;
    EXPECT_EQ(CreateConvexCollisionMesh(*quad, MeshCookingOptions()), nullptr);
    EXPECT_TRUE(log.Contains("Failed to create Convex Mesh from source mesh \"Quad\". Source mesh is likely have too many smooth surface regions."))
        << log.All();
}

// A transform bakes its scale into the vertices; an odd number of mirrored axes also reverses
// the triangles, so their normals keep pointing the way the mirrored surface faces.
TEST_F(MeshCookingTest, TransformIsBakedAndMirroringKeepsTrianglesFacingOutwards)
{
    ScopedMesh quad(NewMeshWith("Quad", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, {{kMeshTopologyTriangles, {0, 2, 1}}}));
    struct Case
    {
        const char* name;
        Vector3f scale;
        int32_t transformType;
        float expectedX1;
        std::vector<uint32_t> triangle;
    };
    const Case cases[] = {
        {"stretched", Vector3f(2, 1, 1), 2, 2.0f, {0, 2, 1}},
        {"mirrored", Vector3f(-1, 1, 1), 2 | kOddNegativeScaleTransform, -1.0f, {0, 1, 2}},
        {"no transform type", Vector3f(3, 3, 3), 0, 1.0f, {0, 2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Matrix4x4f matrix = ScaleMatrix(c.scale);
        MeshCookingOptions options;
        options.transform = &matrix;
        options.transformType = c.transformType;
        pk::TriangleMesh* mesh = CreateTriangleCollisionMesh(*quad, options);
        ASSERT_NE(mesh, nullptr);
        EXPECT_FLOAT_EQ(mesh->getVertices()[1].x, c.expectedX1);
        EXPECT_EQ(std::vector<uint32_t>(mesh->getTriangles(), mesh->getTriangles() + 3), c.triangle);
        mesh->release();
    }
}

TEST_F(MeshCookingTest, CookedBytesMakeMeshesAgainAndForeignBytesMakeNone)
{
    ScopedMesh cube(NewCubeMesh("Cube"));
    for (bool convex : {true, false})
    {
        SCOPED_TRACE(convex);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(CookMeshToBytes(*cube, convex, false, bytes));
        void* mesh = CreateCollisionMeshFromBytes(convex, bytes.data(), int32_t(bytes.size()));
        ASSERT_NE(mesh, nullptr);
        if (convex)
            static_cast<pk::ConvexMesh*>(mesh)->release();
        else
        {
            EXPECT_EQ(static_cast<pk::TriangleMesh*>(mesh)->getNbTriangles(), 12u);
            static_cast<pk::TriangleMesh*>(mesh)->release();
        }
        // Bytes cooked by another kit (here: anything not in this format) are refused.
        std::vector<uint8_t> foreign(bytes.begin(), bytes.end());
        foreign[0] = 'N';
        LogCapture log;
        EXPECT_EQ(CreateCollisionMeshFromBytes(convex, foreign.data(), int32_t(foreign.size())), nullptr);
        EXPECT_EQ(CreateCollisionMeshFromBytes(convex, bytes.data(), -4), nullptr);
    }
}

TEST_F(MeshCookingTest, FailedCookingToBytesLeavesThemEmpty)
{
    ScopedMesh quad(NewMeshWith("Quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3}}}));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_initialized(10, 0);
    LogCapture log;
    EXPECT_FALSE(CookMeshToBytes(*quad, true, false, bytes));
    EXPECT_TRUE(bytes.empty());
}

// What the mesh code receives through the module interface: kind 0 the triangle mesh, kind 1 the
// hull; releasing drops the mesh's reference (the kit's allocations go back).
TEST_F(MeshCookingTest, SharedCollisionMeshesAreTheTriangleMeshAndTheHull)
{
    ScopedMesh cube(NewCubeMesh("Cube"));
    void* triangles = CreateSharedCollisionMesh(*cube, false);
    void* hull = CreateSharedCollisionMesh(*cube, true);
    ASSERT_NE(triangles, nullptr);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(static_cast<pk::TriangleMesh*>(triangles)->getNbTriangles(), 12u);
    EXPECT_EQ(static_cast<pk::ConvexMesh*>(hull)->getNbVertices(), 8u);
    EXPECT_EQ(static_cast<pk::TriangleMesh*>(triangles)->getReferenceCount(), 1u);
    ReleaseTriangleCollisionMesh(triangles);
    ReleaseConvexCollisionMesh(hull);
    ReleaseTriangleCollisionMesh(nullptr);

    ScopedMesh flat(NewMeshWith("Flat", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{kMeshTopologyTriangles, {0, 1, 2}}}));
    LogCapture log;
    EXPECT_EQ(CreateSharedCollisionMesh(*flat, true), nullptr);
}
