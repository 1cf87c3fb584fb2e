// Handing a cull's visible renderers on: only renderers with a handler of "OnWillRenderObject" or
// of a type with callbacks are collected, in visible-list order over at most two batches of 1,200;
// handlers run with the scene locked and their moves reach the per-type callbacks.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCullingInputs.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Jobs/Tests/JobSystemFixture.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/ObjectTestClasses.h"
#include "Runtime/Objects/Transform.h"

namespace dispatchtest
{
enum WillRenderAction
{
    kRecordOnly,
    kDisableRenderer,
    kMoveTransform,
};

// Handles "OnWillRenderObject": records its game object's name and may act on the renderer.
class WillRenderHandler : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(WillRenderHandler, Component)
public:
    using Super::Super;
    static void InitializeClass();
    uint32_t GetSupportedMessages() override
    {
        const int32_t index = kOnWillRenderObject.messageIndex;
        return index >= 0 && index < 32 ? 1u << index : 0u;
    }
    WillRenderAction action = kRecordOnly;
};

std::vector<std::string>& WillRenderCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

void HandleWillRender(Object* receiver, int32_t, MessageData&)
{
    WillRenderHandler& handler = *static_cast<WillRenderHandler*>(receiver);
    GameObject& go = handler.GetGameObject();
    WillRenderCalls().push_back(go.GetName());
    Renderer* renderer = static_cast<Renderer*>(go.QueryComponentByType(Renderer::GetTypeStatic()));
    if (handler.action == kDisableRenderer && renderer != nullptr)
        renderer->SetEnabled(false);
    if (handler.action == kMoveTransform)
        go.QueryTransform()->SetPosition(Vector3f(0, 40, 0));
}

void WillRenderHandler::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnWillRenderObject, &HandleWillRender, nullptr);
}
IMPLEMENT_OBJECT_CLASS(WillRenderHandler, {.persistentTypeID = kFirstTestPersistentTypeID + 1861,
                                           .callbacks = {.initialize = WillRenderHandler::InitializeClass}})
}

namespace
{
using dispatchtest::WillRenderCalls;
using dispatchtest::WillRenderHandler;

std::vector<float> s_SeenCentresY;
uint32_t s_TypeCallbackCalls = 0;

void RecordVisibleBoxes(VisibleRendererList* list, uint32_t count, const CullingContext&, const CullingParameters&)
{
    ++s_TypeCallbackCalls;
    for (uint32_t i = 0; i < count; ++i)
        s_SeenCentresY.push_back(list[i].renderer->GetRendererData().worldBounds.m_Center.y);
}

class CulledRendererDispatchTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        GetRendererScene().ApplyPendingChanges();
        InstallCulledRendererDispatch();
        WillRenderCalls().clear();
        s_SeenCentresY.clear();
        s_TypeCallbackCalls = 0;
        cull = CreateCullResults();
    }
    void TearDown() override
    {
        DestroyCullResults(cull);
        GetGlobalCallbacks().visibleRenderersOfType[kRendererMesh].Unregister(&RecordVisibleBoxes);
        for (Renderer* r : renderers)
            rendertest::DestroyRendererObject(r);
        GetRendererScene().ApplyPendingChanges();
        JobSystemFixture::TearDown();
    }
    template<class T>
    T* AddRenderer(const std::string& name, WillRenderHandler** handler = nullptr)
    {
        T* r = rendertest::NewRendererObject<T>(name.c_str());
        if (handler != nullptr)
        {
            *handler = NewObject<WillRenderHandler>();
            r->GetGameObject().AppendComponent(*handler);
        }
        r->GetGameObject().Activate();
        renderers.push_back(r);
        return r;
    }
    // Every dynamic node of the scene visible, in node order.
    void CullEverything()
    {
        const CameraCullingKey key = {~0u, 0, false};
        GatherSceneCullingInputs(key, *cull);
        VisibleIndexList& dynamic = cull->sceneCulling.visible[kCullSourceDynamic];
        for (int32_t i = 0; i < dynamic.capacity; ++i)
            dynamic.indices[i] = i;
        dynamic.size = dynamic.capacity;
    }

    CullResults* cull = nullptr;
    std::vector<Renderer*> renderers;
};

TEST_F(CulledRendererDispatchTest, OnlyHandlersAreCollectedInVisibleOrderOverAtMostTwoBatches)
{
    for (int i = 0; i < 1200; ++i)
    {
        WillRenderHandler* handler = nullptr;
        const bool handles = i == 100 || i == 700;
        AddRenderer<rendertest::TestStripRenderer>("R" + std::to_string(i), handles ? &handler : nullptr);
    }
    CullEverything();
    ASSERT_EQ(cull->sceneCulling.visible[kCullSourceDynamic].size, 1200);
    CulledDispatchResults dispatch;
    DispatchCulledRenderers(*cull, dispatch);
    EXPECT_GE(dispatch.batchCount[kCullSourceDynamic], 1);
    EXPECT_LE(dispatch.batchCount[kCullSourceDynamic], 2);
    ASSERT_EQ(dispatch.willRender.size(), 2u);
    EXPECT_EQ(dispatch.willRender[0], static_cast<BaseRenderer*>(renderers[100]));
    EXPECT_EQ(dispatch.willRender[1], static_cast<BaseRenderer*>(renderers[700]));
    for (const auto& list : dispatch.byType)
        EXPECT_TRUE(list.empty()) << "no type asked for its renderers";

    RunCulledRendererDispatch(*cull);
    EXPECT_EQ(WillRenderCalls(), (std::vector<std::string>{"R100", "R700"}));
}

TEST_F(CulledRendererDispatchTest, ADisabledRendererLeavesAtTheNextPendingChanges)
{
    WillRenderHandler* handler = nullptr;
    AddRenderer<rendertest::TestStripRenderer>("Plain");
    AddRenderer<rendertest::TestStripRenderer>("Disabling", &handler);
    handler->action = dispatchtest::kDisableRenderer;
    CullEverything();
    const uint32_t before = GetRendererScene().GetNodeCount();
    RunCulledRendererDispatch(*cull);
    EXPECT_EQ(WillRenderCalls(), (std::vector<std::string>{"Disabling"}));
    EXPECT_EQ(GetRendererScene().GetNodeCount(), before);
    GetRendererScene().ApplyPendingChanges();
    EXPECT_EQ(GetRendererScene().GetNodeCount(), before - 1);
}

TEST_F(CulledRendererDispatchTest, TypeCallbacksSeeBoundsMovedByHandlers)
{
    WillRenderHandler* handler = nullptr;
    rendertest::TestBoxRenderer* box = AddRenderer<rendertest::TestBoxRenderer>("Box", &handler);
    box->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    handler->action = dispatchtest::kMoveTransform;
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    ASSERT_TRUE(GetGlobalCallbacks().visibleRenderersOfType[kRendererMesh].Register(&RecordVisibleBoxes));
    CullEverything();
    RunCulledRendererDispatch(*cull);
    EXPECT_EQ(s_TypeCallbackCalls, 1u);
    EXPECT_EQ(s_SeenCentresY, (std::vector<float>{40.0f}));
}
}
