// The per-frame renderer of a terrain patch on the recording device: the node it adds, the one
// draw the node makes and the buffer references it holds until its clean-up.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "Modules/Terrain/Heightmap/Heightmap.h"
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/Rendering/TerrainPatchBuffers.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"

namespace
{
// Checks that a terrain patch renderer turns a patch into a render node, that the node makes
// exactly one draw, and that the GPU buffers live as long as someone still holds them. Control
// runs from Initialize through AddAsRenderNode, which has the terrain renderer prepare the patch's
// buffers, to the node's draw callback and at last to the queue's clean-up. The state they share
// is the reference count on two buffers, held by the test terrain renderer, the patch and the
// queued nodes. Without both a terrain renderer and a patch, a renderer refuses to add a node.
const int32_t kStride = 32;
const uint32_t kChannels = kChannelMaskVertex | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);

// A terrain renderer that hands every patch the same two buffers, holding its own reference on
// each, and counts its preparations.
class TestTerrainRenderer final : public TerrainPatchRenderer
{
public:
    explicit TestTerrainRenderer(GfxDevice& device)
    {
        GfxBufferDesc vertexDesc;
        // Room for a whole patch: the 289 vertices the draw test expects, at 32 bytes each, come
        // to 9248 bytes. Create leaves one reference, the renderer's own.
        vertexDesc.size = uint64_t(kPatchVertexCount) * kStride;
        vertices = GpuBufferRef::Create(device.CreateGpuBuffer(vertexDesc, nullptr, 0), kMemTerrain);
        GfxBufferDesc indexDesc;
        indexDesc.kind = 1;
        // 1536 indices of two bytes each, 3072 bytes in all. The node later records the same 1536
        // as its index count, which makes 512 triangles.
        indexDesc.size = 1536 * 2;
        indices = GpuBufferRef::Create(device.CreateGpuBuffer(indexDesc, nullptr, 0), kMemTerrain);
    }
    ~TestTerrainRenderer()
    {
        // Null after DropBuffers, which has already given up this reference; a release here as
        // well would be one too many.
        if (vertices)
            vertices->Release();
        if (indices)
            indices->Release();
    }
    int32_t GetVertexStride() const override { return kStride; }
    const VertexFormat* GetVertexFormat() override { return GetVertexFormatManager().GetDefaultVertexFormat(kChannels); }
    void PreparePatchBuffers(QuadTreeNodeData& patch) override
    {
        ++prepared;
        // Only an empty slot takes a buffer and a reference, so preparing the same patch for a
        // second node adds none. The two-node test relies on this: one own, one for the patch and
        // two for the nodes make 4, where a retain on each call would make 5.
        if (patch.vertexBuffer == nullptr)
        {
            vertices->Retain();
            patch.vertexBuffer = vertices;
        }
        if (patch.indexBuffer == nullptr)
        {
            indices->Retain();
            patch.indexBuffer = indices;
        }
    }
    // Drops the patch's references and the renderer's own, as a renderer replacing its buffers.
    void DropBuffers(QuadTreeNodeData& patch)
    {
        // The patch must have been prepared first, since both pointers are used unchecked. Each
        // count falls by two in all: with one node queued, from 3 to 1.
        patch.vertexBuffer->Release();
        patch.indexBuffer->Release();
        patch.vertexBuffer = patch.indexBuffer = nullptr;
        vertices->Release();
        indices->Release();
        vertices = indices = nullptr;
    }

    GpuBufferRef* vertices;
    GpuBufferRef* indices;
    int prepared = 0;
};

