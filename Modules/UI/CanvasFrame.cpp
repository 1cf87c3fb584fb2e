// The canvas's per-frame update: the order in which one canvas brings its render data up to date
// and hands it to the rebuild steps.
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
bool HasPendingCanvasChange(Transform* t)
{
    const int32_t system = Canvas::GetCanvasTransformSystem();
    if (t == nullptr || system < 0)
        return false;
    const TransformAccess access = t->GetTransformAccess();
    return !access.IsNull() && (access.hierarchy->changedBits[access.index] & (uint64_t(1) << system)) != 0;
}
}

void Canvas::UpdateRenderData(bool alignWithCamera)
{
    // The previous rebuild's jobs read the render data that changes below.
    SyncJobFence(m_BuildFence);
    if (alignWithCamera)
        DriveRectTransform(true);
    Transform* own = GetTransformPtr();
    if (HasPendingCanvasChange(own))
        ProcessTransformChanges();
    const float alpha = m_ParentCanvas != nullptr
                            ? GetCanvasGroupAlpha(own, m_ParentCanvas->GetTransformPtr(), m_ParentCanvas->GetInheritedAlpha())
                            : GetCanvasGroupAlpha(own, nullptr, 1.0f);
    CanvasRenderer::ProcessTransformChanges();
    RebuildRenderItems();
    if (CanvasManager* manager = GetCanvasManager())
        manager->SyncDirtyRenderers(this);
    if ((m_RenderData.flags & kCanvasRebatch) != 0)
    {
        ScheduleBatchBuild(alpha);
        m_RenderData.flags = uint16_t(m_RenderData.flags & ~kCanvasRebatch);
        SetHierarchyBoundsDirty(true);
    }
    for (size_t i = 0; i < m_NestedCanvases.size(); ++i)
        m_NestedCanvases[i]->UpdateRenderData(alignWithCamera);
}
