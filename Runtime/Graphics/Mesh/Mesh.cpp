/*
 * Manages a mesh's life: its creation and clean-up, its bounds, its clearing and copying, and the
 * news of changes to the objects that use it. Bulk data and device buffers sit in two
 * reference-counted records, and the Unshare methods swap a record that others also hold for a
 * private copy. Content changes pass through SetChannelsDirty, which sets the dirty flags, drops
 * stale caches and messages the users; bounds changes pass through SendBoundsChanged, which also
 * calls the listeners. MainThreadCleanup tells both lists before it gives up the records and
 * leaves null pointers behind, so it must be the last use of the mesh.
 */
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/ClassAttributes.h"
#include <emmintrin.h>
#include <cmath>
#include <cstring>
#include "Runtime/Core/Containers/IndexFreeList.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Mesh/StridedView.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(Mesh, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 43, .callbacks = {.initialize = Mesh::InitializeClass}})

namespace
{
// Source of m_MeshId: AwakeFromLoad takes a number and MainThreadCleanup returns it for reuse. The
// list is built on the first call, not at program start.
IndexFreeList& GetMeshIdFreeList()
{
    static IndexFreeList s_MeshIds(kMemGeometry);
    return s_MeshIds;
}

// Walks a circular list whose head is a sentinel, reading the next node before each visit so a
// visited node may unlink itself.
template<class Node, class Visit>
void ForEachNode(Node& head, Visit visit)
{
    // A null link means the sentinel was never used or was emptied by DetachAll; the circle is
    // only formed by the first LinkAtEnd.
    if (head.next == nullptr)
        return;
    for (Node* node = head.next; node != &head;)
    {
        // Only the visited node may leave the list during its visit. Were the following node
        // unlinked too, this saved pointer would lead to a node with null links.
        Node* next = node->next;
        visit(*node);
        node = next;
    }
}

template<class Node>
void LinkAtEnd(Node& head, Node& node)
{
    if (head.next == nullptr)
        head.next = head.previous = &head;
    // Unlinking first turns a repeated add into a move: with A, B in the list, adding A again
    // gives B, A. It has to come before head.previous is read, since the node may itself be the
    // last one.
    node.Unlink();
    node.previous = head.previous;
    node.next = &head;
    head.previous->next = &node;
    head.previous = &node;
}

// Empties a list without walking it further; the nodes belong to their owners.
template<class Node>
void DetachAll(Node& head)
{
    // With its links null, a node that outlives the mesh can still call Unlink: UnlinkNode returns
    // at once instead of writing through the head of a dead mesh.
    ForEachNode(head, [](Node& node) { node.previous = node.next = nullptr; });
    head.previous = head.next = nullptr;
}

template<class Node>
void UnlinkNode(Node& node)
{
    if (node.next == nullptr)
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = node.next = nullptr;
}
}

void MeshUserNode::Unlink() { UnlinkNode(*this); }
void MeshListenerNode::Unlink() { UnlinkNode(*this); }

void Mesh::InitializeClass()
{
    InstallSharedMeshDataReleaseHooks();
    InstallVertexFormatDeviceHooks();
}

