// Mesh colliders: when the mesh's shared cooked mesh serves and when the collider cooks its own,
// the rules for concave shapes, and rays and contacts on the shapes they build.
#include <cmath>
#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/CollisionMesh.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/RaycastTexCoord.h"
#include "Runtime/Geometry/Ray.h"
#include "Modules/Physics/Meshes/MeshCooking.h"
#include "Modules/Physics/Tests/CollisionMeshTestMeshes.h"
#include "Runtime/Testing/Physics/PhysicsInterfaceInstall.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "External/PhysicsKit/GeometryQuery.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Testing/LogCapture.h"

namespace physicstests
{
namespace
{
using meshfixtures::ScopedMesh;

// Starts from zero and writes four elements, so only (0, 1) can hold skew while (1, 0) stays 0.
// The result is deliberately not symmetric: MatrixWith(0.01f, 3.0f) has the diagonal 1, 3, 1 and a
// single 0.01 beside it.
Matrix3x3f MatrixWith(float offDiagonal, float diagonal1)
{
    Matrix3x3f m;
    for (int i = 0; i < 9; ++i)
        m[i] = 0.0f;
    m.Get(0, 0) = 1.0f;
    m.Get(1, 1) = diagonal1;
    m.Get(2, 2) = 1.0f;
    m.Get(0, 1) = offDiagonal;
    return m;
}
} // namespace

// Puts an installed physics interface on top of the base fixture's world for the length of each
// test.
class MeshColliders : public PhysicsWorld
{
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        install.Install();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the interface went in after the world was set up, so it comes
        // out before the world is torn down.
        install.Remove();
        PhysicsWorld::TearDown();
    }
    // The object must already have a MeshCollider, as the looked-up pointer is used unchecked.
    // Convexity is set before the mesh, so the assignment that brings in the mesh already sees the
    // final setting. The returned collider may have no shape, as with a concave mesh on a
    // non-kinematic body, so callers check GetShape themselves.
    MeshCollider& AddMeshCollider(GameObject& go, Mesh& mesh, bool convex)
    {
        MeshCollider* collider = Get<MeshCollider>(go);
        collider->SetConvex(convex);
        collider->SetSharedMesh(mesh.GetInstanceID());
        return *collider;
    }
    InstalledPhysicsInterface install;
};

