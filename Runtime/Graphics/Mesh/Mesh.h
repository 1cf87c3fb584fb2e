#pragma once
// Renderable geometry: vertices, 16-bit indices split into sub-meshes, bone weights, blend shapes
// and bounds. Only the main thread changes a mesh. The bulk data lives in a reference-counted
// SharedMeshData that renderers, jobs and the device read without locks: every change first
// copies the record when anyone else holds it. Changes reach the objects that use the mesh as
// "OnDidModifyMesh", "OnDidModifyMeshBounds" and "OnDidModifyMeshDelete", and mark the device
// copies dirty for the next upload.
#include <cstdint>
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/MeshUserNode.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Core/Services/MeshCollisionData.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/NamedObject.h"

struct MeshGpuBuffers;
struct MeshBuffers;
struct DrawBuffersRange;
struct ColorRGBA32;
struct ColorRGBAf;
struct Vector2f;
struct Vector4f;
class MessageIdentifier;
class GfxBuffer;
class Mesh;

// Native code told when the mesh is destroyed or its bounds change.
class MeshListener
{
public:
    virtual void OnMeshDestroyed(Mesh& mesh) = 0;
    virtual void OnMeshBoundsChanged(Mesh& mesh) = 0;

protected:
    ~MeshListener() = default;
};

struct MeshListenerNode
{
    MeshListenerNode* previous = nullptr;
    MeshListenerNode* next = nullptr;
    MeshListener* listener = nullptr;

    void Unlink();
};


enum MeshFlags : uint8_t
{
    kMeshVerticesDirty = 1 << 0,
    kMeshIndicesDirty = 1 << 1,
    kMeshDynamic = 1 << 2,
    // 8-bit colours are held red-blue exchanged, as the device wants them.
    kMeshColorsInDeviceOrder = 1 << 4,
};

// Options of Mesh::SetSubMeshIndices.
enum SubMeshIndexOptions : uint32_t
{
    kIndicesAre16Bit = 0x01,
    kIndicesRefreshCollision = 0x04,
    kIndicesReserveOnly = 0x08,
    kIndicesNoSubMeshComputation = 0x10,
    kIndicesNoSubMeshBounds = 0x20,
};

// Results of AppendSubMeshTriangleList.
enum AppendTrianglesStatus : int32_t
{
    kAppendTrianglesBadSubMesh = 1,
    kAppendTrianglesWrongTopology = 4,
    kAppendTrianglesIndicesOutOfBuffer = 5,
    kAppendTrianglesSuccess = 8,
};

// A sub-mesh's triangles (strips and quads triangulated) appended to `triangles`. The sub-mesh's
// range is checked against the index buffer before anything is read.
[[nodiscard]] AppendTrianglesStatus AppendSubMeshTriangleList(dynamic_array<uint32_t, 16>& triangles, uint32_t subMesh, const SharedMeshData& data);

// A strided pointer to a float channel: {null, 0} when the channel is not Float with at least
// three components, {null, 1} without vertex bytes or without the channel.
struct Float3Channel
{
    uint8_t* first;
    uint32_t stride;
};

class Mesh : public NamedObject
{
    DECLARE_OBJECT_CLASS(Mesh, NamedObject)
    friend struct CompressedMesh;
public:
    Mesh(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Mesh() override;
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    bool HasSpecialSerialization() const override { return true; }

    // Shared data and GPU buffers: the caller owns the returned reference.
    SharedMeshData* AcquireSharedMeshData();
    MeshGpuBuffers* AcquireGpuBuffers();
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedData; }
    MeshGpuBuffers* GetGpuBuffers() const { return m_GpuBuffers; }
    void UnshareMeshData();
    void UnshareMeshDataIfNeeded();
    void UnshareGpuBuffers();
    void UnshareGpuBuffersIfNeeded();

    // Users and listeners.
    void AddUser(MeshUserNode& node);
    void AddListener(MeshListenerNode& node);
    void SendMessageToUsers(const MessageIdentifier& message);

