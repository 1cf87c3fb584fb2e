/*
 * Creates, deep-copies, counts and destroys the shared mesh records. A record starts with one
 * reference, which belongs to whoever created or copied it; acquiring adds one, and releasing
 * passes the count and the destroy step to the common render resource code. The same destroy step
 * goes into a hook table, so both routes tear a record down alike.
 */
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
// Runs the destructor only and leaves the record's memory to the caller. The downcast requires
// that the resource really is a SharedMeshData.
void DestroySharedMeshData(CountedRenderResource& resource)
{
    static_cast<SharedMeshData&>(resource).~SharedMeshData();
}

template<class T, size_t Align>
void CopyExactly(dynamic_array<T, Align>& target, const dynamic_array<T, Align>& source)
{
    target.set_memory_label(source.get_memory_label());
    if (!source.empty())
        target.assign(source.begin(), source.end());
}
}

uint32_t GetPrimitiveCount(int32_t topology, uint32_t n)
{
    switch (topology)
    {
    case kMeshTopologyTriangles: return n / 3;
    case kMeshTopologyTriangleStrip: return n >= 2 ? n - 2 : 0;
    // A quad counts as two triangles, so 10 indices make 2 whole quads and return 4. The strip
    // cases test n first because the unsigned subtraction would wrap below zero.
    case kMeshTopologyQuads: return (n / 4) * 2;
    case kMeshTopologyLines: return n / 2;
    case kMeshTopologyLineStrip: return n >= 1 ? n - 1 : 0;
    case kMeshTopologyPoints: return n;
    default: return 0;
    }
}

SharedMeshData::SharedMeshData(MemLabelIdentifier ownerLabel)
    : m_IndexBuffer(kMemVertexData), m_SubMeshes(ownerLabel), m_BindPose(kMemVertexData), m_Skin(kMemVertexData),
      m_TwoBoneSkin(kMemVertexData), m_OneBoneSkin(kMemVertexData)
{
    label = ownerLabel;
    // Relaxed order is enough: no other thread can know the record yet.
    refCount.store(1, std::memory_order_relaxed);
    m_VertexData.SetOwnerLabel(ownerLabel);
}

SharedMeshData::~SharedMeshData()
{
    m_VertexData.Deallocate();
}

SharedMeshData* CreateSharedMeshData(MemLabelIdentifier label)
{
    SharedMeshData* data = TOVAN_NEW_ALIGNED(SharedMeshData, label, 16)(label);
    data->m_SubMeshes.push_back(SubMesh());
    return data;
}

SharedMeshData* CopySharedMeshData(const SharedMeshData& source)
{
    // The constructor adds no default sub-mesh, so the copy ends up with exactly the source's
    // list, even an empty one.
    SharedMeshData* copy = TOVAN_NEW_ALIGNED(SharedMeshData, source.label, 16)(source.label);
    VertexData::CopyChannels(copy->m_VertexData, source.m_VertexData, source.m_VertexData.GetChannelMask(), source.m_VertexData.GetOwnerLabel());
    CopyExactly(copy->m_IndexBuffer, source.m_IndexBuffer);
    CopyExactly(copy->m_SubMeshes, source.m_SubMeshes);
    CopyExactly(copy->m_BindPose, source.m_BindPose);
    CopyExactly(copy->m_Skin, source.m_Skin);
    CopyExactly(copy->m_TwoBoneSkin, source.m_TwoBoneSkin);
    CopyExactly(copy->m_OneBoneSkin, source.m_OneBoneSkin);
    return copy;
}

SharedMeshData* AcquireSharedMeshData(SharedMeshData& data)
{
    // The caller must already hold a reference, which keeps the count from reaching zero during
    // the call.
    data.refCount.fetch_add(1, std::memory_order_relaxed);
    return &data;
}

void ReleaseSharedMeshData(SharedMeshData* data, int32_t count)
{
    ReleaseCountedRenderResource(data, &DestroySharedMeshData, count);
}

void InstallSharedMeshDataReleaseHooks()
{
    InstallHook(GetMeshRenderingReleaseHooks().destroySharedMeshData, &DestroySharedMeshData);
}
