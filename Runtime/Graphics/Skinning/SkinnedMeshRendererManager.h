#pragma once
// One slot per skinned renderer in the renderer scene. The manager answers which skinned renderers
// must have their render matrix and bounds recomputed every frame although their own transform
// did not move (the bones move on their own), and which are visible and must be skinned.
//
// For the job path it keeps, per renderer, a hierarchy cache (where its bones sit in their
// transform hierarchy); a cache is dropped whenever the hierarchy or the renderer's settings
// change and rebuilt before the next update. Renderers without a valid cache are updated on the
// main thread.
//
// Mutations on the main thread only; during the renderer update jobs read the caches.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Transfer/InstanceID.h"

class SkinnedMeshRenderer;
struct AABB;
struct SkinnedHierarchyCache;
struct TransformAccess;

class SkinnedMeshRendererManager
{
public:
    SkinnedMeshRendererManager();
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
    // Drops the renderer's cache: its mesh, bones or root bone changed.
    void InvalidateCache(SkinnedMeshRenderer& renderer);
    void SetLocalBounds(SkinnedMeshRenderer& renderer, const AABB& bounds);

    // Builds the cache of every slot that has none (renderers whose bounds are still dirty wait
    // for their first main-thread update).
    void RebuildInvalidCaches();
    void RebuildCache(int32_t slot);
    // Null when the slot's cache is invalid.
    const SkinnedHierarchyCache* GetCache(int32_t slot) const { return m_Caches[size_t(slot)]; }
    // Every cache whose root is the given game object is dropped (its subtree changed layout).
    void OnCacheRootChanged(InstanceID rootObject);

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
    // Brings every due renderer up to date and empties the due set: renderers with a valid cache
    // on jobs, the others on the calling thread meanwhile; returns after every job finished.
    // Slots set in skip (skipWords words) were already updated this frame and are left out.
    void UpdateDueRenderers(int32_t frameIndex, void* sceneBounds, const uint32_t* skip = nullptr, int32_t skipWords = 0);
    // The bit the kind-1 (renderer transform) and kind-15 (cache root subtree) systems watch.
    int32_t GetRendererTransformSystem() const { return m_RendererTransformSystem; }
    int32_t GetCacheRootSystem() const { return m_CacheRootSystem; }

private:
    static bool TestBit(const dynamic_array<uint32_t>& bits, int32_t slot) { return (bits[size_t(slot) >> 5] >> (slot & 31)) & 1u; }
    static void SetBit(dynamic_array<uint32_t>& bits, int32_t slot, bool value);
    void RecomputeNeedsPerFrame(int32_t slot);
    void RegisterCache(int32_t slot, SkinnedHierarchyCache* cache);
    void UnregisterCache(int32_t slot);
    void InvalidateSlot(int32_t slot);
    // The slot's cache dropped from its chain and freed; interest bits left alone.
    void UnlinkCache(int32_t slot);
    bool ChainHasRoot(InstanceID root) const;
    static void SetTransformInterest(InstanceID gameObject, int32_t system, bool interested);
    static void OnRendererTransformChanged(const TransformAccess* transforms, uint32_t count);
    static void OnSkinnedHierarchyChanged(const TransformAccess* transforms, uint32_t count);

    dynamic_array<SkinnedMeshRenderer*> m_Renderers;
    dynamic_array<int32_t> m_FreeSlots;
    dynamic_array<uint32_t> m_Visible;
    dynamic_array<uint32_t> m_UpdateWhenOffscreen;
    dynamic_array<uint32_t> m_NeedsPerFrame;
    dynamic_array<uint32_t> m_Due;
    int32_t m_NeedsPerFrameCount = 0;
    dynamic_array<SkinnedHierarchyCache*> m_Caches;
    dynamic_array<int32_t> m_NextInBucket;
    static const int32_t kBucketCount = 1024;
    int32_t m_BucketHeads[kBucketCount];
    int32_t m_RendererTransformSystem = -1;
    int32_t m_CacheRootSystem = -1;

    static SkinnedMeshRendererManager* s_Instance;
};