    // Dirty state, bounds and clearing.
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);
    void MarkDynamic();
    void RecalculateBounds();
    void RecalculateSubMeshBounds(uint32_t subMesh);
    // The same bounds for a sub-mesh known to use every vertex of its vertex range, from one pass
    // over the range instead of one read per index.
    void RecalculateSubMeshBoundsOverVertexRange(uint32_t subMesh);
    void SetBounds(const AABB& bounds);
    void SetSubMeshBounds(uint32_t subMesh, const AABB& bounds);
    const AABB& GetBounds() const { return m_LocalAABB; }
    void Clear(bool keepVertexLayout);
    uint8_t GetMeshFlags() const { return m_MeshFlags; }
    void ClearDirtyFlags() { m_MeshFlags &= uint8_t(~(kMeshVerticesDirty | kMeshIndicesDirty)); }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    uint32_t GetMeshId() const { return m_MeshId; }
    int32_t GetOwnerInstanceID() const { return m_OwnerInstanceID; }
    void PreRenderHook() {}

    // The shared collision meshes, cooked through the physics module on first use (null without
    // one, or when cooking fails; a failure is tried again on the next call).
    void* GetTriangleCollisionMesh();
    void* GetConvexCollisionMesh();
    void ReleaseCollisionData();
    // Flags cooked meshes stale once the vertices or indices change; users then cook their own.
    void MarkCollisionDataChanged();
    bool IsCollisionDataChanged() const { return m_CollisionData.IsDirty(); }

    // The mesh the owner may change privately (a copy named "<name> Instance").
    static Mesh* InstantiateForOwner(Mesh* current, Object* owner);

    // Vertices.
    uint32_t GetVertexCount() const { return m_SharedData->m_VertexData.GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return m_SharedData->m_VertexData.GetChannelMask(); }
    const VertexData& GetVertexData() const { return m_SharedData->m_VertexData; }
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetColors(const ColorRGBAf* colors, uint32_t count);
    void SetColors32(const ColorRGBA32* colors, uint32_t count);
    void SetUVs(uint32_t set, const float* values, uint32_t dimension, uint32_t count);
    void SetUVs(uint32_t set, const Vector2f* values, uint32_t count);
    void GetVertices(Vector3f* out) const;
    void GetNormals(Vector3f* out) const;
    void GetTangents(Vector4f* out) const;
    void GetColors(ColorRGBAf* out) const;
    void GetColors32(ColorRGBA32* out) const;
    void GetUVs(uint32_t set, float* out, uint32_t dimension) const;
    void ResizeVertices(uint32_t count, uint32_t channelMask);
    void ResizeVertices(uint32_t count, uint32_t channelMask, uint32_t forcedChannels, const ChannelFormats& formats, const StreamMasks& streamMasks);
    void AddChannel(int channel);
    void SetChannelFormat(int channel, ChannelFormat format);
    void RemoveChannel(int channel);
    void FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    void GetDefaultStreamMasks(StreamMasks& out) const;
    Float3Channel GetFloat3Channel(int channel);
    void SetVertexData(const void* source, size_t elementSize, uint32_t count, uint32_t destVertex, uint32_t stream);
    void GetVertexData(void* dest, size_t count, size_t elementSize, uint32_t stream) const;
    // This mesh becomes a copy of source with positions, normals and tangents transformed
    // (bounds are not transformed).
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    // The mesh keeps newCount vertices, vertex k taking every channel and the bone weights of old
    // vertex newToOld[k]. Indices, blend shapes, bounds and dirty state are the caller's.
    void RemapVertices(const uint32_t* newToOld, uint32_t newCount);
    // Renumbers the stored indices of a triangle-list sub-mesh in order of first use where they
    // lie: an old vertex without a number (oldToNew entry 0xFFFFFFFF) takes `next`, which grows.
    // Both tables have one entry more than the vertex count: an index at or past the count is taken
    // as that extra vertex, which the vertex remapping refuses with its error.
    // Sets the sub-mesh's vertex range and answers whether the sub-mesh uses no vertex numbered
    // before it, so that it uses every vertex of its range. Bounds, dirty state and collision
    // data are the caller's.
    bool RenumberTriangleListByFirstUse(uint32_t subMesh, uint32_t* oldToNew, uint32_t* newToOld, uint32_t& next);
    // The mesh's own vertex record (copied first when shared), for bulk writers that fill a freshly
    // sized layout; the vertices are marked dirty, and the caller reports the changed channels.
    VertexData& GetWritableVertexData()
    {
        UnshareMeshDataIfNeeded();
        m_MeshFlags |= kMeshVerticesDirty;
        return m_SharedData->m_VertexData;
    }

    // Colour byte order.
    void SetColorOrder(bool convert);
    void UpdateColorOrder(bool convert);
    void RestoreColorOrder(bool convert);
    void RestoreColorOrderIfSwapped(bool convert);

    // Indices and sub-meshes.
    [[nodiscard]] bool SetSubMeshIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t options);
    [[nodiscard]] bool SetIndices16(const uint16_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds = true);
    [[nodiscard]] bool SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds = true);
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    uint32_t GetSubMeshCount() const { return uint32_t(m_SharedData->m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SharedData->m_SubMeshes[index]; }
    void RecalculateSubMeshVertexRange(uint32_t subMesh);
    bool AreIndicesBelow(uint32_t limit, const uint16_t* indices = nullptr, uint32_t count = 0) const;
    void SwapIndexByteOrder();
    const uint16_t* GetSubMeshIndexData(uint32_t subMesh) const;
    uint32_t GetIndexCount() const { return m_SharedData->GetIndexCount(); }
    uint32_t GetPrimitiveCount() const;
    uint32_t GetTriangleCount() const;
    uint32_t GetTopologyMask() const;
    bool HasTopology(int32_t topology) const { return (GetTopologyMask() & (1u << topology)) != 0; }
    bool HasSmallSubMeshes() const;
    int GetHighestTexCoordChannel(int highestChannel) const;
    // Drops the CPU copy of the indices, as a non-readable mesh does after upload.
    void ReleaseIndexCopy();

    // Index queries and recalculation.
    void AppendTriangles(dynamic_array<uint32_t, 16>& triangles, uint32_t subMesh) const;
    void GetTriangles(dynamic_array<uint32_t, 16>& triangles, uint32_t subMesh) const;
    void GetTriangles(dynamic_array<uint32_t, 16>& triangles) const;
    void GetIndices(dynamic_array<uint32_t, 16>& indices, uint32_t subMesh) const;
    bool GetTriangle(uint32_t triangle, uint32_t out[3]) const;
    void RecalculateNormals();
    void RecalculateTangents();

    // Blend shapes.
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    BlendShapeData& GetWritableBlendShapeData() { return m_Shapes; }
    void SetBlendShapeData(const BlendShapeData& source);
    bool HasBlendShapes() const { return !m_Shapes.channels.empty(); }

    void ClearSkinCaches();

    // Bone weights, bind poses and bone bounds.
    [[nodiscard]] bool SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    void SetBindposes(const Matrix4x4f* poses, uint32_t count);
    const dynamic_array<BoneWeights4, 16>& GetSkin() const { return m_SharedData->m_Skin; }
    // Per-vertex weights in the 4-, 2- or 1-bone form (null without weights or for another count).
    const void* GetBoneWeights(int bonesPerVertex);
    [[nodiscard]] bool CheckBoneIndices(int32_t boneCount);
    const dynamic_array<MinMaxAABB>& GetBonesBounds();
    GfxBuffer* GetBoneWeightsBuffer(int bonesPerVertex);
    void ReleaseBoneWeightBuffers();

    // Device copies: uploads of what is dirty, the draw description and the release of CPU copies.
    void UpdateGpuBuffers();
    // False (a cleared description) when nothing was uploaded or the mesh has no vertices; also
    // false, with one error for the mesh, when the streams would need more than four entries.
    [[nodiscard]] bool GetMeshBuffers(MeshBuffers& buffers, uint32_t requestedChannels, const Mesh* additionalStreams, bool appendOnly);
    void GetSubMeshDrawRange(DrawBuffersRange& range, uint32_t subMesh, bool replaceStrips) const;
    void UploadMeshData(bool markNoLongerReadable);
    void ApplyDeviceVertexFormats();
    void UnloadGpuData();
    void ReloadGpuData();

    // Stored form.
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetBoneNameHashes(const uint32_t* hashes, uint32_t count);
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    // After every read: sub-meshes inside the index buffer, indices below the vertex count, one
    // bone weight per vertex (or none) and blend-shape entries on existing vertices. A faulty part
    // is dropped with one error naming the mesh.
    void ValidateLoadedData();

private:
    template<class TransferFunction> void TransferMeshData(TransferFunction& transfer, bool plain);
    template<class TransferFunction> void TransferLegacyVertices(TransferFunction& transfer);
    void SendBoundsChanged();
    void ComputeSubMeshBounds(SubMesh& subMesh);
    void ComputeSubMeshBoundsOverVertexRange(SubMesh& subMesh);
    // Resizes the sub-mesh's part of the index buffer and copies the indices in; false (nothing
    // changed) when the buffer could not grow or holds no CPU copy of the sub-mesh's indices.
    [[nodiscard]] bool SetSubMeshIndexData(uint32_t subMesh, uint32_t count, const void* indices, int32_t topology, uint32_t options);
    // Writes (or, without data, removes) one channel; false when the array was refused.
    bool SetChannel(int channel, const void* source, uint32_t count, const char* property, ChannelFormat format, bool defaultFormats);
    void SwapColorBytes();
    void CopyFrom(const Mesh& source);

    SharedMeshData* m_SharedData;
    MeshGpuBuffers* m_GpuBuffers;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_MeshFlags = kMeshVerticesDirty | kMeshIndicesDirty;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_CachedBonesAABB;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1;
    GfxBuffer* m_BoneWeightBuffers[3] = {};
    MeshCollisionData m_CollisionData;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshId = 0;
    MeshUserNode m_Users;
    MeshListenerNode m_Listeners;
    int32_t m_OwnerInstanceID = 0;
    // One error per mesh for a draw that needs more streams than a description holds.
    bool m_ReportedStreamOverflow = false;
};
