#pragma once
// The process-wide memory manager: routes every memory label to one of a fixed set of named
// allocators. Until the main thread activates it, everything is served by a thread-safe
// fallback heap; the manager and every allocator it creates live in a static arena inside the
// program image and are never destroyed.
//
// The entry points in MemoryMacros.h are the usual way in; this header is for the player's
// start-up and per-frame code, the profiler's statistics and tests.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryMacros.h"

class BaseAllocator;
class BucketAllocator;
class DualThreadAllocator;
class TLSAllocator;

// What the player's start-up decides about the memory manager, handed over at activation. The
// memory manager sits below the command line; Core's MemoryOptionsFromCommandLine reads these
// from "-debugallocator [0|1]".
struct MemoryOptions
{
    // Every label goes to the guard allocator, which maps each block on its own pages.
    bool debugAllocator = false;
    // The guard allocator's protection mode: 0, 1, or 2 (the default, when no value is given).
    int32_t debugAllocatorProtection = 2;
};

class MemoryManager
{
public:
    static const int kMaxAllocators = 16;
    static const size_t kMainThreadTempAllocatorSize = 1048576;
    static const size_t kMinimumTempAllocatorRequestedSize = 1048576;

    MemoryManager();

    // Activates routing with the given options and gives the main thread its temporary
    // allocator. Main thread only, after its id has been recorded; once activated, later calls
    // only give the thread its temporary allocator.
    void InitializeMainThread(const MemoryOptions& options = MemoryOptions());
    // Start of every engine thread (the main thread's first call activates the manager with the
    // default options).
    void ThreadInitialize(size_t tempAllocatorSize);
    // End of every engine thread other than the main thread.
    void ThreadCleanup();
    // Once per frame with false; once at shutdown with true.
    void FrameMaintenance(bool cleanup);
    // Maintenance of the calling thread's temporary allocator only.
    void TempAllocatorFrameMaintenance();

    [[nodiscard]] void* Allocate(size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line);
    [[nodiscard]] void* Reallocate(void* p, size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line);
    void Deallocate(void* p, MemLabelIdentifier label);

    // The label under which memory that other threads may release is allocated: the thread-safe
    // counterpart of the label's allocator when it has one, else the label itself.
    MemLabelIdentifier ResolveLabel(MemLabelIdentifier label) const;
    // The fallback heap when it owns p, else the calling thread's temporary allocator when it
    // owns p, else null.
    BaseAllocator* FindAllocatorOwningPointer(const void* p) const;
    bool TempAllocatorOwns(const void* p) const;

    // Memory the engine holds outside its own allocators (a graphics driver's device memory),
    // counted under a label of its own so that it is reported beside the heap's: the holder adds
    // each allocation's bytes and removes them when it frees it. Any thread; labels outside the
    // engine's are ignored. Not part of the totals below, which are the heap's.
    void RegisterExternalAllocation(MemLabelIdentifier label, size_t size);
    void UnregisterExternalAllocation(MemLabelIdentifier label, size_t size);
    size_t GetExternalAllocatedMemory(MemLabelIdentifier label) const;

    size_t GetTotalAllocatedMemory() const;
    size_t GetTotalReservedMemory() const;
    size_t GetTotalUnusedReservedMemory() const;
    size_t GetTempAllocatorSize() const;
    // Refused below 1 MB, or when the calling thread has no temporary allocator.
    [[nodiscard]] bool SetTempAllocatorRequestedSize(size_t size);

    bool IsActive() const { return m_Active; }
    int GetAllocatorCount() const { return m_NumAllocators; }
    // The n-th registered allocator, null outside the range.
    BaseAllocator* GetAllocator(int index) const;
    // The allocator that serves label (out-of-range labels: the default allocator's).
    BaseAllocator* GetAllocatorForLabel(MemLabelIdentifier label) const;
    BaseAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }
    // The family that serves label when it asks the bucket allocator first for small blocks, else
    // null (also for labels outside the range and before activation). With the two below, the
    // entry points' way past the manager's own checks for the commonest requests.
    DualThreadAllocator* SmallBlocksFamilyFor(MemLabelIdentifier label) const
    {
        return uint32_t(label) < uint32_t(kMemLabelCount) ? m_Routes[label].family : nullptr;
    }
    BucketAllocator* GetBucketAllocator() const { return m_BucketAllocator; }
    // What Allocate does when the allocator it asked returned null: the out-of-memory report,
    // unless the request may fail.
    void ReportFailedAllocation(size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line);

    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

private:
    struct LabelRoute
    {
        BaseAllocator* allocator;
        MemLabelIdentifier companion;  // 0 = none
        // The allocator when it is a family over the bucket allocator, which it asks first for
        // small blocks, else null. The manager then goes to the bucket allocator itself, and to
        // the family's heaps when that declined, without the calls and questions in between.
        DualThreadAllocator* family;
    };

    void ActivateMainThreadAllocators(const MemoryOptions& options);
    void CreateDefaultAllocators();
    void CreateDebugAllocator(int32_t protectionMode);
    void RegisterAllocator(BaseAllocator* allocator, BaseAllocator* mainMember, BaseAllocator* threadMember);
    void RouteLabel(MemLabelIdentifier label, BaseAllocator* allocator, MemLabelIdentifier companion);
    MemLabelIdentifier CheckedLabel(MemLabelIdentifier label) const;
    BaseAllocator* RouteAllocator(MemLabelIdentifier label) const;
    bool SmallBlocksFirst(MemLabelIdentifier label) const;
    BaseAllocator* FindOwner(const void* p) const;
    void* MoveBlock(void* p, size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line);
    void ReportOutOfMemory(size_t size, size_t alignment, MemLabelIdentifier label, const char* file, int line);

    int32_t m_NumAllocators;
    bool m_MainThreadInitialized;
    bool m_Active;
    bool m_DebugAllocatorMode;
    // The per-thread temporary allocators, once they exist.
    TLSAllocator* m_TLSAllocator;
    BucketAllocator* m_BucketAllocator;
    BaseAllocator* m_FallbackAllocator;
    BaseAllocator* m_Allocators[kMaxAllocators];
    BaseAllocator* m_MainAllocators[kMaxAllocators];
    BaseAllocator* m_ThreadAllocators[kMaxAllocators];
    LabelRoute m_Routes[kMemLabelCount];
};

// The singleton, constructed in the static arena on first use (static initialisation, one thread).
MemoryManager& CreateMemoryManager();
extern MemoryManager* g_MemoryManager;
inline MemoryManager& GetMemoryManager()
{
    return __builtin_expect(g_MemoryManager != nullptr, 1) ? *g_MemoryManager : CreateMemoryManager();
}

// Size overflow guard shared by every entry point: false (and the overflow message logged as an
// error, or as a warning when the allocation may fail) when size + alignment + 64 KB would not
// fit into 64 bits.
[[nodiscard]] bool CheckAllocationSize(size_t size, size_t alignment, AllocateOptions options);
// The alignment every allocation gets: a power of two, at least 16.
size_t EffectiveAlignment(size_t alignment);