TEST_F(MeshColliders, BakedScaleIsNeededOnlyForMirroredOrSkewedNonUniformScale)
{
    struct Case
    {
        const char* name;
        int32_t transformType;
        Matrix3x3f matrix;
        bool baked;
    };
    // The rows pin the edges of the rule. The uniform row carries a 0.5 skew and still answers
    // false, so the transform type outranks the matrix. A skew counts only when its size is above
    // 0.01, with either sign. NaN fails every ordered comparison, so a plain "greater than the
    // limit" test would let it through; the row demands baking instead.
    const Case cases[] = {
        {"uniform", kUniformScaleTransform, MatrixWith(0.5f, 1.0f), false},
        {"axis aligned", kNonUniformScaleTransform, MatrixWith(0.0f, 3.0f), false},
        {"skew of exactly 0.01", kNonUniformScaleTransform, MatrixWith(0.01f, 3.0f), false},
        {"skew of -0.01", kNonUniformScaleTransform, MatrixWith(-0.01f, 3.0f), false},
        {"skew of 0.0101", kNonUniformScaleTransform, MatrixWith(0.0101f, 3.0f), true},
        {"skew that is not a number", kNonUniformScaleTransform, MatrixWith(NAN, 3.0f), true},
        {"mirrored axis", kNonUniformScaleTransform, MatrixWith(0.0f, -3.0f), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeshCollider::NeedsBakedScale(c.transformType, c.matrix), c.baked) << c.name;
}

TEST_F(MeshColliders, AxisAlignedScalesShareTheMeshsCookedMeshAndSkewCooksItsOwn)
{
    ScopedMesh mesh(meshfixtures::NewCubeMesh("Cube"));
    struct Case
    {
        Vector3f scale;
        bool convex;
    };
    // Covers uniform and stretched scales for the convex form, and a stretched one for the
    // triangle form.
    for (const Case& c : {Case{{2, 2, 2}, true}, Case{{1, 3, 1}, true}, Case{{1, 3, 1}, false}})
    {
        GameObject& go = Make("Shared", Vector3f(), {MeshCollider::GetTypeStatic()});
        TransformOf(go).SetLocalScale(c.scale);
        MeshCollider& collider = AddMeshCollider(go, *mesh, c.convex);
        ASSERT_NE(collider.GetShape(), nullptr);
        EXPECT_TRUE(collider.UsesSharedMesh());
        const pk::Geometry& g = collider.GetShape()->getGeometry();
        // The mesh keeps a separate cooked mesh for each form, so the pointer to compare with
        // depends on convexity. Equal addresses show that nothing was cooked for this collider.
        void* shared = c.convex ? mesh->GetConvexCollisionMesh() : mesh->GetTriangleCollisionMesh();
        EXPECT_EQ(c.convex ? static_cast<void*>(g.convexMesh) : static_cast<void*>(g.triangleMesh), shared);
        // Since the cooked data is shared between differently scaled colliders, the scale has to
        // travel with the geometry.
        EXPECT_TRUE(g.meshScale == pk::Vec3(c.scale.x, c.scale.y, c.scale.z));
    }

    // Under a rotated parent the non-uniform scale skews: the collider bakes it at scale 1.
    GameObject& parent = Make("Parent", Vector3f(), {});
    TransformOf(parent).SetLocalScale(Vector3f(1, 3, 1));
    GameObject& child = Make("Skewed", Vector3f(), {MeshCollider::GetTypeStatic()}, &TransformOf(parent));
    // 0.38268343 and 0.92387953 are the sine and cosine of 22.5 degrees, which makes a 45 degree
    // turn about z. The parent then stretches y by 3, taking the child's x and y axes to about
    // (0.71, 2.12) and (-0.71, 2.12). Their dot product is -0.5 + 4.5 = 4, not 0, so no per-axis
    // scale can express the result.
    TransformOf(child).SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.38268343f, 0.92387953f));
    MeshCollider& skewed = AddMeshCollider(child, *mesh, true);
    ASSERT_NE(skewed.GetShape(), nullptr);
    EXPECT_FALSE(skewed.UsesSharedMesh());
    const pk::Geometry& g = skewed.GetShape()->getGeometry();
    EXPECT_NE(static_cast<void*>(g.convexMesh), mesh->GetConvexCollisionMesh());
    // The scale is already in the baked vertices; any other value here would apply it twice.
    EXPECT_TRUE(g.meshScale == pk::Vec3(1, 1, 1));
    // The own mesh is held by the collider and its shape only.
    EXPECT_EQ(g.convexMesh->getReferenceCount(), 2u);

    // A reference to an object that is no mesh counts as no mesh.
    skewed.SetSharedMesh(TransformOf(parent).GetInstanceID());
    // With the shape gone, the pointers in g can no longer be relied on.
    EXPECT_EQ(skewed.GetShape(), nullptr);

    // The same transform with a mesh that cannot be read builds nothing.
    mesh->SetIsReadable(false);
    LogCapture log;
    // Drops the transform's ID first, so the next line goes from no mesh to the mesh.
    skewed.SetSharedMesh(kInstanceIDNone);
    skewed.SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(skewed.GetShape(), nullptr);
    EXPECT_TRUE(log.Contains("This MeshCollider requires the mesh to be marked as readable in order to be usable with the given transform."));
}

// The body is never set kinematic before the first checks, so it starts out as a simulated one.
TEST_F(MeshColliders, ConcaveColliderWaitsForAKinematicBody)
{
    ScopedMesh mesh(meshfixtures::NewCubeMesh("Cube"));
    GameObject& go = Make("Body", Vector3f(0, 5, 0), {Rigidbody::GetTypeStatic(), MeshCollider::GetTypeStatic()});
    MeshCollider& collider = AddMeshCollider(go, *mesh, false);
    EXPECT_EQ(collider.GetShape(), nullptr);
    // The capture begins after the mesh was assigned, so the message has to come from the step and
    // not from the assignment.
    LogCapture log;
    Step();
    EXPECT_TRUE(log.Contains("Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Tovan 5.\n"
                             "If you want to use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component."));
    // Nothing is called on the collider here: changing the body alone must build the shape, and
    // changing it back must remove it.
    Get<Rigidbody>(go)->SetIsKinematic(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getGeometry().type, pk::kGeometryTriangleMesh);
    Get<Rigidbody>(go)->SetIsKinematic(false);
    EXPECT_EQ(collider.GetShape(), nullptr);
}

