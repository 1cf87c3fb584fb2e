// The rebuild steps of a canvas's frame: the structural rebuild of its item list and draw order
// (renderers attached in hierarchy order, a placeholder item where each nested canvas draws), and
// the content rebuild as batch jobs.
#include "Modules/UI/Canvas.h"
#include <algorithm>
#include "Modules/UI/CanvasBatchJobs.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
bool HasPendingCanvasSystemChange(Transform* t)
{
    // A negative system id means there is no bit to test, and shifting by it would be undefined.
    const int32_t system = Canvas::GetCanvasTransformSystem();
    if (t == nullptr || system < 0)
        return false;
    const TransformAccess access = t->GetTransformAccess();
    return !access.IsNull() && (access.hierarchy->changedBits[access.index] & (uint64_t(1) << system)) != 0;
}

// Where nested canvas n draws inside its parent: its rect through its own matrix, as a piece of
// the parent's item list.
void AppendPlaceholder(CanvasRenderData& data, Canvas& n)
{
    CanvasRenderItem item;
    item.nestedCanvas = true;
    // The index is the placeholder's own position in the list, so it has to be read before the
    // push below.
    item.itemIndex = int32_t(data.items.size());
    // Pending transform changes are processed before the canvas matrix is read for the
    // placeholder.
    if (HasPendingCanvasSystemChange(n.GetTransformPtr()))
        n.ProcessTransformChanges();
    RectTransform* rt = n.GetGameObject().QueryComponent<RectTransform>();
    Matrix4x4f localToWorld;
    localToWorld.SetIdentity();
    if (Transform* t = n.GetTransformPtr())
        t->GetLocalToWorldMatrix(localToWorld);
    MultiplyMatrices3x4(n.GetRenderData().canvasMatrix, localToWorld, item.matrix);
    const Rectf rect = rt != nullptr ? rt->GetRect() : Rectf();
    item.localBounds = MinMaxAABB(Vector3f(rect.x, rect.y, 0.0f), Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f));
    const MinMaxAABB box = TransformMinMaxAABB(item.localBounds, item.matrix);
    // With the maxima negated, two boxes overlap when one's rectMinNegMax is no greater than the
    // other's rectMaxNegMin in all four components. For x ranges 0 to 10 and 5 to 20, that is 0 <=
    // 20 and -10 <= -5.
    item.rectMinNegMax = Vector4f(box.m_Min.x, box.m_Min.y, -box.m_Max.x, -box.m_Max.y);
    item.rectMaxNegMin = Vector4f(box.m_Max.x, box.m_Max.y, -box.m_Min.x, -box.m_Min.y);
    // The canvas bounds stay the invalid box: a placeholder adds nothing to the element bounds.
    data.items.push_back(item);
}

// Walks the subtree parent first, attaching this canvas's renderers on the way, so later siblings
// and children get later items. Objects without an active renderer attach nothing, but their
// children are still visited.
void CollectRenderers(Transform& t, Canvas& canvas, int32_t& counter)
{
    GameObject* go = t.GetGameObjectPtr();
    CanvasRenderer* r = go != nullptr ? go->QueryComponent<CanvasRenderer>() : nullptr;
    const bool active = r != nullptr && go->IsActive();
    Canvas* owner = active ? static_cast<Canvas*>(GetComponentInParent(*go, Canvas::GetTypeStatic())) : nullptr;
    if (active && owner == &canvas)
        r->AttachToCanvas(&canvas, false);
    else if (active && owner != nullptr)
    {
        Canvas* n = owner;
        // Climbs to the canvas directly below this one, so a renderer two canvases down leaves a
        // placeholder for the outer canvas.
        while (n->GetParentCanvas() != nullptr && n->GetParentCanvas() != &canvas)
            n = n->GetParentCanvas();
        // -1 means not placed yet in this rebuild. Several renderers can lead to the same nested
        // canvas; the first one met fixes its place, and the others add nothing.
        if (n->GetOrderWithinParent() == -1.0f)
        {
            AppendPlaceholder(canvas.GetRenderData(), *n);
            n->SetOrderWithinParent(float(counter++));
        }
        // The nested canvas walks its own subtree.
        return;
    }
    for (size_t i = 0; i < t.GetChildrenCount(); ++i)
        CollectRenderers(t.GetChild(i), canvas, counter);
    // The pop item follows the whole subtree. A renderer A with a pop and one child B gives the
    // order A, B, A's pop.
    if (active && owner == &canvas && r->GetHasPopInstruction())
        r->AttachToCanvas(&canvas, true);
}

bool NestedDrawsBefore(Canvas* a, Canvas* b)
{
    if (a->GetRenderMode() != kRenderModeOverlay && a->GetCachedSortingLayerValue() != b->GetCachedSortingLayerValue())
        return a->GetCachedSortingLayerValue() < b->GetCachedSortingLayerValue();
    const int32_t orderA = a->GetSortingOrder();
    const int32_t orderB = b->GetSortingOrder();
    if (orderA != orderB)
        return orderA < orderB;
    const float placeA = a->GetOrderWithinParent();
    const float placeB = b->GetOrderWithinParent();
    // Unplaced canvases go last. Testing a first makes two unplaced ones compare as equal, which
    // the sort needs for a consistent order.
    if (placeA == -1.0f)
        return false;
    if (placeB == -1.0f)
        return true;
    return placeA < placeB;
}

