#pragma once
// Up to 64 systems that cache data derived from transforms register here, each with one bit.
// Every transform slot keeps which systems watch it (interestBits) and which of them have a
// change pending (changedBits); a system asks in bulk, once a frame or when it needs to, for the
// transforms that changed since it last asked. The query walks only the blocks on the dirty list,
// as jobs, and clears what it reports.
//
// Registration, interest changes, marking and queueing happen on the main thread without locks.
// During a gather each job owns a disjoint range of the dirty list; the only shared writes are the
// output's atomic fetch-adds. Nobody may mark or query while a gather runs.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/Transform/TransformAccess.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

// Change kinds, the flag bits passed to RegisterSystem and GetInterestMask.
enum TransformChangeKind : uint32_t
{
    kTransformPositionChange = 0x01,
    kTransformRotationChange = 0x02,
    kTransformScaleChange = 0x04,
    kTransformRendererUpdateChange = 0x08,
    kTransformParentChange = 0x10,
    kTransformSiblingOrderChange = 0x20,
    kTransformAnimationWriteChange = 0x40,
    kTransformChangeKindCount = 7,
};

class TransformChangeDispatch
{
public:
    static const int32_t kMaxSystems = 64;

    // Called on worker threads with batches of at most 32 changed transforms.
    typedef void (*BatchCallback)(void* userData, uint32_t jobIndex, const TransformAccess* transforms, const uint64_t* masks, uint32_t count);
    typedef void (*CompletionCallback)(void* userData);

    // The one instance, made by a runtime initialiser of order -2 (before every system that
    // registers with it at order 0) or on first use, whichever comes first.
    static TransformChangeDispatch& Get();
    static bool Exists();
    static void DestroyInstance();

    // 0..63, or -1 with an error when all 64 are taken.
    int32_t RegisterSystem(uint32_t kindFlags);
    // Releases the system, clears its bit in every live block (so a later registration of the same
    // index starts clean) and sets the handle to -1. -1 does nothing.
    void UnregisterSystem(int32_t& handle);
    uint64_t GetInterestMask(uint32_t kindFlags) const;
    // Systems whose pending changes never put a block on the dirty list (the Transform's hasChanged).
    void SetQueueExemptMask(uint64_t mask) { m_QueueExemptMask = mask; }
    uint64_t GetQueueExemptMask() const { return m_QueueExemptMask; }

    void SetSystemInterested(TransformAccess access, int32_t system, bool interested);
    bool IsSystemInterested(TransformAccess access, int32_t system) const;
    void SetChangedBits(TransformAccess access, uint64_t mask, bool set);

    // Most calls find the block queued already (every write of a frame queues its block) or
    // holding only exempt changes, so that answer is given inline. The changed mask is asked
    // first: it sits in the line a pose write reads anyway, the list index one line before it.
    void QueueHierarchy(TransformHierarchy* hierarchy)
    {
        if (hierarchy != nullptr && (hierarchy->combinedChangedMask & ~m_QueueExemptMask) != 0 && hierarchy->dirtyListIndex == -1)
            QueueUnqueuedHierarchy(hierarchy);
    }
    void RemoveHierarchy(TransformHierarchy* hierarchy);
    void InitHierarchyMasks(TransformHierarchy* hierarchy) const;
    uint32_t GetDirtyHierarchyCount() const { return uint32_t(m_DirtyList.size()); }
    TransformHierarchy* GetDirtyHierarchy(uint32_t i) const { return m_DirtyList[i]; }

    // Block bookkeeping of TransformHierarchy::Create and Destroy.
    void AddLiveHierarchy(TransformHierarchy* hierarchy);
    void RemoveLiveHierarchy(TransformHierarchy* hierarchy);

    uint32_t GetAndClearChangedTransforms(int32_t system, dynamic_array<TransformAccess>& out);
    uint32_t GetAndClearChangedTransformsAndMasks(uint64_t systemMask, dynamic_array<TransformAccess>& out, dynamic_array<uint64_t>& masks);
    bool AnyChangedAndClear(uint64_t systemMask);
    void ProcessChangedInJobs(uint64_t systemMask, BatchCallback batch, void* userData, CompletionCallback completion);

    TransformChangeDispatch();

private:
    void QueueUnqueuedHierarchy(TransformHierarchy* hierarchy);
    struct Gather;
    void RunGather(uint64_t systemMask, BatchCallback output, void* userData);
    uint64_t SumTransformCountsMeeting(uint64_t mask) const;
    void ClearSystemInLiveBlocks(uint64_t bit);

    dynamic_array<TransformHierarchy*> m_DirtyList;
    dynamic_array<TransformHierarchy*> m_LiveHierarchies;
    uint64_t m_InterestMasks[kTransformChangeKindCount];
    uint64_t m_UsedSystems;
    uint64_t m_QueueExemptMask;
};
