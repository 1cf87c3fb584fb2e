/*
 * Builds small meshes through the public setters and reads them back through the getters, covering
 * index lists and sub-mesh records, vertex channels, raw stream access and recalculated normals
 * and tangents. Positions go in before indices, because the index setters check each list against
 * the current vertex count. Many tests provoke a refusal, look for its message in a log capture
 * and then check that the mesh still holds what it had. Each test destroys its own meshes; the one
 * that changes the global graphics caps also puts the old value back.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

using namespace meshtest;

namespace
{
class MeshAttributes : public ::testing::Test, public MeshTest
{
};

// The indices as stored, whatever the topology, copied into a standard vector so that a failed
// comparison prints both lists.
std::vector<uint32_t> IndicesOf(const Mesh& mesh, uint32_t subMesh)
{
    dynamic_array<uint32_t, 16> list(kMemTempAlloc);
    mesh.GetIndices(list, subMesh);
    return std::vector<uint32_t>(list.begin(), list.end());
}

// Unlike IndicesOf, this gives the sub-mesh as a triangle list, so quads and strips come back
// converted.
std::vector<uint32_t> TrianglesOf(const Mesh& mesh, uint32_t subMesh)
{
    dynamic_array<uint32_t, 16> list(kMemTempAlloc);
    mesh.GetTriangles(list, subMesh);
    return std::vector<uint32_t>(list.begin(), list.end());
}
}

TEST_F(MeshAttributes, VertexCountLimits)
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> many(65537);
    mesh->SetVertices(many.data(), 65536);
    EXPECT_EQ(mesh->GetVertexCount(), 65536u);
    // Going down by one gives the refused call below a count of its own to preserve, and makes
    // 65534 the last valid index.
    mesh->SetVertices(many.data(), 65535);
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);
    LogCapture log;
    mesh->SetVertices(many.data(), 65537);
    EXPECT_EQ(log.Count("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."), 1u);
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);

    // 70000 does not fit in 16 bits: cut down it would be 4464, a valid vertex, so the check has
    // to see the full 32-bit value.
    const uint32_t far[3] = {0, 1, 70000};
    EXPECT_FALSE(mesh->SetIndices(far, 3, 0, kMeshTopologyTriangles));
    EXPECT_TRUE(log.Contains("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 65535"));
    const uint32_t last[3] = {0, 1, 65534};
    EXPECT_TRUE(mesh->SetIndices(last, 3, 0, kMeshTopologyTriangles));
    // The triangle set above still uses vertex 65534, so shrinking to 100 would leave it pointing
    // past the end. The call is refused and the count stays.
    mesh->SetVertices(many.data(), 100);
    EXPECT_TRUE(log.Contains("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array."));
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);
    DestroyMesh(mesh);
}

TEST_F(MeshAttributes, IndexCountRulesAndSubMeshShifts)
{
    Mesh* mesh = NewQuadMesh();
    LogCapture log;
    // Five indices are no whole number of triangles but do make a valid strip, so the same array
    // is refused for one topology and taken for the other.
    const uint16_t five[5] = {0, 1, 2, 3, 0};
    EXPECT_FALSE(mesh->SetIndices16(five, 5, 0, kMeshTopologyTriangles));
    EXPECT_EQ(log.Count("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."), 1u);
    EXPECT_TRUE(mesh->SetIndices16(five, 5, 0, kMeshTopologyTriangleStrip));
    EXPECT_FALSE(mesh->SetIndices16(five, 3, 4, kMeshTopologyTriangles));
    EXPECT_TRUE(log.Contains("Failed setting triangles. Submesh index is out of bounds."));

    mesh->SetSubMeshCount(2, false);
    const uint16_t three[3] = {0, 1, 2};
    const uint16_t six[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh->SetIndices16(three, 3, 0, kMeshTopologyTriangles));
    ASSERT_TRUE(mesh->SetIndices16(three, 3, 1, kMeshTopologyTriangles));
    ASSERT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    // Sub-mesh 1 lies directly behind sub-mesh 0 in one shared buffer. Growing the first from
    // three to six 16-bit indices moves the second from byte 6 to byte 12, and its contents have
    // to move along.
    ASSERT_TRUE(mesh->SetIndices16(six, 6, 0, kMeshTopologyTriangles));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(IndicesOf(*mesh, 1), (std::vector<uint32_t>{0, 1, 2}));
    // Dropping the second sub-mesh also drops its three indices, leaving 6 of 9.
    mesh->SetSubMeshCount(1, false);
    EXPECT_EQ(mesh->GetIndexCount(), 6u);
    DestroyMesh(mesh);
}

// The vertex range comes from the same pass that checks the indices: lanes of eight, a tail of
// fewer, and indices past 32767 (where a signed comparison would order them wrongly).
TEST_F(MeshAttributes, SubMeshVertexRangeOfSetIndices)
{
    // The expected range runs from the lowest index to the highest, both included: the count is
    // highest - lowest + 1, however many vertices in between are unused.
    struct Case
    {
        const char* name;
        std::vector<uint32_t> indices;
        uint32_t firstVertex, vertexCount;
    };
    // In the second case the lowest index, 9, is the tenth entry and so behind the first lane of
    // eight; with 16 as the highest the count is 8. In the third, 40000 sits inside the lane:
    // 40000 - 100 + 1 = 39901. The fourth has both ends above 32767: 65535 - 50000 + 1 = 15536. An
    // empty list gives 0 and 0, not a range left over from the search's start values.
    const Case cases[] = {
        {"one triangle", {5, 3, 4}, 3, 3},
        {"lowest in the tail", {10, 11, 12, 10, 12, 13, 14, 15, 16, 9, 10, 11}, 9, 8},
        {"highest in a lane", {100, 101, 40000, 100, 101, 102, 100, 101, 102}, 100, 39901},
        {"lowest and highest past 32767", {60000, 50000, 65535, 50001, 50002, 50003, 50004, 50005, 50006, 50007, 50008, 50009}, 50000, 15536},
        {"empty", {}, 0, 0},
    };
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions(65536);
    mesh->SetVertices(positions.data(), 65536);
    mesh->SetSubMeshCount(2, false);
    // Something has to lie behind sub-mesh 0, so that each change of its length shows whether the
    // following indices are moved correctly. The cases both grow and shrink it, down to nothing at
    // the end.
    const uint16_t behind[3] = {7, 8, 9};
    ASSERT_TRUE(mesh->SetIndices16(behind, 3, 1, kMeshTopologyTriangles));
    for (const Case& c : cases)
        for (bool sixteenBit : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (sixteenBit ? " (16-bit)" : " (32-bit)"));
            // Loses nothing, since no index in the table is above 65535.
            const std::vector<uint16_t> narrow(c.indices.begin(), c.indices.end());
            const uint32_t count = uint32_t(c.indices.size());
            ASSERT_TRUE(sixteenBit ? mesh->SetIndices16(narrow.data(), count, 0, kMeshTopologyTriangles, false)
                                   : mesh->SetIndices(c.indices.data(), count, 0, kMeshTopologyTriangles, false));
            EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, c.firstVertex);
            EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, c.vertexCount);
            EXPECT_EQ(IndicesOf(*mesh, 0), c.indices);
            EXPECT_EQ(IndicesOf(*mesh, 1), (std::vector<uint32_t>{7, 8, 9})) << "the next sub-mesh moves with the resize";
        }
    LogCapture log;
    const uint16_t past[9] = {1, 2, 3, 4, 5, 6, 7, 8, 0};
    // Ten is the smallest count possible here: sub-mesh 0 is empty after the last case, and
    // sub-mesh 1 still uses vertex 9.
    mesh->SetVertices(positions.data(), 10);
    ASSERT_TRUE(mesh->SetIndices16(past, 9, 0, kMeshTopologyTriangles, false));
    // Index 10 equals the vertex count, so it is the first invalid value, and it stands among the
    // first eight entries.
    const uint16_t outside[9] = {1, 2, 3, 4, 10, 6, 7, 8, 0};
    EXPECT_FALSE(mesh->SetIndices16(outside, 9, 0, kMeshTopologyTriangles, false));
    EXPECT_TRUE(log.Contains("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 9, VertexCount: 10"));
    EXPECT_EQ(IndicesOf(*mesh, 0), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 0})) << "a refused list changes nothing";
    // The lowest index of the accepted list, 0, is its ninth entry and the highest is 8, which
    // makes 9 vertices. The refused list must not have touched this record.
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 9u);
    // Without a CPU copy of the indices there is nowhere to write them: refused, and the records
    // still describe the indices the mesh had.
    mesh->SetIsReadable(false);
    mesh->ReleaseIndexCopy();
    // Copies, not references, so that they keep the old values whatever the calls below do.
    const SubMesh before[2] = {mesh->GetSubMesh(0), mesh->GetSubMesh(1)};
    const uint16_t triangle[3] = {0, 1, 2};
    for (bool sixteenBit : {true, false})
    {
        const uint32_t wide[3] = {0, 1, 2};
        EXPECT_FALSE(sixteenBit ? mesh->SetIndices16(triangle, 3, 0, kMeshTopologyTriangles, false)
                                : mesh->SetIndices(wide, 3, 0, kMeshTopologyTriangles, false));
        // Both records count: a change of sub-mesh 0 from nine indices to three that went only
        // halfway would also have moved the start of sub-mesh 1 from byte 18 to byte 6.
        for (uint32_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(mesh->GetSubMesh(i).firstByte, before[i].firstByte);
            EXPECT_EQ(mesh->GetSubMesh(i).indexCount, before[i].indexCount);
            EXPECT_EQ(mesh->GetSubMesh(i).vertexCount, before[i].vertexCount);
        }
    }
    EXPECT_TRUE(log.Contains("Failed setting triangles. The index buffer could not take the indices"));
    DestroyMesh(mesh);
}

TEST_F(MeshAttributes, TrianglesOfQuadsAndStrips)
{
    Mesh* mesh = NewQuadMesh();
    const uint16_t quad[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices16(quad, 4, 0, kMeshTopologyQuads));
    // Each quad is split along the diagonal from its first corner to its third.
    EXPECT_EQ(TrianglesOf(*mesh, 0), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(IndicesOf(*mesh, 0), (std::vector<uint32_t>{0, 1, 2, 3}));
    // The strip's windows are 0 1 2, 1 2 2 and 2 2 3. The last two repeat a vertex and have no
    // area, so only the first comes back as a triangle.
    const uint16_t strip[5] = {0, 1, 2, 2, 3};
    ASSERT_TRUE(mesh->SetIndices16(strip, 5, 0, kMeshTopologyTriangleStrip));
    EXPECT_EQ(TrianglesOf(*mesh, 0), (std::vector<uint32_t>{0, 1, 2}));
    LogCapture log;
    // Lines are accepted as indices but have no triangles to give: the result is empty and an
    // error is logged.
    ASSERT_TRUE(mesh->SetIndices16(quad, 4, 0, kMeshTopologyLines));
    EXPECT_TRUE(TrianglesOf(*mesh, 0).empty());
    EXPECT_TRUE(log.Contains("Failed getting triangles. Submesh topology is lines or points."));
    DestroyMesh(mesh);
}

TEST_F(MeshAttributes, GetTriangleAcrossSubMeshes)
{
    Mesh* mesh = NewQuadMesh();
    mesh->SetSubMeshCount(2, false);
    const uint16_t one[3] = {1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices16(one, 3, 1, kMeshTopologyTriangles));
    uint32_t triangle[3] = {9, 9, 9};
    // Triangles are numbered through all sub-meshes: the quad holds 0 and 1, so number 2 is the
    // first of sub-mesh 1 and number 3 is past the end.
    EXPECT_TRUE(mesh->GetTriangle(2, triangle));
    EXPECT_EQ(triangle[0], 1u);
    EXPECT_FALSE(mesh->GetTriangle(3, triangle));
    // Three times this number is 0xFFFFFFFF, and adding the three indices of one triangle wraps to
    // 2 in 32 bits, which would pass a plain comparison with the index count.
    EXPECT_FALSE(mesh->GetTriangle(0x55555555u, triangle)) << "the bound is computed without overflow";
    DestroyMesh(mesh);
}

TEST_F(MeshAttributes, ReleasedIndexCopyIsNeverRead)
{
    Mesh* mesh = NewQuadMesh();
    mesh->SetIsReadable(false);
    mesh->ReleaseIndexCopy();
    LogCapture log;
    EXPECT_TRUE(IndicesOf(*mesh, 0).empty());
    EXPECT_TRUE(TrianglesOf(*mesh, 0).empty());
    // One error for each of the two getters. GetTriangle is called only after this count, so the
    // test asks nothing of its logging.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u) << log.All();
    uint32_t triangle[3];
    EXPECT_FALSE(mesh->GetTriangle(0, triangle));
    DestroyMesh(mesh);
}

TEST_F(MeshAttributes, GrownColouredMeshGetsWhiteVertices)
{
    Mesh* mesh = NewQuadMesh();
    const ColorRGBA32 colours[4] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(1, 2, 3, 4), ColorRGBA32(1, 2, 3, 4), ColorRGBA32(1, 2, 3, 4)};
    mesh->SetColors32(colours, 4);
    // Two more positions than the quad has. The four old vertices keep their colour, and the added
    // ones are filled with opaque white instead of zeros, which would be transparent black.
    std::vector<Vector3f> positions(6);
    mesh->SetVertices(positions.data(), 6);
    ColorRGBA32 read[6];
    mesh->GetColors32(read);
    EXPECT_EQ(read[3], ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(read[5], ColorRGBA32(255, 255, 255, 255));
    DestroyMesh(mesh);
}

TEST_F(MeshAttributes, SwappedDeviceColourOrder)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.hasSwappedColorByteOrder;
    // Set before the colours are written, because the stored byte order depends on it, and kept
    // until the last read, because the getters swap back by the same flag. The caps are global, so
    // later tests rely on the old value being restored.
    caps.hasSwappedColorByteOrder = true;
    Mesh* mesh = NewQuadMesh();
    const ColorRGBA32 colours[4] = {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 8, 7, 6)};
    mesh->SetColors32(colours, 4);
    const uint8_t* stored = mesh->GetVertexData().GetChannelPointer(kShaderChannelColor);
    // Red and blue have changed places in memory: byte 0 holds the blue 30 and byte 2 the red 10.
    // Both getters still return the colours in their usual order.
    EXPECT_EQ(stored[0], 30);
    EXPECT_EQ(stored[2], 10);
    ColorRGBA32 read[4];
    mesh->GetColors32(read);
    EXPECT_EQ(read[0], colours[0]);
    ColorRGBAf asFloat[4];
    mesh->GetColors(asFloat);
    EXPECT_EQ(asFloat[0].r, 10.0f / 255.0f);
    caps.hasSwappedColorByteOrder = saved;
    DestroyMesh(mesh);
}

TEST_F(MeshAttributes, ChannelSettersCheckTheCount)
{
    Mesh* mesh = NewQuadMesh();
    MeshMessageProbe* probe = NewProbe(*mesh, "n");
    LogCapture log;
    // Three normals for four vertices. The refused call must not even add the channel.
    const Vector3f normals[3] = {};
    mesh->SetNormals(normals, 3);
    EXPECT_TRUE(log.Contains("Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
    EXPECT_FALSE(mesh->GetAvailableChannels() & kChannelMaskNormal);
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh->SetUVs(1, uvs, 2, 4);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension, 2);
    // Forgets the messages of the setters above, so that the comparison below sees only what the
    // removal sends.
    ReceivedMeshMessages().clear();
    // No data and a count of zero remove the channel instead of failing the size check, and the
    // probe is told exactly once.
    mesh->SetUVs(1, nullptr, 2, 0);
    EXPECT_FALSE(mesh->GetAvailableChannels() & (1u << kShaderChannelTexCoord1));
    EXPECT_EQ(ReceivedMeshMessages(), std::vector<std::string>{"n:OnDidModifyMesh"});
    DestroyMesh(mesh);
    DestroySingleObject(probe);
}

TEST_F(MeshAttributes, RecalculatedNormalsAndTangents)
{
    Mesh* mesh = NewQuadMesh();
    mesh->RecalculateNormals();
    Vector3f normals[4];
    mesh->GetNormals(normals);
    for (const Vector3f& n : normals)
        EXPECT_EQ(n, Vector3f(0, 0, 1));
    mesh->RecalculateTangents();
    Vector4f tangents[4];
    mesh->GetTangents(tangents);
    for (const Vector4f& t : tangents)
        EXPECT_EQ(t, Vector4f(1, 0, 0, 1)) << "no texture coordinates";
    // The u coordinate runs against x here, so the texture is mirrored on the quad. The tangent's
    // w carries that handedness and turns to -1.
    const float mirrored[8] = {1, 0, 0, 0, 0, 1, 1, 1};
    mesh->SetUVs(0, mirrored, 2, 4);
    mesh->RecalculateTangents();
    mesh->GetTangents(tangents);
    for (const Vector4f& t : tangents)
        EXPECT_EQ(t.w, -1.0f);
    DestroyMesh(mesh);
}

TEST_F(MeshAttributes, RawStreamAccess)
{
    Mesh* mesh = NewQuadMesh();
    LogCapture log;
    const Vector3f replacement[2] = {Vector3f(9, 9, 9), Vector3f(8, 8, 8)};
    mesh->SetVertexData(replacement, sizeof(Vector3f), 2, 2, 0);
    // Two elements from vertex 3 on would end at 5 of 4 vertices. Had the call written anything,
    // vertex 3 would now hold the first replacement and the last check would fail.
    mesh->SetVertexData(replacement, sizeof(Vector3f), 2, 3, 0);
    EXPECT_TRUE(log.Contains("Invalid count in SetVertexDataRange()"));
    // The stream holds only positions, 12 bytes per vertex, so an element size of 4 is refused
    // whatever the count.
    mesh->SetVertexData(replacement, 4, 1, 0, 0);
    EXPECT_TRUE(log.Contains("Array in SetVertexData() has wrong element size. Got 4 but expected 12."));
    Vector3f all[4];
    mesh->GetVertexData(all, 4, sizeof(Vector3f), 0);
    EXPECT_EQ(all[2], replacement[0]);
    EXPECT_EQ(all[3], replacement[1]);
    DestroyMesh(mesh);
}

TEST_F(MeshAttributes, CopyTransformedMovesPositionsAndTurnsNormals)
{
    Mesh* source = NewQuadMesh();
    source->RecalculateNormals();
    Mesh* target = NewMesh("Target");
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = 2.0f;       // x scaled by 2
    m.Get(2, 3) = 5.0f;       // moved along z
    m.Get(1, 1) = 0.0f;       // y onto z, z onto -y: a quarter turn about x
    m.Get(2, 1) = 1.0f;
    m.Get(1, 2) = -1.0f;
    m.Get(2, 2) = 0.0f;
    // The matrix maps (x, y, z) to (2x, -z, y + 5). Corner 2 of the quad, (1, 1, 0), lands on (2,
    // 0, 6). The normal (0, 0, 1) turns to (0, -1, 0) and takes no part in the move along z.
    target->CopyTransformed(*source, m);
    ASSERT_EQ(target->GetVertexCount(), 4u);
    Vector3f positions[4], normals[4];
    target->GetVertices(positions);
    target->GetNormals(normals);
    EXPECT_EQ(positions[2], Vector3f(2, 0, 6));
    EXPECT_NEAR(normals[0].y, -1.0f, 1e-6f);
    EXPECT_EQ(target->GetIndexCount(), 6u);
    EXPECT_EQ(target->GetBounds().m_Center, source->GetBounds().m_Center) << "bounds are copied, not transformed";
    DestroyMesh(source);
    DestroyMesh(target);
}

TEST_F(MeshAttributes, RecalculationRefusesIndicesPastTheVertices)
{
    Mesh* mesh = NewQuadMesh();
    // The public resize does not look at the indices; the kernels must not follow them.
    mesh->ResizeVertices(2, kChannelMaskVertex);
    LogCapture log;
    // The quad's indices still reach vertex 3 while only 0 and 1 exist. Each recalculation logs
    // one error instead of reading or writing past the vertex data.
    mesh->RecalculateNormals();
    mesh->RecalculateTangents();
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u) << log.All();
    Vector4f tangents[2];
    mesh->GetTangents(tangents);
    // Even when refused, the tangents are filled with the same default that a mesh without texture
    // coordinates gets.
    EXPECT_EQ(tangents[1], Vector4f(1, 0, 0, 1));
    DestroyMesh(mesh);
}