Mesh::Mesh(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_BoneNameHashes(label), m_CachedBonesAABB(label)
{
    // Both pointers stay set from here until MainThreadCleanup, which is why the other methods
    // dereference them without a test.
    m_SharedData = CreateSharedMeshData(label);
    m_GpuBuffers = CreateMeshGpuBuffers(label);
}

Mesh::~Mesh()
{
    ReleaseCollisionData();
    m_Users.previous = m_Users.next = nullptr;
    m_Listeners.previous = m_Listeners.next = nullptr;
    // An object destroyed without the main-thread clean-up (never registered) still gives its
    // records back.
    ReleaseSharedMeshData(m_SharedData);
    ReleaseMeshGpuBuffers(m_GpuBuffers);
}

void Mesh::MainThreadCleanup()
{
    // Sent while the data and buffers still exist, so a handler can still read the mesh. The users
    // are detached before the listeners are called.
    SendMessageToUsers(kOnDidModifyMeshDelete);
    DetachAll(m_Users);
    ForEachNode(m_Listeners, [this](MeshListenerNode& node) { node.listener->OnMeshDestroyed(*this); });
    DetachAll(m_Listeners);
    ReleaseCollisionData();
    if (m_GpuBuffers != nullptr)
    {
        // ReleaseAll must act on a record that this mesh alone holds; otherwise it would empty
        // buffers that another holder of the reference still uses.
        UnshareGpuBuffersIfNeeded();
        m_GpuBuffers->ReleaseAll();
    }
    for (GfxBuffer*& buffer : m_BoneWeightBuffers)
        if (buffer != nullptr)
        {
            GetGfxDevice().DeleteGpuBuffer(buffer);
            buffer = nullptr;
        }
    m_MeshFlags |= kMeshVerticesDirty | kMeshIndicesDirty;
    ReleaseSharedMeshData(m_SharedData);
    // Cleared so that the destructor, which also releases both records, does not give the same
    // reference back twice.
    m_SharedData = nullptr;
    ReleaseMeshGpuBuffers(m_GpuBuffers);
    m_GpuBuffers = nullptr;
    if (m_MeshId != 0)
    {
        GetMeshIdFreeList().Free(m_MeshId);
        m_MeshId = 0;
    }
}

void Mesh::AwakeFromLoad(AwakeFromLoadMode)
{
    // A mesh that is loaded again keeps its number; 0 stands for none assigned yet.
    if (m_MeshId == 0)
        m_MeshId = GetMeshIdFreeList().Allocate();
    UploadMeshData(false);
}

// Cooks collision shapes ahead of their first use, as the usage flags ask: bit 4 the triangle
// mesh, bit 2 the convex one, so a value of 6 cooks both. The results are ignored here because
// m_CollisionData keeps them for later calls.
void Mesh::AwakeFromLoadThreaded()
{
    if (m_MeshUsageFlags & 4)
        GetTriangleCollisionMesh();
    if (m_MeshUsageFlags & 2)
        GetConvexCollisionMesh();
}

SharedMeshData* Mesh::AcquireSharedMeshData()
{
    // The leading :: is needed: the bare name would find this member function instead of the free
    // one.
    return ::AcquireSharedMeshData(*m_SharedData);
}

MeshGpuBuffers* Mesh::AcquireGpuBuffers()
{
    return AcquireMeshGpuBuffers(*m_GpuBuffers);
}

void Mesh::UnshareMeshData()
{
    // The copy is made before the old reference is given up, since that reference keeps the source
    // alive. References into the record taken earlier still point at the old one and must be
    // fetched again.
    SharedMeshData* copy = CopySharedMeshData(*m_SharedData);
    ReleaseSharedMeshData(m_SharedData);
    m_SharedData = copy;
}

void Mesh::UnshareMeshDataIfNeeded()
{
    // A count of 1 means this mesh is the sole holder and may write in place; any other count
    // forces a copy. The acquire load keeps the writes that follow from moving ahead of the test.
    if (m_SharedData->refCount.load(std::memory_order_acquire) != 1)
        UnshareMeshData();
}

void Mesh::UnshareGpuBuffers()
{
    MeshGpuBuffers* copy = CopyMeshGpuBuffers(*m_GpuBuffers);
    ReleaseMeshGpuBuffers(m_GpuBuffers);
    m_GpuBuffers = copy;
}

void Mesh::UnshareGpuBuffersIfNeeded()
{
    if (m_GpuBuffers->refCount.load(std::memory_order_acquire) != 1)
        UnshareGpuBuffers();
}

void Mesh::AddUser(MeshUserNode& node)
{
    LinkAtEnd(m_Users, node);
}

void Mesh::AddListener(MeshListenerNode& node)
{
    LinkAtEnd(m_Listeners, node);
}

void Mesh::SendMessageToUsers(const MessageIdentifier& message)
{
    MessageData data(GetTypeStatic(), static_cast<void*>(this));
    ForEachNode(m_Users, [&](MeshUserNode& node) { SendMessageDirect(*node.user, message, data); });
}

// Marks what the next upload must send, drops what was derived from the geometry and tells the
// users. The message goes out even with an empty mask and unchanged indices.
void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        m_MeshFlags |= kMeshVerticesDirty;
    if (indicesChanged)
        m_MeshFlags |= kMeshIndicesDirty;
    // Collision shapes and bone bounds depend on positions and indices, so a change of normals or
    // colours alone leaves them valid.
    if ((channelMask & kChannelMaskVertex) || indicesChanged)
    {
        MarkCollisionDataChanged();
        dynamic_array<MinMaxAABB> empty(m_CachedBonesAABB.get_memory_label());
        m_CachedBonesAABB = std::move(empty);
    }
    SendMessageToUsers(kOnDidModifyMesh);
}

