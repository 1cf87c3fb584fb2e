// Meshes on the recording device: what is uploaded and when, shared vertex formats and the
// declarations made from them, draw descriptions, and the bone-weight forms.
#include <gtest/gtest.h>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/MeshDrawBuffers.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

using namespace meshtest;

namespace
{
// Runs mesh uploads against a recording device and checks what reached it. A test changes a mesh,
// lets UpdateGpuBuffers or a similar call push it, then reads the recorded calls, the last index
// data and the vertex layouts that were asked for. The fixture installs two hooks on the device
// that fill these records, and opens up the graphics caps so that formats and channels are not
// filtered unless a test narrows them. Because the call record accumulates, tests that count calls
// clear it after their setup.
class MeshUpload : public ::testing::Test, public MeshTest
{
protected:
    MeshUpload()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        for (uint32_t& dimensions : caps.vertexFormatSupport)
            dimensions = 15;
        caps.vertexChannelMask = kChannelMaskAll;
        // Each request gets the running count as a fake handle. The layout is pushed first, so the
        // first handle is 1 and never null, and two requests never share a handle. An equal handle
        // therefore shows that no second request was made.
        device.answers.GetVertexDeclaration = [this](const VertexChannelLayout& layout) {
            declarations.push_back(layout);
            return reinterpret_cast<VertexDeclaration*>(uintptr_t(declarations.size()));
        };
        device.answers.CreateGpuBuffer = [this](const GfxBufferDesc& desc, const void* data, uint32_t flags) {
            if (desc.kind == 1 && data != nullptr)
            {
                const uint16_t* indices = static_cast<const uint16_t*>(data);
                uploadedIndices.assign(indices, indices + desc.size / 2);
            }
            // The qualified name bypasses virtual dispatch, so the buffer comes straight from the
            // NullGfxDevice implementation and not from an override in the device.
            return device.NullGfxDevice::CreateGpuBuffer(desc, data, flags);
        };
    }
    ~MeshUpload() override
    {
        GetGraphicsCaps().vertexChannelMask = 4;
    }

    // One layout per request that reached the device, in order, so back() is the latest. A lookup
    // answered from a format's cache adds nothing here.
    std::vector<VertexChannelLayout> declarations;
    // Overwritten by each index upload that carries data, so it holds the latest one only. The
    // size is in bytes, and two bytes make one index.
    std::vector<uint16_t> uploadedIndices;
};

// Builds two separate quads from eight vertices, with all eight indices in sub-mesh 0. The index
// check is an EXPECT because a gtest ASSERT returns without a value and so cannot be used in a
// function that returns a pointer.
Mesh* NewQuadTopologyMesh()
{
    Mesh* mesh = NewMesh("Quads");
    Vector3f positions[8];
    for (int i = 0; i < 8; ++i)
        positions[i] = Vector3f(float(i), float(i & 1), 0);
    mesh->SetVertices(positions, 8);
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_TRUE(mesh->SetIndices16(quads, 8, 0, kMeshTopologyQuads));
    return mesh;
}

// Acquires the shared data and the GPU buffers of one or two meshes. The caller has to call
// Release on the record. Without a second mesh the additional fields keep their zero
// initialisation. Capture after UpdateGpuBuffers if the record is to describe uploaded buffers.
MeshRenderingData CaptureRecord(Mesh& mesh, Mesh* additional = nullptr)
{
    MeshRenderingData record = {};
    record.sharedMeshData = mesh.AcquireSharedMeshData();
    record.gpuBuffers = mesh.AcquireGpuBuffers();
    if (additional != nullptr)
    {
        record.additionalSharedMeshData = additional->AcquireSharedMeshData();
        record.additionalGpuBuffers = additional->AcquireGpuBuffers();
    }
    return record;
}
}

