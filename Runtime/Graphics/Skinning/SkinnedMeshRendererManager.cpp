/*
 * Keeps the world matrices and bounds of skinned renderers current and picks the ones to skin. At
 * each full update, flagged slots join the due set, missing hierarchy caches are rebuilt, and
 * transform-change jobs update the renderers that moved. The finish step then handles what those
 * jobs deferred and the due slots they did not cover. Caches are chained by the instance ID of
 * their root, so a change under a root finds the caches to drop. Interest bits on transforms must
 * match the registered caches, which is why registering and unregistering go through one pair of
 * methods.
 */
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererManager.h"
#include <algorithm>
#include <atomic>
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Skinning/SkinnedHierarchyCache.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendering.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"

// Null before Initialize and after Shutdown. The free functions and dispatch callbacks below test
// for that, so an update that runs without a manager still works, with renderers going through the
// deferred path.
SkinnedMeshRendererManager* SkinnedMeshRendererManager::s_Instance = nullptr;

namespace
{
// One bit set per job of the transform-change dispatch: the slots that job already brought up to
// date, so that the per-frame pass skips them. Each job writes only its own row.
const int32_t kJobRows = kMaxJobRanges;

// The update's job data: the shared stamp and bounds, the renderers whose own transform changed
// but that have no cache (their update resolves bone references, which only the main thread may
// do, so the jobs only collect them for the finish step), and the rows of updated slots.
struct SkinnedUpdateRecord
{
    // Both prepare functions set the stamp to -1. The value is read again when the record is used,
    // so code that runs between must not rely on the one set there.
    RendererUpdateJobData base;
    SkinnedMeshRenderer** deferred;
    // Counts claims, not stored entries: it can run past capacity, so readers must clamp it.
    std::atomic<int32_t> deferredCount;
    int32_t capacity;
    // False for the update of a single renderer: the per-frame set waits for the full update.
    bool perFramePass;
    // Words per row; the rows (kJobRows x words) exist only with the per-frame pass.
    int32_t rowWords;
    // Allocated without being cleared. A row holds meaningful bits only once its rowInUse flag is
    // set.
    uint32_t* rows;
    bool rowInUse[kJobRows];
};

// The renderer's record from its cache when it has one, else through its own main-thread update
// (which alone may resolve bone references).
void UpdateOne(SkinnedMeshRenderer& renderer, const SkinnedHierarchyCache* cache, int32_t frameIndex, AABB* sceneBounds)
{
    // Copied by value because the update below overwrites the world matrix, and the
    // previous-transform record needs the matrix from before it.
    const Matrix4x4f saved = renderer.GetRendererData().worldMatrix;
    if (cache != nullptr)
        UpdateTransformFromCache(*cache, renderer.GetRendererDataForWrite());
    else
        renderer.UpdateTransformInfo();
    renderer.RecordPreviousTransform(frameIndex, saved);
    if (renderer.GetSceneHandle() != kInvalidSceneHandle && sceneBounds != nullptr)
        sceneBounds[renderer.GetSceneHandle()] = renderer.GetRendererData().worldBounds;
}

const SkinnedHierarchyCache* CacheOf(const SkinnedMeshRenderer& renderer)
{
    // A null result covers three cases: no manager, a renderer without a slot (index -1), and a
    // slot whose cache was dropped. Callers treat them alike and fall back to the main-thread
    // update.
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    const int32_t slot = renderer.GetManagerIndex();
    return manager != nullptr && slot >= 0 ? manager->GetCache(slot) : nullptr;
}

// Robert Jenkins' 32-bit integer hash.
uint32_t HashInstanceID(InstanceID id)
{
    // The cast makes negative IDs well defined, and the unsigned sums below wrap by design.
    // Callers mask the result with kBucketCount - 1, which needs a power-of-two bucket count: 1024
    // gives the mask 1023.
    uint32_t a = uint32_t(id);
    a = (a + 0x7ed55d16) + (a << 12);
    a = (a ^ 0xc761c23c) ^ (a >> 19);
    a = (a + 0x165667b1) + (a << 5);
    a = (a + 0xd3a2646c) ^ (a << 9);
    a = (a + 0xfd7046c5) + (a << 3);
    a = (a ^ 0xb55a4f09) ^ (a >> 16);
    return a;
}

// One job's slice of two parallel arrays: renderers[i] belongs with caches[i]. The arrays are
// borrowed, so they must outlive the job.
struct UpdateJobData
{
    SkinnedMeshRenderer* const* renderers;
    const SkinnedHierarchyCache* const* caches;
    int32_t count;
    int32_t frameIndex;
    AABB* sceneBounds;
};

void UpdateRenderersJob(void* userData)
{
    const UpdateJobData& data = *static_cast<const UpdateJobData*>(userData);
    for (int32_t i = 0; i < data.count; ++i)
        UpdateOne(*data.renderers[i], data.caches[i], data.frameIndex, data.sceneBounds);
}

void* PrepareUpdate(RendererScene& scene, MemLabelIdentifier label)
{
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    // Has to come before the jobs start, as they read the caches without locking. A slot that
    // still has no cache afterwards takes the deferred or the slow path.
    if (manager != nullptr)
        manager->RebuildInvalidCaches();
    SkinnedUpdateRecord* record = TOVAN_NEW(SkinnedUpdateRecord, label)();
    // Rounded up to whole words: 70 slots need (70 + 31) / 32 = 3 words per row, so row 2 starts
    // at word 6. With no slots there are no rows at all.
    record->rowWords = manager != nullptr ? (manager->GetSlotCount() + 31) / 32 : 0;
    record->rows = record->rowWords > 0
        ? static_cast<uint32_t*>(TOVAN_MALLOC(label, sizeof(uint32_t) * size_t(record->rowWords) * kJobRows))
        : nullptr;
    std::fill(record->rowInUse, record->rowInUse + kJobRows, false);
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

void* PrepareSingleUpdate(RendererScene& scene, Renderer& renderer, MemLabelIdentifier label)
{
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    const int32_t slot = static_cast<SkinnedMeshRenderer&>(renderer).GetManagerIndex();
    // Builds just this renderer's cache, since the other slots are not part of a single update.
    if (manager != nullptr && slot >= 0 && manager->GetCache(slot) == nullptr)
        manager->RebuildCache(slot);
    SkinnedUpdateRecord* record = TOVAN_NEW(SkinnedUpdateRecord, label)();
    record->base.sceneBounds = scene.GetBounds();
    record->base.frameStamp = -1;
    record->capacity = 1;
    record->deferred = static_cast<SkinnedMeshRenderer**>(TOVAN_MALLOC(label, sizeof(SkinnedMeshRenderer*)));
    // Without rows the collecting step records no updated slots, and the finish step, with
    // perFramePass false, does not look for them.
    record->rowWords = 0;
    record->rows = nullptr;
    std::fill(record->rowInUse, record->rowInUse + kJobRows, false);
    record->deferredCount.store(0, std::memory_order_relaxed);
    record->perFramePass = false;
    return record;
}

void CollectChangedRenderers(void* data, uint32_t row, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    SkinnedUpdateRecord& record = *static_cast<SkinnedUpdateRecord*>(data);
    // Stays null for a single update or a row number beyond the table. Renderers are still updated
    // then, but the per-frame pass is not told and may update them again.
    uint32_t* updated = nullptr;
    if (record.rows != nullptr && row < uint32_t(kJobRows))
    {
        updated = record.rows + size_t(row) * size_t(record.rowWords);
        // The row is cleared on its first use only. A later call with the same row must keep the
        // bits that earlier batches set.
        if (!record.rowInUse[row])
        {
            std::fill(updated, updated + record.rowWords, 0u);
            record.rowInUse[row] = true;
        }
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        Renderer* renderer = FindRendererOfType(transforms[i], kRendererSkinnedMesh);
        if (renderer == nullptr)
            continue;
        SkinnedMeshRenderer& skinned = static_cast<SkinnedMeshRenderer&>(*renderer);
        if (const SkinnedHierarchyCache* cache = CacheOf(skinned))
        {
            UpdateOne(skinned, cache, record.base.frameStamp, record.base.sceneBounds);
            const int32_t slot = skinned.GetManagerIndex();
            // The row was sized from the slot count at prepare time, so a slot beyond it is not
            // recorded. Slot 37 sets bit 5 of word 1.
            if (updated != nullptr && slot < record.rowWords * 32)
                updated[slot >> 5] |= 1u << (slot & 31);
            continue;
        }
        // The atomic add gives each caller a different index, so two jobs cannot write the same
        // entry. Relaxed order is enough for that uniqueness but publishes nothing else, so the
        // list may be read only after the jobs are done.
        const int32_t at = record.deferredCount.fetch_add(1, std::memory_order_relaxed);
        if (at < record.capacity)
            record.deferred[at] = static_cast<SkinnedMeshRenderer*>(renderer);
    }
}

void FinishUpdate(void* data, MemLabelIdentifier label)
{
    SkinnedUpdateRecord* record = static_cast<SkinnedUpdateRecord*>(data);
    const int32_t count = std::min(record->deferredCount.load(std::memory_order_relaxed), record->capacity);
    // The null cache sends these renderers through UpdateTransformInfo, which has to run on the
    // main thread, so this function does too.
    for (int32_t i = 0; i < count; ++i)
        UpdateOne(*record->deferred[i], nullptr, record->base.frameStamp, record->base.sceneBounds);
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    if (record->perFramePass && manager != nullptr)
    {
        // Slots a transform-change job already updated this frame are left out.
        dynamic_array<uint32_t> skip(kMemTempAlloc);
        // Merges the rows into one set: if row 0 marked slot 0 and row 3 marked slot 1, the first
        // word becomes 3. Unused rows are passed over because their memory was never initialized.
        skip.resize_initialized(size_t(record->rowWords), 0u);
        for (int32_t row = 0; row < kJobRows; ++row)
            if (record->rowInUse[row])
                for (int32_t w = 0; w < record->rowWords; ++w)
                    skip[size_t(w)] |= record->rows[size_t(row) * size_t(record->rowWords) + size_t(w)];
        manager->UpdateDueRenderers(record->base.frameStamp, record->base.sceneBounds, skip.data(), int32_t(skip.size()));
    }
    if (record->rows != nullptr)
        TOVAN_FREE(label, record->rows);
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
    TransformHierarchyChangeDispatch& dispatch = TransformHierarchyChangeDispatch::Get();
    // The returned indices are kept because they are needed twice more: to set and clear interest
    // bits on transforms, and to unregister at shutdown.
    s_Instance->m_RendererTransformSystem = dispatch.RegisterSystem(kHierarchyAccessChanged, &OnRendererTransformChanged);
    s_Instance->m_CacheRootSystem = dispatch.RegisterSystem(
        kHierarchyAccessChanged | kHierarchyChildrenChanged | kHierarchyParentChanged | kHierarchyWillDestroy, &OnSkinnedHierarchyChanged);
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
    // Unregistering a system leaves its bits on the transforms: they are cleared with the caches,
    // so that a system registered later in the same place is not told about these transforms.
    for (size_t slot = 0; slot < s_Instance->m_Renderers.size(); ++slot)
    {
        // Runs while the systems are still registered and the renderer is still in its slot, since
        // clearing the interest bits needs both the system index and the renderer's transform.
        s_Instance->UnregisterCache(int32_t(slot));
        if (SkinnedMeshRenderer* renderer = s_Instance->m_Renderers[slot])
            renderer->SetManagerIndex(-1);
    }
    TransformHierarchyChangeDispatch& dispatch = TransformHierarchyChangeDispatch::Get();
    dispatch.UnregisterSystem(s_Instance->m_RendererTransformSystem);
    dispatch.UnregisterSystem(s_Instance->m_CacheRootSystem);
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->SetPreUpdateCallback(kRendererSkinnedMesh, nullptr);
    TOVAN_DELETE(s_Instance, kMemDefault);
    s_Instance = nullptr;
}

SkinnedMeshRendererManager::SkinnedMeshRendererManager()
{
    // -1 ends a chain. Zero would not do, because it is a valid slot.
    std::fill(m_BucketHeads, m_BucketHeads + kBucketCount, -1);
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
    // Freed slots are reused last in, first out, which keeps the arrays from growing.
    // RemoveRenderer has already emptied such a slot's cache, chain link and bits.
    if (!m_FreeSlots.empty())
    {
        slot = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    else
    {
        slot = int32_t(m_Renderers.size());
        m_Renderers.push_back(nullptr);
        m_Caches.push_back(nullptr);
        m_NextInBucket.push_back(-1);
        // The four bit sets grow together, so a word index valid for one is valid for all.
        // FlagPerFrameRenderers depends on this. The 33rd slot adds the second word.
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
    // Must precede clearing m_Renderers, because UnregisterCache finds the transform whose
    // interest bit it clears through that entry.
    UnregisterCache(slot);
    SetBit(m_Visible, slot, false);
    SetBit(m_UpdateWhenOffscreen, slot, false);
    SetBit(m_Due, slot, false);
    m_Renderers[size_t(slot)] = nullptr;
    // With the entry now null this yields false, which also takes the slot out of the per-frame
    // count if it was in it.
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
    // The cache goes even when the flag keeps its value. RefreshRenderer relies on this: it passes
    // the current setting to drop the cache and have the root bone looked at again.
    InvalidateSlot(slot);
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
    // The counter moves only when the bit flips, so it stays equal to the number of set bits.
    // Showing a renderer that already has a root bone changes neither.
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
    // Renderers with a cloth are skinned by the cloth's own pass.
    size_t kept = 0;
    // Compacts in place: kept never passes the element being read, so nothing unread is
    // overwritten. For A, B with a cloth, and C, the array becomes A, C and kept ends at 2.
    for (SkinnedMeshRenderer* renderer : visible)
        if (renderer->GetCloth() == nullptr)
            visible[kept++] = renderer;
    visible.resize_uninitialized(kept);
    if (!visible.empty())
        SkinSkinnedMeshRenderers(visible.data(), uint32_t(visible.size()));
}

void SkinnedMeshRendererManager::FlagPerFrameRenderers()
{
    if (m_NeedsPerFrameCount == 0)
        return;
    // Adds to the due set without clearing it, so slots already due stay due until
    // UpdateDueRenderers empties the words.
    for (size_t w = 0; w < m_Due.size(); ++w)
        m_Due[w] |= m_NeedsPerFrame[w];
}

void SkinnedMeshRendererManager::UpdateDueRenderers(int32_t frameIndex, void* sceneBounds, const uint32_t* skip, int32_t skipWords)
{
    AABB* bounds = static_cast<AABB*>(sceneBounds);
    dynamic_array<SkinnedMeshRenderer*> fast(kMemTempAlloc);
    dynamic_array<const SkinnedHierarchyCache*> fastCaches(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> slow(kMemTempAlloc);
    for (size_t word = 0; word < m_Due.size(); ++word)
    {
        const uint32_t skipped = int32_t(word) < skipWords ? skip[word] : 0u;
        // Visits the set bits from lowest to highest, as bits &= bits - 1 removes the lowest. In
        // word 1, bits 3 and 5 give slots 35 and 37. The loop ends at zero, for which
        // __builtin_ctz is undefined.
        for (uint32_t bits = m_Due[word] & ~skipped; bits != 0; bits &= bits - 1)
        {
            const size_t slot = word * 32 + size_t(__builtin_ctz(bits));
            SkinnedMeshRenderer* renderer = slot < m_Renderers.size() ? m_Renderers[slot] : nullptr;
            if (renderer == nullptr)
                continue;
            if (m_Caches[slot] != nullptr)
            {
                fast.push_back(renderer);
                fastCaches.push_back(m_Caches[slot]);
            }
            else
                slow.push_back(renderer);
        }
        // Clears the skipped bits too: those renderers are up to date, and a leftover bit would
        // make them due again next time.
        m_Due[word] = 0;
    }

    JobRange ranges[kMaxJobRanges];
    const uint32_t workers = JobSystemExists() ? GetJobWorkerCount() : 0;
    const int32_t jobCount = workers == 0 ? 0 : SplitIntoJobRangesForWorkers(ranges, int32_t(fast.size()), 1, workers);
    UpdateJobData jobs[kMaxJobRanges];
    JobFence fences[kMaxJobRanges];
    // With no workers, or no ranges to hand out, the whole list runs here. An empty list makes the
    // call do nothing.
    if (jobCount == 0)
    {
        const UpdateJobData all{fast.data(), fastCaches.data(), int32_t(fast.size()), frameIndex, bounds};
        UpdateRenderersJob(const_cast<UpdateJobData*>(&all));
    }
    else
    {
        JobBatch batch(kJobNoDefaultDependency, -1);
        for (int32_t j = 0; j < jobCount; ++j)
        {
            jobs[j] = UpdateJobData{fast.data() + ranges[j].start, fastCaches.data() + ranges[j].start, int32_t(ranges[j].count), frameIndex, bounds};
            batch.ScheduleJob(fences[j], &UpdateRenderersJob, &jobs[j], JobFence());
        }
        batch.KickJobs();
    }
    // Renderers without a cache resolve their bones on this thread while the jobs run; no job
    // touches them.
    for (SkinnedMeshRenderer* renderer : slow)
        UpdateOne(*renderer, nullptr, frameIndex, bounds);
    // The jobs point into the local arrays, so every fence must be waited for before this function
    // returns.
    for (int32_t j = jobCount - 1; j >= 0; --j)
        SyncJobFence(fences[j]);
}

// ---- Hierarchy caches ----------------------------------------------------------------------------

void SkinnedMeshRendererManager::InvalidateCache(SkinnedMeshRenderer& renderer)
{
    if (renderer.GetManagerIndex() >= 0)
        InvalidateSlot(renderer.GetManagerIndex());
}

void SkinnedMeshRendererManager::InvalidateSlot(int32_t slot)
{
    UnregisterCache(slot);
}

void SkinnedMeshRendererManager::SetLocalBounds(SkinnedMeshRenderer& renderer, const AABB& bounds)
{
    const int32_t slot = renderer.GetManagerIndex();
    // Patches the cache in place, since new bounds do not change where the bones sit. Without a
    // cache nothing is stored here.
    if (slot >= 0 && m_Caches[size_t(slot)] != nullptr)
        m_Caches[size_t(slot)]->localBounds = bounds;
}

void SkinnedMeshRendererManager::RebuildInvalidCaches()
{
    for (size_t slot = 0; slot < m_Renderers.size(); ++slot)
        if (m_Renderers[slot] != nullptr && m_Caches[slot] == nullptr)
            RebuildCache(int32_t(slot));
}

void SkinnedMeshRendererManager::RebuildCache(int32_t slot)
{
    SkinnedMeshRenderer* renderer = m_Renderers[size_t(slot)];
    // Skips a free slot, a slot that already has a cache, which would otherwise leak, and a
    // renderer with dirty bounds. If the build returns null, the slot stays without a cache and is
    // tried again at the next rebuild.
    if (renderer == nullptr || m_Caches[size_t(slot)] != nullptr || renderer->IsAABBDirty())
        return;
    if (SkinnedHierarchyCache* cache = BuildSkinnedHierarchyCache(*renderer))
        RegisterCache(slot, cache);
}

bool SkinnedMeshRendererManager::ChainHasRoot(InstanceID root) const
{
    // Different roots can share a bucket, so the ID itself has to be compared as well.
    for (int32_t at = m_BucketHeads[HashInstanceID(root) & (kBucketCount - 1)]; at != -1; at = m_NextInBucket[size_t(at)])
        if (m_Caches[size_t(at)]->rootInstanceID == root)
            return true;
    return false;
}

void SkinnedMeshRendererManager::SetTransformInterest(InstanceID gameObject, int32_t system, bool interested)
{
    if (gameObject == kInstanceIDNone || system < 0)
        return;
    // Only a loaded root can carry the bit: no load is started for it.
    Object* object = FindObjectInIdMap(gameObject);
    GameObject* go = object != nullptr && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr;
    Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    if (transform != nullptr)
        transform->SetHierarchySystemInterested(system, interested);
}

void SkinnedMeshRendererManager::RegisterCache(int32_t slot, SkinnedHierarchyCache* cache)
{
    m_Caches[size_t(slot)] = cache;
    // Tested before the slot is linked, so it asks whether an earlier cache has this root. Only
    // the first one needs to set the bit on the root.
    if (!ChainHasRoot(cache->rootInstanceID))
        SetTransformInterest(cache->rootInstanceID, m_CacheRootSystem, true);
    const TransformAccess own = cache->rendererTransform;
    if (m_RendererTransformSystem >= 0)
        own.hierarchy->SetHierarchySystemInterested(own.index, m_RendererTransformSystem, true);
    int32_t& head = m_BucketHeads[HashInstanceID(cache->rootInstanceID) & (kBucketCount - 1)];
    m_NextInBucket[size_t(slot)] = head;
    head = slot;
}

void SkinnedMeshRendererManager::UnlinkCache(int32_t slot)
{
    SkinnedHierarchyCache* cache = m_Caches[size_t(slot)];
    // Walks the links rather than the slots, so the head and a middle entry are removed alike. In
    // the chain 5, 2, 7, unlinking 2 stops at the link of 5 and writes 7 there. The root ID must
    // be unchanged since registration, or the wrong bucket is searched.
    int32_t* link = &m_BucketHeads[HashInstanceID(cache->rootInstanceID) & (kBucketCount - 1)];
    while (*link != -1 && *link != slot)
        link = &m_NextInBucket[size_t(*link)];
    if (*link == slot)
        *link = m_NextInBucket[size_t(slot)];
    m_NextInBucket[size_t(slot)] = -1;
    m_Caches[size_t(slot)] = nullptr;
    DestroySkinnedHierarchyCache(cache);
}

void SkinnedMeshRendererManager::UnregisterCache(int32_t slot)
{
    SkinnedHierarchyCache* cache = m_Caches[size_t(slot)];
    if (cache == nullptr)
        return;
    // Read first because UnlinkCache destroys the cache. The chain is tested after the unlink, so
    // the root keeps its bit as long as another cache still uses it.
    const InstanceID root = cache->rootInstanceID;
    UnlinkCache(slot);
    if (!ChainHasRoot(root))
        SetTransformInterest(root, m_CacheRootSystem, false);
    // The renderer's own transform may have moved since the cache was built: clear the bit
    // where the transform is now.
    SkinnedMeshRenderer* renderer = m_Renderers[size_t(slot)];
    Transform* transform = renderer != nullptr && renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObject().QueryTransform() : nullptr;
    if (transform != nullptr && m_RendererTransformSystem >= 0)
        transform->SetHierarchySystemInterested(m_RendererTransformSystem, false);
}

void SkinnedMeshRendererManager::OnCacheRootChanged(InstanceID rootObject)
{
    // Starts again from the bucket head after each removal, because unlinking resets the removed
    // slot's next index to -1. Every round removes one cache, so the loop ends.
    for (;;)
    {
        int32_t found = -1;
        for (int32_t at = m_BucketHeads[HashInstanceID(rootObject) & (kBucketCount - 1)]; at != -1; at = m_NextInBucket[size_t(at)])
            if (m_Caches[size_t(at)]->rootInstanceID == rootObject)
            {
                found = at;
                break;
            }
        if (found == -1)
            break;
        UnregisterCache(found);
    }
    // Also clears a bit left on an object that no cache names as its root, a case in which the
    // loop removes nothing.
    SetTransformInterest(rootObject, m_CacheRootSystem, false);
}

void SkinnedMeshRendererManager::OnRendererTransformChanged(const TransformAccess* transforms, uint32_t count)
{
    if (s_Instance == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (Renderer* renderer = FindRendererOfType(transforms[i], kRendererSkinnedMesh))
            s_Instance->InvalidateCache(static_cast<SkinnedMeshRenderer&>(*renderer));
}

void SkinnedMeshRendererManager::OnSkinnedHierarchyChanged(const TransformAccess* transforms, uint32_t count)
{
    if (s_Instance == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Caches are keyed by the root's game object, not its transform, so the ID is looked up
        // through the transform. Entries without a transform or game object are passed over.
        Transform* transform = transforms[i].hierarchy->mainThreadTransforms[transforms[i].index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (go != nullptr)
            s_Instance->OnCacheRootChanged(go->GetInstanceID());
    }
}
