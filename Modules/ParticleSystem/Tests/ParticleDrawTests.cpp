// Particle render nodes drawn on the recording device: quads in runs that fit 16-bit indices,
// mesh batches one draw each, trails one draw per run of equal stride and property sheet, the
// sprite-mask stencil states, and the draw callbacks chosen per node.
#include "Modules/ParticleSystem/Rendering/ParticleRendererNodes.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderData.h"
#include "Modules/ParticleSystem/Rendering/ParticleRendererSettings.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/SpriteMaskStencil.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
class ParticleNodeDraw : public ::testing::Test
{
protected:
    // The device must be in place before the mask states are created on it. The property name
    // registry may survive from an earlier test, so it is made only if absent. Clearing the calls
    // last keeps the setup out of what the tests count.
    void SetUp() override
    {
        CreateGraphicsCapsInstance();
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
        SetGfxDevice(device);
        queue.reset(new RenderNodeQueue(kMemTempJobAlloc));
        CreateParticleMaskStencilStates();
        device->ClearCalls();
    }
    // Mask states and vertex declarations were made through the device, so they are released while
    // it is still set; only then is it unset and deleted.
    void TearDown() override
    {
        ClearParticleMaskStencilStates();
        queue.reset();
        GetVertexFormatManager().ClearDeclarationCaches();
        SetGfxDevice(nullptr);
        TOVAN_DELETE(device, kMemGfxDevice);
        DestroyGraphicsCapsInstance();
    }

    // Takes a chunk and releases it at once with its full counts, as draws use chunks whose
    // writing has finished. Trail chunks pass 0 indices.
    DynamicVBOChunk OpenChunk(uint32_t stride, uint32_t vertices, uint32_t indices)
    {
        DynamicVBOChunk chunk;
        EXPECT_TRUE(device->GetDynamicVBO().GetChunk(stride, vertices, indices, kDynamicVBOTriangles, chunk));
        device->GetDynamicVBO().ReleaseChunk(chunk, vertices, indices);
        return chunk;
    }
    uint32_t AddNode(const ParticleRenderData& renderData, int32_t renderMode, int32_t mask = 0, ShaderPropertySheet* sheet = nullptr)
    {
        // The node keeps a raw pointer to this data. Holding each item by unique_ptr keeps its
        // address stable when the vector grows.
        data.push_back(std::make_unique<ParticleNodeData>(ParticleNodeData{renderData, renderMode}));
        RenderNode node;
        // Fields that the tests do not set must read as zero, so the whole node is cleared before
        // the few needed ones are filled in.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.typeByte = kRendererParticleSystem;
        node.rendererData.customProperties = sheet;
        node.customData = data.back().get();
        node.drawCallback = GetParticleDrawCallback(renderMode, mask);
        node.batchedDrawCallback = GetParticleBatchedDrawCallback(renderMode, mask);
        queue->GetNodeArray().push_back(node);
        return uint32_t(queue->GetNodeArray().size() - 1);
    }
    void DrawBatch(const std::vector<uint32_t>& nodes, const std::vector<int32_t>& subsets)
    {
        RenderNodeDrawArgs args;
        args.channels = 0xF;
        args.subMeshes = subsets.data();
        // The first node's callback draws the whole batch. Nodes and subsets are parallel lists,
        // where subset 0 asks for a node's particles and subset 1 for its trails.
        queue->GetNode(nodes[0]).batchedDrawCallback(*queue, nodes.data(), uint32_t(nodes.size()), args);
    }
    static ParticleRenderData Billboards(const DynamicVBOChunk& chunk, uint32_t count, int32_t stride)
    {
        ParticleRenderData rd;
        rd.particleChunk = chunk;
        rd.particleCount = count;
        rd.vertexStride = stride;
        rd.vertexFormat = GetVertexFormatManager().GetDefaultVertexFormat(kChannelMaskVertex | kChannelMaskColor);
        return rd;
    }

    RecordingGfxDevice* device = nullptr;
    std::unique_ptr<RenderNodeQueue> queue;
    std::vector<std::unique_ptr<ParticleNodeData>> data;
};

// The first vertex and first index are offsets in bytes, while the other two numbers are counts.
void ExpectPart(const DynamicVBODrawRange& part, uint32_t stride, uint32_t firstVertex, uint32_t vertices, uint32_t firstIndex, uint32_t indices)
{
    EXPECT_EQ(part.stride, stride);
    EXPECT_EQ(part.firstVertexOffset, firstVertex);
    EXPECT_EQ(part.vertexCount, vertices);
    EXPECT_EQ(part.firstIndexOffset, firstIndex);
    EXPECT_EQ(part.indexCount, indices);
}
} // namespace

