// Trail renderers turned into render nodes: the node draws the count its pass scheduled even when
// points were recorded since, and trails without points get no node.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Camera/MeshRendering/LineNodeDrawCallbacks.h"
#include "Runtime/Camera/MeshRendering/TrailRendererNodes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Lines/TrailGeometryJobs.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace
{
// Test scene on a RecordingGfxDevice that is installed as the global device. TearDown undoes SetUp
// from the queue back to the job system, so that the renderers go while the manager, the callbacks
// and the device still exist.
class TrailRendererNodeTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        CreateGraphicsCapsInstance();
        device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
        SetGfxDevice(device);
        RegisterTrailRendererNodeCallbacks();
        // Remembers whether this test made the manager, so TearDown leaves alone one that was
        // already there.
        ownsManager = GetRenderManagerPtr() == nullptr;
        if (ownsManager)
            RenderManager::Create();
        queue.reset(new RenderNodeQueue(kMemTempJobAlloc));
    }
    void TearDown() override
    {
        queue.reset();
        for (Renderer* r : renderers)
            rendertest::DestroyRendererObject(r);
        if (ownsManager)
            RenderManager::Destroy();
        UnregisterTrailRendererNodeCallbacks();
        device->EndGeometryJobFrame();
        // The global pointer is cleared before the device is deleted, so nothing can reach freed
        // memory through it.
        SetGfxDevice(nullptr);
        TOVAN_DELETE(device, kMemGfxDevice);
        DestroyGraphicsCapsInstance();
        JobSystemFixture::TearDown();
    }

    // Builds a trail with x rising by 1 and y alternating, so neighbouring points never coincide:
    // 3 points give (1,0,-5), (2,1,-5), (3,0,-5). The pointer goes into two lists, one for
    // destruction and one for scheduling.
    TrailRenderer* NewTrail(int32_t points)
    {
        TrailRenderer* trail = rendertest::NewRendererObject<TrailRenderer>("Trail");
        trail->Reset();
        for (int32_t i = 0; i < points; ++i)
            trail->AddPosition(Vector3f(float(i + 1), float(i % 2), -5.0f));
        renderers.push_back(trail);
        trails.push_back(trail);
        return trail;
    }
    // Schedules every trail made so far in one call and waits on the fence, so the geometry jobs
    // have finished before a test goes on.
    void Schedule()
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        PrepareTrailGeometryJobs(*device, trails.data(), uint32_t(trails.size()), identity);
        JobFence fence = GetLastTrailGeometryFence();
        SyncJobFence(fence);
    }
    void AddVisible(BaseRenderer* renderer)
    {
        // Both lists grow together, so the visible index pushed next equals the position of this
        // scene node.
        sceneNodes.push_back(SceneNode::Make(renderer, 0));
        visible.push_back(int32_t(visible.size()));
    }
    // Call this after the last AddVisible: the context keeps raw pointers into the vectors, and a
    // later push_back could move their storage.
    RenderNodePrepareContext& Context()
    {
        // Sized before GetNodes is read below, since resizing can move the array. Two visible
        // renderers give three slots, one more than can be filled.
        queue->GetNodeArray().resize_initialized(visible.size() + 1, RenderNode());
        data.queue = queue.get();
        context.prepareData = &data;
        context.nodes = queue->GetNodes();
        context.sceneNodes = sceneNodes.data();
        context.visibleIndices = visible.data();
        context.endIndex = uint32_t(visible.size());
        context.pageBlock.Init(&queue->GetPageAllocator());
        return context;
    }

    RecordingGfxDevice* device = nullptr;
    bool ownsManager = false;
    std::unique_ptr<RenderNodeQueue> queue;
    std::vector<Renderer*> renderers;
    std::vector<TrailRenderer*> trails;
    std::vector<SceneNode> sceneNodes;
    std::vector<int32_t> visible;
    // Kept as a member because the context stores its address and is used after Context() has
    // returned.
    RenderNodePrepareData data;
    RenderNodePrepareContext context;
};
}

TEST_F(TrailRendererNodeTest, NodesDrawTheScheduledCountAndSkipTrailsWithoutPoints)
{
    TrailRenderer* drawn = NewTrail(3);
    TrailRenderer* empty = NewTrail(0);
    Schedule();
    // Three points give 8 vertices and four would give 10, so the count tells which state of the
    // trail the node used.
    ASSERT_EQ(drawn->GetGeometrySlot().vertexCount, 8);
    // The render loop's extra renderer update records a point after the scheduling: the job
    // writes 8 vertices, and the node must not draw the 10 the new count would give.
    drawn->AddPosition(Vector3f(9, 9, -5));
    ASSERT_EQ(drawn->GetPositionCount(), 4);
    AddVisible(drawn);
    AddVisible(empty);
    RenderNodePrepareContext& c = Context();
    PrepareTrailRendererNodesMainThread(c);
    EXPECT_EQ(c.outputNodeIndex, 1) << "the trail without points gets no node";
    const RenderNode& node = queue->GetNode(0);
    EXPECT_EQ(node.drawCallback, &DrawLineNode);
    EXPECT_EQ(node.batchedDrawCallback, &DrawLineNodesBatched);
    EXPECT_EQ(node.drawFlags, 1u);
    ASSERT_NE(node.customData, nullptr);
    const LineDrawData& data = *static_cast<const LineDrawData*>(node.customData);
    EXPECT_EQ(data.vertexCount, 8);
    EXPECT_EQ(data.vertexByteOffset, 0);
    // The node has to refer to the very chunk the geometry job was given, not just to a range of
    // equal length.
    EXPECT_EQ(data.chunk.chunkId, drawn->GetGeometrySlot().chunk.chunkId);

    queue->GetNodeArray().resize_initialized(2, RenderNode());
    PageBlock block;
    block.Init(&queue->GetPageAllocator());
    const RenderNodeFillInfo info = {empty, 0.0f, 0, &block};
    // The single-renderer path must refuse the same trail, whose position count is zero.
    EXPECT_EQ(AddAsRenderNode(*empty, *queue, info), -1);
    // Brings the queue back to one node, with its count and array length in agreement, before
    // TearDown destroys it.
    queue->SetRendererNodeCount(1);
    queue->GetNodeArray().resize_uninitialized(1);
}