TEST_F(MeshUpload, QuadSubMeshesUploadATriangleListCopyAfterTheStoredIndices)
{
    Mesh* mesh = NewQuadTopologyMesh();
    mesh->UpdateGpuBuffers();
    // Eight stored indices plus two quads of six triangle indices each make 20. The assertion must
    // stop the test here, as the tail below steps back 12 entries from the end.
    ASSERT_EQ(uploadedIndices.size(), 20u);
    const std::vector<uint16_t> tail(uploadedIndices.end() - 12, uploadedIndices.end());
    // A quad a, b, c, d becomes a, b, c and a, c, d, so both triangles keep the quad's winding.
    EXPECT_EQ(tail, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // The copy starts right behind the stored indices: 8 indices of 2 bytes give byte 16.
    EXPECT_EQ(mesh->GetSubMesh(0).triangulatedFirstByte, 16u);
    EXPECT_EQ(mesh->GetSubMesh(0).triangulatedIndexCount, 12u);
    // The stored indices are not changed.
    EXPECT_EQ(mesh->GetIndexCount(), 8u);

    DrawBuffersRange range;
    mesh->GetSubMeshDrawRange(range, 0, false);
    EXPECT_EQ(range.topology, uint32_t(kMeshTopologyTriangles));
    EXPECT_EQ(range.firstIndexByte, 16u);
    EXPECT_EQ(range.indexCount, 12u);
    DestroyMesh(mesh);
}

// Calls the triangulation directly, without a mesh or an upload. Six strip indices give four
// windows of three: (0,1,2), (1,2,2), (2,2,3) and (2,3,4). The middle two repeat an index and are
// dropped. The last is at odd position 3, so its first two indices are swapped to give 3, 2, 4.
TEST_F(MeshUpload, StripsDropDegenerateTrianglesAndAlternateWinding)
{
    dynamic_array<SubMesh, 4> subMeshes(kMemTempAlloc);
    SubMesh strip;
    strip.topology = kMeshTopologyTriangleStrip;
    strip.indexCount = 6;
    subMeshes.push_back(strip);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    for (uint16_t i : {0, 1, 2, 2, 3, 4})
        indices.push_back(i);
    AppendTriangulatedSubMeshes(subMeshes, indices);
    // The strip's own six indices stay in front, so the appended list starts at entry 6.
    const std::vector<uint16_t> appended(indices.begin() + 6, indices.end());
    EXPECT_EQ(appended, (std::vector<uint16_t>{0, 1, 2, 3, 2, 4}));
    EXPECT_EQ(subMeshes[0].triangulatedIndexCount, 6u);
}

TEST_F(MeshUpload, StaticBuffersAreRecreatedAndDynamicOnesRewritten)
{
    Mesh* mesh = NewQuadMesh();
    const ColorRGBA32 red[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255)};
    mesh->SetColors32(red, 4);
    mesh->UpdateGpuBuffers();
    device.ClearCalls();
    const ColorRGBA32 blue[4] = {ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 0, 255, 255)};
    mesh->SetColors32(blue, 4);
    mesh->UpdateGpuBuffers();
    const std::vector<std::string> names = device.Names();
    const auto deleted = std::find(names.begin(), names.end(), "DeleteGpuBuffer");
    ASSERT_NE(deleted, names.end());
    // The search starts at the deletion, so it accepts only a creation that comes after it.
    EXPECT_NE(std::find(deleted, names.end(), "CreateGpuBuffer"), names.end());
    EXPECT_EQ(device.Count("UpdateGpuBuffer"), 0u);

    mesh->MarkDynamic();
    // This extra update takes in whatever the switch to dynamic causes. The calls are cleared
    // after it, so the counts below cover the colour change alone.
    mesh->UpdateGpuBuffers();
    device.ClearCalls();
    mesh->SetColors32(red, 4);
    mesh->UpdateGpuBuffers();
    EXPECT_EQ(device.Count("UpdateGpuBuffer"), 1u);
    EXPECT_EQ(device.Count("CreateGpuBuffer"), 0u);
    DestroyMesh(mesh);
}

TEST_F(MeshUpload, NonReadableMeshesDropTheirCpuCopiesAfterAwakening)
{
    struct Case { bool keepIndices; uint32_t indicesLeft; };
    for (const Case& c : {Case{false, 0}, Case{true, 6}})
    {
        Mesh* mesh = NewQuadMesh();
        mesh->SetIsReadable(false);
        mesh->SetKeepIndices(c.keepIndices);
        // Both flags have to be set before this call, because awakening is when the copies are
        // dropped. The vertex buffer checked below must exist by then, since the CPU data it is
        // made from is gone afterwards.
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(mesh->GetVertexData().GetData(), nullptr);
        EXPECT_EQ(mesh->GetIndexCount(), c.indicesLeft);
        EXPECT_NE(mesh->GetGpuBuffers()->vertexBuffers[0], nullptr);
        DestroyMesh(mesh);
    }
}

