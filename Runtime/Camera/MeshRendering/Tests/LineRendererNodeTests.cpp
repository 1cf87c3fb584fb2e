// Line renderers turned into render nodes: the node draws the range and count its pass
// scheduled, lines without a range get no node, and the fills stop at another renderer type.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Camera/MeshRendering/LineNodeDrawCallbacks.h"
#include "Runtime/Camera/MeshRendering/LineRendererNodes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Lines/LineGeometryJobs.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace
{
// Checks how line renderers become render nodes, with geometry jobs running against a recording
// device. A test creates lines, schedules their geometry and waits for it, marks renderers
// visible, and then fills nodes through the context the fixture builds. That order matters: the
// fill looks at what scheduling left in each line, and the context holds raw pointers into the
// fixture's vectors. The device, render manager and node callbacks are process-wide, so the
// fixture installs them before each test and takes them down afterwards.
class LineRendererNodeTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        CreateGraphicsCapsInstance();
        device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
        SetGfxDevice(device);
        RegisterLineRendererNodeCallbacks();
        // A manager that already exists is left alone; TearDown destroys it only if it was created
        // here.
        ownsManager = GetRenderManagerPtr() == nullptr;
        if (ownsManager)
            RenderManager::Create();
        queue.reset(new RenderNodeQueue(kMemTempJobAlloc));
    }
    void TearDown() override
    {
        // The queue goes first and the device last, roughly the reverse of SetUp, so nothing torn
        // down in between loses the device it may still use.
        queue.reset();
        for (Renderer* r : renderers)
            rendertest::DestroyRendererObject(r);
        if (ownsManager)
            RenderManager::Destroy();
        UnregisterLineRendererNodeCallbacks();
        device->EndGeometryJobFrame();
        // The global pointer is cleared before the delete so that it never refers to a freed
        // device.
        SetGfxDevice(nullptr);
        TOVAN_DELETE(device, kMemGfxDevice);
        DestroyGraphicsCapsInstance();
        JobSystemFixture::TearDown();
    }

    LineRenderer* NewLine(int32_t points, int32_t corners)
    {
        LineRenderer* line = rendertest::NewRendererObject<LineRenderer>("Line");
        line->Reset();
        line->SetPositionsCount(points);
        // The points zigzag in y between 0 and 1, so every inner point is a real bend rather than
        // part of a straight line.
        for (int32_t i = 0; i < points; ++i)
            line->SetPosition(i, Vector3f(float(i), float(i % 2), -5.0f));
        line->GetWritableParameters().numCornerVertices = corners;
        renderers.push_back(line);
        lines.push_back(line);
        return line;
    }
    void Schedule()
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        PrepareLineGeometryJobs(*device, lines.data(), uint32_t(lines.size()), identity);
        JobFence fence = GetLastLineGeometryFence();
        // Waiting here lets a test read the vertex counts that the jobs write.
        SyncJobFence(fence);
    }
    void AddVisible(BaseRenderer* renderer)
    {
        sceneNodes.push_back(SceneNode::Make(renderer, 0));
        // The index is the size before the push, so it names the scene node added just above: 0
        // for the first, 1 for the second.
        visible.push_back(int32_t(visible.size()));
    }
    RenderNodePrepareContext& Context()
    {
        // The array is sized before its node pointer is taken, since a later resize could move it.
        // For the same reason all AddVisible calls must come before this one.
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
    std::vector<LineRenderer*> lines;
    std::vector<SceneNode> sceneNodes;
    std::vector<int32_t> visible;
    RenderNodePrepareData data;
    RenderNodePrepareContext context;
};
}

TEST_F(LineRendererNodeTest, NodesDrawTheScheduledRangeAndSkipLinesWithout)
{
    LineRenderer* drawn = NewLine(4, 3);
    LineRenderer* single = NewLine(1, 0);
    Renderer* strip = rendertest::NewRendererObject<rendertest::TestStripRenderer>("Strip");
    renderers.push_back(strip);
    Schedule();
    // Changed after scheduling: the node keeps the count the job writes.
    drawn->GetWritableParameters().numCornerVertices = 9;
    AddVisible(drawn);
    AddVisible(single);
    RenderNodePrepareContext& c = Context();
    PrepareLineRendererNodesMainThread(c);
    EXPECT_EQ(c.outputNodeIndex, 1) << "the one-point line gets no node";
    const RenderNode& node = queue->GetNode(0);
    EXPECT_EQ(node.drawCallback, &DrawLineNode);
    EXPECT_EQ(node.batchedDrawCallback, &DrawLineNodesBatched);
    EXPECT_EQ(node.drawFlags, 1u);
    ASSERT_NE(node.customData, nullptr);
    const LineDrawData& line = *static_cast<const LineDrawData*>(node.customData);
    // The count belongs to the 3 corner vertices in force when the line was scheduled, not to the
    // 9 set afterwards.
    EXPECT_EQ(line.vertexCount, 20);
    EXPECT_EQ(line.vertexByteOffset, 0);
    EXPECT_EQ(line.hasLightingData, 0);
    EXPECT_EQ(line.chunk.chunkId, drawn->GetGeometrySlot().chunk.chunkId);

    // A spare slot beyond the filled node gives the single-node path room to write.
    queue->GetNodeArray().resize_initialized(2, RenderNode());
    PageBlock block;
    block.Init(&queue->GetPageAllocator());
    const RenderNodeFillInfo info = {single, 0.0f, 0, &block};
    // The one-point line was scheduled without a range, so this path refuses it too and reports -1
    // instead of a node index.
    EXPECT_EQ(AddAsRenderNode(*single, *queue, info), -1);
    // The count and the array size are brought back to the one node that was filled.
    queue->SetRendererNodeCount(1);
    queue->GetNodeArray().resize_uninitialized(1);
}
