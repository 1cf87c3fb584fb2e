// Sprite render data: the quad mesh, texture coordinates with packing rotations, the geometry
// override, and copy-on-write between copies.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Sprites/SpriteRenderData.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include <string>
#include <thread>
#include <vector>

namespace
{
// Builds sprite meshes in memory, sends them to a recording device and checks geometry, texture
// coordinates, dirty flags and buffer lifetimes. The usual path is GenerateQuadMesh, then
// UpdateUVs, then UploadMesh, with uvDirty and uploadDirty telling which steps are still due.
// Geometry and buffers are reached through acquired holds, and each hold needs its release; a
// write while someone else holds the geometry goes to a separate copy. The function here takes
// such a hold just long enough to copy two floats of one vertex.
Vector2f Channel(const SpriteRenderData& data, int channel, uint32_t vertex)
{
    SharedMeshData* shared = data.AcquireSharedData();
    const VertexData& v = shared->m_VertexData;
    float xy[2];
    std::memcpy(xy, v.GetChannelPointer(channel) + size_t(vertex) * v.GetChannelStride(channel), sizeof(xy));
    ReleaseSharedMeshData(shared);
    return Vector2f(xy[0], xy[1]);
}

class SpriteRenderDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The environment has to exist before the texture is created and initialised.
        rendertest::EnsureRendererEnvironment();
        texture = NewObject<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(64, 64, TextureFormat::RGBA32, 0, 1, -1));
    }
    void TearDown() override { DestroyObjectChecked(texture, true); }

    // A full-rect sprite of rect with its pivot at the centre, 100 pixels per unit.
    void Quad(SpriteRenderData& data, const Rectf& rect, uint32_t settings)
    {
        // Texture, rectangle and settings are stored before UpdateUVs, which works from them, and
        // the mesh is generated before it because the coordinates go into that mesh's vertices.
        // (0, 0) for the quad and (0.5, 0.5) for the coordinates both mean the centre.
        data.texture = PPtr<Texture2D>(texture);
        data.textureRect = rect;
        data.settingsRaw = settings;
        data.GenerateQuadMesh(rect, Vector2f(0, 0), 100.0f);
        data.UpdateUVs(false, Vector2f(0.5f, 0.5f), rect);
    }
    Texture2D* texture = nullptr;
};
}

TEST_F(SpriteRenderDataTest, FullRectQuadHasItsPositionsIndicesAndTextureCoordinates)
{
    SpriteRenderData data;
    Quad(data, Rectf(0, 0, 64, 64), 0);
    // 64 pixels at 100 per unit are 0.64 units, so corners lie at 0.32 from the pivot. The order
    // is top left, top right, bottom left, bottom right.
    const Vector2f positions[] = {{-0.32f, 0.32f}, {0.32f, 0.32f}, {-0.32f, -0.32f}, {0.32f, -0.32f}};
    const Vector2f uvs[] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(Channel(data, kShaderChannelVertex, i).x, positions[i].x) << i;
        EXPECT_FLOAT_EQ(Channel(data, kShaderChannelVertex, i).y, positions[i].y) << i;
        EXPECT_FLOAT_EQ(Channel(data, kShaderChannelTexCoord0, i).x, uvs[i].x) << i;
        EXPECT_FLOAT_EQ(Channel(data, kShaderChannelTexCoord0, i).y, uvs[i].y) << i;
    }
    SharedMeshData* shared = data.AcquireSharedData();
    // The triangles share the diagonal 1-2 and both turn clockwise, the same winding the tight
    // mesh has.
    const uint16_t expected[] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(shared->GetIndexCount(), 6u);
    EXPECT_EQ(std::memcmp(shared->GetIndices(), expected, sizeof(expected)), 0);
    ASSERT_EQ(shared->m_SubMeshes.size(), 1u);
    EXPECT_EQ(shared->m_SubMeshes[0].indexCount, 6u);
    EXPECT_EQ(shared->m_SubMeshes[0].vertexCount, 4u);
    EXPECT_EQ(shared->label, kMemVertexData);
    ReleaseSharedMeshData(shared);
    // The coordinates are written, but nothing has gone to the device yet, so the upload is still
    // due.
    EXPECT_EQ(data.uvDirty, 0);
    EXPECT_EQ(data.uploadDirty, 1);
}

