/*
 * Exercises the life of a mesh object: its id, shared geometry data, messages to linked users,
 * device buffers, instances per owner, bounds and clearing. The fixture supplies a recording
 * device whose calls the tests count, usually after ClearCalls so that set-up is left out. Probes
 * linked to a mesh note what they receive in one common list, which also has to be cleared before
 * a step that is judged by its whole content. Meshes and probes are destroyed by hand at the end
 * of the tests that make them.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/LogCapture.h"

using namespace meshtest;

namespace
{
class MeshObject : public ::testing::Test, public MeshTest
{
};

// Selects the messages that end in the suffix, in the order received. The length test comes first
// because m.size() - strlen(suffix) would wrap for a shorter message. Matching the end keeps
// "e:OnDidModifyMeshBounds" out of a search for ":OnDidModifyMesh".
std::vector<std::string> MessagesNamed(const char* suffix)
{
    std::vector<std::string> out;
    for (const std::string& m : ReceivedMeshMessages())
        if (m.size() >= std::strlen(suffix) && m.compare(m.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
            out.push_back(m);
    return out;
}
}

TEST_F(MeshObject, NewMeshState)
{
    Mesh* mesh = NewMesh();
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetMeshFlags() & (kMeshVerticesDirty | kMeshIndicesDirty), kMeshVerticesDirty | kMeshIndicesDirty);
    EXPECT_TRUE(mesh->IsReadable());
    EXPECT_EQ(mesh->GetMeshId(), 0u);
    // The id stays 0 until the mesh is awoken, so this call has to stand between the two id
    // checks.
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_NE(mesh->GetMeshId(), 0u);
    DestroyMesh(mesh);
}

TEST_F(MeshObject, HeldSharedDataKeepsItsBytesAndIsFreedWhenDropped)
{
    // The mesh label here is the mesh's own (BaseObject); its shared record lives under it.
    BaseAllocator* vertexAllocator = GetMemoryManager().GetAllocatorForLabel(kMemVertexData);
    BaseAllocator* meshAllocator = GetMemoryManager().GetAllocatorForLabel(kMemBaseObject);
    ASSERT_NE(vertexAllocator, nullptr);
    ASSERT_NE(meshAllocator, nullptr);
    // A first round warms the id map, the device's call record and the other lazily grown tables.
    Mesh* warmUp = NewQuadMesh();
    device.ReleaseSharedMeshData(warmUp->AcquireSharedMeshData());
    DestroyMesh(warmUp);
    device.ClearCalls();
    const size_t vertexBytes = vertexAllocator->GetAllocatedMemorySize();
    const size_t meshBytes = meshAllocator->GetAllocatedMemorySize();
    {
        Mesh* mesh = NewQuadMesh();
        // Takes a second reference beside the mesh's own. It has to be given back, here through
        // the device, or the record would outlive the mesh.
        SharedMeshData* held = mesh->AcquireSharedMeshData();
        std::vector<uint8_t> before(held->m_VertexData.GetData(), held->m_VertexData.GetData() + held->m_VertexData.GetDataSize());
        const Vector3f moved[4] = {Vector3f(5, 5, 5), Vector3f(6, 6, 6), Vector3f(7, 7, 7), Vector3f(8, 8, 8)};
        // While someone else holds the record, the write must not reach its bytes. The mesh moves
        // to a record of its own, which is why the address differs afterwards and the held copy
        // still matches the bytes saved above.
        mesh->SetVertices(moved, 4);
        EXPECT_NE(&mesh->GetSharedMeshData(), held);
        ASSERT_EQ(held->m_VertexData.GetDataSize(), before.size());
        EXPECT_EQ(std::memcmp(held->m_VertexData.GetData(), before.data(), before.size()), 0);
        EXPECT_EQ(held->GetIndexCount(), 6u);
        // The device drops the last reference through its own release call.
        device.ReleaseSharedMeshData(held);
        EXPECT_EQ(device.Count("ReleaseSharedMeshData"), 1u);
        DestroyMesh(mesh);
        // Empties the call record as was done before the first measurement, so both measurements
        // are taken in the same state.
        device.ClearCalls();
    }
    // By now the device has dropped the held reference and the mesh has gone with its own, so
    // totals equal to those at the start mean that neither record stayed behind.
    const size_t vertexBytesAfter = vertexAllocator->GetAllocatedMemorySize();
    const size_t meshBytesAfter = meshAllocator->GetAllocatedMemorySize();
    EXPECT_EQ(vertexBytesAfter, vertexBytes);
    EXPECT_EQ(meshBytesAfter, meshBytes);
}

TEST_F(MeshObject, UserUnlinkingItselfDoesNotStopOthers)
{
    Mesh* mesh = NewMesh();
    MeshMessageProbe* a = NewProbe(*mesh, "a");
    MeshMessageProbe* b = NewProbe(*mesh, "b");
    MeshMessageProbe* c = NewProbe(*mesh, "c");
    // The probe leaves the user list while the mesh is walking it. A walk that looked for the next
    // user through a after the callback would lose its place, and b and c would hear nothing.
    a->unlinkOnModify = true;
    mesh->SetChannelsDirty(0, false);
    EXPECT_EQ(MessagesNamed(":OnDidModifyMesh"), (std::vector<std::string>{"a:OnDidModifyMesh", "b:OnDidModifyMesh", "c:OnDidModifyMesh"}));
    ReceivedMeshMessages().clear();
    DestroyMesh(mesh);
    // Probe a is no longer linked and so is not told of the deletion. The mesh also unlinks the
    // users it still had, which lets the probes be destroyed after it.
    EXPECT_EQ(ReceivedMeshMessages(), (std::vector<std::string>{"b:OnDidModifyMeshDelete", "c:OnDidModifyMeshDelete"}));
    EXPECT_FALSE(b->node.IsLinked());
    for (MeshMessageProbe* p : {a, b, c})
        DestroySingleObject(p);
}

TEST_F(MeshObject, CleanupReleasesDeviceBuffers)
{
    Mesh* mesh = NewMesh();
    GfxBufferDesc desc;
    desc.size = 12;
    desc.kind = 2;
    // Gives the mesh one device buffer to own. The record is cleared after this, so the single
    // delete counted below comes from destroying the mesh.
    mesh->GetGpuBuffers()->UpdateIndexBuffer(desc, nullptr, 0);
    device.ClearCalls();
    DestroyMesh(mesh);
    EXPECT_EQ(device.Count("DeleteGpuBuffer"), 1u);
}

TEST_F(MeshObject, InstanceForOwnerIsNamedAndReused)
{
    // The playing state is global, so it is saved here and put back at the end for the tests that
    // follow.
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(true);
    Mesh* source = NewQuadMesh();
    Mesh* owner = NewMesh("Owner");
    Mesh* instance = Mesh::InstantiateForOwner(source, owner);
    ASSERT_NE(instance, source);
    EXPECT_STREQ(instance->GetName(), "Quad Instance");
    EXPECT_EQ(instance->GetVertexCount(), 4u);
    EXPECT_EQ(instance->GetIndexCount(), 6u);
    // Asking again with the instance that already belongs to this owner returns that instance
    // instead of a copy of the copy.
    EXPECT_EQ(Mesh::InstantiateForOwner(instance, owner), instance);
    EXPECT_STREQ(source->GetName(), "Quad");
    for (Mesh* m : {instance, owner, source})
        DestroyMesh(m);
    SetIsWorldPlaying(wasPlaying);
}

TEST_F(MeshObject, BoundsIncludeBlendShapeDeltasAndZeroMeshes)
{
    Mesh* mesh = NewQuadMesh();
    MeshMessageProbe* probe = NewProbe(*mesh, "p");
    BlendShapeData& shapes = mesh->GetWritableBlendShapeData();
    BlendShapeVertex delta;
    // Raises vertex 2 of the flat quad to z = 4. The mesh box then spans z from 0 to 4, which is
    // centre 2 and extent 2, while the sub-mesh box keeps a z extent of 0.
    delta.vertex = Vector3f(0, 0, 4);
    delta.index = 2;
    shapes.vertices.push_back(delta);
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(0.5f, 0.5f, 2.0f));
    EXPECT_EQ(mesh->GetBounds().m_Extent, Vector3f(0.5f, 0.5f, 2.0f));
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.m_Extent, Vector3f(0.5f, 0.5f, 0.0f)) << "sub-mesh bounds ignore blend shapes";

    Mesh* empty = NewMesh();
    MeshMessageProbe* emptyProbe = NewProbe(*empty, "e");
    ReceivedMeshMessages().clear();
    // With no vertices there is no minimum or maximum to take, so the box has to be zero. Users
    // are still told, and the list was cleared just before to leave out the first mesh's messages.
    empty->RecalculateBounds();
    EXPECT_EQ(empty->GetBounds().m_Extent, Vector3f(0, 0, 0));
    EXPECT_EQ(MessagesNamed(":OnDidModifyMeshBounds"), std::vector<std::string>{"e:OnDidModifyMeshBounds"});
    for (Mesh* m : {mesh, empty})
        DestroyMesh(m);
    DestroySingleObject(probe);
    DestroySingleObject(emptyProbe);
}

TEST_F(MeshObject, ClearKeepsBoundsAndOptionallyTheLayout)
{
    Mesh* mesh = NewQuadMesh();
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    mesh->SetNormals(normals, 4);
    // Passing true drops vertices and indices but keeps the channel layout, so the normal channel
    // is still reported with a vertex count of zero.
    mesh->Clear(true);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetAvailableChannels(), uint32_t(kChannelMaskVertex | kChannelMaskNormal));
    EXPECT_EQ(mesh->GetIndexCount(), 0u);
    // The points span 0 to 2 on each axis, so their box has extent (1, 1, 1). A Clear that reset
    // the bounds to zero would therefore show in the last comparison.
    const Vector3f spread[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 2)};
    mesh->SetVertices(spread, 4);
    const AABB bounds = mesh->GetBounds();
    mesh->Clear(false);
    EXPECT_EQ(mesh->GetAvailableChannels(), 0u);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetBounds().m_Extent, bounds.m_Extent);
    DestroyMesh(mesh);
}

TEST_F(MeshObject, GpuBufferSetReusesIndexBufferByUsage)
{
    RecordingGfxDevice& recording = device;
    MeshGpuBuffers* buffers = CreateMeshGpuBuffers(kMemGeometry);
    // Releasing a set that holds no buffers has to pass without a device call.
    buffers->ReleaseAll();
    EXPECT_EQ(recording.Count("DeleteGpuBuffer"), 0u);
    struct Case { int32_t usage; uint32_t secondSize; bool reused; };
    // Usages 1 and 2 update the buffer in place when the size is unchanged. Usage 1 with a new
    // size creates another buffer, and so does usage 0 even at the same size.
    const Case cases[] = {{1, 12, true}, {2, 12, true}, {1, 24, false}, {0, 12, false}};
    for (const Case& c : cases)
    {
        GfxBufferDesc desc;
        desc.size = 12;
        desc.kind = 2;
        desc.usage = c.usage;
        buffers->UpdateIndexBuffer(desc, nullptr, 0);
        GfxBuffer* first = buffers->indexBuffer;
        recording.ClearCalls();
        desc.size = c.secondSize;
        buffers->UpdateIndexBuffer(desc, nullptr, 0);
        EXPECT_EQ(recording.Count("UpdateGpuBuffer"), c.reused ? 1u : 0u) << c.usage;
        EXPECT_EQ(recording.Count("CreateGpuBuffer"), c.reused ? 0u : 1u) << c.usage;
        // A replaced buffer must leave the total: after 12 and then 24 bytes the set reports 24,
        // not 36.
        EXPECT_EQ(buffers->GetTotalSize(), c.secondSize);
        (void)first;
        // Empties the set so that the first update of the next case cannot reuse this buffer.
        buffers->ReleaseAll();
        EXPECT_EQ(buffers->indexBuffer, nullptr);
    }
    ReleaseMeshGpuBuffers(buffers);
}