// Sets up the device, the renderer pool, the queue and the terrain renderer afresh for a test.
// TearDown does not release what the patch holds, so a test that prepares the patch has to release
// both buffers itself or call DropBuffers.
class QuadTreeNodeRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment.reset(new meshtest::MeshTest());
        CreateQuadTreeNodeRendererPool();
        queue.reset(new RenderNodeQueue(kMemTempJobAlloc));
        // The block is tied to this queue's page allocator, so the queue has to exist first and
        // the block must not be used once the queue is gone.
        block.Init(&queue->GetPageAllocator());
        terrain.reset(new TestTerrainRenderer(environment->device));
    }
    void TearDown() override
    {
        // The queue goes first, while the buffers and renderers its nodes refer to still stand.
        // Releasing the terrain renderer's buffers can delete them on the device, so the
        // environment that owns the device goes last.
        queue.reset();
        terrain.reset();
        DestroyQuadTreeNodeRendererPool();
        environment.reset();
    }
    QuadTreeNodeRenderer* MakeRenderer()
    {
        QuadTreeNodeRenderer* renderer = QuadTreeNodeRenderer::Create();
        Matrix4x4f identity;
        identity.SetIdentity();
        // This overload supplies no terrain renderer and no patch. Those come from the
        // four-argument Initialize, and until then AddNode gives -1.
        renderer->Initialize(identity, AABB(Vector3f(8, 0, 8), Vector3f(8, 1, 8)), 0, 3, 0, 1, true);
        return renderer;
    }
    // The renderer's node at the end of the queue: its index, or -1 with the queue as it was.
    int32_t AddNode(QuadTreeNodeRenderer* renderer)
    {
        dynamic_array<RenderNode>& nodes = queue->GetNodeArray();
        nodes.resize_uninitialized(nodes.size() + 1);
        // The resize leaves the new element's memory as it was, so it is zeroed before the
        // renderer fills it.
        std::memset(static_cast<void*>(&nodes.back()), 0, sizeof(RenderNode));
        // The request names the slot just added: with one node already queued the size is now 2
        // and the slot is 1. The array's data pointer is read after the resize, because growing
        // may move the nodes.
        const NodeFillRequest request = {renderer, 0.0f, uint32_t(nodes.size() - 1), &block};
        const int32_t index = renderer->AddAsRenderNode(nodes.data(), request);
        if (index < 0)
            nodes.resize_uninitialized(nodes.size() - 1);
        return index;
    }

    std::unique_ptr<meshtest::MeshTest> environment;
    std::unique_ptr<RenderNodeQueue> queue;
    PageBlock block;
    std::unique_ptr<TestTerrainRenderer> terrain;
    QuadTreeNodeData patch;
};

TEST_F(QuadTreeNodeRendererTest, AnUninitialisedRendererAddsNoNode)
{
    QuadTreeNodeRenderer* renderer = MakeRenderer();
    EXPECT_EQ(renderer->GetTerrainRenderer(), nullptr);
    EXPECT_EQ(renderer->GetPatchData(), nullptr);
    EXPECT_EQ(AddNode(renderer), -1);
    EXPECT_EQ(queue->GetNodeCount(), 0u);
    // A terrain renderer without a patch is still not enough. The preparation count staying at 0
    // shows that the refusal comes before PreparePatchBuffers, which needs a real patch to refer
    // to.
    renderer->Initialize(terrain.get(), nullptr, 0, nullptr);
    EXPECT_EQ(AddNode(renderer), -1);
    EXPECT_EQ(terrain->prepared, 0);
    EXPECT_EQ(GetQuadTreeNodeRendererCount(), 1);
    renderer->DeleteRenderer();
    EXPECT_EQ(GetQuadTreeNodeRendererCount(), 0);
}

TEST_F(QuadTreeNodeRendererTest, ANodeHoldsTheBuffersUntilItsCleanupWhichDeletesWhatNobodyElseHolds)
{
    QuadTreeNodeRenderer* renderer = MakeRenderer();
    renderer->Initialize(terrain.get(), &patch, 1, nullptr);
    const int32_t index = AddNode(renderer);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(terrain->prepared, 1);
    // Kept in locals because DropBuffers nulls the terrain renderer's pointers, while the counts
    // are still read after it.
    GpuBufferRef* vertices = terrain->vertices;
    GpuBufferRef* indices = terrain->indices;
    // The renderer's own, the patch's and the node's.
    EXPECT_EQ(vertices->referenceCount.load(), 3);
    EXPECT_EQ(indices->referenceCount.load(), 3);
    const RenderNode& node = queue->GetNode(0);
    EXPECT_EQ(node.drawCallback, &QuadTreeNodeRenderer::RenderPatch);
    EXPECT_EQ(node.cleanupCallback, &QuadTreeNodeRenderer::CleanupPatchNode);
    const PatchDrawData* data = static_cast<const PatchDrawData*>(node.customData);
    EXPECT_EQ(data->vertexStride, kStride);
    EXPECT_EQ(data->indexCount, 1536);

    // One draw: triangles, the recorded index count, the patch's 289 vertices.
    DrawBuffersRange drawn;
    int draws = 0;
    // The buffers are compared inside the call, and the first range is copied out for the checks
    // that follow it. Counting the calls makes a missing draw fail as well as a second one.
    environment->device.answers.DrawBuffers = [&](GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*) {
        ++draws;
        EXPECT_EQ(indexBuffer, indices->buffer);
        EXPECT_EQ(streams[0].buffer, vertices->buffer);
        EXPECT_EQ(streams[0].stride, uint32_t(kStride));
        EXPECT_EQ(rangeCount, 1);
        EXPECT_GE(streamCount, 1);
        drawn = ranges[0];
    };
    RenderNodeDrawArgs args;
    args.channels = kChannels;
    QuadTreeNodeRenderer::RenderPatch(*queue, 0, args);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(drawn.topology, 0u);
    EXPECT_EQ(drawn.firstIndexByte, 0u);
    EXPECT_EQ(drawn.indexCount, 1536u);
    EXPECT_EQ(drawn.vertexCount, 289u);
    EXPECT_EQ(drawn.baseVertex, 0);

    // The terrain renderer replaces its buffers while the node still draws them: they live on
    // until the node's clean-up, which deletes them on the device.
    terrain->DropBuffers(patch);
    // Only the node's reference is left of the three. The clean-up below takes it away, so neither
    // local pointer may be followed after that.
    EXPECT_EQ(vertices->referenceCount.load(), 1);
    const size_t deletesBefore = environment->device.Count("DeleteGpuBuffer");
    queue->Cleanup();
    EXPECT_EQ(environment->device.Count("DeleteGpuBuffer"), deletesBefore + 2);
    renderer->DeleteRenderer();
}