void Mesh::MarkDynamic()
{
    if (m_MeshFlags & kMeshDynamic)
        return;
    m_MeshFlags |= kMeshDynamic;
    // The whole mesh is marked changed, although its contents are the same, so that both vertices
    // and indices are uploaded again under the new flag. The test above keeps a repeated call from
    // causing another upload.
    SetChannelsDirty(GetAvailableChannels(), true);
}

void Mesh::SendBoundsChanged()
{
    SendMessageToUsers(kOnDidModifyMeshBounds);
    ForEachNode(m_Listeners, [this](MeshListenerNode& node) { node.listener->OnMeshBoundsChanged(*this); });
}

namespace
{
const Vector3f kInfinity(INFINITY, INFINITY, INFINITY);

AABB ToAABB(const MinMaxAABB& box)
{
    // Turns corners into centre and half size: a side from 1 to 5 gives centre 3 and half size 2.
    return AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}

// A copy: a stored layout may place positions at any byte (an odd stride).
Vector3f PositionAt(const VertexData& data, uint32_t vertex)
{
    const uint8_t* base = data.GetChannelPointer(kShaderChannelVertex);
    return LoadFloatVector<Vector3f>(base + size_t(vertex) * data.GetChannelStride(kShaderChannelVertex));
}

// Grows [lo, hi] by p. The bounds start empty and take only values that are not NaN, so a plain
// comparison gives what fmin and fmax give (NaN coordinates are skipped) without a library call
// per component.
inline void GrowBounds(float lo[3], float hi[3], const float p[3])
{
    for (int k = 0; k < 3; ++k)
    {
        lo[k] = p[k] < lo[k] ? p[k] : lo[k];
        hi[k] = p[k] > hi[k] ? p[k] : hi[k];
    }
}

// Guards every loop below that reads three floats per vertex. When it fails, the callers store a
// default box instead.
bool HasFloatPositions(const VertexData& data)
{
    const ChannelInfo& position = data.GetChannel(kShaderChannelVertex);
    return data.GetChannelPointer(kShaderChannelVertex) != nullptr && position.format == kChannelFormatFloat && position.dimension >= 3;
}
}

void Mesh::ComputeSubMeshBounds(SubMesh& subMesh)
{
    const VertexData& data = m_SharedData->m_VertexData;
    // Set first, so that each early return leaves a default box and not the one from earlier
    // geometry.
    subMesh.localAABB = AABB();
    if (subMesh.indexCount == 0 || !HasFloatPositions(data))
        return;
    // Indices take 2 bytes each: firstByte 12 with 6 indices needs a buffer of at least 24 bytes.
    // The 64-bit sum cannot wrap and slip past the test.
    const uint64_t end = uint64_t(subMesh.firstByte) + 2ull * subMesh.indexCount;
    if (end > m_SharedData->m_IndexBuffer.size())
        return;  // the CPU index copy was released after upload
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(m_SharedData->m_IndexBuffer.data() + subMesh.firstByte);
    const uint8_t* positions = data.GetChannelPointer(kShaderChannelVertex);
    const size_t stride = data.GetChannelStride(kShaderChannelVertex);
    const uint32_t vertexCount = data.GetVertexCount();
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        // An index at or past the vertex count is skipped, as it would read beyond the vertex
        // data.
        if (indices[i] >= vertexCount)
            continue;
        float p[3];
        std::memcpy(p, positions + indices[i] * stride, sizeof(p));
        GrowBounds(lo, hi, p);
    }
    subMesh.localAABB = ToAABB(MinMaxAABB(Vector3f(lo[0], lo[1], lo[2]), Vector3f(hi[0], hi[1], hi[2])));
}