TEST_F(MeshColliders, TriggerStaysConvex)
{
    ScopedMesh mesh(meshfixtures::NewCubeMesh("Cube"));
    GameObject& go = Make("Trigger", Vector3f(), {MeshCollider::GetTypeStatic()});
    MeshCollider& collider = AddMeshCollider(go, *mesh, true);
    collider.SetIsTrigger(true);
    LogCapture log;
    collider.SetConvex(false);
    EXPECT_TRUE(collider.GetConvex());
    EXPECT_TRUE(log.Contains("Triggers on concave MeshColliders are not supported"));
    // And a concave collider refuses to become a trigger.
    collider.SetIsTrigger(false);
    // The trigger flag has to be cleared first; while it is set, this call is refused as above.
    collider.SetConvex(false);
    // The same text is expected again, so the earlier message must go or it would satisfy the
    // second check.
    log.Clear();
    collider.SetIsTrigger(true);
    EXPECT_FALSE(collider.GetIsTrigger());
    EXPECT_TRUE(log.Contains("Triggers on concave MeshColliders are not supported"));
}

TEST_F(MeshColliders, SkinWidthIsClampedAndRebuildsAnInflatedHullOnlyOnChange)
{
    EXPECT_EQ(MeshCollider::ClampSkinWidth(0.0f), 1e-20f);
    // The upper bound is finite, just below the largest float, so infinity never becomes a skin
    // width. NaN is not replaced and passes through.
    EXPECT_EQ(MeshCollider::ClampSkinWidth(INFINITY), 3.40282326e38f);
    EXPECT_TRUE(std::isnan(MeshCollider::ClampSkinWidth(NAN)));
    ScopedMesh mesh(meshfixtures::NewCubeMesh("Cube"));
    GameObject& go = Make("Inflated", Vector3f(), {MeshCollider::GetTypeStatic()});
    MeshCollider& collider = AddMeshCollider(go, *mesh, true);
    collider.SetInflateMesh(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    // Inflation changes the hull itself, so the mesh's shared one cannot serve even at scale 1.
    EXPECT_FALSE(collider.UsesSharedMesh());
    const pk::Shape* before = collider.GetShape();
    // The unchanged shape relies on 0.01 being the width a new collider already has.
    collider.SetSkinWidth(0.01f);
    EXPECT_EQ(collider.GetShape(), before);
    collider.SetSkinWidth(0.2f);
    ASSERT_NE(collider.GetShape(), nullptr);
    // The rebuild is judged by the hull's height, not by comparing with the earlier pointer, since
    // a new shape could be given the old one's address.
    float top = -1e30f;
    const pk::ConvexMesh& hull = *collider.GetShape()->getGeometry().convexMesh;
    for (uint32_t i = 0; i < hull.getNbVertices(); ++i)
        top = std::max(top, hull.getVertices()[i].y);
    // The cube's top lies at 0.5 and the skin pushes it out by 0.2, which gives 0.7.
    EXPECT_NEAR(top, 0.7f, 1e-3f);
}

TEST_F(MeshColliders, ChangedMeshRebuildsOnRequestAndADestroyedMeshTakesTheShape)
{
    // A plain pointer instead of a ScopedMesh, because the test destroys the mesh itself at the
    // end.
    Mesh* mesh = meshfixtures::NewCubeMesh("Cube");
    GameObject& go = Make("User", Vector3f(), {MeshCollider::GetTypeStatic()});
    MeshCollider& collider = AddMeshCollider(go, *mesh, true);
    ASSERT_TRUE(collider.UsesSharedMesh());
    const pk::Shape* before = collider.GetShape();
    // The same mesh without a change does nothing.
    collider.SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(collider.GetShape(), before);

    // The low three bits of the index pick a corner of a cube with half size 2: vertex 5 (binary
    // 101) goes to (2, -2, 2). Vertices past the eighth repeat the corners.
    std::vector<Vector3f> moved(mesh->GetVertexCount(), Vector3f(0, 0, 0));
    for (uint32_t i = 0; i < moved.size(); ++i)
        moved[i] = Vector3f(i & 1 ? 2.0f : -2.0f, i & 2 ? 2.0f : -2.0f, i & 4 ? 2.0f : -2.0f);
    mesh->SetVertices(moved.data(), uint32_t(moved.size()));
    EXPECT_EQ(collider.GetShape(), before); // the old shape until the next rebuild
    // The same ID as before, but now the mesh's content has changed, so the call that did nothing
    // earlier must rebuild.
    collider.SetSharedMesh(mesh->GetInstanceID());
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.UsesSharedMesh()); // the shared data is stale
    // A maximum of 2 shows that the rebuild read the moved vertices and not the old cube.
    EXPECT_NEAR(pk::getWorldBounds(collider.GetShape()->getGeometry(), pk::Transform()).maximum.x, 2.0f, 1e-3f);

    DestroySingleObject(mesh);
    EXPECT_EQ(collider.GetShape(), nullptr);
}

