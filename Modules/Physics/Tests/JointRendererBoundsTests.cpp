// A joint reset on a game object with a renderer puts its anchor on top of the renderer's box.
// Its own executable: the renderer environment must exist before the object model registers the
// renderer classes, which the other physics tests set up without it.
#include <gtest/gtest.h>
#include "Modules/Physics/HingeJoint.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"

namespace physicstests
{
namespace
{
class JointRendererBounds : public PhysicsWorld
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        PhysicsWorld::SetUp();
    }
};

TEST_F(JointRendererBounds, HingeResetAnchorsOnTopOfTheRendererBounds)
{
    Mesh* cube = meshtest::NewMesh("Cube");
    const Vector3f corners[] = {{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
    cube->SetVertices(corners, 2);
    cube->RecalculateBounds();
    ASSERT_EQ(cube->GetBounds().m_Center, Vector3f(0, 0.5f, 0));

    GameObject& go = Make("Cube", Vector3f(3, 0, 0), {MeshFilter::GetTypeStatic(), MeshRenderer::GetTypeStatic()});
    go.QueryComponent<MeshFilter>()->SetSharedMesh(cube->GetInstanceID());
    core::string error;
    ASSERT_NE(AddComponentWithRequirements(go, Tovan::HingeJoint::GetTypeStatic(), &error), nullptr) << error.c_str();
    Tovan::HingeJoint& hinge = *go.QueryComponent<Tovan::HingeJoint>();
    hinge.SetAnchor(Vector3f(9, 9, 9));
    hinge.Reset();
    EXPECT_EQ(hinge.GetAnchor(), Vector3f(0, 1, 0));

    GameObject& bare = Make("Bare", Vector3f(0, 0, 0), {Tovan::HingeJoint::GetTypeStatic()});
    Tovan::HingeJoint& plain = *bare.QueryComponent<Tovan::HingeJoint>();
    plain.SetAnchor(Vector3f(9, 9, 9));
    plain.Reset();
    EXPECT_EQ(plain.GetAnchor(), Vector3f(0, 0, 0));
    go.QueryComponent<MeshFilter>()->SetSharedMesh(0);
    meshtest::DestroyMesh(cube);
}
}
}
