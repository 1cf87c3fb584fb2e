// Cooking meshes into the kit's collision meshes, the cooking stream, and meshes made from
// stored cooked bytes.
#include <cstring>
#include <vector>
#include <string>
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/CollisionMesh.h"
#include "External/PhysicsKit/Cooking.h"
#include "External/PhysicsKit/GeometryQuery.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/Meshes/CookingStream.h"
#include "Modules/Physics/Meshes/MeshCooking.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/Tests/CollisionMeshTestMeshes.h"
#include "Runtime/Testing/Physics/PhysicsInterfaceInstall.h"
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
protected:
    static pk::ConvexMesh* Hull(const Mesh& mesh, bool inflate = false, float skinWidth = 0.0f)
    {
        return static_cast<pk::ConvexMesh*>(CreatePhysXMesh(mesh, true, inflate, nullptr, 0, skinWidth));
    }
};

TEST_F(MeshCookingTest, CubeCooksToItsCornerHullAndInflatesByTheSkinWidth)
{
    ScopedMesh cube(NewCubeMesh("Cube"));
    pk::ConvexMesh* plain = Hull(*cube);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getNbVertices(), 8u);
    plain->release();
    pk::ConvexMesh* inflated = Hull(*cube, true, 0.1f);
    ASSERT_NE(inflated, nullptr);
    EXPECT_NEAR(Support(*inflated, Vector3f(1, 0, 0)), 0.6f, 1e-5f);
    EXPECT_NEAR(Support(*inflated, Vector3f(0, -1, 0)), 0.6f, 1e-5f);
    inflated->release();
}

// The hull is asked of the kit with its flags, under the skin width of the call; the cooking
// object has its own back afterwards, on success and on failure alike.
TEST_F(MeshCookingTest, ConvexFlagsAndTheSkinWidthHoldOnlyForTheCall)
{
    ScopedMesh cube(NewCubeMesh("Cube"));
    ScopedMesh flat(NewMeshWith("Flat", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3}}}));
    struct Case
    {
        const Mesh* mesh;
        bool inflate;
        const char* call;
    } cases[] = {
        {cube.get(), false, "Cooking::cookConvexMesh(flags 4, skin width 0.3)"},
        {cube.get(), true, "Cooking::cookConvexMesh(flags 12, skin width 0.3)"},
        {flat.get(), true, "Cooking::cookConvexMesh(flags 12, skin width 0.3)"},
    };
    pk::calllog::setEnabled(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        pk::calllog::clear();
        LogCapture log;
        if (pk::ConvexMesh* hull = Hull(*c.mesh, c.inflate, 0.3f))
            hull->release();
        EXPECT_STREQ(pk::calllog::lastWithPrefix("Cooking::cookConvexMesh"), c.call);
        EXPECT_EQ(GetPhysicsCooking()->getParams().skinWidth, 0.025f);
    }
    pk::calllog::setEnabled(false);
}

TEST_F(MeshCookingTest, FlatMeshMakesNoHullAndNamesTheMesh)
{
    ScopedMesh quad(NewMeshWith("Plane", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3}}}));
    LogCapture log;
    EXPECT_EQ(Hull(*quad), nullptr);
    EXPECT_TRUE(log.Contains("Failed to create Convex Mesh from source mesh \"Plane\". Source mesh is likely have too many smooth surface regions."))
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
        pk::TriangleMesh* mesh = static_cast<pk::TriangleMesh*>(CreatePhysXMesh(*quad, false, false, &matrix, c.transformType, 0.0f));
        ASSERT_NE(mesh, nullptr);
        EXPECT_FLOAT_EQ(mesh->getVertices()[1].x, c.expectedX1);
        EXPECT_EQ(std::vector<uint32_t>(mesh->getTriangles(), mesh->getTriangles() + 3), c.triangle);
        mesh->release();
    }
}