TEST_F(SpriteRenderDataTest, PackingRotationsFlipTheTextureCoordinates)
{
    SpriteRenderData plain, flipped, beyond;
    Quad(plain, Rectf(16, 16, 32, 32), 0);
    // Vertex 0 is the top left corner: 16 / 64 = 0.25 across and (16 + 32) / 64 = 0.75 up.
    EXPECT_FLOAT_EQ(Channel(plain, kShaderChannelTexCoord0, 0).x, 0.25f);
    EXPECT_FLOAT_EQ(Channel(plain, kShaderChannelTexCoord0, 0).y, 0.75f);
    // Rotation 1 mirrors u only: the left corner now takes the right edge, 48 / 64 = 0.75, and v
    // stays as it was.
    Quad(flipped, Rectf(16, 16, 32, 32), 1u << kSpritePackingRotationShift);
    EXPECT_FLOAT_EQ(Channel(flipped, kShaderChannelTexCoord0, 0).x, 0.75f);
    EXPECT_FLOAT_EQ(Channel(flipped, kShaderChannelTexCoord0, 0).y, 0.75f);
    // Rotation values 4 to 15 write no coordinate, yet the pass counts as done.
    Quad(beyond, Rectf(16, 16, 32, 32), 4u << kSpritePackingRotationShift);
    // Still the zero of the newly generated mesh; a written coordinate would be 0.25 or 0.75.
    EXPECT_EQ(Channel(beyond, kShaderChannelTexCoord0, 0).x, 0.0f);
    EXPECT_EQ(beyond.uvDirty, 0);
    EXPECT_EQ(beyond.uploadDirty, 1);
}

TEST_F(SpriteRenderDataTest, WithoutATextureTheCoordinatesStayDirty)
{
    SpriteRenderData data;
    data.GenerateQuadMesh(Rectf(0, 0, 8, 8), Vector2f(0, 0), 100.0f);
    data.UpdateUVs(true, Vector2f(0.5f, 0.5f), Rectf(0, 0, 8, 8));
    // Coordinates are divided by the texture's size, so without one the work stays pending for a
    // later call.
    EXPECT_EQ(data.uvDirty, 1);
    // An ID with no object behind it must behave like an unset reference.
    data.texture = PPtr<Texture2D>::FromInstanceID(987654321);
    data.UpdateUVs(true, Vector2f(0.5f, 0.5f), Rectf(0, 0, 8, 8));
    EXPECT_EQ(data.uvDirty, 1);
}

TEST_F(SpriteRenderDataTest, OverridingACopyLeavesTheOriginalsGeometry)
{
    SpriteRenderData original;
    Quad(original, Rectf(0, 0, 64, 64), 0);
    // Copy construction and assignment both start out sharing the original's geometry; it
    // separates at the first write.
    SpriteRenderData copy(original);
    SpriteRenderData assigned;
    assigned = original;
    const auto& itself = assigned; // through a reference, so that no compiler takes it for a slip
    // Self-assignment must not drop the geometry it is about to take over; the last check of this
    // test still reads the quad through assigned.
    assigned = itself;
    const Vector2f points[] = {{0, 0}, {64, 0}, {32, 64}};
    const uint16_t triangle[] = {0, 2, 1};
    // Points are in pixels of the rectangle. The pivot, 0.5 * 64 = 32, is subtracted and the rest
    // divided by 100, so (32, 64) becomes (0, 0.32).
    copy.SetVertexPositions(points, 3, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f);
    copy.SetIndices(triangle, 3);

    SharedMeshData* kept = original.AcquireSharedData();
    SharedMeshData* changed = copy.AcquireSharedData();
    EXPECT_NE(kept, changed);
    EXPECT_EQ(kept->m_VertexData.GetVertexCount(), 4u);
    EXPECT_EQ(kept->GetIndexCount(), 6u);
    EXPECT_EQ(changed->m_VertexData.GetVertexCount(), 3u);
    // Replacing the geometry also updates the existing sub-mesh, from 4 vertices and 6 indices to
    // 3 and 3; stale counts would make a draw read past the new data.
    EXPECT_EQ(changed->m_SubMeshes[0].vertexCount, 3u);
    EXPECT_EQ(changed->m_SubMeshes[0].indexCount, 3u);
    ReleaseSharedMeshData(kept);
    ReleaseSharedMeshData(changed);
    EXPECT_FLOAT_EQ(Channel(copy, kShaderChannelVertex, 2).x, 0.0f);
    EXPECT_FLOAT_EQ(Channel(copy, kShaderChannelVertex, 2).y, 0.32f);
    EXPECT_FLOAT_EQ(Channel(assigned, kShaderChannelVertex, 0).x, -0.32f);
}

