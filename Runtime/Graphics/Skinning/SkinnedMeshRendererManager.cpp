#include "Runtime/Graphics/Skinning/SkinnedMeshRendererManager.h"
#include <algorithm>
#include <atomic>
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendering.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

SkinnedMeshRendererManager* SkinnedMeshRendererManager::s_Instance = nullptr;

namespace
{
// The update's job data: the shared stamp and bounds, then the renderers whose own transform
// changed. Their updates resolve bone references, which only the main thread may do, so the jobs
// only collect them for the finish step.
struct SkinnedUpdateRecord
{
    RendererUpdateJobData base;
    SkinnedMeshRenderer** deferred;
    std::atomic<int32_t> deferredCount;
    int32_t capacity;
    // False for the update of a single renderer: the per-frame set waits for the full update.
    bool perFramePass;
};

void UpdateOne(SkinnedMeshRenderer& renderer, int32_t frameIndex, AABB* sceneBounds)
{
    const Matrix4x4f saved = renderer.GetRendererData().worldMatrix;
    renderer.UpdateTransformInfo();
    renderer.RecordPreviousTransform(frameIndex, saved);
    if (renderer.GetSceneHandle() != kInvalidSceneHandle && sceneBounds != nullptr)
        sceneBounds[renderer.GetSceneHandle()] = renderer.GetRendererData().worldBounds;
}

void* PrepareUpdate(RendererScene& scene, MemLabelIdentifier label)
{
    SkinnedUpdateRecord* record = TOVAN_NEW(SkinnedUpdateRecord, label)();
    record->base.sceneBounds = scene.GetBounds();
    record->base.frameStamp = -1;
    record->capacity = std::max<int32_t>(int32_t(scene.GetNodeCount()), 1);
    record->deferred = record->capacity > 0
        ? static_cast<SkinnedMeshRenderer**>(TOVAN_MALLOC(label, sizeof(SkinnedMeshRenderer*) * size_t(record->capacity)))
        : nullptr;
    record->deferredCount.store(0, std::memory_order_relaxed);
    record->perFramePass = true;
    return record;
}

void* PrepareSingleUpdate(RendererScene& scene, Renderer&, MemLabelIdentifier label)
{
    SkinnedUpdateRecord* record = static_cast<SkinnedUpdateRecord*>(PrepareUpdate(scene, label));
    record->perFramePass = false;
    return record;
}

void CollectChangedRenderers(void* data, uint32_t, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    SkinnedUpdateRecord& record = *static_cast<SkinnedUpdateRecord*>(data);
    for (uint32_t i = 0; i < count; ++i)
    {
        Renderer* renderer = FindRendererOfType(transforms[i], kRendererSkinnedMesh);
        if (renderer == nullptr)
            continue;
        const int32_t at = record.deferredCount.fetch_add(1, std::memory_order_relaxed);
        if (at < record.capacity)
            record.deferred[at] = static_cast<SkinnedMeshRenderer*>(renderer);
    }
}

void FinishUpdate(void* data, MemLabelIdentifier label)
{
    SkinnedUpdateRecord* record = static_cast<SkinnedUpdateRecord*>(data);
    const int32_t count = std::min(record->deferredCount.load(std::memory_order_relaxed), record->capacity);
    for (int32_t i = 0; i < count; ++i)
        UpdateOne(*record->deferred[i], record->base.frameStamp, record->base.sceneBounds);
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    if (record->perFramePass && manager != nullptr)
        manager->UpdateDueRenderers(record->base.frameStamp, record->base.sceneBounds);
    if (record->deferred != nullptr)
        TOVAN_FREE(label, record->deferred);
    TOVAN_DELETE(record, label);
}

void FlagPerFrame(RendererScene&, uint32_t)
{
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->FlagPerFrameRenderers();
}
}

void SkinnedMeshRendererManager::Initialize()
{
    if (s_Instance != nullptr)
        return;
    s_Instance = TOVAN_NEW(SkinnedMeshRendererManager, kMemDefault)();
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
    {
        updates->RegisterRendererType(kRendererSkinnedMesh, &CollectChangedRenderers, &PrepareUpdate, &PrepareSingleUpdate, &FinishUpdate);
        updates->SetPreUpdateCallback(kRendererSkinnedMesh, &FlagPerFrame);
    }
}

void SkinnedMeshRendererManager::Shutdown()
{
    if (s_Instance == nullptr)
        return;
    for (SkinnedMeshRenderer* renderer : s_Instance->m_Renderers)
        if (renderer != nullptr)
            renderer->SetManagerIndex(-1);
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->SetPreUpdateCallback(kRendererSkinnedMesh, nullptr);
    TOVAN_DELETE(s_Instance, kMemDefault);
    s_Instance = nullptr;
}

