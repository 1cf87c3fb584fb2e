#pragma once
// The bulk data of a mesh in one reference-counted record, shared read-only with renderers,
// skinning jobs and the device. The mesh writes only into a record whose count is 1 and copies it
// first otherwise; whoever drops the last reference destroys it.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Geometry/BoneWeights4.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"

enum MeshTopology : int32_t
{
    kMeshTopologyTriangles = 0,
    kMeshTopologyTriangleStrip = 1,
    kMeshTopologyQuads = 2,
    kMeshTopologyLines = 3,
    kMeshTopologyLineStrip = 4,
    kMeshTopologyPoints = 5,
};

struct SubMesh
{
    // Run-time only: the triangle-list copy of a strip or quad sub-mesh in the uploaded buffer.
    uint32_t triangulatedFirstByte = 0;
    uint32_t triangulatedIndexCount = 0;
    AABB localAABB;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kMeshTopologyTriangles;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    DECLARE_SERIALIZE_NO_PPTR(SubMesh)
};

struct BoneWeights2
{
    float weight[2];
    int32_t boneIndex[2];
};

// Primitives that n indices of the topology make; codes above 5 make none.
uint32_t GetPrimitiveCount(int32_t topology, uint32_t indexCount);

struct MeshGpuBuffers;
struct MeshBuffers;
struct DrawBuffersRange;

struct SharedMeshData : CountedRenderResource
{
    explicit SharedMeshData(MemLabelIdentifier ownerLabel);
    ~SharedMeshData();
    SharedMeshData(const SharedMeshData&) = delete;
    SharedMeshData& operator=(const SharedMeshData&) = delete;

    uint32_t GetIndexCount() const { return uint32_t(m_IndexBuffer.size() / 2); }
    const uint16_t* GetIndices() const { return reinterpret_cast<const uint16_t*>(m_IndexBuffer.data()); }

    // The draw of the first sub-mesh from a sprite's uploaded buffers: the index buffer, the
    // buffers' streams up to the first empty one, one default stream for missing position, colour
    // and texture coordinates and one for missing normal and tangent, the declaration for the
    // requested channels and the sub-mesh's range (quads as their triangulated copy). False, with
    // both outputs cleared, when there is nothing to draw: no vertex format, no vertices, no index
    // buffer, no sub-mesh or no stream.
    [[nodiscard]] bool GetMeshBuffers(const MeshGpuBuffers& buffers, uint32_t requestedChannels, MeshBuffers& description, DrawBuffersRange& range,
        int declarationMode) const;

    VertexData m_VertexData;
    dynamic_array<uint8_t, 1> m_IndexBuffer;
    dynamic_array<SubMesh, 4> m_SubMeshes;
    dynamic_array<Matrix4x4f, 16> m_BindPose;
    dynamic_array<BoneWeights4, 16> m_Skin;
    dynamic_array<BoneWeights2, 16> m_TwoBoneSkin;
    dynamic_array<int32_t, 4> m_OneBoneSkin;
};

// A record with count 1, empty vertex data owned by `label`, and one default sub-mesh.
SharedMeshData* CreateSharedMeshData(MemLabelIdentifier label);
// A private copy with count 1: vertex data with all channels, every array at exactly its size.
SharedMeshData* CopySharedMeshData(const SharedMeshData& source);
SharedMeshData* AcquireSharedMeshData(SharedMeshData& data);
// Drops `count` references; the last one frees the arrays, the vertex bytes and the record.
void ReleaseSharedMeshData(SharedMeshData* data, int32_t count = 1);
// The release step the device and the render nodes run when they drop the last reference.
void InstallSharedMeshDataReleaseHooks();
