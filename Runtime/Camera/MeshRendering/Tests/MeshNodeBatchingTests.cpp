// Which stretches of mesh nodes are drawn instanced, as static batch ranges, as one dynamic batch
// or one by one, and what the dynamic batch writes.
#include <cstring>
#include <iterator>
#include "Runtime/Camera/MeshRendering/MeshNodeBatching.h"
#include "Runtime/Camera/MeshRendering/MeshNodeDrawCallbacks.h"
#include "Runtime/Camera/MeshRendering/Tests/MeshNodeTestSupport.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace meshnodetest
{
namespace
{
// Nodes built by the base fixture are handed to RenderMeshNodesBatch, and the result is read from
// three places: chunk draws on the device for dynamic batches, DrawBuffers answers for instanced,
// static or plain draws, and DrawnAlone for nodes whose own recording callback ran.
class MeshNodeBatching : public MeshNodeTest
{
protected:
    // The batch holds only a pointer into the by-value list, which lives until this method
    // returns.
    void Draw(std::vector<BatchItem> items, uint32_t channels, bool allowDynamic = true, const InstancingLayout* instancing = nullptr)
    {
        const MeshNodeBatch batch = {items.data(), uint32_t(items.size()), allowDynamic, instancing};
        RenderMeshNodesBatch(*queue, batch, channels);
    }

    std::vector<BatchItem> Items(std::initializer_list<uint32_t> nodes)
    {
        std::vector<BatchItem> items;
        for (uint32_t node : nodes)
            items.push_back(BatchItem{int32_t(node), 0});
        return items;
    }

    // Reads one 4-byte word of a vertex in a recorded chunk draw; floatIndex counts words from the
    // start of that vertex. The draw must exist, so tests check the number of chunk draws first.
    // The bytes are copied because the recorded data is untyped.
    float ChunkFloat(size_t draw, uint32_t vertex, uint32_t floatIndex)
    {
        const RecordedChunkDraw& chunk = device->ChunkDraws()[draw];
        float value;
        memcpy(&value, chunk.vertices.data() + size_t(vertex) * chunk.stride + floatIndex * 4, sizeof(value));
        return value;
    }
};

TEST_F(MeshNodeBatching, SmallMeshesShareOneDynamicBatchAndALargeOneDrawsAlone)
{
    TestMeshData& small = AddMesh(24, 1, 0, 36);
    TestMeshData& large = AddMesh(301, 1, 0, 36);
    const uint32_t a = AddNode(small, Vector3f(10, 0, 0));
    const uint32_t b = AddNode(small, Vector3f(20, 0, 0));
    // 301 vertices are too many for dynamic batching even with positions alone, so this node has
    // to arrive at its own callback.
    const uint32_t c = AddNode(large, Vector3f(0, 0, 0), 2);
    Draw(Items({a, b, c}), 1);
    ASSERT_EQ(1u, device->ChunkDraws().size());
    EXPECT_EQ(48u, device->ChunkDraws()[0].vertexCount);
    EXPECT_EQ(72u, device->ChunkDraws()[0].indexCount);
    EXPECT_EQ(12u, device->ChunkDraws()[0].stride);
    EXPECT_EQ(std::vector<uint32_t>({c}), DrawnAlone());
    // Vertices moved into world space; the second mesh's indices follow the first's vertices.
    EXPECT_EQ(13.0f, ChunkFloat(0, 3, 0));
    // Vertex 29 of the chunk is vertex 5 of the second mesh, as the first fills 0 to 23. Its local
    // x of 5 plus the node's 20 gives 25.
    EXPECT_EQ(25.0f, ChunkFloat(0, 24 + 5, 0));
    // Index 36 is the first one of the second mesh: its local 0 is raised by the 24 vertices
    // before it.
    EXPECT_EQ(24u, device->ChunkDraws()[0].indices[36]);
    // The vertices already are in world space, so a node's matrix left on the device would move
    // them a second time.
    EXPECT_TRUE(device->GetWorldMatrix().IsIdentity());
}

// A mesh with every channel has eight attributes per vertex: position, normal, colour, four
// texture coordinates and tangent. 112 vertices make 896 attributes and still batch, while 113
// make 904 and do not, although both counts are far below the vertex count that keeps a
// position-only mesh out.
TEST_F(MeshNodeBatching, VertexAttributesLimitWhichMeshesBatch)
{
    const struct
    {
        uint32_t vertices;
        bool batched;
    } cases[] = {{112, true}, {113, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.vertices);
        device->ClearCalls();
        // The list is static and carries over from one case to the next unless it is cleared.
        DrawnAlone().clear();
        TestMeshData& mesh = AddMesh(c.vertices, kChannelMaskAll, 0, 3);
        const uint32_t a = AddNode(mesh, Vector3f(0, 0, 0));
        const uint32_t b = AddNode(mesh, Vector3f(1, 0, 0));
        Draw(Items({a, b}), kChannelMaskAll);
        EXPECT_EQ(c.batched ? 1u : 0u, device->ChunkDraws().size());
        EXPECT_EQ(c.batched ? 0u : 2u, DrawnAlone().size());
    }
}

TEST_F(MeshNodeBatching, AllChannelsAreCarriedThroughTheBatch)
{
    TestMeshData& mesh = AddMesh(4, kChannelMaskAll, 0, 3);
    const uint32_t a = AddNode(mesh, Vector3f(0, 0, 0));
    const uint32_t b = AddNode(mesh, Vector3f(0, 5, 0));
    Draw(Items({a, b}), kChannelMaskAll);
    ASSERT_EQ(1u, device->ChunkDraws().size());
    // Position 3, normal 3, colour 1 word, four texture coordinates of 2, tangent 4.
    EXPECT_EQ(4u * (3 + 3 + 1 + 8 + 4), device->ChunkDraws()[0].stride);
    // Vertex 4 is the first of the second node, whose y shift is 5. Within a vertex the words are
    // position 0 to 2, normal 3 to 5, colour 6, texture coordinates 7 to 14 and tangent 15 to 18.
    EXPECT_EQ(5.0f, ChunkFloat(0, 4, 1));
    EXPECT_EQ(1.0f, ChunkFloat(0, 4, 4));      // normal y
    EXPECT_EQ(2.0f, ChunkFloat(0, 6, 7));      // first texture coordinate of vertex 2
    EXPECT_EQ(1.0f, ChunkFloat(0, 6, 15));     // tangent x
}

TEST_F(MeshNodeBatching, MirroredNodesAndDisallowedBatchingDrawAlone)
{
    TestMeshData& mesh = AddMesh(24, 1, 0, 36);
    const uint32_t a = AddNode(mesh, Vector3f(0, 0, 0));
    const uint32_t b = AddNode(mesh, Vector3f(1, 0, 0));
    // Only the second node is marked. The first is then left without a partner to batch with, so
    // both are drawn alone.
    queue->GetNode(b).rendererData.transformType = 4;
    Draw(Items({a, b}), 1);
    EXPECT_EQ(0u, device->ChunkDraws().size());
    EXPECT_EQ(std::vector<uint32_t>({a, b}), DrawnAlone());

    DrawnAlone().clear();
    // Undoing the mark makes the two nodes batchable again, so the flag passed to Draw is the only
    // thing left that can keep them apart.
    queue->GetNode(b).rendererData.transformType = 0;
    Draw(Items({a, b}), 1, false);
    EXPECT_EQ(0u, device->ChunkDraws().size());
    EXPECT_EQ(2u, DrawnAlone().size());
}

TEST_F(MeshNodeBatching, StripsAreStitchedAndQuadsTriangulated)
{
    TestMeshData& strip = AddMesh(5, 1, kMeshTopologyTriangleStrip, 5);
    const uint32_t a = AddNode(strip, Vector3f(0, 0, 0));
    const uint32_t b = AddNode(strip, Vector3f(1, 0, 0));
    Draw(Items({a, b}), 1);
    ASSERT_EQ(1u, device->ChunkDraws().size());
    const RecordedChunkDraw& strips = device->ChunkDraws()[0];
    EXPECT_EQ(kDynamicVBOTriangleStrip, strips.renderMode);
    // Each strip of five gets its last index repeated, which makes its length even: 0 1 2 3 4 4.
    // The pair 4 5 then links the strips through triangles without area. The second strip starts
    // at position 8, an even one, so its triangles keep their winding.
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 7, 8, 9, 9};
    // Only the first indexCount entries belong to the draw, so the comparison stops there.
    EXPECT_EQ(expected, std::vector<uint16_t>(strips.indices.begin(), strips.indices.begin() + strips.indexCount));

    device->ClearCalls();
    TestMeshData& quads = AddMesh(8, 1, kMeshTopologyQuads, 8);
    const uint32_t c = AddNode(quads, Vector3f(0, 0, 0), 3);
    const uint32_t d = AddNode(quads, Vector3f(1, 0, 0), 3);
    Draw(Items({c, d}), 1);
    ASSERT_EQ(1u, device->ChunkDraws().size());
    // Eight quad indices are two quads, or 12 triangle indices per node, which makes 24 for both.
    EXPECT_EQ(24u, device->ChunkDraws()[0].indexCount);
    EXPECT_EQ(kDynamicVBOTriangles, device->ChunkDraws()[0].renderMode);
    // Entry 18 skips the first node's 12 indices and the 6 of the second node's first quad. It is
    // corner 4 of that mesh, raised by the 8 vertices of the first.
    EXPECT_EQ(8u + 4, device->ChunkDraws()[0].indices[12 + 6]);
}

// 150 nodes of 10 vertices and 3 indices have to end up in one chunk with no gaps or overlaps,
// however the copying is divided. The checks therefore look at the very last node, whose offsets
// depend on all those before it.
TEST_F(MeshNodeBatching, ManyMeshesAreSplitIntoJobsOfOneChunk)
{
    TestMeshData& mesh = AddMesh(10, 1, 0, 3);
    std::vector<BatchItem> items;
    for (int i = 0; i < 150; ++i)
        items.push_back(BatchItem{int32_t(AddNode(mesh, Vector3f(float(i), 0, 0))), 0});
    Draw(items, 1);
    ASSERT_EQ(1u, device->ChunkDraws().size());
    EXPECT_EQ(1500u, device->ChunkDraws()[0].vertexCount);
    // The last vertex is vertex 9 of node 149, so its x is 149 + 9 = 158.
    EXPECT_EQ(149.0f + 9.0f, ChunkFloat(0, 1499, 0));
    // Node 149 starts at index 149 * 3 = 447, and its vertices start at 149 * 10 = 1490.
    EXPECT_EQ(1490u, device->ChunkDraws()[0].indices[447]);
}

TEST_F(MeshNodeBatching, AdjacentStaticBatchSubMeshesShareARange)
{
    // Sub-meshes 0 and 1 cover indices 0 to 5 and 6 to 11 and so touch. Sub-mesh 2 starts at 15,
    // which leaves a gap of three indices and forces a second range.
    TestMeshData& combined = AddMesh(12, 1, {{0, 0, 6}, {0, 6, 6}, {0, 15, 3}}, 18);
    std::vector<DrawBuffersRange> ranges;
    device->answers.DrawBuffers = [&](GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* r, int count, VertexDeclaration*) {
        ranges.assign(r, r + count);
    };
    std::vector<BatchItem> items;
    for (int32_t s = 0; s < 3; ++s)
    {
        const uint32_t node = AddNode(combined, Vector3f(0, 0, 0));
        queue->GetNode(node).rendererData.staticBatchInfo = StaticBatchInfo{0, 3};
        items.push_back(BatchItem{int32_t(node), s});
    }
    Draw(items, 1);
    ASSERT_EQ(2u, ranges.size());
    EXPECT_EQ(12u, ranges[0].indexCount);
    EXPECT_EQ(0u, ranges[0].firstIndexByte);
    EXPECT_EQ(3u, ranges[1].indexCount);
    // Indices take two bytes, so index 15 lies at byte 30.
    EXPECT_EQ(30u, ranges[1].firstIndexByte);
    EXPECT_EQ(1u, device->Count("BatchedDrawNotify") / 2);
    EXPECT_TRUE(DrawnAlone().empty());
}

// Each node has to be drawn with its own buffers and index range even when the node before it used
// others. The node list repeats a mesh and sub-mesh, changes the sub-mesh, changes the mesh and
// then comes back, so state carried over wrongly from a previous node shows up in one of the
// comparisons.
TEST_F(MeshNodeBatching, MeshNodesDrawnAloneEachDrawTheirOwnMeshAndSubMesh)
{
    TestMeshData& first = AddMesh(12, 1, {{0, 0, 6}, {0, 6, 3}}, 9);
    TestMeshData& second = AddMesh(8, 1, 0, 6);
    struct Drawn
    {
        GfxBuffer* indices;
        GfxBuffer* vertices;
        uint32_t firstIndexByte;
        uint32_t indexCount;
    };
    std::vector<Drawn> drawn;
    device->answers.DrawBuffers = [&](GfxBuffer* indexBuffer, const VertexStreamSource* streams, int, const DrawBuffersRange* r, int, VertexDeclaration*) {
        drawn.push_back(Drawn{indexBuffer, streams[0].buffer, r[0].firstIndexByte, r[0].indexCount});
    };
    // Runs of one mesh broken by a sub-mesh change and by another mesh.
    const struct
    {
        TestMeshData* mesh;
        int32_t subMesh;
    } nodes[] = {{&first, 0}, {&first, 0}, {&first, 1}, {&second, 0}, {&first, 1}, {&first, 0}};
    std::vector<BatchItem> items;
    for (const auto& node : nodes)
    {
        const uint32_t index = AddNode(*node.mesh, Vector3f(0, 0, 0));
        // AddNode installs the recording callback; replacing it lets the node reach DrawBuffers on
        // the device.
        queue->GetNode(index).drawCallback = &DrawMeshNode;
        items.push_back(BatchItem{int32_t(index), node.subMesh});
    }
    Draw(items, 1, false);
    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(std::size(nodes), drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        SCOPED_TRACE(i);
        const TestMeshData& mesh = *nodes[i].mesh;
        const SubMesh& subMesh = mesh.shared->m_SubMeshes[size_t(nodes[i].subMesh)];
        EXPECT_EQ(mesh.gpu->indexBuffer, drawn[i].indices);
        EXPECT_EQ(mesh.gpu->vertexBuffers[0], drawn[i].vertices);
        // For sub-mesh 1 of the first mesh this is byte 12, as it starts at index 6.
        EXPECT_EQ(subMesh.firstByte, drawn[i].firstIndexByte);
        EXPECT_EQ(subMesh.indexCount, drawn[i].indexCount);
    }
}

TEST_F(MeshNodeBatching, NodesOfOtherCallbacksBreakARunOfPlainMeshDraws)
{
    TestMeshData& mesh = AddMesh(8, 1, 0, 6);
    // One ordered record: a node drawn by its own callback as its index, a plain mesh draw as
    // 100 plus the x of the world matrix it was drawn at.
    float worldX = -1.0f;
    // The world matrix is set ahead of the draw, so its x is kept here for the DrawBuffers answer
    // to read.
    device->answers.SetWorldMatrixAndType = [&](const Matrix4x4f& matrix, int) { worldX = matrix.Get(0, 3); };
    device->answers.DrawBuffers = [&](GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int, VertexDeclaration*) {
        DrawnAlone().push_back(100u + uint32_t(worldX));
    };
    const struct
    {
        bool plain;
        bool hasCallback;
    } nodes[] = {{true, true}, {true, true}, {false, true}, {true, true}, {false, false}, {true, true}, {true, true}, {false, true}};
    std::vector<BatchItem> items;
    std::vector<uint32_t> expected;
    // Each node sits at x = i. Plain nodes are 0, 1, 3, 5 and 6, nodes 2 and 7 have the recording
    // callback, and node 4 has none and must be skipped. The record has to read 100, 101, 2, 103,
    // 105, 106, 7.
    for (size_t i = 0; i < std::size(nodes); ++i)
    {
        const uint32_t index = AddNode(mesh, Vector3f(float(i), 0, 0));
        RenderNode& node = queue->GetNode(index);
        if (nodes[i].plain)
            node.drawCallback = &DrawMeshNode;
        else if (!nodes[i].hasCallback)
            node.drawCallback = nullptr;
        items.push_back(BatchItem{int32_t(index), 0});
        if (nodes[i].plain)
            expected.push_back(100u + uint32_t(i));
        else if (nodes[i].hasCallback)
            expected.push_back(index);
    }
    Draw(items, 1, false);
    EXPECT_EQ(expected, DrawnAlone());
}

TEST_F(MeshNodeBatching, AnInstancingLayoutDrawsTheStretchInstanced)
{
    GpuProgramParameters program;
    InstancingLayout layout;
    ASSERT_TRUE(meshnodetest::BuildObjectToWorldLayout(program, 64, layout));

    TestMeshData& mesh = AddMesh(24, 1, 0, 36);
    const uint32_t a = AddNode(mesh, Vector3f(0, 0, 0));
    const uint32_t b = AddNode(mesh, Vector3f(1, 0, 0));
    const uint32_t c = AddNode(mesh, Vector3f(2, 0, 0));
    std::vector<uint32_t> instanceCounts;
    device->answers.DrawBuffers = [&](GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* r, int, VertexDeclaration*) {
        instanceCounts.push_back(r[0].instanceCount);
    };
    // Dynamic batching is allowed as well and the meshes are small enough for it, so this also
    // shows that a layout takes precedence: one draw of three instances and no chunk.
    Draw(Items({a, b, c}), 1, true, &layout);
    EXPECT_EQ(std::vector<uint32_t>({3}), instanceCounts);
    EXPECT_EQ(0u, device->ChunkDraws().size());
}
}
}