TEST_F(MeshUpload, NonFiniteBoundsEmptyTheMeshWithOneError)
{
    Mesh* mesh = NewQuadMesh();
    mesh->SetBounds(AABB(Vector3f(NAN, 0, 0), Vector3f(1, 1, 1)));
    device.ClearCalls();
    LogCapture log;
    mesh->UpdateGpuBuffers();
    // The text has to agree with the message the mesh logs, so the two must be changed together.
    EXPECT_EQ(log.Count("abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to errors exporting."), 1u);
    EXPECT_EQ(device.Count("CreateGpuBuffer"), 0u);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetIndexCount(), 0u);
    EXPECT_EQ(mesh->GetBounds().m_Center.x, 0.0f);
    DestroyMesh(mesh);
}

TEST_F(MeshUpload, EqualLayoutsShareOneVertexFormat)
{
    Mesh* a = NewQuadMesh();
    Mesh* b = NewQuadMesh();
    a->UpdateGpuBuffers();
    b->UpdateGpuBuffers();
    // Without this check two null formats would compare equal on the next line and the test would
    // pass.
    EXPECT_NE(a->GetGpuBuffers()->vertexFormat, nullptr);
    EXPECT_EQ(a->GetGpuBuffers()->vertexFormat, b->GetGpuBuffers()->vertexFormat);
    ChannelInfo otherStream[kShaderChannelCount] = {};
    otherStream[kShaderChannelVertex] = ChannelInfo{1, 0, kChannelFormatFloat, 3};
    const VertexFormat* other = GetVertexFormatManager().GetVertexFormat(otherStream);
    EXPECT_NE(other, a->GetGpuBuffers()->vertexFormat);
    // Only stream 1 is used, yet the count is 2: an empty lower stream still takes up a slot.
    EXPECT_EQ(other->GetStreamCount(), 2);
    DestroyMesh(a);
    DestroyMesh(b);
}

