// The module interface other modules call: colliders described as primitives, the colliders of a
// hierarchy, body queries and the transform sync switch, through the installed object.
#include <cmath>
#include <cstring>
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/Tests/PhysicsInterfaceInstall.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Math/Quaternionf.h"

namespace physicstests
{
class PhysicsInterface : public PhysicsWorld
{
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        install.Install();
        physics = GetPhysicsInterface();
        ASSERT_NE(physics, nullptr);
    }
    void TearDown() override
    {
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
    capsule->SetDirection(0);
    physics->SetCapsuleHeight(*capsule, 3.0f);
    capsule->SetRadius(0.5f);
    ColliderShapeDescription d;
    ASSERT_TRUE(physics->GetColliderShapeDescription(capsule, d));
    EXPECT_EQ(d.collider, capsule);
    EXPECT_EQ(d.kind, 3);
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
    TransformOf(sphereObject).SetLocalScale(Vector3f(1, -3, 2));
    Get<SphereCollider>(sphereObject)->SetRadius(-0.5f);
    ASSERT_TRUE(physics->GetColliderShapeDescription(Get<SphereCollider>(sphereObject), d));
    EXPECT_EQ(d.kind, 2);
    EXPECT_NEAR(d.size[0], 3.0f, 1e-5f);
    EXPECT_EQ(d.mesh, nullptr);

    GameObject& meshObject = Make("Mesh", Vector3f(), {MeshCollider::GetTypeStatic()});
    Get<MeshCollider>(meshObject)->SetSharedMesh(12345);
    EXPECT_EQ(physics->GetMeshColliderMeshID(*Get<MeshCollider>(meshObject)), 12345);
    EXPECT_EQ(physics->GetMeshColliderMeshID(*capsule), 0);
    // The mesh reference resolves to nothing: not described.
    EXPECT_FALSE(physics->GetColliderShapeDescription(Get<MeshCollider>(meshObject), d));
    EXPECT_FALSE(physics->GetColliderShapeDescription(nullptr, d));
    EXPECT_FALSE(physics->GetColliderShapeDescription(&TransformOf(meshObject), d));
}

TEST_F(PhysicsInterface, CollidersInChildrenLeaveTheDisabledOnesOut)
{
    GameObject& root = Make("A", Vector3f(), {BoxCollider::GetTypeStatic()});
    GameObject& b = Make("B", Vector3f(), {BoxCollider::GetTypeStatic()}, &TransformOf(root));
    GameObject& c = Make("C", Vector3f(), {BoxCollider::GetTypeStatic()}, &TransformOf(root));
    Get<BoxCollider>(b)->SetEnabled(false);
    dynamic_array<Object*, 16> found;
    physics->GetCollidersInChildren(root, false, true, found);
    EXPECT_EQ(found.size(), 3u);
    found.clear();
    physics->GetCollidersInChildren(root, false, false, found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], Get<BoxCollider>(root));
    EXPECT_EQ(found[1], Get<BoxCollider>(c));
}

TEST_F(PhysicsInterface, BodyQueriesAnswerTheBodysState)
{
    GameObject& go = Make("Body", Vector3f(), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
    Rigidbody& body = *Get<Rigidbody>(go);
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
    body.SetIsKinematic(false);

    // The state goes in and comes back in its field order.
    PhysicsModuleInterface::RigidbodyState state;
    const float written[13] = {1, 2, 3, 0, 0, 0.70710678f, 0.70710678f, 4, 5, 6, 0.5f, 0.25f, 0.125f};
    std::memcpy(&state, written, sizeof(written));
    physics->SetRigidbodyState(body, state);
    PhysicsModuleInterface::RigidbodyState read;
    physics->GetRigidbodyState(body, read);
    float back[13];
    std::memcpy(back, &read, sizeof(back));
    for (int i = 0; i < 13; ++i)
        EXPECT_NEAR(back[i], written[i], 1e-5f) << i;

    manager->SetGravity(Vector3f(0, -3, 0));
    float g[3];
    physics->GetGravity(g);
    EXPECT_EQ(g[1], -3.0f);
}
} // namespace physicstests
