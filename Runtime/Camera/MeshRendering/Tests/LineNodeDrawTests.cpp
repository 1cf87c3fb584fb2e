// Line and trail nodes drawn from their parts of dynamic geometry chunks: one node alone, and
// batches split wherever the vertex kind or the chunk changes.
#include <cstring>
#include <vector>
#include "Runtime/Camera/MeshRendering/LineNodeDrawCallbacks.h"
#include "Runtime/Camera/MeshRendering/Tests/MeshNodeTestSupport.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"

namespace meshnodetest
{
namespace
{
// Records what line drawing sends to the device, so a test can compare draws as plain numbers. The
// fixture hooks the device's DrawBuffers answer and turns each call into a vertex stride plus the
// first vertex of every range in it. Tests open a chunk, add nodes that point at parts of it, then
// pass node indices to the draw functions and read the recorded list. One entry therefore stands
// for one device call, however many nodes it merged.
struct RecordedLineDraw
{
    uint32_t stride;
    std::vector<uint32_t> firstVertices;
};

class LineNodeDraw : public MeshNodeTest
{
protected:
    void SetUp() override
    {
        MeshNodeTest::SetUp();
        // The hook needs the device that the base SetUp provides, so it is installed after that
        // call. Only the stride of stream 0 is kept.
        device->answers.DrawBuffers = [this](GfxBuffer*, const VertexStreamSource* streams, int, const DrawBuffersRange* ranges, int count,
                                             VertexDeclaration*) {
            RecordedLineDraw draw{streams[0].stride, {}};
            for (int i = 0; i < count; ++i)
                draw.firstVertices.push_back(ranges[i].firstVertex);
            draws.push_back(draw);
        };
    }
    DynamicVBOChunk OpenChunk(uint32_t stride, uint32_t vertices)
    {
        DynamicVBOChunk chunk;
        EXPECT_TRUE(device->GetDynamicVBO().GetChunk(stride, vertices, 0, kDynamicVBOTriangleStrip, chunk));
        memset(chunk.vertices, 0, size_t(stride) * vertices);
        // The chunk is released as fully used, with no indices, before any node refers to it;
        // nodes work from the returned copy.
        device->GetDynamicVBO().ReleaseChunk(chunk, vertices, 0);
        return chunk;
    }
    // The flag picks the stride, so it has to match the stride the chunk was opened with.
    // Otherwise the byte offset would not fall on the intended vertex.
    uint32_t AddLineNode(const DynamicVBOChunk& chunk, bool lit, uint32_t firstVertex, uint32_t count)
    {
        const uint32_t stride = lit ? kLitLineVertexStride : kUnlitLineVertexStride;
        // Each record is a separate heap object because the node keeps a raw pointer to it, which
        // must survive growth of the vector.
        lines.push_back(std::make_unique<LineDrawData>(LineDrawData{chunk, int32_t(firstVertex * stride), uint8_t(lit ? 1 : 0), int32_t(count)}));
        RenderNode node;
        memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.typeByte = kRendererLine;
        node.customData = lines.back().get();
        queue->GetNodeArray().push_back(node);
        return uint32_t(queue->GetNodeArray().size() - 1);
    }

    std::vector<std::unique_ptr<LineDrawData>> lines;
    std::vector<RecordedLineDraw> draws;
};

TEST_F(LineNodeDraw, ABatchIsSplitWhereTheKindOrTheChunkChanges)
{
    const DynamicVBOChunk unlit = OpenChunk(kUnlitLineVertexStride, 8);
    const DynamicVBOChunk lit = OpenChunk(kLitLineVertexStride, 6);
    const uint32_t a = AddLineNode(unlit, false, 0, 4);
    const uint32_t b = AddLineNode(unlit, false, 4, 4);
    const uint32_t c = AddLineNode(lit, true, 0, 3);
    const uint32_t d = AddLineNode(lit, true, 3, 3);
    // This node uses the first chunk again, but the lit nodes stand between it and its equals.
    // Only neighbours merge, so five nodes give three draws: {0, 4}, {0, 3} and {4}.
    const uint32_t e = AddLineNode(unlit, false, 4, 4);
    const uint32_t nodes[] = {a, b, c, d, e};
    RenderNodeDrawArgs args;
    args.channels = kChannelMaskVertex;
    DrawLineNodesBatched(*queue, nodes, 5, args);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].stride, kUnlitLineVertexStride);
    EXPECT_EQ(draws[0].firstVertices, (std::vector<uint32_t>{0, 4}));
    EXPECT_EQ(draws[1].stride, kLitLineVertexStride);
    EXPECT_EQ(draws[1].firstVertices, (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(draws[2].stride, kUnlitLineVertexStride);
    EXPECT_EQ(draws[2].firstVertices, (std::vector<uint32_t>{4}));
    // The nodes were zero-filled, so an identity here cannot have come from their own matrices.
    EXPECT_TRUE(device->GetWorldMatrix().IsIdentity());

    draws.clear();
    DrawLineNodesBatched(*queue, nodes, 0, args);
    EXPECT_TRUE(draws.empty());
}

TEST_F(LineNodeDraw, ANodeAloneDrawsItsPartAndANodeWithoutDataNothing)
{
    const DynamicVBOChunk lit = OpenChunk(kLitLineVertexStride, 6);
    const uint32_t node = AddLineNode(lit, true, 2, 4);
    RenderNodeDrawArgs args;
    args.channels = kChannelMaskVertex;
    DrawLineNode(*queue, node, args);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].stride, kLitLineVertexStride);
    EXPECT_EQ(draws[0].firstVertices, (std::vector<uint32_t>{2}));

    queue->GetNode(node).customData = nullptr;
    DrawLineNode(*queue, node, args);
    // The list was not cleared, so a size still at 1 means the second call drew nothing.
    EXPECT_EQ(draws.size(), 1u);
}
}
}