TEST_F(MeshUpload, MissingChannelsAreBoundToDefaultBuffersOrLowerTexCoords)
{
    const VertexFormat* positions = GetVertexFormatManager().GetDefaultVertexFormat(kChannelMaskVertex);
    const uint32_t normalAndTangent = kChannelMaskVertex | kChannelMaskNormal | kChannelMaskTangent;
    VertexDeclaration* packed = const_cast<VertexFormat*>(positions)->CreateVertexDeclaration(normalAndTangent, nullptr, 0);
    ASSERT_NE(packed, nullptr);
    // A copy, not a reference: the next request appends to the vector and may move its elements.
    const VertexChannelLayout mode0 = declarations.back();
    EXPECT_EQ(mode0.channels[kShaderChannelNormal].stream, 1);
    EXPECT_EQ(mode0.channels[kShaderChannelNormal].offset, 0);
    EXPECT_EQ(mode0.channels[kShaderChannelTangent].stream, 1);
    // In mode 0 the default normal takes 4 bytes, so the tangent follows at offset 4. In mode 1
    // below the normal is three floats, which puts the tangent at 12. Positions occupy stream 0,
    // so the defaults go to stream 1.
    EXPECT_EQ(mode0.channels[kShaderChannelTangent].offset, 4);
    (void)const_cast<VertexFormat*>(positions)->CreateVertexDeclaration(normalAndTangent, nullptr, 1);
    const VertexChannelLayout mode1 = declarations.back();
    EXPECT_EQ(mode1.channels[kShaderChannelNormal].format, kChannelFormatFloat);
    EXPECT_EQ(mode1.channels[kShaderChannelNormal].dimension, 3);
    EXPECT_EQ(mode1.channels[kShaderChannelTangent].offset, 12);
    EXPECT_EQ(mode1.channels[kShaderChannelTangent].dimension, 4);

    ChannelInfo withUV[kShaderChannelCount] = {};
    withUV[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    withUV[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kChannelFormatFloat, 2};
    VertexFormat* uvFormat = const_cast<VertexFormat*>(GetVertexFormatManager().GetVertexFormat(withUV));
    (void)uvFormat->CreateVertexDeclaration(0x31, nullptr, 0);
    // Both absent sets must repeat the TexCoord0 entry byte for byte, that is stream 0, offset 12,
    // two floats, so they read the same vertex data and need no default stream.
    const VertexChannelLayout borrowed = declarations.back();
    for (int c : {kShaderChannelTexCoord1, kShaderChannelTexCoord2})
        EXPECT_EQ(std::memcmp(&borrowed.channels[c], &withUV[kShaderChannelTexCoord0], sizeof(ChannelInfo)), 0) << c;

    // Cached per key; the hook that runs when a device goes away empties the cache.
    VertexDeclaration* first = uvFormat->GetVertexDeclaration(0x09, nullptr, 0);
    EXPECT_EQ(uvFormat->GetVertexDeclaration(0x09, nullptr, 0), first);
    // The earlier CreateVertexDeclaration call on this format left no entry, so the one counted
    // here comes from the two lookups.
    EXPECT_EQ(uvFormat->GetCachedDeclarationCount(), 1u);
    ASSERT_NE(GetGfxDeviceHooks().clearVertexDeclarationCaches, nullptr);
    GetGfxDeviceHooks().clearVertexDeclarationCaches();
    EXPECT_EQ(uvFormat->GetCachedDeclarationCount(), 0u);
}

TEST_F(MeshUpload, DrawDescriptionsFromACapturedRecord)
{
    Mesh* mesh = NewQuadTopologyMesh();
    // With three entries the fallback for an index past the table lands on sub-mesh 2, which can
    // be told apart from the sub-mesh 0 drawn first.
    mesh->SetSubMeshCount(3, false);
    mesh->UpdateGpuBuffers();
    MeshRenderingData record = CaptureRecord(*mesh);
    device.shaderActive = false;
    MeshBuffers buffers;
    DrawBuffersRange range;
    // Position only; the shader reads colours too, which the device supplies as white.
    ASSERT_TRUE(GetMeshBuffers(record, kChannelMaskVertex | kChannelMaskColor, 0, buffers, range, false));
    // One stream from the mesh and one for the default colour.
    EXPECT_EQ(buffers.streamCount, 2);
    EXPECT_EQ(declarations.back().channels[kShaderChannelColor].stream, 1);
    EXPECT_EQ(range.topology, uint32_t(kMeshTopologyTriangles));
    EXPECT_EQ(range.firstIndexByte, 16u);
    device.shaderActive = true;  // a hull program: quads reach the device as patches
    ASSERT_TRUE(GetMeshBuffers(record, kChannelMaskVertex, 0, buffers, range, false));
    EXPECT_EQ(range.topology, uint32_t(kMeshTopologyQuads));
    // The patches use the 8 stored indices, not the 12 of the triangulated copy.
    EXPECT_EQ(range.indexCount, 8u);
    device.shaderActive = false;
    // An index past the table draws the last sub-mesh.
    ASSERT_TRUE(GetMeshBuffers(record, kChannelMaskVertex, 7, buffers, range, false));
    EXPECT_EQ(range.indexCount, mesh->GetSubMesh(2).indexCount);
    record.Release();
    DestroyMesh(mesh);
}

// Each mesh brings two streams, so drawing one with the other as additional mesh fills all four
// slots. Asking for tangents, which neither mesh has, needs a default stream as the fifth and is
// refused. Two attempts must log one error, and a refusal leaves the stream count at 0. Without
// tangents the same pair is accepted with exactly 4.
TEST_F(MeshUpload, MoreThanFourStreamsAreRefusedWithOneErrorPerMesh)
{
    Mesh* meshes[2];
    for (Mesh*& mesh : meshes)
    {
        mesh = NewQuadMesh();
        const ColorRGBA32 white[4] = {};
        mesh->SetColors32(white, 4);
        const BoneWeights4 weights[4] = {};
        ASSERT_TRUE(mesh->SetBoneWeights(weights, 4));
        ASSERT_EQ(mesh->GetVertexData().GetActiveStreamCount(), 2);
        mesh->UpdateGpuBuffers();
    }
    LogCapture log;
    MeshBuffers buffers;
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_FALSE(meshes[0]->GetMeshBuffers(buffers, kChannelMaskVertex | kChannelMaskTangent, meshes[1], false));
    EXPECT_EQ(log.Count("more than 4 vertex streams"), 1u);
    EXPECT_EQ(buffers.streamCount, 0);
    EXPECT_TRUE(meshes[0]->GetMeshBuffers(buffers, kChannelMaskVertex, meshes[1], false));
    EXPECT_EQ(buffers.streamCount, 4);
    for (Mesh* mesh : meshes)
        DestroyMesh(mesh);
}

TEST_F(MeshUpload, BoneWeightForms)
{
    Mesh* mesh = NewQuadMesh();
    const BoneWeights4 weights[4] = {
        {{0.75f, 0.25f, 0, 0}, {3, 1, 0, 0}},
        {{0, 0, 1.0f, 0}, {2, 4, 0, 0}},
        {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {1, 0, 0, 0}},
    };
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 4));
    const BoneWeights2* two = static_cast<const BoneWeights2*>(mesh->GetBoneWeights(2));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two[0].weight[0], 0.75f);
    EXPECT_EQ(two[0].weight[1], 0.25f);
    EXPECT_EQ(two[0].boneIndex[0], 3);
    EXPECT_EQ(two[0].boneIndex[1], 1);
    // The leading pair sums to 0: full weight on the first bone, never NaN.
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);
    // The one-bone form is a bare 32-bit bone index per vertex, with no weight stored.
    EXPECT_EQ(static_cast<const int32_t*>(mesh->GetBoneWeights(1))[0], 3);
    EXPECT_EQ(mesh->GetBoneWeights(3), nullptr);

    LogCapture log;
    // The number of weights must equal the vertex count; three for a four-vertex mesh are refused.
    EXPECT_FALSE(mesh->SetBoneWeights(weights, 3));
    EXPECT_EQ(log.Count("Mesh.boneWeights is out of bounds."), 1u);
    DestroyMesh(mesh);
}