void Mesh::ComputeSubMeshBoundsOverVertexRange(SubMesh& subMesh)
{
    const VertexData& data = m_SharedData->m_VertexData;
    subMesh.localAABB = AABB();
    // Summed in 64 bits for the same reason as a byte range: first vertex 100 with 50 vertices
    // ends at 150, which a mesh of 149 vertices refuses.
    const uint64_t end = uint64_t(subMesh.firstVertex) + subMesh.vertexCount;
    if (subMesh.indexCount == 0 || subMesh.vertexCount == 0 || !HasFloatPositions(data) || end > data.GetVertexCount())
        return;
    const uint8_t* positions = data.GetChannelPointer(kShaderChannelVertex) + size_t(subMesh.firstVertex) * data.GetChannelStride(kShaderChannelVertex);
    const size_t stride = data.GetChannelStride(kShaderChannelVertex);
    // Four floats at a time: the fourth lane reads whatever follows a position (another channel,
    // or the block's 16 padding bytes after the last vertex) and is thrown away. minps and maxps
    // keep their second operand when the first is NaN, as GrowBounds does.
    __m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY);
    for (uint32_t v = 0; v < subMesh.vertexCount; ++v)
    {
        const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(positions + v * stride));
        lo = _mm_min_ps(p, lo);
        hi = _mm_max_ps(p, hi);
    }
    float l[4], h[4];
    _mm_storeu_ps(l, lo);
    _mm_storeu_ps(h, hi);
    subMesh.localAABB = ToAABB(MinMaxAABB(Vector3f(l[0], l[1], l[2]), Vector3f(h[0], h[1], h[2])));
}

void Mesh::RecalculateBounds()
{
    // The sub-mesh boxes written below live in the shared record. The copy must come before `data`
    // is bound, or the reference would stay on the old record.
    UnshareMeshDataIfNeeded();
    const VertexData& data = m_SharedData->m_VertexData;
    const uint32_t count = data.GetVertexCount();
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    if (count > 0 && HasFloatPositions(data))
    {
        const uint8_t* positions = data.GetChannelPointer(kShaderChannelVertex);
        const size_t stride = data.GetChannelStride(kShaderChannelVertex);
        for (uint32_t v = 0; v < count; ++v)
        {
            float p[3];
            std::memcpy(p, positions + v * stride, sizeof(p));
            GrowBounds(lo, hi, p);
        }
        // Each blend-shape delta is applied alone to its base vertex and widens the box of the
        // unmoved mesh: x = 1 with a delta of 0.5 extends it to 1.5. Entries for vertices that do
        // not exist are passed over.
        for (const BlendShapeVertex& delta : m_Shapes.vertices)
        {
            if (delta.index >= count)
                continue;
            const Vector3f moved = PositionAt(data, delta.index) + delta.vertex;
            const float p[3] = {moved.x, moved.y, moved.z};
            GrowBounds(lo, hi, p);
        }
    }
    // Without vertices or float positions the limits are still infinite, so a default box is
    // stored instead.
    m_LocalAABB = count != 0 && HasFloatPositions(data) ? ToAABB(MinMaxAABB(Vector3f(lo[0], lo[1], lo[2]), Vector3f(hi[0], hi[1], hi[2]))) : AABB();
    // These boxes cover the base positions only; the blend-shape deltas widen just the mesh's own
    // box.
    for (SubMesh& subMesh : m_SharedData->m_SubMeshes)
        ComputeSubMeshBounds(subMesh);
    SendBoundsChanged();
}

