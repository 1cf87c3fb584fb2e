// Render nodes of Renderer components: the component's id and layer, and the probe search from
// the probe anchor or the bounds centre, whose result becomes the renderer's next hint.
#include <gtest/gtest.h>
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/LightProbes/LightProbeData.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Testing/Camera/LightProbeTestMeshes.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Where the walk through the mesh from the hint ends for a position, and its weights.
LightProbeCoordinates WalkFrom(const LightProbeData& mesh, const Vector3f& position, int32_t hint)
{
    // The index field is both input and output: FindTetrahedron starts from the hint in it and
    // overwrites it with the tetrahedron found. Since the expected values come from the same
    // search, the tests check which position and hint the node fill passes on, not the search
    // itself.
    LightProbeCoordinates expected = LightProbeCoordinates();
    expected.tetrahedronIndex = hint;
    mesh.FindTetrahedron(position, expected.tetrahedronIndex, expected.weights, expected.t);
    return expected;
}

class RenderNodeComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        lightprobetest::BuildGridProbeMesh(4, 4, 4, mesh);
        renderer = rendertest::NewRendererObject<rendertest::TestStripRenderer>("Strip");
        renderer->GetGameObject().SetLayer(5);
        RendererData& data = renderer->GetRendererDataForWrite();
        // The first vector is the box's centre, (1, 2, 3), which is where the search starts from
        // while no anchor is set.
        data.worldBounds = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
        // Replaces only the usage bits and keeps the other flags. Usage 1 makes the node fill
        // search the probe mesh.
        data.probeFlags = uint8_t((data.probeFlags & ~kLightProbeUsageMask) | 1);
        // The hint for the first search; the test's own walk has to start from the same 4.
        data.lightProbeIndex = 4;
        // The context only points at the mesh, which is declared before it and so outlives it.
        context.probeSet = &mesh;
        context.tetrahedronCount = int32_t(mesh.m_Tetrahedralization.m_Tetrahedra.size());
    }
    void TearDown() override
    {
        rendertest::DestroyRendererObject(renderer);
        // Only the anchor test creates this object; in the other it stays null.
        if (anchor != nullptr)
            DestroyGameObjectHierarchy(*anchor);
    }

    LightProbeData mesh{kMemDefault, kMemDefault};
    rendertest::TestStripRenderer* renderer = nullptr;
    GameObject* anchor = nullptr;
    LightProbeContext context;
    RenderNode node = RenderNode();
};
}

TEST_F(RenderNodeComponentTest, NodeNamesTheComponentAndItsLayer)
{
    CopyRendererData(*renderer, node, 0.5f);
    EXPECT_EQ(node.rendererInstanceID, renderer->GetInstanceID());
    EXPECT_EQ(node.layer, 5);
    EXPECT_EQ(node.GetRendererType(), kRendererLine);
}

TEST_F(RenderNodeComponentTest, ProbeSearchStartsFromTheAnchorOrTheBoundsCentre)
{
    // Copies the renderer's block into the node before the lighting is filled, the order used
    // throughout these tests.
    CopyRendererData(*renderer, node, 0.0f);
    FillNodeLightingThreaded(*renderer, context, node);
    const LightProbeCoordinates fromCentre = WalkFrom(mesh, Vector3f(1, 2, 3), 4);
    EXPECT_EQ(node.lightProbeCoordinates.tetrahedronIndex, fromCentre.tetrahedronIndex);
    EXPECT_EQ(node.lightProbeCoordinates.weights, fromCentre.weights);
    EXPECT_EQ(renderer->GetRendererData().lightProbeIndex, fromCentre.tetrahedronIndex) << "the found tetrahedron is the next search's hint";

    anchor = NewObject<GameObject>();
    Transform* transform = NewObject<Transform>();
    anchor->AppendComponent(transform);
    transform->SetPosition(Vector3f(-4, 5, 6));
    // The anchor is named by the instance id of its transform, not by that of the game object.
    renderer->SetProbeAnchor(transform->GetInstanceID());
    FillNodeLightingThreaded(*renderer, context, node);
    // The second walk starts from the tetrahedron the first one found, not from 4, because the
    // fill wrote its result back to the renderer.
    const LightProbeCoordinates fromAnchor = WalkFrom(mesh, Vector3f(-4, 5, 6), fromCentre.tetrahedronIndex);
    // Were both positions in one cell, the index check below would pass even if the anchor were
    // ignored.
    EXPECT_NE(fromAnchor.tetrahedronIndex, fromCentre.tetrahedronIndex) << "the two positions lie in different cells";
    EXPECT_EQ(node.lightProbeCoordinates.tetrahedronIndex, fromAnchor.tetrahedronIndex);
    EXPECT_EQ(node.lightProbeCoordinates.weights, fromAnchor.weights);
    EXPECT_EQ(node.lightProbeCoordinates.t, fromAnchor.t);
}