void SkinnedMeshRendererManager::SetBit(dynamic_array<uint32_t>& bits, int32_t slot, bool value)
{
    const uint32_t mask = 1u << (slot & 31);
    if (value)
        bits[size_t(slot) >> 5] |= mask;
    else
        bits[size_t(slot) >> 5] &= ~mask;
}

void SkinnedMeshRendererManager::AddRenderer(SkinnedMeshRenderer& renderer)
{
    if (renderer.GetManagerIndex() >= 0)
        return;
    int32_t slot;
    if (!m_FreeSlots.empty())
    {
        slot = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    else
    {
        slot = int32_t(m_Renderers.size());
        m_Renderers.push_back(nullptr);
        const size_t words = (m_Renderers.size() + 31) / 32;
        for (dynamic_array<uint32_t>* bits : {&m_Visible, &m_UpdateWhenOffscreen, &m_NeedsPerFrame, &m_Due})
            while (bits->size() < words)
                bits->push_back(0u);
    }
    m_Renderers[size_t(slot)] = &renderer;
    renderer.SetManagerIndex(slot);
    SetBit(m_Visible, slot, false);
    SetBit(m_Due, slot, false);
    SetBit(m_UpdateWhenOffscreen, slot, renderer.GetUpdateWhenOffscreen());
    RecomputeNeedsPerFrame(slot);
}

void SkinnedMeshRendererManager::RemoveRenderer(SkinnedMeshRenderer& renderer)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (slot < 0)
        return;
    SetBit(m_Visible, slot, false);
    SetBit(m_UpdateWhenOffscreen, slot, false);
    SetBit(m_Due, slot, false);
    m_Renderers[size_t(slot)] = nullptr;
    RecomputeNeedsPerFrame(slot);
    m_FreeSlots.push_back(slot);
    renderer.SetManagerIndex(-1);
}

void SkinnedMeshRendererManager::SetVisible(SkinnedMeshRenderer& renderer, bool visible)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (slot < 0)
        return;
    SetBit(m_Visible, slot, visible);
    RecomputeNeedsPerFrame(slot);
}

void SkinnedMeshRendererManager::SetUpdateWhenOffscreen(SkinnedMeshRenderer& renderer, bool update)
{
    const int32_t slot = renderer.GetManagerIndex();
    if (slot < 0)
        return;
    SetBit(m_UpdateWhenOffscreen, slot, update);
    RecomputeNeedsPerFrame(slot);
}

void SkinnedMeshRendererManager::RefreshRenderer(SkinnedMeshRenderer& renderer)
{
    SetUpdateWhenOffscreen(renderer, renderer.GetUpdateWhenOffscreen());
}

void SkinnedMeshRendererManager::RecomputeNeedsPerFrame(int32_t slot)
{
    const SkinnedMeshRenderer* renderer = m_Renderers[size_t(slot)];
    const bool needs = renderer != nullptr
        && (TestBit(m_Visible, slot) || TestBit(m_UpdateWhenOffscreen, slot) || renderer->GetRootBoneID() != kInstanceIDNone);
    if (needs == TestBit(m_NeedsPerFrame, slot))
        return;
    SetBit(m_NeedsPerFrame, slot, needs);
    m_NeedsPerFrameCount += needs ? 1 : -1;
}

void SkinnedMeshRendererManager::CollectVisibleRenderers(dynamic_array<SkinnedMeshRenderer*>& out) const
{
    out.clear();
    for (size_t slot = 0; slot < m_Renderers.size(); ++slot)
        if (m_Renderers[slot] != nullptr && TestBit(m_Visible, int32_t(slot)))
            out.push_back(m_Renderers[slot]);
}

void SkinnedMeshRendererManager::SkinVisibleRenderers()
{
    dynamic_array<SkinnedMeshRenderer*> visible(kMemTempAlloc);
    CollectVisibleRenderers(visible);
    if (!visible.empty())
        SkinSkinnedMeshRenderers(visible.data(), uint32_t(visible.size()));
}

void SkinnedMeshRendererManager::FlagPerFrameRenderers()
{
    if (m_NeedsPerFrameCount == 0)
        return;
    for (size_t w = 0; w < m_Due.size(); ++w)
        m_Due[w] |= m_NeedsPerFrame[w];
}

void SkinnedMeshRendererManager::UpdateDueRenderers(int32_t frameIndex, void* sceneBounds)
{
    for (size_t slot = 0; slot < m_Renderers.size(); ++slot)
    {
        if (!TestBit(m_Due, int32_t(slot)))
            continue;
        SetBit(m_Due, int32_t(slot), false);
        if (SkinnedMeshRenderer* renderer = m_Renderers[slot])
            UpdateOne(*renderer, frameIndex, static_cast<AABB*>(sceneBounds));
    }
}
