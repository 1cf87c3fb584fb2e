// The renderer's frame steps as the player's frame driver runs them.
#include <gtest/gtest.h>
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererPlayerLoop.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"

using namespace rendertest;

namespace
{
// A minimal heap-allocated per-frame renderer that reports its own deletion through a counter
// owned by the test, which has to outlive it.
struct LoopFrameRenderer : BaseRenderer
{
    explicit LoopFrameRenderer(int* deletions) : BaseRenderer(kRendererIntermediate), deletions(deletions) {}
    void DeleteRenderer() override
    {
        // The counter is raised before the object frees itself, since the member pointer must not
        // be read afterwards.
        ++*deletions;
        TOVAN_DELETE(this, kMemRenderer);
    }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
    int* deletions;
};

class RendererPlayerLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureRendererEnvironment();
        // The message list is shared between tests, so it is emptied to let them compare its exact
        // contents.
        ReceivedVisibilityMessages().clear();
    }
    void TearDown() override
    {
        // The playing flag is global and would carry over into the next test.
        SetIsWorldPlaying(false);
    }
};
}

TEST_F(RendererPlayerLoopTest, FrameStartSendsBecameInvisibleOnlyWhilePlaying)
{
    Renderer* a = NewRendererObject<TestStripRenderer>("A");
    a->GetGameObject().Activate();
    int32_t handle = a->GetSceneHandle();
    GetRendererScene().NotifyBecameVisible(SceneVisibleIndices{nullptr, 0, &handle, 1});

    SetIsWorldPlaying(false);
    // These frame starts have no new sighting, but while not playing they add nothing to the
    // single became-visible message.
    for (int frame = 0; frame < 3; ++frame)
        RendererSceneFrameStart();
    EXPECT_EQ(ReceivedVisibilityMessages().size(), 1u);

    SetIsWorldPlaying(true);
    // After two playing frame starts the became-invisible message must have arrived exactly once.
    RendererSceneFrameStart();
    RendererSceneFrameStart();
    EXPECT_EQ(ReceivedVisibilityMessages(), (std::vector<std::string>{"A:OnBecameVisible", "A:OnBecameInvisible"}));
    DestroyRendererObject(a);
}

TEST_F(RendererPlayerLoopTest, RendererStageUpdatesMovedRenderers)
{
    TestBoxRenderer* box = NewRendererObject<TestBoxRenderer>("Box");
    box->GetGameObject().Activate();
    box->GetGameObject().QueryTransform()->SetPosition(Vector3f(0, 4, 0));
    UpdateRenderersForFrame();
    // The moved position has to reach the scene's own bounds array, which is indexed by the
    // renderer's handle.
    EXPECT_EQ(GetRendererScene().GetBounds()[box->GetSceneHandle()].m_Center.y, 4.0f);
    EXPECT_TRUE(GetRendererUpdateManager().IsRendererUpToDate(*box));
    DestroyRendererObject(box);
}

TEST_F(RendererPlayerLoopTest, EndOfFrameClearsEveryPerFrameList)
{
    int deletions = 0;
    GetRendererScene().AppendNode(TOVAN_NEW(LoopFrameRenderer, kMemRenderer)(&deletions), 1);
    // One renderer goes to the global scene and one to camera 5, so a count of 2 proves that both
    // lists were cleared.
    GetPerCameraRendererScenes()->GetOrCreate(5).AppendNode(TOVAN_NEW(LoopFrameRenderer, kMemRenderer)(&deletions), 1);
    ClearRendererScenes();
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(GetRendererScene().GetIntermediateNodeCount(), 0u);
    // Clearing empties the camera's scene but keeps it, so the test removes it from the shared
    // collection itself.
    EXPECT_NE(GetPerCameraRendererScenes()->Find(5), nullptr);
    GetPerCameraRendererScenes()->RemoveScene(5);
}