TEST_F(ParticleNodeDraw, ManyBillboardsDrawInRunsOfSixteenBitQuads)
{
    const DynamicVBOChunk chunk = OpenChunk(36, 160000, 98304);
    const uint32_t node = AddNode(Billboards(chunk, 40000, 36), kParticleRenderModeBillboard);
    DrawBatch({node}, {0});
    ASSERT_EQ(device->ChunkDraws().size(), 1u);
    const std::vector<DynamicVBODrawRange>& parts = device->ChunkDraws()[0].parts;
    ASSERT_EQ(parts.size(), 3u);
    // A 16-bit index reaches 65536 vertices, which is 16384 quads or 98304 indices per run. Each
    // run starts at index 0 again and moves the vertex offset instead, by 65536 * 36 = 2359296
    // bytes. The last run has 40000 - 32768 = 7232 quads, so 28928 vertices and 43392 indices.
    ExpectPart(parts[0], 36, 0, 65536, 0, 98304);
    ExpectPart(parts[1], 36, 2359296, 65536, 0, 98304);
    ExpectPart(parts[2], 36, 4718592, 28928, 0, 43392);
}

TEST_F(ParticleNodeDraw, MeshBatchesDrawOneCallEach)
{
    const DynamicVBOChunk chunk = OpenChunk(24, 100000, 30000);
    ParticleRenderData rd = Billboards(chunk, 100, 24);
    rd.meshBatches.batchCount = 2;
    // The ends are running totals, not sizes per batch. At 1000 vertices per particle, 65
    // particles still fit 16-bit indices while 66 would not.
    const uint32_t ends[2][3] = {{65, 65000, 19500}, {100, 100000, 30000}};
    for (int b = 0; b < 2; ++b)
    {
        rd.meshBatches.particleEnd[b] = ends[b][0];
        rd.meshBatches.vertexEnd[b] = ends[b][1];
        rd.meshBatches.indexEnd[b] = ends[b][2];
    }
    const uint32_t node = AddNode(rd, kParticleRenderModeMesh);
    DrawBatch({node}, {0});
    ASSERT_EQ(device->ChunkDraws().size(), 2u);
    ExpectPart(device->ChunkDraws()[0].parts[0], 24, 0, 65000, 0, 19500);
    // The second batch is the difference of the totals: 100000 - 65000 vertices and 30000 - 19500
    // indices. Its offsets are the first batch's totals in bytes, 24 per vertex and 2 per index.
    ExpectPart(device->ChunkDraws()[1].parts[0], 24, 24 * 65000, 35000, 2 * 19500, 10500);
}

TEST_F(ParticleNodeDraw, RenderModeNoneDrawsOnlyItsTrails)
{
    const DynamicVBOChunk particles = OpenChunk(36, 40, 60);
    const DynamicVBOChunk trails = OpenChunk(24, 30, 0);
    ParticleRenderData rd = Billboards(particles, 10, 36);
    rd.trailChunk = trails;
    rd.trailVertexCount = 30;
    const uint32_t node = AddNode(rd, kParticleRenderModeNone);
    // The same node is drawn once for particles and once for trails, and only the trail request
    // may produce a draw.
    DrawBatch({node, node}, {0, 1});
    ASSERT_EQ(device->ChunkDraws().size(), 1u);
    ASSERT_EQ(device->ChunkDraws()[0].parts.size(), 1u);
    ExpectPart(device->ChunkDraws()[0].parts[0], 24, 0, 30, 0, 0);
}