TEST_F(MeshColliders, BallRestsOnAConcaveFloor)
{
    ScopedMesh floor(meshfixtures::NewGridMesh("Floor", 2));
    // The ground has no Rigidbody, so the concave form is allowed without any kinematic setting.
    GameObject& ground = Make("Ground", Vector3f(-1, 0, -1), {MeshCollider::GetTypeStatic()});
    ASSERT_NE(AddMeshCollider(ground, *floor, false).GetShape(), nullptr);
    GameObject& ball = Make("Ball", Vector3f(0.2f, 2, 0.3f), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
    Step(100);
    // The floor lies at y = 0, so the ball's centre comes to rest one radius, 0.5, above it. The
    // tolerance leaves room for small contact offsets.
    EXPECT_NEAR(TransformOf(ball).GetPosition().y, 0.5f, 0.03f);
}
} // namespace physicstests

namespace physicstests
{
TEST_F(MeshColliders, StoredCookedBytesBecomeTheSharedMeshAndForeignOnesCookAgain)
{
    ScopedMesh mesh(meshfixtures::NewCubeMesh("Cube"));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(CookMeshToBytes(*mesh, false, false, false, bytes));
    MeshCollisionData data;
    data.AdoptStoredShape(kMeshShapeKind0, bytes.data(), bytes.size());
    pk::TriangleMesh* stored = static_cast<pk::TriangleMesh*>(data.GetShape(*mesh, kMeshShapeKind0));
    ASSERT_NE(stored, nullptr);
    // Six cube faces of two triangles each.
    EXPECT_EQ(stored->getNbTriangles(), 12u);
    // New bytes replace (and release) the held mesh; bytes of another kind give none, so the
    // mesh cooks on demand.
    bytes[0] ^= 0xff;
    LogCapture log;
    data.AdoptStoredShape(kMeshShapeKind0, bytes.data(), bytes.size());
    void* cooked = data.GetShape(*mesh, kMeshShapeKind0);
    ASSERT_NE(cooked, nullptr);
    // A count of 1 means that data alone holds the newly cooked mesh. The earlier stored pointer
    // must not be used after the second adoption.
    EXPECT_EQ(static_cast<pk::TriangleMesh*>(cooked)->getReferenceCount(), 1u);
    // A null pointer with size 0 stands for no stored bytes, and the shape is then cooked on
    // request.
    data.AdoptStoredShape(kMeshShapeKind1, nullptr, 0);
    EXPECT_NE(data.GetShape(*mesh, kMeshShapeKind1), nullptr);
    data.Release();
}
} // namespace physicstests

namespace physicstests
{
TEST_F(MeshColliders, QueryRaysReportTheSourceTriangleAndHitBackfacesOnlyWhenAsked)
{
    // Triangle 0 is degenerate, so the cooked mesh drops it; triangle 1 covers x > z.
    ScopedMesh mesh(meshfixtures::NewMeshWith("Skewed", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
                                              {{kMeshTopologyTriangles, {0, 0, 0, 0, 1, 2, 0, 2, 3}}}));
    GameObject& ground = Make("Ground", Vector3f(), {MeshCollider::GetTypeStatic()});
    ASSERT_NE(AddMeshCollider(ground, *mesh, false).GetShape(), nullptr);
    RaycastHit hit;
    // With backfaces accepted, this first ray hits whichever way the triangle winds, leaving only
    // the face number in question.
    manager->SetQueriesHitBackfaces(true);
    ASSERT_TRUE(GetPhysicsQuery().Raycast(Ray(Vector3f(0.8f, 1, 0.2f), Vector3f(0, -1, 0)), hit, 5.0f, 0xFFFFFFFFu, 0));
    // The number refers to the source index list, where the hit triangle is second. Numbering by
    // the cooked mesh would give 0, as the degenerate triangle is gone there.
    EXPECT_EQ(hit.faceID, 1);
    EXPECT_NEAR(hit.distance, 1.0f, 1e-4f);

    // One of the two sides faces the ray from below; whichever it is, only the setting decides
    // whether the other side counts.
    int hitsAcross = 0;
    for (bool backfaces : {false, true})
    {
        // The setting is switched between queries while the collider stays untouched, so it must
        // act on the query and not on the built shape.
        manager->SetQueriesHitBackfaces(backfaces);
        const bool below = GetPhysicsQuery().Raycast(Ray(Vector3f(0.8f, -1, 0.2f), Vector3f(0, 1, 0)), hit, 5.0f, 0xFFFFFFFFu, 0);
        const bool above = GetPhysicsQuery().Raycast(Ray(Vector3f(0.8f, 1, 0.2f), Vector3f(0, -1, 0)), hit, 5.0f, 0xFFFFFFFFu, 0);
        hitsAcross += int(below) + int(above);
        if (backfaces)
            EXPECT_TRUE(below && above);
        else
            EXPECT_NE(below, above);
    }
    // One hit with backfaces off plus two with them on.
    EXPECT_EQ(hitsAcross, 3);
}
} // namespace physicstests

