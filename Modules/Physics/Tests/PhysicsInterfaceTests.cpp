// The module interface other modules call: colliders described as primitives, the colliders of a
// hierarchy, body queries and the transform sync switch, through the installed object.
#include <cmath>
#include <cstring>
#include <vector>
#include "External/PhysicsKit/HeightField.h"
#include "Modules/Physics/MeshCollider.h"
#include "Runtime/Testing/Physics/PhysicsInterfaceInstall.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Testing/LogCapture.h"

namespace physicstests
{
// Runs the tests against the interface object fetched through the global getter, as a calling
// module would get it, on top of a working physics world.
class PhysicsInterface : public PhysicsWorld
{
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        // Has to come before the getter is asked, and after the world that the interface works on
        // is up.
        install.Install();
        physics = GetPhysicsInterface();
        ASSERT_NE(physics, nullptr);
    }
    void TearDown() override
    {
        // Reverse order of the set-up: the interface goes before the world beneath it.
        install.Remove();
        PhysicsWorld::TearDown();
    }
    InstalledPhysicsInterface install;
    PhysicsModuleInterface* physics = nullptr;
};

TEST_F(PhysicsInterface, CollidersAreDescribedAsStandingPrimitives)
{
    GameObject& capsuleObject = Make("Capsule", Vector3f(1, 2, 3), {CapsuleCollider::GetTypeStatic()});
    CapsuleCollider* capsule = Get<CapsuleCollider>(capsuleObject);
    // Direction 0 lays the capsule along x, so the description needs a rotation to express it as a
    // standing one.
    capsule->SetDirection(0);
    physics->SetCapsuleHeight(*capsule, 3.0f);
    capsule->SetRadius(0.5f);
    ColliderShapeDescription d;
    ASSERT_TRUE(physics->GetColliderShapeDescription(capsule, d));
    EXPECT_EQ(d.collider, capsule);
    EXPECT_EQ(d.kind, 3);
    // Sizes are full extents: the width is twice the radius, 2 * 0.5 = 1, and the height of 3
    // stays on y although the capsule lies along x.
    EXPECT_NEAR(d.size[0], 1.0f, 1e-5f);
    EXPECT_NEAR(d.size[1], 3.0f, 1e-5f);
    EXPECT_NEAR(d.size[2], 1.0f, 1e-5f);
    EXPECT_NEAR(d.position[2], 3.0f, 1e-5f);
    // The rotation takes the standing axis y onto x.
    const Quaternionf q(d.rotation[0], d.rotation[1], d.rotation[2], d.rotation[3]);
    const Vector3f y = RotateVectorByQuaternion(q, Vector3f(0, 1, 0));
    EXPECT_NEAR(y.x, 1.0f, 1e-5f);
    EXPECT_NEAR(y.y, 0.0f, 1e-5f);

    GameObject& sphereObject = Make("Sphere", Vector3f(), {SphereCollider::GetTypeStatic()});
    // Signs are dropped and the largest scale wins: 2 * 0.5 * 3 gives the diameter of 3 expected
    // below.
    TransformOf(sphereObject).SetLocalScale(Vector3f(1, -3, 2));
    Get<SphereCollider>(sphereObject)->SetRadius(-0.5f);
    ASSERT_TRUE(physics->GetColliderShapeDescription(Get<SphereCollider>(sphereObject), d));
    EXPECT_EQ(d.kind, 2);
    EXPECT_NEAR(d.size[0], 3.0f, 1e-5f);
    // The same description was filled for the capsule before; a primitive must come back with no
    // mesh.
    EXPECT_EQ(d.mesh, nullptr);

    GameObject& meshObject = Make("Mesh", Vector3f(), {MeshCollider::GetTypeStatic()});
    // An ID with no mesh behind it. The ID query returns it as stored, without needing the mesh,
    // while the shape description has to resolve it and fails.
    Get<MeshCollider>(meshObject)->SetSharedMesh(12345);
    EXPECT_EQ(physics->GetMeshColliderMeshID(*Get<MeshCollider>(meshObject)), 12345);
    // A collider of another kind is accepted and answers 0.
    EXPECT_EQ(physics->GetMeshColliderMeshID(*capsule), 0);
    // The mesh reference resolves to nothing: not described.
    EXPECT_FALSE(physics->GetColliderShapeDescription(Get<MeshCollider>(meshObject), d));
    // Null and an object that is no collider, here a transform, are both refused with false.
    EXPECT_FALSE(physics->GetColliderShapeDescription(nullptr, d));
    EXPECT_FALSE(physics->GetColliderShapeDescription(&TransformOf(meshObject), d));
}