TEST_F(SpriteRenderDataTest, IndicesWithoutSubMeshesAddNone)
{
    SpriteRenderData data;
    const uint16_t triangle[] = {0, 1, 2};
    // Both flags are cleared first so that the effect of SetIndices alone is visible: it asks for
    // an upload, but leaves the coordinates valid because they do not depend on indices.
    data.uploadDirty = 0;
    data.uvDirty = 0;
    data.SetIndices(triangle, 3);
    SharedMeshData* shared = data.AcquireSharedData();
    EXPECT_EQ(shared->GetIndexCount(), 3u);
    EXPECT_TRUE(shared->m_SubMeshes.empty());
    ReleaseSharedMeshData(shared);
    EXPECT_EQ(data.uploadDirty, 1);
    EXPECT_EQ(data.uvDirty, 0);
    data.ReleaseResources();
    // A second release must find nothing left to give up. After it AcquireSharedData returns null,
    // so a caller has to be ready for that.
    data.ReleaseResources();
    EXPECT_EQ(data.AcquireSharedData(), nullptr);
}

namespace
{
class SpriteMeshUpload : public SpriteRenderDataTest, public meshtest::MeshTest
{
protected:
    void SetUp() override
    {
        // This override replaces the base version, so without the explicit call the texture would
        // stay null.
        SpriteRenderDataTest::SetUp();
        // The recording device passes each buffer name through here. Storing copies in call order
        // lets a test check both the names and the order of creation.
        device.answers.SetBufferName = [this](GfxBuffer*, const char* name) { names.push_back(name); };
    }
    std::vector<std::string> names;
};
}

TEST_F(SpriteMeshUpload, TheFirstUploadCreatesTheBuffersAndTheSecondNothing)
{
    SpriteRenderData data;
    Quad(data, Rectf(0, 0, 64, 64), 0);
    data.UploadMesh();
    EXPECT_EQ(device.Count("CreateGpuBuffer"), 2u);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "Sprite-Mesh-VB");
    EXPECT_EQ(names[1], "Sprite-Mesh-IB");
    EXPECT_TRUE(data.IsReady());
    // Nothing changed since the first upload, so the creation count must stay at 2.
    data.UploadMesh();
    EXPECT_EQ(device.Count("CreateGpuBuffer"), 2u);
    // No one else holds the buffers here, so both are deleted at once, unlike in the next test.
    data.ReleaseResources();
    EXPECT_EQ(device.Count("DeleteGpuBuffer"), 2u);
}

TEST_F(SpriteMeshUpload, BuffersANodeHoldsSurviveInvalidationUntilItLetsGo)
{
    SpriteRenderData data;
    Quad(data, Rectf(0, 0, 64, 64), 0);
    data.UploadMesh();
    // This hold stands for a render node that still draws with the buffers.
    MeshGpuBuffers* held = data.AcquireMeshBuffers();
    data.InvalidateMesh();
    EXPECT_EQ(device.Count("DeleteGpuBuffer"), 0u);
    EXPECT_NE(held->indexBuffer, nullptr);
    // After invalidation the sprite hands out a new, empty set and leaves the held one alone, so a
    // later upload cannot disturb a node using the old buffers.
    MeshGpuBuffers* fresh = data.AcquireMeshBuffers();
    EXPECT_NE(fresh, held);
    EXPECT_EQ(fresh->indexBuffer, nullptr);
    ReleaseMeshGpuBuffers(fresh);
    // Both flags are raised, so coordinates are written again before the next upload.
    EXPECT_EQ(data.uploadDirty, 1);
    EXPECT_EQ(data.uvDirty, 1);

    // The two deletions are expected only once the last hold is gone and the retired buffers have
    // been collected, in that order.
    ReleaseMeshGpuBuffers(held);
    ReleaseRetiredSpriteMeshBuffers();
    EXPECT_EQ(device.Count("DeleteGpuBuffer"), 2u);
}

