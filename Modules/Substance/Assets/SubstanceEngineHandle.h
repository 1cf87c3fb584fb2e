#pragma once
// The counted record of one engine handle of linked materials, shared by the data blocks of the
// materials linked together and by every request copy of them.
//
// Threads: references are taken and dropped on the main thread and on the generation worker.
// The record is destroyed on the main thread only (the generation system forgets the handle
// there): a last release on another thread hands the destruction to the main queue.
#include <atomic>
#include <cstdint>

struct SubstanceKitHandle;

struct SubstanceEngineHandle
{
    void* linkedData = nullptr;
    SubstanceKitHandle* engineHandle = nullptr;
    std::atomic<int32_t> referenceCount{0};
    std::atomic<int32_t> runningComputations{0};
    uint8_t linkedDataNotOwned = 0;
    int32_t generatingCacheStep = 0;
    int32_t idleCacheStep = 4;

    // A new record, counting no reference yet (the creator takes the first); 32-byte aligned,
    // null when memory runs out.
    static SubstanceEngineHandle* Create();
    void AddReference() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // The idle step takes the value; the generating step follows it (0 -> 1, 1 -> 2, 2 and 3 -> 3,
    // anything else -> 0).
    void SetCacheSize(int32_t value);
};

// Releases the engine handle, forgets the record in the generation system, frees the linked data
// (unless not owned) and the record. Main thread.
void DestroyEngineHandleRecord(SubstanceEngineHandle* record);
// Test hook: called by DestroyEngineHandleRecord with the record about to be freed.
extern void (*g_OnEngineHandleRecordDestroyed)(SubstanceEngineHandle* record);