TEST_F(PhysicsInterface, CollidersInChildrenLeaveTheDisabledOnesOut)
{
    GameObject& root = Make("A", Vector3f(), {BoxCollider::GetTypeStatic()});
    GameObject& b = Make("B", Vector3f(), {BoxCollider::GetTypeStatic()}, &TransformOf(root));
    GameObject& c = Make("C", Vector3f(), {BoxCollider::GetTypeStatic()}, &TransformOf(root));
    // The disabled child makes the difference: the third argument decides whether it counts,
    // giving 3 with true and 2 with false.
    Get<BoxCollider>(b)->SetEnabled(false);
    dynamic_array<Object*, 16> found;
    physics->GetCollidersInChildren(root, false, true, found);
    EXPECT_EQ(found.size(), 3u);
    // Emptied so that the second count stands by itself.
    found.clear();
    physics->GetCollidersInChildren(root, false, false, found);
    ASSERT_EQ(found.size(), 2u);
    // The root's own collider comes first, then the children's.
    EXPECT_EQ(found[0], Get<BoxCollider>(root));
    EXPECT_EQ(found[1], Get<BoxCollider>(c));
}

TEST_F(PhysicsInterface, BodyQueriesAnswerTheBodysState)
{
    GameObject& go = Make("Body", Vector3f(), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
    Rigidbody& body = *Get<Rigidbody>(go);
    // Without gravity the velocity stays at what the test sets.
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(1, 2, 3));
    float v[3];
    physics->GetRigidbodyVelocity(body, v);
    EXPECT_NEAR(v[0], 1.0f, 1e-5f);
    EXPECT_NEAR(v[1], 2.0f, 1e-5f);
    EXPECT_NEAR(v[2], 3.0f, 1e-5f);
    EXPECT_FALSE(physics->IsRigidbodyKinematic(body));
    body.SetIsKinematic(true);
    EXPECT_TRUE(physics->IsRigidbodyKinematic(body));
    // Back to a dynamic body before the state with its velocities is written.
    body.SetIsKinematic(false);

    // The state goes in and comes back in its field order.
    PhysicsModuleInterface::RigidbodyState state;
    // The four numbers after the position are a unit quaternion, a quarter turn about z: 0.7071
    // squared, twice, makes 1, so normalising would not alter them. The other groups all differ,
    // so swapped fields would show in the comparison.
    const float written[13] = {1, 2, 3, 0, 0, 0.70710678f, 0.70710678f, 4, 5, 6, 0.5f, 0.25f, 0.125f};
    // Filled as raw floats, which ties the test to the struct's layout: adding, removing or
    // reordering fields means changing this array and both copies.
    std::memcpy(&state, written, sizeof(written));
    physics->SetRigidbodyState(body, state);
    PhysicsModuleInterface::RigidbodyState read;
    physics->GetRigidbodyState(body, read);
    float back[13];
    std::memcpy(back, &read, sizeof(back));
    for (int i = 0; i < 13; ++i)
        EXPECT_NEAR(back[i], written[i], 1e-5f) << i;

    // Set on the manager and read through the interface, so both have to refer to the same
    // gravity.
    manager->SetGravity(Vector3f(0, -3, 0));
    float g[3];
    physics->GetGravity(g);
    EXPECT_EQ(g[1], -3.0f);
}
} // namespace physicstests

