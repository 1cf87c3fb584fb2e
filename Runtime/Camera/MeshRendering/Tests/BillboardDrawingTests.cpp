// Billboard render nodes and their draws on the recording device: which renderers make a node,
// how nodes group into batches and fill jobs, what a batch writes, and the shadow passes' hooks.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/Camera/MeshRendering/BillboardDrawing.h"
#include "Runtime/Camera/MeshRendering/BillboardNodes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Billboards/BillboardRenderer.h"
#include "Runtime/Graphics/Billboards/BillboardShaderInputs.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

namespace
{
// Puts a recording device, the graphics capabilities and a render manager in place for each test,
// so that draws end up as recorded chunk draws. A test builds an asset with NewAsset, a renderer
// on it with NewRenderer and a node in the queue with AddNode, then calls the draw functions on
// the queue directly.
class BillboardDrawingTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        // A static initialiser runs once per process, so the later tests reuse the keyword
        // registry.
        static bool keywordRegistry = (InitShaderKeywords(), true);
        (void)keywordRegistry;
        CreateGraphicsCapsInstance();
        device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
        SetGfxDevice(device);
        // A manager that already exists is borrowed; TearDown destroys only one that was made
        // here.
        ownsManager = GetRenderManagerPtr() == nullptr;
        if (ownsManager)
            RenderManager::Create();
        queue.reset(new RenderNodeQueue(kMemTempJobAlloc));
    }
    void TearDown() override
    {
        // The callbacks come first, while the queue, the renderers and the assets still exist:
        // each node holds a reference on its asset's record, and the callback finds the node
        // through the queue.
        for (uint32_t i = 0; i < queue->GetNodeCount(); ++i)
            if (queue->GetNode(i).cleanupCallback != nullptr)
                queue->GetNode(i).cleanupCallback(*queue, i);
        queue.reset();
        for (Renderer* r : renderers)
            rendertest::DestroyRendererObject(r);
        for (BillboardAsset* a : assets)
            DestroySingleObject(a);
        if (ownsManager)
            RenderManager::Destroy();
        // The global device pointer is cleared before the object behind it is deleted.
        SetGfxDevice(nullptr);
        TOVAN_DELETE(device, kMemGfxDevice);
        DestroyGraphicsCapsInstance();
        JobSystemFixture::TearDown();
    }

    // A quad outline (4 vertices, 6 indices) unless told otherwise; its own id stands in for the
    // material, which only has to exist.
    BillboardAsset* NewAsset(int32_t vertexCount = 4, std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3})
    {
        BillboardAsset* asset = NewObject<BillboardAsset>();
        std::vector<Vector2f> vertices(static_cast<size_t>(vertexCount));
        // The two low bits of i pick the corner: 0 to 3 give (0,0), (1,0), (0,1) and (1,1). Larger
        // counts repeat these corners, which is enough for cases that only test the count.
        for (int32_t i = 0; i < vertexCount; ++i)
            vertices[size_t(i)] = Vector2f(float(i & 1), float((i >> 1) & 1));
        asset->SetVertices(vertices.data(), vertexCount);
        asset->SetIndices(indices.data(), int32_t(indices.size()));
        asset->SetWidth(1.0f);
        asset->SetHeight(1.0f);
        asset->SetMaterial(MaterialReference::FromInstanceID(asset->GetInstanceID()));
        assets.push_back(asset);
        return asset;
    }
    BillboardRenderer* NewRenderer(BillboardAsset* asset)
    {
        BillboardRenderer* r = rendertest::NewRendererObject<BillboardRenderer>("Billboard");
        // A null asset leaves the renderer with no billboard at all, which is a case of its own in
        // the tests.
        r->SetBillboard(asset != nullptr ? asset->GetInstanceID() : kInstanceIDNone);
        renderers.push_back(r);
        return r;
    }
    int32_t AddNode(BillboardRenderer& renderer)
    {
        // The fill writes into an existing slot, so one is appended first and its index handed
        // over in info. A refused renderer has the slot taken off again, so the queue counts only
        // filled nodes.
        queue->GetNodeArray().resize_initialized(queue->GetNodeCount() + 1, RenderNode());
        // Made on first use from the queue's own page allocator, then shared by the test's later
        // nodes.
        if (!block)
        {
            block.reset(new PageBlock());
            block->Init(&queue->GetPageAllocator());
        }
        const RenderNodeFillInfo info = {&renderer, 0.0f, queue->GetNodeCount() - 1, block.get()};
        const int32_t index = AddAsRenderNode(renderer, *queue, info);
        if (index < 0)
            queue->GetNodeArray().resize_uninitialized(queue->GetNodeCount() - 1);
        return index;
    }

    RecordingGfxDevice* device = nullptr;
    bool ownsManager = false;
    std::unique_ptr<RenderNodeQueue> queue;
    std::unique_ptr<PageBlock> block;
    // Kept in order of creation, so index 0 is the first one a test made; TearDown destroys what
    // is listed here and in assets.
    std::vector<Renderer*> renderers;
    std::vector<BillboardAsset*> assets;
};

