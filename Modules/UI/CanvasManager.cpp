/*
 * Keeps the list of canvases and, for each canvas, the set of renderers waiting to be synced, and
 * runs the frame's passes over that list. Renderers collect in a canvas's set until
 * Canvas::UpdateRenderData, started here by WillRenderCanvases, drains it through
 * SyncDirtyRenderers. The list and the sets are independent, so a canvas can have waiting
 * renderers without being listed. One shared instance serves all callers, and GetCanvasManager
 * returns null before it is created and after it is destroyed.
 */
#include "Modules/UI/CanvasManager.h"
#include <algorithm>
#include <map>
#include <set>
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
CanvasManager* s_CanvasManager = nullptr;

// Render mode decides first, lower values in front of the list. Overlay canvases then go by
// ascending sorting order, and camera canvases by descending plane distance, so one at 100
// precedes one at 50 and the nearer is drawn over it. The instance ID settles ties, which keeps
// the order the same from one sort to the next.
bool CanvasDrawsBefore(Canvas* a, Canvas* b)
{
    const int32_t modeA = a->GetRenderMode();
    const int32_t modeB = b->GetRenderMode();
    if (modeA != modeB)
        return modeA < modeB;
    if (modeA == kRenderModeOverlay)
    {
        const int32_t orderA = a->GetSortingOrder();
        const int32_t orderB = b->GetSortingOrder();
        if (orderA != orderB)
            return orderA < orderB;
    }
    else if (modeA == kRenderModeCamera && a->GetPlaneDistance() != b->GetPlaneDistance())
        return a->GetPlaneDistance() > b->GetPlaneDistance();
    return a->GetInstanceID() < b->GetInstanceID();
}

void FlagRebuildItemsBelow(Canvas* canvas)
{
    canvas->GetRenderData().SetFlags(kCanvasRebuildItems);
    for (Canvas* nested : canvas->GetNestedCanvases())
        FlagRebuildItemsBelow(nested);
}
}

// Ordered by address: the order renderers sync in is not observable beyond their own effects.
struct CanvasManager::DirtySets
{
    // Keys and members are plain pointers that the manager does not own, so a canvas or renderer
    // has to be taken out before it is destroyed.
    std::map<Canvas*, std::set<CanvasRenderer*>> sets;
};

CanvasManager::CanvasManager() : m_Canvases(kMemRenderer), m_Dirty(TOVAN_NEW(DirtySets, kMemRenderer)) {}

CanvasManager::~CanvasManager()
{
    TOVAN_DELETE(m_Dirty, kMemRenderer);
}

void CanvasManager::AddCanvas(Canvas* canvas)
{
    // GetCanvasIndex returns the list's size for an absent canvas, so any other result means it is
    // already listed and must not be added twice.
    if (canvas == nullptr || GetCanvasIndex(canvas) != int32_t(m_Canvases.size()))
        return;
    if (canvas->GetRenderMode() != kRenderModeOverlay)
    {
        m_Canvases.push_back(canvas);
        return;
    }
    const int32_t order = canvas->GetSortingOrder();
    // Inserting before the first greater order puts equals in order of arrival: adding order 2 to
    // 0, 2, 5 places it at index 2, behind the existing 2.
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        if (m_Canvases[i]->GetSortingOrder() > order)
        {
            m_Canvases.insert(m_Canvases.begin() + i, canvas);
            return;
        }
    m_Canvases.push_back(canvas);
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    const int32_t index = GetCanvasIndex(canvas);
    if (index != int32_t(m_Canvases.size()))
        m_Canvases.erase(m_Canvases.begin() + index);
    // Runs even when the canvas was not listed, since its dirty set may exist regardless and would
    // otherwise stay keyed by a stale pointer.
    ForgetCanvas(canvas);
}

void CanvasManager::SortCanvases()
{
    std::stable_sort(m_Canvases.begin(), m_Canvases.end(), CanvasDrawsBefore);
}

int32_t CanvasManager::GetCanvasIndex(const Canvas* canvas) const
{
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        if (m_Canvases[i] == canvas)
            return int32_t(i);
    return int32_t(m_Canvases.size());
}

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    // Renderers of a canvas without an active game object are not recorded.
    GameObject* go = canvas->GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    m_Dirty->sets[canvas].insert(renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    m_Dirty->sets[canvas].erase(renderer);
}

void CanvasManager::SyncDirtyRenderers(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    auto it = m_Dirty->sets.find(canvas);
    if (it == m_Dirty->sets.end())
        return;
    // A sync may register renderers again (a renderer that finds another canvas); the set is taken
    // out first so that those land in a fresh set.
    std::set<CanvasRenderer*> renderers;
    renderers.swap(it->second);
    for (CanvasRenderer* renderer : renderers)
        renderer->SyncToRenderItems();
}

void CanvasManager::ForgetCanvas(Canvas* canvas)
{
    m_Dirty->sets.erase(canvas);
}

bool CanvasManager::IsRendererDirty(Canvas* canvas, CanvasRenderer* renderer) const
{
    auto it = m_Dirty->sets.find(canvas);
    // A drained set stays in the map as an empty entry, so finding the canvas alone does not make
    // a renderer dirty.
    return it != m_Dirty->sets.end() && it->second.count(renderer) != 0;
}

size_t CanvasManager::GetDirtyRendererCount(Canvas* canvas) const
{
    auto it = m_Dirty->sets.find(canvas);
    return it != m_Dirty->sets.end() ? it->second.size() : 0;
}

void CanvasManager::RequestRebuildAll()
{
    for (Canvas* canvas : m_Canvases)
        FlagRebuildItemsBelow(canvas);
}

void CanvasManager::DriveRectTransforms()
{
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->DriveRectTransform(false);
}

void CanvasManager::AlignCameraCanvases()
{
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        Canvas* canvas = m_Canvases[i];
        if (!canvas->IsRootCanvas() || canvas->GetRenderMode() != kRenderModeCamera)
            continue;
        // AlignWithCamera reports what it changed through this mask; the transform is notified
        // once afterwards, and not at all when the mask stays 0.
        uint32_t changes = 0;
        canvas->AlignWithCamera(changes);
        if (changes != 0)
            if (Transform* t = canvas->GetTransformPtr())
                t->NotifyTransformChanged(changes);
    }
}

void CanvasManager::WillRenderCanvases()
{
    // Passing false leaves out the DriveRectTransform step; nested canvases are reached by
    // UpdateRenderData's own recursion.
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->UpdateRenderData(false);
}

CanvasManager* GetCanvasManager()
{
    return s_CanvasManager;
}

void CreateCanvasManager()
{
    if (s_CanvasManager == nullptr)
        s_CanvasManager = TOVAN_NEW(CanvasManager, kMemRenderer)();
}

void RebuildAllCanvases()
{
    dynamic_array<Object*, 16> canvases(kMemTempAlloc);
    // Searches by object type instead of using the manager's list, so unlisted canvases drop their
    // batches too and no manager needs to exist.
    Object::FindObjectsOfType(Canvas::GetTypeStatic(), canvases);
    for (Object* canvas : canvases)
        static_cast<Canvas*>(canvas)->DropBatches();
}

void DestroyCanvasManager()
{
    TOVAN_DELETE(s_CanvasManager, kMemRenderer);
    // Clearing the pointer lets callers that test GetCanvasManager for null skip their work, and
    // lets CreateCanvasManager build a new instance later.
    s_CanvasManager = nullptr;
}