TEST_F(MeshUpload, BoneBoundsNeedEveryBoneIndexBelowTheBindPoseCount)
{
    Mesh* mesh = NewQuadMesh();
    const BoneWeights4 weights[4] = {
        {{1, 0, 0, 0}, {5, 0, 0, 0}},
        {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{0.5f, 0.5f, 0, 0}, {0, 2, 0, 0}},
    };
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 4));
    Matrix4x4f poses[6];
    for (Matrix4x4f& pose : poses)
        pose.SetIdentity();
    // Five poses allow indices 0 to 4, so vertex 0's bone 5 is one too high, and the whole result
    // is empty, not just that bone's box.
    mesh->SetBindposes(poses, 5);
    LogCapture log;
    EXPECT_TRUE(mesh->GetBonesBounds().empty());
    EXPECT_EQ(log.Count("Bone index is not within the number of bones."), 1u);

    Mesh* six = NewQuadMesh();
    ASSERT_TRUE(six->SetBoneWeights(weights, 4));
    six->SetBindposes(poses, 6);
    const dynamic_array<MinMaxAABB>& bounds = six->GetBonesBounds();
    ASSERT_EQ(bounds.size(), 6u);
    EXPECT_EQ(bounds[5].m_Min.y, 0.0f);  // vertex 0 of the quad, at the origin
    EXPECT_EQ(bounds[5].m_Max.y, 0.0f);
    EXPECT_EQ(bounds[2].m_Max.y, 1.0f);  // vertex 3
    // An empty box is stored inverted, with its minimum above its maximum. Code reading these
    // bounds must test for that before using them.
    EXPECT_GT(bounds[1].m_Min.x, bounds[1].m_Max.x);  // no weighted vertex: empty
    EXPECT_FALSE(six->CheckBoneIndices(5));
    DestroyMesh(mesh);
    DestroyMesh(six);
}