// Node data standing alone, for the batching plan.
struct PlanNodes
{
    std::vector<BillboardNodeData> data;
    std::vector<const BillboardNodeData*> pointers;
    void Add(SharedBillboardData* record, float scaleX = 1.0f)
    {
        data.push_back(BillboardNodeData{record, scaleX, 1.0f, 0.0f, 0.0f, 0});
    }
    std::vector<std::vector<uint32_t>> Plan()
    {
        // The pointers are collected only now, because a push_back in Add may move the elements of
        // data.
        pointers.clear();
        for (const BillboardNodeData& d : data)
            pointers.push_back(&d);
        // PlanBatches writes node indices batch after batch into order and each batch's length
        // into sizes. Batches {0, 3} and {1} arrive as order 0, 3, 1 with sizes 2, 1, and the loop
        // below cuts order at those lengths.
        std::vector<uint32_t> order(data.size()), sizes(data.size());
        const uint32_t batches = BillboardRendering::PlanBatches(pointers.data(), uint32_t(data.size()), order.data(), sizes.data());
        std::vector<std::vector<uint32_t>> out;
        size_t at = 0;
        for (uint32_t b = 0; b < batches; ++b)
        {
            out.emplace_back(order.begin() + long(at), order.begin() + long(at + sizes[b]));
            at += sizes[b];
        }
        return out;
    }
};
}