TEST_F(ParticleNodeDraw, TrailsOfAnotherStrideOrSheetDrawApart)
{
    const DynamicVBOChunk unlit = OpenChunk(24, 20, 0);
    const DynamicVBOChunk lit = OpenChunk(52, 20, 0);
    // The 36 given here is the stride of the particles. A trail's own stride follows from its
    // lighting flag, as the checks at the end of the test show.
    auto trail = [&](const DynamicVBOChunk& chunk, bool lighting, int32_t first) {
        ParticleRenderData rd = Billboards(DynamicVBOChunk(), 1, 36);
        rd.trailChunk = chunk;
        rd.trailVertexCount = 4;
        rd.trailFirstVertexByte = first;
        rd.trailHasLightingData = lighting;
        return rd;
    };
    const uint32_t a = AddNode(trail(unlit, false, 0), kParticleRenderModeNone);
    // The second trail shares the first one's chunk and begins after its four vertices, at 4 * 24
    // = 96 bytes.
    const uint32_t b = AddNode(trail(unlit, false, 96), kParticleRenderModeNone);
    const uint32_t c = AddNode(trail(lit, true, 0), kParticleRenderModeNone);
    DrawBatch({a, b, c}, {1, 1, 1});
    // The first two trails share one draw as two parts. None of the nodes has a property sheet, so
    // it is the lit trail's stride of 52 that forces the second draw.
    ASSERT_EQ(device->ChunkDraws().size(), 2u);
    ASSERT_EQ(device->ChunkDraws()[0].parts.size(), 2u);
    EXPECT_EQ(device->ChunkDraws()[0].parts[1].firstVertexOffset, 96u);
    ASSERT_EQ(device->ChunkDraws()[1].parts.size(), 1u);
    EXPECT_EQ(device->ChunkDraws()[1].parts[0].stride, 52u);
}

TEST_F(ParticleNodeDraw, MaskStencilStates)
{
    const DynamicVBOChunk chunk = OpenChunk(36, 4, 6);
    for (int32_t mask : {0, 1, 2})
    {
        SCOPED_TRACE(mask);
        // Calls are cleared for each mask, so a stencil call from an earlier round cannot be found
        // in a later one.
        device->ClearCalls();
        const uint32_t node = AddNode(Billboards(chunk, 1, 36), kParticleRenderModeBillboard, mask);
        DrawBatch({node}, {0});
        const std::vector<std::string> names = device->Names();
        const auto stencil = std::find(names.begin(), names.end(), "SetStencilState");
        const auto draw = std::find(names.begin(), names.end(), "DynamicVBO::DrawChunkParts");
        ASSERT_NE(draw, names.end());
        if (mask == 0)
            EXPECT_EQ(stencil, names.end()) << "no mask never touches the stencil";
        else
            EXPECT_LT(stencil - names.begin(), draw - names.begin()) << "the state is set before the first draw";
    }

    // The table's descriptions; interactions outside it have none.
    GfxStencilStateDesc desc;
    ASSERT_TRUE(GetSpriteMaskStencilDesc(1, desc));
    EXPECT_EQ(desc.enabled, 1);
    // With a write mask of 0 the particles only test the stencil and leave the values of the
    // sprite masks unchanged.
    EXPECT_EQ(desc.writeMask, 0);
    EXPECT_EQ(desc.front.compareFunction, 4);
    ASSERT_TRUE(GetSpriteMaskStencilDesc(2, desc));
    EXPECT_EQ(desc.back.compareFunction, 5);
    ASSERT_TRUE(GetSpriteMaskStencilDesc(0, desc));
    // Interaction 0 does have an entry, but with the stencil turned off, unlike 3 below, which has
    // none and yields no state.
    EXPECT_EQ(desc.enabled, 0);
    EXPECT_EQ(desc.front.compareFunction, 8);
    EXPECT_FALSE(GetSpriteMaskStencilDesc(3, desc));
    EXPECT_EQ(CreateSpriteMaskStencilState(3), nullptr);
}

TEST_F(ParticleNodeDraw, CallbacksByRenderModeAndMask)
{
    // Each (mesh or not, mask) pair has its own callbacks; a mask outside 0-2 draws as 0.
    EXPECT_NE(GetParticleBatchedDrawCallback(kParticleRenderModeMesh, 0), GetParticleBatchedDrawCallback(kParticleRenderModeBillboard, 0));
    // The mask is built into the callback, so two masks must never share one.
    EXPECT_NE(GetParticleBatchedDrawCallback(kParticleRenderModeBillboard, 2), GetParticleBatchedDrawCallback(kParticleRenderModeBillboard, 1));
    // Stretched particles use the billboard callbacks, since only mesh mode is told apart, and
    // mask 7 falls back to 0.
    EXPECT_EQ(GetParticleBatchedDrawCallback(kParticleRenderModeStretch, 7), GetParticleBatchedDrawCallback(kParticleRenderModeBillboard, 0));
    EXPECT_EQ(GetParticleDrawCallback(kParticleRenderModeMesh, -3), GetParticleDrawCallback(kParticleRenderModeMesh, 0));
}