TEST_F(SpriteMeshUpload, TheDrawDescriptionNamesTheUploadedBuffersAndAddsDefaultsForMissingChannels)
{
    // A device that reads every channel, restored however the test ends.
    struct AllChannels
    {
        // The initialiser runs before the constructor's body, so it stores the mask as it was
        // before the overwrite.
        uint32_t saved = GetGraphicsCaps().vertexChannelMask;
        AllChannels() { GetGraphicsCaps().vertexChannelMask = kChannelMaskAll; }
        ~AllChannels() { GetGraphicsCaps().vertexChannelMask = saved; }
    } allChannels;
    SpriteRenderData data;
    Quad(data, Rectf(0, 0, 64, 64), 0);
    MeshBuffers description;
    DrawBuffersRange range;
    const uint32_t positionAndUV = kChannelMaskVertex | kChannelMaskTexCoord0;
    {
        // Not uploaded yet: nothing to draw.
        MeshGpuBuffers* buffers = data.AcquireMeshBuffers();
        SharedMeshData* shared = data.AcquireSharedData();
        // The geometry is complete at this point, so the refusal comes from the empty buffer set,
        // and the description is left without streams.
        EXPECT_FALSE(shared->GetMeshBuffers(*buffers, positionAndUV, description, range, 0));
        EXPECT_EQ(description.streamCount, 0);
        ReleaseSharedMeshData(shared);
        ReleaseMeshGpuBuffers(buffers);
    }
    data.UploadMesh();
    MeshGpuBuffers* buffers = data.AcquireMeshBuffers();
    SharedMeshData* shared = data.AcquireSharedData();
    ASSERT_TRUE(shared->GetMeshBuffers(*buffers, positionAndUV, description, range, 0));
    EXPECT_EQ(description.indexBuffer, buffers->indexBuffer);
    // Position and texture coordinate are interleaved in one vertex buffer, so a single stream
    // serves both.
    ASSERT_EQ(description.streamCount, 1);
    EXPECT_EQ(description.streams[0].buffer, buffers->vertexBuffers[0]);
    EXPECT_EQ(description.streams[0].stride, uint32_t(buffers->vertexStrides[0]));
    EXPECT_EQ(range.topology, uint32_t(kMeshTopologyTriangles));
    EXPECT_EQ(range.firstIndexByte, 0u);
    EXPECT_EQ(range.indexCount, 6u);
    EXPECT_EQ(range.baseVertex, 0);
    EXPECT_EQ(range.vertexCount, 4u);

    // Normal and tangent share one packed default stream, colour and a second texture
    // coordinate one of white and zeros, in the order their channels first need them.
    const uint32_t everything = positionAndUV | kChannelMaskNormal | kChannelMaskTangent | kChannelMaskColor | (1u << kShaderChannelTexCoord1);
    ASSERT_TRUE(shared->GetMeshBuffers(*buffers, everything, description, range, 0));
    ASSERT_EQ(description.streamCount, 3);
    // 28 bytes hold seven floats, three for the normal and four for the tangent. Stream 0 remains
    // the uploaded vertex buffer.
    EXPECT_EQ(description.streams[1].stride, 28u);
    EXPECT_EQ(description.streams[2].stride, 8u);
    EXPECT_NE(description.streams[1].buffer, description.streams[2].buffer);
    ReleaseSharedMeshData(shared);

    // A quad sub-mesh is drawn from its triangulated copy as triangles.
    shared = data.AcquireWritableSharedData();
    shared->m_SubMeshes[0].topology = kMeshTopologyQuads;
    // Byte 12 lies just past the quad's six 16-bit indices. Only the description is checked and
    // nothing is drawn, so no indices have to be placed there.
    shared->m_SubMeshes[0].triangulatedFirstByte = 12;
    shared->m_SubMeshes[0].triangulatedIndexCount = 6;
    ASSERT_TRUE(shared->GetMeshBuffers(*buffers, positionAndUV, description, range, 0));
    EXPECT_EQ(range.topology, uint32_t(kMeshTopologyTriangles));
    EXPECT_EQ(range.firstIndexByte, 12u);
    EXPECT_EQ(range.indexCount, 6u);
    ReleaseSharedMeshData(shared);
    ReleaseMeshGpuBuffers(buffers);
}