namespace physicstests
{
// The navigation builder's box visit: each accepted collider once, the layer mask honoured.
TEST_F(PhysicsInterface, BoxVisitsReachEachOverlappingColliderOnce)
{
    // One collider for each outcome: Near lies inside the box of half extent 5, Far at 50 lies
    // outside, and Hidden lies inside but on the layer that the mask leaves out.
    GameObject& near = Make("Near", Vector3f(1, 0, 0), {BoxCollider::GetTypeStatic()});
    Make("Far", Vector3f(50, 0, 0), {SphereCollider::GetTypeStatic()});
    GameObject& hidden = Make("Hidden", Vector3f(-1, 0, 0), {SphereCollider::GetTypeStatic()});
    hidden.SetLayer(9);
    std::vector<Object*> visited;
    const float centre[3] = {0, 0, 0}, halfExtents[3] = {5, 5, 5}, rotation[4] = {0, 0, 0, 1};
    // The mask has one bit per layer, and clearing bit 9 drops Hidden. The lambda captures
    // nothing, so that it can pass as a plain function pointer; the vector reaches it through the
    // user argument.
    physics->OverlapBoxVisit(centre, halfExtents, rotation, ~(1u << 9), 0,
                             [](Object& collider, void* user) { static_cast<std::vector<Object*>*>(user)->push_back(&collider); }, &visited);
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0], Get<BoxCollider>(near));
    // With every layer allowed there are colliders to report, yet a null callback must be
    // tolerated.
    physics->OverlapBoxVisit(centre, halfExtents, rotation, ~0u, 0, nullptr, nullptr);
}

// Height fields for the terrain: a refused descriptor makes none, a made one goes with the
// release of any object the module handed out.
TEST_F(PhysicsInterface, HeightFieldsAreCheckedAndReleasedLikeEveryHandle)
{
    HeightFieldSample samples[6];
    // Samples run row by row: index 4 is row 1 * 3 columns + column 1, the one read back below.
    samples[4].height = 100;
    HeightFieldDesc desc;
    desc.rows = 2;
    desc.columns = 3;
    desc.samples = samples;
    void* field = physics->CreateHeightField(desc);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(static_cast<pk::HeightField*>(field)->getSample(1, 1).height, 100);
    // The caller owns the field and gives it back through the general release, which takes an
    // untyped pointer.
    physics->ReleaseObject(field);

    // Each descriptor breaks one rule and is otherwise valid. In the grid case 65536 * 65536 is
    // 2^32, which wraps to 0 in 32 bits, so the sample count has to be checked without that wrap.
    struct Case
    {
        const char* what;
        HeightFieldDesc desc;
    } refused[] = {
        {"one row", {.rows = 1, .columns = 3, .samples = samples}},
        {"no samples", {.rows = 2, .columns = 3, .samples = nullptr}},
        {"a stride shorter than a sample", {.rows = 2, .columns = 3, .samples = samples, .sampleStride = 2}},
        {"more samples than the grid may hold", {.rows = 1u << 16, .columns = 1u << 16, .samples = samples}},
        {"a thickness that is no number", {.rows = 2, .columns = 3, .samples = samples, .thickness = NAN}},
    };
    LogCapture log;
    for (const Case& c : refused)
        EXPECT_EQ(physics->CreateHeightField(c.desc), nullptr) << c.what;
    // One report for each of the five refusals; the capture began after the valid field was made.
    EXPECT_EQ(log.Count("createHeightField: invalid parameter"), 5u) << log.All();

    // Meshes go through the same release.
    void* convex = physics->CreatePhysXMeshFromBytes(true, nullptr, 0);
    EXPECT_EQ(convex, nullptr);
    // Releasing null is allowed, so a caller can pass on the result of a failed creation
    // unchecked.
    physics->ReleaseObject(nullptr);
    EXPECT_EQ(physics->CreateCollisionScriptObject(nullptr), nullptr);
    // Hands the buffer over: it comes from the global operator new and must not be freed here
    // again.
    physics->FreeBuffer(::operator new(16));
}
} // namespace physicstests