void Mesh::RecalculateSubMeshBounds(uint32_t subMesh)
{
    ComputeSubMeshBounds(m_SharedData->m_SubMeshes[subMesh]);
    SendBoundsChanged();
}

void Mesh::RecalculateSubMeshBoundsOverVertexRange(uint32_t subMesh)
{
    ComputeSubMeshBoundsOverVertexRange(m_SharedData->m_SubMeshes[subMesh]);
    SendBoundsChanged();
}

void Mesh::SetBounds(const AABB& bounds)
{
    // Replaces the box of the whole mesh only; the sub-mesh boxes keep their values.
    m_LocalAABB = bounds;
    SendBoundsChanged();
}

void Mesh::SetSubMeshBounds(uint32_t subMesh, const AABB& bounds)
{
    m_SharedData->m_SubMeshes[subMesh].localAABB = bounds;
    SendBoundsChanged();
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshDataIfNeeded();
    SharedMeshData& data = *m_SharedData;
    // Read now because the channels may be gone by the end, when SetChannelsDirty has to report
    // which ones changed.
    const uint32_t channelsBefore = data.m_VertexData.GetChannelMask();
    dynamic_array<SubMesh, 4> subMeshes(data.m_SubMeshes.get_memory_label());
    // A cleared mesh still has one sub-mesh, an empty one, so its count is 1 and not 0.
    subMeshes.push_back(SubMesh());
    data.m_SubMeshes = std::move(subMeshes);
    m_Shapes.Clear();
    dynamic_array<uint8_t, 1> noIndices(data.m_IndexBuffer.get_memory_label());
    data.m_IndexBuffer = std::move(noIndices);
    if (data.m_VertexData.GetVertexCount() != 0)
    {
        if (keepVertexLayout)
            ResizeVertices(0, channelsBefore);
        else
        {
            VertexData fresh;
            fresh.SetOwnerLabel(GetMemoryLabel());
            // After the swap `fresh` holds the old vertex block, and the next line frees it, while
            // the mesh keeps the empty data with its own memory label.
            VertexData::Swap(fresh, data.m_VertexData);
            fresh.Deallocate();
            m_MeshFlags |= kMeshVerticesDirty;
        }
    }
    dynamic_array<BoneWeights4, 16> noSkin(data.m_Skin.get_memory_label());
    data.m_Skin = std::move(noSkin);
    // No colours are left for the flag to describe. The cast is needed because ~ widens the value
    // to int.
    m_MeshFlags &= uint8_t(~kMeshColorsInDeviceOrder);
    ClearSkinCaches();
    // Comes last so that users who react to the message find the mesh already emptied.
    SetChannelsDirty(channelsBefore, true);
}

// Drops the cached forms of the skin: bone bounds, the 2- and 1-bone weights and the device
// buffers. The weights in m_Skin stay, which is why Clear empties them itself.
void Mesh::ClearSkinCaches()
{
    // Never free caches under a job or renderer that still holds the record.
    UnshareMeshDataIfNeeded();
    dynamic_array<MinMaxAABB> noBounds(m_CachedBonesAABB.get_memory_label());
    m_CachedBonesAABB = std::move(noBounds);
    dynamic_array<BoneWeights2, 16> noTwo(m_SharedData->m_TwoBoneSkin.get_memory_label());
    m_SharedData->m_TwoBoneSkin = std::move(noTwo);
    dynamic_array<int32_t, 4> noOne(m_SharedData->m_OneBoneSkin.get_memory_label());
    m_SharedData->m_OneBoneSkin = std::move(noOne);
    m_MaxBoneIndex = -1;
    ReleaseBoneWeightBuffers();
}

void* Mesh::GetTriangleCollisionMesh()
{
    return m_CollisionData.GetShape(*this, kMeshShapeKind0);
}

void* Mesh::GetConvexCollisionMesh()
{
    return m_CollisionData.GetShape(*this, kMeshShapeKind1);
}

void Mesh::ReleaseCollisionData()
{
    m_CollisionData.Release();
}