namespace
{
// A texture reference followed by a marker, as a plain binary read meets them.
struct ReferenceThenMarker
{
    PPtr<Texture2D> texture;
    int32_t marker = 0;
    DECLARE_SERIALIZE(ReferenceThenMarker)
};
template<class TransferFunction>
void ReferenceThenMarker::Transfer(TransferFunction& transfer)
{
    // The order of these two lines is the byte layout: the reference takes bytes 0 to 11 and the
    // marker 12 to 15.
    TRANSFER(texture);
    TRANSFER(marker);
}
}

TEST(SpriteTextureReference, PlainReadStoresTheRawFileIdAndConsumesTwelveBytes)
{
    dynamic_array<uint8_t> bytes;
    const int32_t fileID = 7, marker = 0x5EED;
    const int64_t pathID = 99;
    bytes.resize_uninitialized(16);
    // The fields are copied one by one because the 64-bit path ID starts at offset 4, where a
    // struct would normally insert padding.
    std::memcpy(bytes.data(), &fileID, 4);
    std::memcpy(bytes.data() + 4, &pathID, 8);
    std::memcpy(bytes.data() + 12, &marker, 4);
    ReferenceThenMarker read;
    ASSERT_TRUE(ReadBinary(bytes, read));
    // The file ID becomes the instance ID unchanged, and the path ID of 99 is consumed without
    // showing up.
    EXPECT_EQ(read.texture.GetInstanceID(), 7);
    // The marker is right only if exactly 12 bytes were consumed before it; stopping after 8 would
    // read the upper half of the path ID, which is 0.
    EXPECT_EQ(read.marker, 0x5EED);
}

TEST_F(SpriteRenderDataTest, AReaderHoldingTheGeometryMeetsNoWriter)
{
    SpriteRenderData data;
    Quad(data, Rectf(0, 0, 64, 64), 0);
    // Taken before the thread starts, so the first write below already finds the geometry held and
    // must go to a copy.
    SharedMeshData* held = data.AcquireSharedData();
    // Only the reader writes this, and it is read after join, so it needs no atomic or lock.
    float seen = 0.0f;
    std::thread reader([&] {
        for (int round = 0; round < 200; ++round)
            for (uint32_t i = 0; i < held->m_VertexData.GetVertexCount(); ++i)
            {
                float p[2];
                std::memcpy(p, held->m_VertexData.GetChannelPointer(kShaderChannelVertex) + i * held->m_VertexData.GetChannelStride(kShaderChannelVertex),
                    sizeof(p));
                // Squaring keeps the left corners at -0.32 from cancelling the right ones at 0.32.
                seen += p[0] * p[0];
            }
    });
    const Vector2f points[] = {{0, 0}, {64, 0}, {32, 64}};
    const uint16_t triangle[] = {0, 2, 1};
    for (int round = 0; round < 200; ++round)
    {
        data.SetVertexPositions(points, 3, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f);
        data.SetIndices(triangle, 3);
    }
    // Joining comes before both the checks and the release, since the thread uses held without a
    // hold of its own.
    reader.join();
    EXPECT_EQ(held->m_VertexData.GetVertexCount(), 4u);
    // 200 rounds of four corners at 0.32 * 0.32 = 0.1024 add up to 81.92. The triangle has a
    // corner at x = 0 and only three vertices, so any round that met it would lower the sum.
    EXPECT_NEAR(seen, 200.0f * 4.0f * 0.32f * 0.32f, 1e-2f);
    ReleaseSharedMeshData(held);
}
