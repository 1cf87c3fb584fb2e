#pragma once
// One slot per skinned renderer in the renderer scene. The manager answers which skinned renderers
// must have their render matrix and bounds recomputed every frame although their own transform
// did not move (the bones move on their own), and which are visible and must be skinned.
//
// Main thread only; the renderer update calls its hooks from the main thread.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class SkinnedMeshRenderer;

class SkinnedMeshRendererManager
{
public:
    // Creates the manager and registers the skinned renderer type with the renderer update manager.
    static void Initialize();
    static void Shutdown();
    static SkinnedMeshRendererManager* Get() { return s_Instance; }

    void AddRenderer(SkinnedMeshRenderer& renderer);
    void RemoveRenderer(SkinnedMeshRenderer& renderer);
    void SetVisible(SkinnedMeshRenderer& renderer, bool visible);
    void SetUpdateWhenOffscreen(SkinnedMeshRenderer& renderer, bool update);
    // Re-reads the root bone and the update-when-offscreen setting.
    void RefreshRenderer(SkinnedMeshRenderer& renderer);

    // Visible renderers in slot order.
    void CollectVisibleRenderers(dynamic_array<SkinnedMeshRenderer*>& out) const;
    // Skins every visible renderer (the player loop's skinning step).
    void SkinVisibleRenderers();

    // Renderers that need an update every frame: visible, updated offscreen or with a root bone.
    bool NeedsPerFrameUpdate(int32_t slot) const { return TestBit(m_NeedsPerFrame, slot); }
    int32_t GetNeedsPerFrameCount() const { return m_NeedsPerFrameCount; }
    int32_t GetSlotCount() const { return int32_t(m_Renderers.size()); }

    // The renderer update's hooks for the skinned renderer type.
    void FlagPerFrameRenderers();
    // Brings every due renderer up to date on the main thread and empties the due set.
    void UpdateDueRenderers(int32_t frameIndex, void* sceneBounds);

private:
    static bool TestBit(const dynamic_array<uint32_t>& bits, int32_t slot) { return (bits[size_t(slot) >> 5] >> (slot & 31)) & 1u; }
    static void SetBit(dynamic_array<uint32_t>& bits, int32_t slot, bool value);
    void RecomputeNeedsPerFrame(int32_t slot);

    dynamic_array<SkinnedMeshRenderer*> m_Renderers;
    dynamic_array<int32_t> m_FreeSlots;
    dynamic_array<uint32_t> m_Visible;
    dynamic_array<uint32_t> m_UpdateWhenOffscreen;
    dynamic_array<uint32_t> m_NeedsPerFrame;
    dynamic_array<uint32_t> m_Due;
    int32_t m_NeedsPerFrameCount = 0;

    static SkinnedMeshRendererManager* s_Instance;
};