TEST_F(MeshUpload, DeclarationLookupsFromSeveralThreadsKeepOneEntryPerKey)
{
    // The null device keeps no state, so it can answer from both threads.
    NullGfxDevice nullDevice;
    // The fixture's hook appends to a plain vector, which two threads may not do at once, so the
    // recording device is replaced while they run.
    SetGfxDevice(&nullDevice);
    ChannelInfo layout[kShaderChannelCount] = {};
    layout[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    VertexFormat* format = const_cast<VertexFormat*>(GetVertexFormatManager().GetVertexFormat(layout));
    // The manager shares formats between equal layouts, so entries from earlier use are removed
    // before counting.
    format->ClearDeclarationCache();
    // Walks 16 consecutive masks and alternates the mode. The starts 1 and 9 cover masks 1 to 16
    // and 9 to 24. As both starts are odd, a mask in the overlap gets the same mode on both
    // threads, so they compete for the same keys.
    auto lookUp = [format](uint32_t first) {
        for (int round = 0; round < 2000; ++round)
            (void)format->GetVertexDeclaration(first + uint32_t(round % 16), nullptr, uint8_t(round % 2));
    };
    std::thread other(lookUp, 1u);
    lookUp(9u);
    other.join();
    // Masks 1..24 over two modes, filtered to the available and default channels.
    EXPECT_GT(format->GetCachedDeclarationCount(), 0u);
    const size_t count = format->GetCachedDeclarationCount();
    // These keys were all looked up before, so a repeat must add nothing.
    lookUp(1u);
    EXPECT_EQ(format->GetCachedDeclarationCount(), count);
    // The null device is a local of this test, so the fixture's device must be current again
    // before it goes out of scope.
    SetGfxDevice(&device);
}

TEST_F(MeshUpload, FormatsTheDeviceCannotReadAreConvertedBeforeUpload)
{
    Mesh* mesh = NewQuadMesh();
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
    mesh->SetNormals(normals, 4);
    mesh->SetChannelFormat(kShaderChannelNormal, ChannelFormat{kChannelFormatFloat16, 4});
    ASSERT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelNormal).format, kChannelFormatFloat16);
    // Support is withdrawn only after the half-float format is in place, so the conversion has to
    // happen during the upload.
    GetGraphicsCaps().vertexFormatSupport[kChannelFormatFloat16] = 0;
    mesh->UploadMeshData(false);
    const ChannelInfo& normal = mesh->GetVertexData().GetChannel(kShaderChannelNormal);
    EXPECT_EQ(normal.format, kChannelFormatFloat);
    // The fourth component, added for the half-float layout, is dropped again: normals return to
    // three floats.
    EXPECT_EQ(normal.dimension, 3);
    Vector3f back[4];
    mesh->GetNormals(back);
    EXPECT_EQ(back[2].y, 1.0f);
    // The caps outlive the test and the fixture's destructor does not reset this table.
    GetGraphicsCaps().vertexFormatSupport[kChannelFormatFloat16] = 15;
    DestroyMesh(mesh);
}

// The bone weights reach the device only when every bone index names one of the mesh's bones:
// the skinning kernels read a pose at each index without checking it.
TEST_F(MeshUpload, BoneWeightsNamingABoneBeyondTheMeshStayOffTheDevice)
{
    // With two bones the valid indices are 0 and 1. The values -1 and 3 miss the range at either
    // end, which matters because the index is signed, and 0 is the control case that must upload
    // without an error.
    for (int32_t stray : {-1, 0, 3})
    {
        SCOPED_TRACE(stray);
        Mesh* mesh = NewQuadTopologyMesh();
        Matrix4x4f poses[2];
        for (Matrix4x4f& pose : poses)
            pose.SetIdentity();
        mesh->SetBindposes(poses, 2);
        BoneWeights4 weights[8];
        for (int i = 0; i < 8; ++i)
            weights[i] = BoneWeights4{{1.0f, 0.0f, 0.0f, 0.0f}, {i % 2, 0, 0, 0}};
        weights[5].boneIndex[0] = stray;
        // Setting the weights succeeds even with the stray index. The range is checked when the
        // buffer is requested, and one bad vertex out of eight is enough to withhold it.
        ASSERT_TRUE(mesh->SetBoneWeights(weights, 8));
        LogCapture log;
        GfxBuffer* buffer = mesh->GetBoneWeightsBuffer(4);
        if (stray == 0)
        {
            EXPECT_NE(buffer, nullptr);
            EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
        }
        else
        {
            EXPECT_EQ(buffer, nullptr);
            EXPECT_TRUE(log.Contains("Bone index is not within the number of bones")) << log.All();
        }
        DestroySingleObject(mesh);
    }
}
