// Render nodes of Renderer components: the component's id and layer, and the probe search from
// the probe anchor or the bounds centre, whose result becomes the renderer's next hint.
#include <gtest/gtest.h>
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

namespace
{
Vector3f s_SearchedFrom;
int32_t s_SearchHint;

bool RecordingSearch(const LightProbeContext&, const Vector3f& position, int32_t hint, LightProbeCoordinates& out)
{
    s_SearchedFrom = position;
    s_SearchHint = hint;
    out.weights = Vector4f(0.25f, 0.25f, 0.25f, 0.25f);
    out.t = 0.0f;
    out.tetrahedronIndex = 17;
    return true;
}

class RenderNodeComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        saved = GetLightProbeHooks();
        GetLightProbeHooks().interpolate = &RecordingSearch;
        renderer = rendertest::NewRendererObject<rendertest::TestStripRenderer>("Strip");
        renderer->GetGameObject().SetLayer(5);
        RendererData& data = renderer->GetRendererDataForWrite();
        data.worldBounds = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
        data.probeFlags = uint8_t((data.probeFlags & ~kLightProbeUsageMask) | 1);
        data.lightProbeIndex = 4;
        context.probeSet = &context;
        context.tetrahedronCount = 1;
    }
    void TearDown() override
    {
        rendertest::DestroyRendererObject(renderer);
        if (anchor != nullptr)
            DestroyGameObjectHierarchy(*anchor);
        GetLightProbeHooks() = saved;
    }

    LightProbeHooks saved;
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
    CopyRendererData(*renderer, node, 0.0f);
    FillNodeLightingThreaded(*renderer, context, node);
    EXPECT_EQ(s_SearchedFrom, Vector3f(1, 2, 3));
    EXPECT_EQ(s_SearchHint, 4);
    EXPECT_EQ(node.lightProbeCoordinates.tetrahedronIndex, 17);
    EXPECT_EQ(renderer->GetRendererData().lightProbeIndex, 17) << "the found tetrahedron is the next search's hint";

    anchor = NewObject<GameObject>();
    Transform* transform = NewObject<Transform>();
    anchor->AppendComponent(transform);
    transform->SetPosition(Vector3f(-4, 5, 6));
    renderer->SetProbeAnchor(transform->GetInstanceID());
    FillNodeLightingThreaded(*renderer, context, node);
    EXPECT_EQ(s_SearchedFrom, Vector3f(-4, 5, 6));
    EXPECT_EQ(s_SearchHint, 17);
}