namespace physicstests
{
// The UV under a hit is the hit triangle's UVs blended by the barycentric coordinates; whatever
// names no triangle, no vertex or no usable UV set answers (0, 0) without reading outside the mesh.
TEST_F(MeshColliders, RaycastTexCoordBlendsTheTriangleUVsAndRefusesWhatIsOutside)
{
    // Both triangles wind so that the cross product of their first two edges points to +y, towards
    // the ray from above. This matters because the test does not ask for backface hits.
    ScopedMesh mesh(meshfixtures::NewMeshWith("Quad", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
                                              {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}}));
    // Each vertex's UV equals its x and z, so a hit at x = 0.75, z = 0.25 must answer (0.75,
    // 0.25). Mixing up the weights of the hit's u and v would show.
    const Vector2f uv0[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    mesh->SetUVs(0, uv0, 4);
    GameObject& ground = Make("Ground", Vector3f(), {MeshCollider::GetTypeStatic()});
    MeshCollider& collider = AddMeshCollider(ground, *mesh, false);
    GameObject& box = Make("Box", Vector3f(5, 0, 0), {BoxCollider::GetTypeStatic()});

    RaycastHit hit;
    ASSERT_TRUE(GetPhysicsQuery().Raycast(Ray(Vector3f(0.75f, 1, 0.25f), Vector3f(0, -1, 0)), hit, 5.0f, 0xFFFFFFFFu, 0));
    const Vector2f onHit = CalculateRaycastTexCoord(&collider, Vector2f(hit.u, hit.v), hit.point, uint32_t(hit.faceID), 0);
    EXPECT_NEAR(onHit.x, 0.75f, 1e-4f);
    EXPECT_NEAR(onHit.y, 0.25f, 1e-4f);

    struct Case
    {
        const char* what;
        const Collider* collider;
        uint32_t triangle;
        int32_t channel;
        Vector2f expected;
    } cases[] = {
        // Triangle 1 is vertices 0, 3, 2: 0.5 of UV 3, 0.25 of UV 2 and the rest of UV 0.
        {"the second set is absent, so the first serves", &collider, 1, 1, Vector2f(0.25f, 0.75f)},
        {"no such triangle", &collider, 2, 0, Vector2f()},
        {"far beyond the triangles", &collider, 0xFFFFFFFFu, 0, Vector2f()},
        {"not a mesh collider", Get<BoxCollider>(box), 0, 0, Vector2f()},
        {"no collider", nullptr, 0, 0, Vector2f()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // u weighs the triangle's second vertex, v the third, and 1 - u - v = 0.25 the first. For
        // the first row, x = 0.5 * 0 + 0.25 * 1 + 0.25 * 0 = 0.25 and y = 0.5 * 1 + 0.25 * 1 +
        // 0.25 * 0 = 0.75.
        const Vector2f got = CalculateRaycastTexCoord(c.collider, Vector2f(0.5f, 0.25f), Vector3f(), c.triangle, c.channel);
        EXPECT_NEAR(got.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(got.y, c.expected.y, 1e-5f);
    }

    // Stored indices may name vertices the mesh does not have.
    meshfixtures::SetRawSubMesh(*mesh, kMeshTopologyTriangles, {0, 1, 40000});
    // Triangle 0 exists, so a check of the triangle number alone would pass; index 40000 has to be
    // caught against the four vertices. Skipping just that vertex would leave x = 0.5 from vertex
    // 1, so the zeros show that the whole answer is dropped.
    const Vector2f outside = CalculateRaycastTexCoord(&collider, Vector2f(0.5f, 0.25f), Vector3f(), 0, 0);
    EXPECT_EQ(outside.x, 0.0f);
    EXPECT_EQ(outside.y, 0.0f);
}
} // namespace physicstests
