/*
 * Ties a renderer to its meshes: it resolves instance IDs to cached pointers, joins the meshes'
 * user lists and derives the local bounds. Loading and both mesh setters lead to UpdateCachedMesh,
 * which relinks what changed, refreshes the bounds and notifies the update manager. Messages about
 * mesh changes arrive at static handlers, which refresh the bounds or drop the pointers. A static
 * batch range with a non-zero count narrows bounds and subset indices to part of the mesh.
 */
#include "Runtime/Graphics/MeshRenderer.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Objects/Transform/TransformAccess.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(MeshRenderer, {.persistentTypeID = 23, .callbacks = {.initialize = MeshRenderer::InitializeClass}})
IMPLEMENT_TRANSFERS(MeshRenderer)

namespace
{
const TransferMetaFlags kAdditionalStreamsFlags = 0x1;

void HandleMeshModified(Object* receiver, int32_t, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshModified();
}

void HandleMeshDeleted(Object* receiver, int32_t, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->OnMeshDeleted();
}

Mesh* ResolveMesh(InstanceID id)
{
    return id == kInstanceIDNone ? nullptr : PPtr<Mesh>::FromInstanceID(id).Get();
}
}

MeshRenderer::MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode, kRendererMesh)
{
    // The links are list nodes inside this object, and user leads from a node back to the
    // renderer. It has to be set before UpdateCachedMesh hands a node to a mesh.
    m_MeshLink.user = this;
    m_AdditionalMeshLink.user = this;
    m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    NotifyUpdateManager();
}

MeshRenderer::~MeshRenderer() = default;

void MeshRenderer::InitializeClass()
{
    MessageHandler& messages = GetMessageHandler();
    messages.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMesh, &HandleMeshModified, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMeshBounds, &HandleMeshModified, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMeshDelete, &HandleMeshDeleted, nullptr);
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->RegisterRendererType(kRendererMesh, &MeshRenderer::UpdateTransformsJob, &RendererUpdateManager::PrepareDefaultJobData,
                                      &RendererUpdateManager::PrepareDefaultSingleJobData, &RendererUpdateManager::FinishDefaultJobData);
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kAdditionalStreamsFlags);
}

void MeshRenderer::MainThreadCleanup()
{
    // The nodes are members of this renderer, so they have to leave the meshes' user lists before
    // it is destroyed.
    if (m_MeshLink.IsLinked())
        m_MeshLink.Unlink();
    if (m_AdditionalMeshLink.IsLinked())
        m_AdditionalMeshLink.Unlink();
    Super::MainThreadCleanup();
}

void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(InstanceID mesh)
{
    m_MeshReference = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = PPtr<Mesh>::FromInstanceID(mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone);
    UpdateCachedMesh();
}

// A node sits in one mesh's list at a time, so it leaves the old list before joining the new one.
// A null mesh just unlinks it.
void MeshRenderer::Relink(MeshUserNode& link, Mesh* mesh)
{
    if (link.IsLinked())
        link.Unlink();
    if (mesh != nullptr)
        mesh->AddUser(link);
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = ResolveMesh(m_MeshReference);
    if (mesh != m_CachedMesh)
    {
        // Leaving a mesh, for another or for none, drops the batch range that belonged to it. On
        // the first resolve the cached pointer is still null, so a range loaded with the renderer
        // survives.
        if (m_CachedMesh != nullptr)
            ClearStaticBatchInfo();
        m_CachedMesh = mesh;
        Relink(m_MeshLink, mesh);
    }
    Mesh* additional = ResolveMesh(m_AdditionalVertexStreams.GetInstanceID());
    if (additional != m_CachedAdditionalMesh)
    {
        m_CachedAdditionalMesh = additional;
        Relink(m_AdditionalMeshLink, additional);
    }
    if (m_CachedMesh != nullptr)
        UpdateLocalAABB();
    else
        m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    NotifyUpdateManager();
}