TEST_F(BillboardDrawingTest, OnlyRenderersWithADrawableAssetAndAMaterialMakeANode)
{
    struct Case
    {
        const char* what;
        int32_t vertices;
        std::vector<uint16_t> indices;
        bool node;
    };
    // The two index cases sit at the limits: 4 is one past the last of 4 vertices, and 70,000
    // vertices are more than the 65,536 a 16-bit index can tell apart.
    const Case cases[] = {
        {"a quad", 4, {0, 1, 2, 2, 1, 3}, true},
        {"no vertices", 0, {0, 1, 2}, false},
        {"70,000 vertices", 70000, {0, 1, 2}, false},
        {"an index past the vertices", 4, {0, 1, 4}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddNode(*NewRenderer(NewAsset(c.vertices, c.indices))) >= 0, c.node) << c.what;
    EXPECT_EQ(AddNode(*NewRenderer(nullptr)), -1) << "no asset";
    BillboardAsset* noMaterial = NewAsset();
    noMaterial->SetMaterial(MaterialReference());
    EXPECT_EQ(AddNode(*NewRenderer(noMaterial)), -1) << "no material";
    BillboardAsset* lostMaterial = NewAsset();
    // The id names no object, so the renderer still counts one material while the fill finds none
    // to draw with.
    lostMaterial->SetMaterial(MaterialReference::FromInstanceID(987654));
    BillboardRenderer* lost = NewRenderer(lostMaterial);
    EXPECT_EQ(lost->GetMaterialCount(), 1);
    EXPECT_EQ(AddNode(*lost), -1) << "a material that cannot be had";

    // Each refused renderer gave its slot back, so the quad's node is the only one left. It came
    // from the first case, which is why assets[0] and renderers[0] belong to it.
    ASSERT_EQ(queue->GetNodeCount(), 1u);
    const RenderNode& node = queue->GetNode(0);
    EXPECT_EQ(node.drawCallback, &DrawBillboardNode);
    EXPECT_EQ(node.batchedDrawCallback, &DrawBillboardNodes);
    EXPECT_EQ(node.cleanupCallback, &CleanupBillboardNode);
    EXPECT_EQ(node.drawFlags, 1u);
    const BillboardNodeData& data = *static_cast<const BillboardNodeData*>(node.customData);
    EXPECT_EQ(data.data, &assets[0]->GetSharedBillboardData());
    EXPECT_EQ(data.data->refCount.load(), 2) << "the node holds its own reference";
    EXPECT_EQ(data.rendererID, renderers[0]->GetInstanceID());
}

TEST_F(BillboardDrawingTest, BatchesGroupNodesOfOneRecordUpToTheIndexLimit)
{
    SharedBillboardData* a = NewAsset()->AcquireSharedBillboardData();
    SharedBillboardData* b = NewAsset()->AcquireSharedBillboardData();
    PlanNodes nodes;
    nodes.Add(a);
    nodes.Add(b);
    nodes.Add(a, 0.0f);  // scaled to nothing: skipped, and the batch goes on past it
    nodes.Add(a);
    // Node 3 joins node 0 ahead of node 1, so the plan groups by record and does not keep queue
    // order across records. Node 2 appears in no batch.
    EXPECT_EQ(nodes.Plan(), (std::vector<std::vector<uint32_t>>{{0, 3}, {1}}));

    // 65,535 / 4 rounded down is 16,383 outlines. One node more than that opens a second batch,
    // which holds index 16383 alone.
    EXPECT_EQ(BillboardRendering::GetMaxInstancesPerBatch(4), 16383u);
    PlanNodes many;
    for (int i = 0; i < 16384; ++i)
        many.Add(a);
    const std::vector<std::vector<uint32_t>> batches = many.Plan();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), 16383u);
    EXPECT_EQ(batches[1], std::vector<uint32_t>{16383});

    struct JobCase
    {
        uint32_t instances, jobs;
    };
    // The count is the number of whole 512s, but at least one: 1023 instances still make one job,
    // and 1024 make two.
    for (const JobCase& c : {JobCase{1, 1}, JobCase{511, 1}, JobCase{512, 1}, JobCase{1023, 1}, JobCase{1024, 2}})
        EXPECT_EQ(BillboardRendering::GetFillJobCount(c.instances), c.jobs) << c.instances;
    // The plan only borrows the records through plain pointers, so the references acquired at the
    // top are released by hand.
    a->Release();
    b->Release();
}

TEST_F(BillboardDrawingTest, ABatchWritesEachBillboardAtItsPositionWithOffsetIndices)
{
    BillboardAsset* asset = NewAsset();
    const uint32_t count = 1030;   // two fill jobs, the second with the remainder
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < count; ++i)
    {
        BillboardRenderer* r = NewRenderer(asset);
        const int32_t index = AddNode(*r);
        ASSERT_GE(index, 0);
        RenderNode& node = queue->GetNode(uint32_t(index));
        // The x translation carries the node's number, so a written vertex tells which node it
        // came from.
        node.rendererData.worldMatrix.SetIdentity();
        node.rendererData.worldMatrix.Get(0, 3) = float(i);
        static_cast<BillboardNodeData*>(node.customData)->yaw = 0.5f;
        indices.push_back(uint32_t(index));
    }
    const RenderNodeDrawArgs args;
    DrawBillboardNodes(*queue, indices.data(), count, args);
    // All the nodes share one record and 1030 is below the 16,383 limit, so a single draw has to
    // hold 4120 vertices and 6180 indices.
    ASSERT_EQ(device->ChunkDraws().size(), 1u);
    const RecordedChunkDraw& draw = device->ChunkDraws()[0];
    ASSERT_EQ(draw.vertexCount, count * 4);
    ASSERT_EQ(draw.indexCount, count * 6);
    EXPECT_EQ(draw.stride, kBillboardVertexStride);
    // These are the first and last nodes of the two fill jobs, so a wrong start or end in either
    // one shows.
    for (uint32_t k : {0u, 511u, 512u, 1029u})
    {
        float vertex[9];
        // Vertex 3 is the outline's last corner, (1, 1). For k = 512 it is vertex 2051 of the
        // chunk, and the node's sixth index, at 512 * 6 + 5 = 3077, must hold that same 2051.
        std::memcpy(vertex, draw.vertices.data() + size_t(k * 4 + 3) * kBillboardVertexStride, sizeof(vertex));
        EXPECT_EQ(vertex[0], float(k)) << k;
        EXPECT_EQ(vertex[3], 1.0f) << "outline x of vertex 3";
        EXPECT_EQ(vertex[4], 1.0f) << "outline y of vertex 3";
        EXPECT_EQ(vertex[7], 0.5f) << "heading";
        EXPECT_EQ(draw.indices[k * 6 + 5], uint16_t(k * 4 + 3)) << k;
    }
}