void Mesh::MarkCollisionDataChanged()
{
    m_CollisionData.FlagDirty();
}

// Takes over the source's content as a full copy, not as a shared reference. The name, mesh number
// and owner are not copied; InstantiateForOwner sets the name and owner afterwards.
void Mesh::CopyFrom(const Mesh& source)
{
    ReleaseSharedMeshData(m_SharedData);
    m_SharedData = CopySharedMeshData(*source.m_SharedData);
    m_MeshCompression = source.m_MeshCompression;
    m_IsReadable = source.m_IsReadable;
    m_KeepVertices = source.m_KeepVertices;
    m_KeepIndices = source.m_KeepIndices;
    // Both dirty bits are added whatever the source had: its data may be uploaded already, but
    // this mesh's own device buffers do not hold it yet.
    m_MeshFlags = uint8_t(source.m_MeshFlags | kMeshVerticesDirty | kMeshIndicesDirty);
    m_LocalAABB = source.m_LocalAABB;
    SetBlendShapeData(source.m_Shapes);
    m_BoneNameHashes = source.m_BoneNameHashes;
    m_RootBoneNameHash = source.m_RootBoneNameHash;
    m_MeshUsageFlags = source.m_MeshUsageFlags;
}

// Has three outcomes: a mesh already owned by `owner` comes back as it is, one with vertex data is
// copied, and an empty or null one becomes a reset mesh. The caller must use the returned pointer,
// which may differ from `current`.
Mesh* Mesh::InstantiateForOwner(Mesh* current, Object* owner)
{
    // No owner counts as 0, which is also the starting value of m_OwnerInstanceID, so a mesh
    // without an owner is returned unchanged for a null owner.
    const int32_t ownerId = owner != nullptr ? owner->GetInstanceID() : 0;
    if (current != nullptr && current->m_OwnerInstanceID == ownerId)
        return current;
    // Only reports; the mesh is still created below.
    if (!IsWorldPlaying())
        ErrorStringObject("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please use MeshFilter.sharedMesh instead.", ownerId);
    if (current != nullptr && current->GetVertexData().GetData() != nullptr)
    {
        Mesh* copy = NewObject<Mesh>(kMemBaseObject);
        copy->CopyFrom(*current);
        const char* name = current->GetName();
        const size_t length = std::strlen(name);
        // The sizeof counts the terminating zero, so it adds 10 bytes: "Cube" needs 4 + 10 = 14
        // for "Cube Instance" and its end. The second memcpy brings that zero along.
        char* instanceName = static_cast<char*>(TOVAN_MALLOC(kMemTempAlloc, length + sizeof(" Instance")));
        std::memcpy(instanceName, name, length);
        std::memcpy(instanceName + length, " Instance", sizeof(" Instance"));
        copy->SetName(instanceName);
        TOVAN_FREE(kMemTempAlloc, instanceName);
        copy->m_OwnerInstanceID = ownerId;
        return copy;
    }
    // An existing mesh without vertex data is reused in place, so its other holders see it reset,
    // renamed and given to this owner.
    Mesh* mesh = current != nullptr ? current : NewObject<Mesh>(kMemBaseObject);
    mesh->Reset();
    mesh->SetName(owner != nullptr ? owner->GetName() : "");
    mesh->m_OwnerInstanceID = ownerId;
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return mesh;
}

void Mesh::SetBlendShapeData(const BlendShapeData& source)
{
    UnshareMeshDataIfNeeded();
    // A caller may edit the shapes through GetWritableBlendShapeData and then pass them back here.
    // The copy onto itself is skipped, but the users are still told.
    if (&source != &m_Shapes)
    {
        m_Shapes.vertices.assign(source.vertices.begin(), source.vertices.end());
        m_Shapes.shapes.assign(source.shapes.begin(), source.shapes.end());
        m_Shapes.channels.assign(source.channels.begin(), source.channels.end());
        m_Shapes.fullWeights.assign(source.fullWeights.begin(), source.fullWeights.end());
    }
    SendMessageToUsers(kOnDidModifyMesh);
}