// Numbers the renderers of a canvas and its nested canvases from one shared counter. Take items 0
// and 2 as renderers and item 1 as the placeholder of a nested canvas with two renderers. Step 0
// gives depth 0, step 1 finds index 2 ahead of it and enters the nested canvas for depths 1 and 2,
// and step 2 gives depth 3.
void AssignDrawOrder(Canvas& canvas, int32_t& counter)
{
    const dynamic_array<RenderItemHandle*>& handles = canvas.GetRenderData().handles;
    const dynamic_array<Canvas*>& nested = canvas.GetNestedCanvases();
    size_t nestedIndex = 0;
    int32_t step = 0;
    for (size_t slot = 0; slot < handles.size(); ++step)
    {
        RenderItemHandle* handle = handles[slot];
        if (handle == nullptr)
        {
            // A released renderer leaves its item in the list, so the step advances along with the
            // slot.
            ++slot;
            continue;
        }
        // A gap in the item indices is where a nested canvas's placeholder stands.
        if (handle->itemIndex > step && nestedIndex < nested.size())
        {
            AssignDrawOrder(*nested[nestedIndex++], counter);
            continue;
        }
        handle->absoluteDepth = counter++;
        ++slot;
    }
    // Nested canvases that no gap called for, such as those after the last renderer, are numbered
    // at the end.
    while (nestedIndex < nested.size())
        AssignDrawOrder(*nested[nestedIndex++], counter);
}

CanvasBatchSettingsForBuild MakeBuildSettings(Canvas& canvas)
{
    CanvasBatchSettingsForBuild settings;
    settings.screenSpace = canvas.GetRenderMode() != kRenderModeWorld;
    settings.normalizedCellSize = canvas.GetSortingGridNormalizedSize();
    settings.channels = canvas.GetAdditionalShaderChannels();
    RectTransform* rt = canvas.GetGameObjectPtr() != nullptr ? canvas.GetGameObject().QueryComponent<RectTransform>() : nullptr;
    settings.minimumCellSize = kDefaultCanvasCellSize;
    if (rt != nullptr)
    {
        const Rectf& rect = rt->GetRect();
        settings.minimumCellSize = CanvasCellSizeFor(rect.width, rect.height, settings.normalizedCellSize);
    }
    return settings;
}
} // namespace

void Canvas::RebuildRenderItems()
{
    if (GetOrderTransformSystem() >= 0)
    {
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        // This comes before the flag test because this canvas may be among the parents flagged.
        // Fetching also clears the list, so parents other than this canvas are flagged now too.
        TransformChangeDispatch::Get().GetAndClearChangedTransforms(GetOrderTransformSystem(), changed);
        for (const TransformAccess& access : changed)
        {
            Transform* t = access.hierarchy->mainThreadTransforms[access.index];
            GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
            Canvas* c = go != nullptr ? go->QueryComponent<Canvas>() : nullptr;
            if (c != nullptr && c->GetParentCanvas() != nullptr)
                c->GetParentCanvas()->GetRenderData().SetFlags(kCanvasRebuildItems);
        }
    }
    if ((m_RenderData.flags & kCanvasRebuildItems) == 0)
        return;
    CanvasRenderData::Reset(m_RenderData);
    // The places must be reset before the walk, which adds a placeholder only for a canvas still
    // at -1.
    for (Canvas* nested : m_NestedCanvases)
        nested->SetOrderWithinParent(-1.0f);
    int32_t counter = 0;
    if (Transform* t = GetTransformPtr())
        CollectRenderers(*t, *this, counter);
    // Runs after the walk, which sets the places compared here, and before the numbering, which
    // takes nested canvases in list order.
    std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(), NestedDrawsBefore);
    int32_t depth = 0;
    // New items shift the depths that follow them, so a nested canvas without its own sorting
    // renumbers from its sorting canvas.
    AssignDrawOrder(m_OverrideSorting || m_ParentCanvas == nullptr ? *this : *GetSortingCanvas(), depth);
    // Allocating items raises rebuild flags again, so the structural bit is cleared only once the
    // walk is done.
    m_RenderData.flags = uint16_t((m_RenderData.flags & ~kCanvasRebuildItems) | kCanvasRebatch);
}

void Canvas::ScheduleBatchBuild(float alpha)
{
    // At alpha 0 or below the build gets no items, while the list itself is kept.
    const int32_t itemCount = alpha > 0.0f ? int32_t(m_RenderData.items.size()) : 0;
    ScheduleCanvasBatchJobs(m_BatchData, m_RenderData.items.data(), itemCount, m_RenderData.vertexTotal, m_RenderData.indexTotal,
                            MakeBuildSettings(*this), alpha, m_BuildFence);
}