TEST_F(BillboardDrawingTest, ASingleNodeDrawsOneOutlineAndAFlatOneNothing)
{
    BillboardAsset* asset = NewAsset();
    const int32_t shown = AddNode(*NewRenderer(asset));
    const int32_t flat = AddNode(*NewRenderer(asset));
    ASSERT_GE(flat, 0);
    // Flattened in the node data after the fill accepted the renderer, so it is the draw that has
    // to skip it.
    static_cast<BillboardNodeData*>(queue->GetNode(uint32_t(flat)).customData)->scaleY = 0.0f;
    const RenderNodeDrawArgs args;
    // The flat node goes first, while the device has recorded nothing, so the empty list can only
    // be its doing.
    DrawBillboardNode(*queue, uint32_t(flat), args);
    EXPECT_TRUE(device->ChunkDraws().empty());
    DrawBillboardNode(*queue, uint32_t(shown), args);
    ASSERT_EQ(device->ChunkDraws().size(), 1u);
    EXPECT_EQ(device->ChunkDraws()[0].vertexCount, 4u);
    EXPECT_EQ(device->ChunkDraws()[0].indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
}

TEST_F(BillboardDrawingTest, ShadowViewsSetTheBillboardParametersAndPutThemBack)
{
    // The pass context is process-wide: one that is already there is used and left in place, and
    // only one made here is destroyed at the end.
    const bool ownsContext = GetDefaultPassContextPtr() == nullptr;
    if (ownsContext)
        CreateDefaultPassContext();
    ShaderPassContext& context = GetDefaultPassContext();
    BuiltinShaderParamValues& block = device->GetBuiltinParamValues();
    const int keyword = BillboardRendering::GetFaceCameraPositionKeyword();
    Matrix4x4f camera;
    camera.SetIdentity();
    // This is the state the shadow view has to put back: keyword off, and a camera position whose
    // y is 1. Element 1 of the camera parameters follows that y through the test, from 1 to 10
    // inside the shadow view and back to 1.
    BillboardRendering::SetupBillboardsForCamera(context.keywords, block, false, camera, Vector3f(1, 1, 1));
    int params = -1;
    ASSERT_TRUE(FindBuiltinVector("tovan_BillboardCameraParams", &params));

    // Only the begin call is given the context. The apply and end calls work on what it
    // remembered, so they must come after it and in this order.
    BeginShadowBillboardView(context);
    Matrix4x4f identity;
    identity.SetIdentity();
    ApplyShadowBillboardView(true, identity, Vector3f(0, 10, 0));
    EXPECT_TRUE(context.keywords.IsEnabled(keyword)) << "a cube face faces its light's position";
    EXPECT_EQ(block.GetVector(params)[1], 10.0f);
    EndShadowBillboardView();
    EXPECT_FALSE(context.keywords.IsEnabled(keyword));
    EXPECT_EQ(block.GetVector(params)[1], 1.0f);
    if (ownsContext)
        DestroyDefaultPassContext();
}