TEST_F(QuadTreeNodeRendererTest, ACleanedUpNodeGivesItsReferencesBack)
{
    QuadTreeNodeRenderer* renderer = MakeRenderer();
    renderer->Initialize(terrain.get(), &patch, 0, nullptr);
    ASSERT_EQ(AddNode(renderer), 0);
    ASSERT_EQ(AddNode(renderer), 1);
    EXPECT_EQ(terrain->vertices->referenceCount.load(), 4);
    const size_t deletesBefore = environment->device.Count("DeleteGpuBuffer");
    queue->Cleanup();
    // Two nodes gave back one reference each, 4 - 2 = 2, and the delete count stands still because
    // the patch and the terrain renderer still hold the buffers.
    EXPECT_EQ(terrain->vertices->referenceCount.load(), 2);
    EXPECT_EQ(terrain->indices->referenceCount.load(), 2);
    EXPECT_EQ(environment->device.Count("DeleteGpuBuffer"), deletesBefore);
    // The patch's references are given up by hand, leaving the terrain renderer's own for its
    // destructor.
    patch.vertexBuffer->Release();
    patch.indexBuffer->Release();
    renderer->DeleteRenderer();
}

TEST_F(QuadTreeNodeRendererTest, ProbeUsageAndLightmapsGoWhereTheyBelong)
{
    QuadTreeNodeRenderer* renderer = MakeRenderer();
    RendererData& data = renderer->GetRendererDataForWrite();
    // Puts a pattern, 101010 in binary, into the low six bits, which setting the probe usage must
    // not disturb. The masked value is copied before Initialize because data refers to the
    // renderer's live record.
    data.flags = uint8_t(data.flags | 0x2A);
    const uint8_t lower = data.flags & 0x3F;
    renderer->Initialize(terrain.get(), &patch, 3, nullptr);
    EXPECT_EQ(renderer->GetReflectionProbeUsage(), 3);
    EXPECT_EQ(renderer->GetRendererData().flags & 0x3F, lower);
    // Going from 3 to 1 has to clear a bit: a usage merely OR-ed over the old one would still read
    // 3.
    renderer->Initialize(terrain.get(), &patch, 1, nullptr);
    EXPECT_EQ(renderer->GetReflectionProbeUsage(), 1);
    EXPECT_EQ(renderer->GetProbeAnchor(), 0);

    // Slot 0 is read back as the baked lightmap and slot 1 as the realtime one. All the values
    // differ, so swapped slots would show.
    renderer->SetLightmapIndex(int16_t(4), Vector4f(1, 2, 3, 4), 0);
    renderer->SetLightmapIndex(int16_t(9), Vector4f(5, 6, 7, 8), 1);
    EXPECT_EQ(renderer->GetLightmapIndex(kBakedLightmap), 4);
    EXPECT_EQ(renderer->GetLightmapScaleOffset(kBakedLightmap), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(renderer->GetLightmapIndex(kRealtimeLightmap), 9);
    EXPECT_EQ(renderer->GetLightmapScaleOffset(kRealtimeLightmap), Vector4f(5, 6, 7, 8));
    renderer->SetLightmapIndex(int16_t(-1), Vector4f(0, 0, 0, 0), 1);
    EXPECT_EQ(renderer->GetLightmapIndex(kBakedLightmap), 4);
    EXPECT_EQ(renderer->GetLightmapIndex(kRealtimeLightmap), -1);
    EXPECT_EQ(renderer->GetRendererType(), kRendererIntermediate);
    renderer->DeleteRenderer();
}
} // namespace