namespace
{
// Rays straight down through a grid of points over the unit cube's top; each answer as
// "distance/triangle" or "-" for a miss.
std::vector<std::string> RaysDown(const pk::TriangleMesh& mesh)
{
    const pk::Geometry geometry = pk::Geometry::triangles(const_cast<pk::TriangleMesh*>(&mesh), pk::Vec3(1.0f, 1.0f, 1.0f));
    std::vector<std::string> answers;
    for (float x = -0.45f; x < 0.5f; x += 0.1f)
        for (float z = -0.45f; z < 0.5f; z += 0.1f)
        {
            pk::RaycastHit hit;
            const bool found = pk::raycast(pk::Vec3(x, 2.0f, z), pk::Vec3(0, -1, 0), geometry, pk::Transform(), 5.0f, hit);
            answers.push_back(found ? std::to_string(hit.distance) + "/" + std::to_string(hit.faceIndex) : "-");
        }
    return answers;
}
} // namespace

TEST_F(MeshCookingTest, CookedBytesMakeMeshesAgainAndForeignBytesMakeNone)
{
    ScopedMesh cube(NewCubeMesh("Cube"));
    for (bool convex : {true, false})
    {
        SCOPED_TRACE(convex);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(CookMeshToBytes(*cube, convex, false, false, bytes));
        void* mesh = CreatePhysXMeshFromBytes(convex, bytes.data(), int32_t(bytes.size()));
        ASSERT_NE(mesh, nullptr);
        if (convex)
            static_cast<pk::ConvexMesh*>(mesh)->release();
        else
        {
            // The same triangles as a mesh cooked directly, answering every ray alike.
            pk::TriangleMesh* direct = static_cast<pk::TriangleMesh*>(CreatePhysXMesh(*cube, false, false, nullptr, 0, 0.0f));
            pk::TriangleMesh* loaded = static_cast<pk::TriangleMesh*>(mesh);
            EXPECT_EQ(loaded->getNbTriangles(), 12u);
            EXPECT_EQ(loaded->getNbTriangles(), direct->getNbTriangles());
            EXPECT_EQ(RaysDown(*loaded), RaysDown(*direct));
            direct->release();
            loaded->release();
        }
        // Bytes cooked by another kit (here: anything not in this format) are refused.
        std::vector<uint8_t> foreign(bytes.begin(), bytes.end());
        foreign[0] = 'N';
        LogCapture log;
        EXPECT_EQ(CreatePhysXMeshFromBytes(convex, foreign.data(), int32_t(foreign.size())), nullptr);
        EXPECT_EQ(CreatePhysXMeshFromBytes(convex, bytes.data(), -4), nullptr);
    }
}

TEST_F(MeshCookingTest, FailedCookingToBytesLeavesThemEmpty)
{
    ScopedMesh quad(NewMeshWith("Quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3}}}));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_initialized(10, 0);
    LogCapture log;
    EXPECT_FALSE(CookMeshToBytes(*quad, true, false, false, bytes));
    EXPECT_TRUE(bytes.empty());
}

// What the mesh code receives through the module interface: the shared triangle mesh and hull
// cooked plainly; releasing drops the mesh's reference (the kit's allocations go back).
TEST_F(MeshCookingTest, SharedCollisionMeshesAreTheTriangleMeshAndTheHull)
{
    physicstests::InstalledPhysicsInterface install;
    install.Install();
    ScopedMesh cube(NewCubeMesh("Cube"));
    void* triangles = cube->GetTriangleCollisionMesh();
    void* hull = cube->GetConvexCollisionMesh();
    ASSERT_NE(triangles, nullptr);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(static_cast<pk::TriangleMesh*>(triangles)->getNbTriangles(), 12u);
    EXPECT_EQ(static_cast<pk::ConvexMesh*>(hull)->getNbVertices(), 8u);
    EXPECT_EQ(static_cast<pk::TriangleMesh*>(triangles)->getReferenceCount(), 1u);
    cube->ReleaseCollisionData();

    ScopedMesh flat(NewMeshWith("Flat", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{kMeshTopologyTriangles, {0, 1, 2}}}));
    LogCapture log;
    EXPECT_EQ(flat->GetConvexCollisionMesh(), nullptr);
    install.Remove();
}