// Cuts a copy of the stored range to the sub-meshes the mesh has. With 5 sub-meshes, first 3 and
// count 4 become 3 and 2, while first 5 gives an empty range. The start is tested first because
// the unsigned subtraction would otherwise wrap. Without a mesh or a range, the stored value comes
// back unchanged.
StaticBatchInfo MeshRenderer::GetClampedStaticBatchInfo() const
{
    StaticBatchInfo info = m_Data.staticBatchInfo;
    if (m_CachedMesh == nullptr || info.subMeshCount == 0)
        return info;
    const uint32_t available = m_CachedMesh->GetSubMeshCount();
    if (info.firstSubMesh >= available)
        return StaticBatchInfo{0, 0};
    info.subMeshCount = uint16_t(std::min<uint32_t>(info.subMeshCount, available - info.firstSubMesh));
    return info;
}

// Needs a non-null m_CachedMesh, which both callers check.
void MeshRenderer::UpdateLocalAABB()
{
    const StaticBatchInfo& stored = m_Data.staticBatchInfo;
    if (stored.subMeshCount != 0 && stored.firstSubMesh >= m_CachedMesh->GetSubMeshCount())
    {
        // A range from a file that starts past the mesh's sub-meshes names nothing to draw.
        WarningStringObject("The static batch range of the renderer lies outside its mesh's sub-meshes; static batching is cleared", GetInstanceID());
        ClearStaticBatchInfo();
    }
    const StaticBatchInfo info = GetClampedStaticBatchInfo();
    if (info.subMeshCount == 0)
    {
        m_Data.localBounds = m_CachedMesh->GetBounds();
        return;
    }
    if (info.subMeshCount == 1)
    {
        m_Data.localBounds = m_CachedMesh->GetSubMesh(info.firstSubMesh).localAABB;
        return;
    }
    // Starting from an inverted infinite box lets the first sub-mesh set all six limits. On one
    // axis, centre 0 with extent 1 and centre 5 with extent 2 span -1 to 7, giving centre 3 and
    // extent 4.
    Vector3f minimum(INFINITY, INFINITY, INFINITY);
    Vector3f maximum(-INFINITY, -INFINITY, -INFINITY);
    for (uint32_t s = info.firstSubMesh; s < uint32_t(info.firstSubMesh) + info.subMeshCount; ++s)
    {
        const AABB& box = m_CachedMesh->GetSubMesh(s).localAABB;
        const Vector3f low = box.m_Center - box.m_Extent;
        const Vector3f high = box.m_Center + box.m_Extent;
        minimum = Vector3f(std::min(minimum.x, low.x), std::min(minimum.y, low.y), std::min(minimum.z, low.z));
        maximum = Vector3f(std::max(maximum.x, high.x), std::max(maximum.y, high.y), std::max(maximum.z, high.z));
    }
    m_Data.localBounds = AABB((maximum + minimum) * 0.5f, (maximum - minimum) * 0.5f);
}

int32_t MeshRenderer::GetSubsetIndex(int32_t materialIndex) const
{
    const int32_t index = Super::GetSubsetIndex(materialIndex);
    if (m_CachedMesh == nullptr || m_Data.staticBatchInfo.subMeshCount == 0)
        return index;
    const StaticBatchInfo info = GetClampedStaticBatchInfo();
    if (info.subMeshCount == 0)
        return 0;
    // Indices past the range land on its last sub-mesh: with first 3 and count 2, index 6 becomes
    // 4.
    return std::min<int32_t>(index, int32_t(info.firstSubMesh) + int32_t(info.subMeshCount) - 1);
}

int32_t MeshRenderer::GetBatchingMeshID() const
{
    return m_CachedMesh != nullptr && m_Data.staticBatchInfo.subMeshCount != 0 ? m_CachedMesh->GetInstanceID() : 0;
}

void MeshRenderer::OnMeshModified()
{
    if (m_CachedMesh != nullptr)
        UpdateLocalAABB();
    else
        m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    NotifyUpdateManager();
}

void MeshRenderer::OnMeshDeleted()
{
    // The handler is not told which of the two meshes is going, so both pointers are dropped. The
    // references stay, and the next UpdateCachedMesh resolves them again.
    m_CachedMesh = nullptr;
    m_CachedAdditionalMesh = nullptr;
    m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    NotifyUpdateManager();
}

// jobData must point to a RendererUpdateJobData, since the cast does not check it; InitializeClass
// registers this job together with the functions that prepare and finish its data.
void MeshRenderer::UpdateTransformsJob(void* jobData, uint32_t, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    UpdateRenderersOfType(kRendererMesh, *static_cast<RendererUpdateJobData*>(jobData), transforms, count);
}
