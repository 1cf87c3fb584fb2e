/*
 * Holds a canvas's draw items and the handles that point into them. Allocation appends an item and
 * a handle slot and records both positions in the handle. Release only empties those two slots, so
 * the positions in other handles stay right until Reset clears the lists. Allocation and release
 * raise the rebuild flags.
 */
#include "Modules/UI/CanvasRenderData.h"
#include <cmath>
#include "Modules/UI/CanvasBatching.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
const float kFlatTolerance = 0.001f;
}

CanvasRenderItem::CanvasRenderItem()
    : localBounds(UI::InvalidMinMaxAABB()), canvasBounds(UI::InvalidMinMaxAABB()), color(1.0f, 1.0f, 1.0f, 1.0f)
{
    for (int32_t& id : materialIds)
        id = 0;
    for (SubMesh& s : subMeshes)
        s = SubMesh();
    matrix.SetIdentity();
}

void CanvasRenderItem::UpdateBounds()
{
    canvasBounds = TransformMinMaxAABB(localBounds, matrix);
    const Vector3f& mn = canvasBounds.m_Min;
    const Vector3f& mx = canvasBounds.m_Max;
    rectMinNegMax = Vector4f(mn.x, mn.y, -mx.x, -mx.y);
    rectMaxNegMin = Vector4f(mx.x, mx.y, -mn.x, -mn.y);
    // Flat means lying in the canvas plane, not just parallel to it: an item with z 5 throughout
    // is not flat.
    flat = std::fabs(mn.z) <= kFlatTolerance && std::fabs(mx.z) <= kFlatTolerance;
}

void CanvasRenderItem::SetMeshData(SharedMeshData* data)
{
    if (data == meshData)
        return;
    // The new reference is taken before the old one is dropped; null only drops.
    if (data != nullptr)
        AcquireSharedMeshData(*data);
    if (meshData != nullptr)
        ReleaseSharedMeshData(meshData);
    meshData = data;
}

CanvasRenderData::CanvasRenderData() : handles(kMemRenderer), items(kMemRenderer)
{
    canvasMatrix.SetIdentity();
}

namespace
{
void WaitForBuild(CanvasRenderData& data)
{
    if (data.buildFence != nullptr)
        SyncJobFence(*data.buildFence);
}

void DropItemMeshes(CanvasRenderData& data)
{
    for (CanvasRenderItem& item : data.items)
        item.SetMeshData(nullptr);
}

void DetachHandles(CanvasRenderData& data)
{
    // Released slots are null, and a handle that now belongs to other render data must keep its
    // link.
    for (RenderItemHandle* handle : data.handles)
        if (handle != nullptr && handle->renderData == &data)
            handle->Detach();
}
}

void CanvasRenderData::AllocateItem(RenderItemHandle& handle, CanvasRenderData& data)
{
    handle.renderData = &data;
    handle.itemIndex = int32_t(data.items.size());
    handle.handleIndex = int32_t(data.handles.size());
    data.items.push_back(CanvasRenderItem());
    data.handles.push_back(&handle);
    data.SetFlags(kCanvasRebuildAll);
}

void CanvasRenderData::ReleaseItem(RenderItemHandle& handle, CanvasRenderData& data)
{
    if (handle.renderData == &data)
    {
        // The cast turns a negative index into a huge one, so one comparison rejects both ends.
        if (size_t(handle.itemIndex) < data.items.size())
            data.items[size_t(handle.itemIndex)].SetMeshData(nullptr);
        if (size_t(handle.handleIndex) < data.handles.size())
            data.handles[size_t(handle.handleIndex)] = nullptr;
        handle.Detach();
    }
    data.SetFlags(kCanvasRebuildAll);
}

void CanvasRenderData::Reset(CanvasRenderData& data)
{
    // The wait comes first because a running build may still be using the items and meshes dropped
    // below.
    WaitForBuild(data);
    DetachHandles(data);
    DropItemMeshes(data);
    data.handles.clear();
    data.items.clear();
    data.vertexTotal = data.indexTotal = 0;
    data.flags = 0;
}

void CanvasRenderData::Destroy(CanvasRenderData& data)
{
    Reset(data);
    data.handles.clear_dealloc();
    data.items.clear_dealloc();
}
