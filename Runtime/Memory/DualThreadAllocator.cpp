/*
 * Routes memory requests by size and by calling thread. Small blocks go to an optional bucket
 * allocator; what it does not serve goes to one heap member for the main thread and another for
 * the remaining threads. A release follows the block's owner, but a block of the main member
 * released elsewhere is queued in a list created on first need. The main thread empties that queue
 * when it next allocates from the heaps, or during frame maintenance and cleanup.
 */
#include "Runtime/Memory/DualThreadAllocator.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/FailureReport.h"
#include "Runtime/Threads/Mutex.h"
#include <cstring>
#include <new>

// Blocks of the main member released by other threads, waiting for the main thread. The array
// belongs to the thread member, which is locked and so may be used from any thread.
struct DualThreadAllocator::DelayedFreeList
{
    void** blocks = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    // Set under the mutex but read without it, so the main thread can skip locking while nothing
    // waits.
    std::atomic<bool> pending{false};
    BaseAllocator* mainAllocator;
    BaseAllocator* threadAllocator;
    // Guards blocks, count and capacity; FreeArray and Grow expect the caller to hold it.
    Mutex mutex;

    DelayedFreeList(BaseAllocator* main, BaseAllocator* thread) : mainAllocator(main), threadAllocator(thread) {}

    void FreeArray()
    {
        threadAllocator->Deallocate(blocks);
        blocks = nullptr;
        count = 0;
        capacity = 0;
    }

    bool Grow()
    {
        // Capacity goes from 0 to 128, then doubles to 256, 512 and so on. On the first call
        // blocks is null, so Reallocate has to act as a plain allocation.
        uint32_t newCapacity = capacity * 2 < 128 ? 128 : capacity * 2;
        void* grown = threadAllocator->Reallocate(blocks, newCapacity * sizeof(void*), 16);
        if (grown == nullptr)
            return false;
        blocks = static_cast<void**>(grown);
        capacity = newCapacity;
        return true;
    }
};

// One lock for creating the lists of every family: creation is rare and races only between
// the first releases from different threads.
static Mutex& DelayedFreeCreationMutex()
{
    // Placement new into static storage registers no destructor, and the language runs a local
    // static's initialisation once even when threads arrive together.
    alignas(Mutex) static char storage[sizeof(Mutex)];
    // Never destroyed: threads may still release blocks while the process exits.
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

// bucketAllocator may be null, in which case all requests go to the heap members.
DualThreadAllocator::DualThreadAllocator(const char* name, BaseAllocator* bucketAllocator, DynamicHeapAllocator* mainMember, DynamicHeapAllocator* threadMember)
    : BaseAllocator(name)
    , m_BucketAllocator(bucketAllocator)
    , m_MainAllocator(mainMember)
    , m_ThreadAllocator(threadMember)
    , m_DelayedFrees(nullptr)
{
}

// Depends on the calling thread alone, so it does not tell which member owns a given block.
BaseAllocator* DualThreadAllocator::CurrentAllocator() const
{
    return IsMainThread() ? m_MainAllocator : m_ThreadAllocator;
}

BaseAllocator* DualThreadAllocator::OtherAllocator() const
{
    return IsMainThread() ? m_ThreadAllocator : m_MainAllocator;
}

bool DualThreadAllocator::UsesBucket(size_t size, size_t alignment) const
{
    return m_BucketAllocator != nullptr && alignment <= kBucketMaxAlignment && size <= kBucketMaxSize;
}

void* DualThreadAllocator::Allocate(size_t size, size_t alignment)
{
    if (UsesBucket(size, alignment))
    {
        // Null here means the buckets declined, for example because their memory is used up, and
        // the heaps take over.
        if (void* p = m_BucketAllocator->Allocate(size, alignment))
            return p;
    }
    return AllocateFromHeaps(size, alignment);
}

void* DualThreadAllocator::AllocateFromHeaps(size_t size, size_t alignment)
{
    if (!IsMainThread())
        return m_ThreadAllocator->Allocate(size, alignment);
    // Queued blocks are released first, so their memory can already serve this request.
    if (m_DelayedFrees.load(std::memory_order_acquire) != nullptr)
        ProcessDelayedFrees();
    return m_MainAllocator->Allocate(size, alignment);
}

bool DualThreadAllocator::TryDeallocate(void* p)
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
    {
        m_BucketAllocator->Deallocate(p);
        return true;
    }
    return TryDeallocateFromHeaps(p);
}

// On the main thread false means neither member owns the block. On other threads the result is
// always true, even though a queued block is released only later.
bool DualThreadAllocator::TryDeallocateFromHeaps(void* p)
{
    if (IsMainThread())
        return m_MainAllocator->TryDeallocate(p) || m_ThreadAllocator->TryDeallocate(p);
    if (m_ThreadAllocator->TryDeallocate(p))
        return true;
    // Anything the thread member does not own is taken as the main member's.
    QueueDelayedFree(p);
    return true;
}

void DualThreadAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

void* DualThreadAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }

    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
    {
        if (UsesBucket(size, alignment))
        {
            if (void* resized = m_BucketAllocator->Reallocate(p, size, alignment))
                return resized;
        }
        // Reached when the new size or alignment does not fit the buckets, or when they could not
        // resize. If this fails too, the old block stays valid.
        void* moved = Allocate(size, alignment);
        if (moved == nullptr)
            return nullptr;
        // This is the element size, not the size once requested: with buckets 16 bytes apart, a
        // 20-byte block sits in a 32-byte element, and growing it to 200 bytes copies 32.
        size_t oldSize = m_BucketAllocator->GetPtrSize(p);
        memcpy(moved, p, oldSize < size ? oldSize : size);
        m_BucketAllocator->Deallocate(p);
        return moved;
    }

    // A heap block stays on the heaps even when it shrinks to a bucket size, because the member is
    // called directly from here on.
    BaseAllocator* current = CurrentAllocator();
    if (current->Contains(p))
        return current->Reallocate(p, size, alignment);

    // The block belongs to the other member, so it moves to the calling thread's one. The copy
    // must precede Deallocate, which off the main thread queues a main-member block.
    size_t oldSize = OtherAllocator()->GetPtrSize(p);
    void* moved = current->Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return moved;
}

bool DualThreadAllocator::Contains(const void* p) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
        return true;
    return CurrentAllocator()->Contains(p) || OtherAllocator()->Contains(p);
}

size_t DualThreadAllocator::GetPtrSize(const void* p) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
        return m_BucketAllocator->GetPtrSize(p);
    BaseAllocator* current = CurrentAllocator();
    if (current->Contains(p))
        return current->GetPtrSize(p);
    return OtherAllocator()->GetPtrSize(p);
}

bool DualThreadAllocator::CheckIntegrity()
{
    bool sound = m_ThreadAllocator->CheckIntegrity();
    // The main member is checked only on its own thread, so elsewhere the result covers the thread
    // member alone. Calling it before testing sound makes the check run even after the first one
    // failed.
    if (IsMainThread())
        sound = m_MainAllocator->CheckIntegrity() && sound;
    return sound;
}

// This and the statistics below cover the two heap members only; bucket memory is not included.
size_t DualThreadAllocator::GetAllocatedMemorySize() const
{
    return m_MainAllocator->GetAllocatedMemorySize() + m_ThreadAllocator->GetAllocatedMemorySize();
}

size_t DualThreadAllocator::GetReservedMemorySize() const
{
    return m_MainAllocator->GetReservedMemorySize() + m_ThreadAllocator->GetReservedMemorySize();
}

size_t DualThreadAllocator::GetPeakAllocatedMemorySize() const
{
    // The members may peak at different times, so this is an upper bound: peaks of 10 MB beside 2
    // and later 8 MB beside 3 give 18, though the totals were 12 and 11.
    return m_MainAllocator->GetPeakAllocatedMemorySize() + m_ThreadAllocator->GetPeakAllocatedMemorySize();
}

size_t DualThreadAllocator::GetAllocatorOverhead() const
{
    return m_MainAllocator->GetAllocatorOverhead() + m_ThreadAllocator->GetAllocatorOverhead();
}

int32_t DualThreadAllocator::GetNumberOfAllocations() const
{
    return m_MainAllocator->GetNumberOfAllocations() + m_ThreadAllocator->GetNumberOfAllocations();
}

size_t DualThreadAllocator::GetDelayedFreeCount() const
{
    DelayedFreeList* list = m_DelayedFrees.load(std::memory_order_acquire);
    if (list == nullptr)
        return 0;
    Mutex::AutoLock lock(list->mutex);
    return list->count;
}

void DualThreadAllocator::QueueDelayedFree(void* p)
{
    DelayedFreeList* list = m_DelayedFrees.load(std::memory_order_acquire);
    if (list == nullptr)
    {
        Mutex::AutoLock lock(DelayedFreeCreationMutex());
        // Another thread may have created the list while this one waited for the lock. The release
        // store below pairs with the acquire loads, so whoever sees the pointer sees a constructed
        // list.
        list = m_DelayedFrees.load(std::memory_order_acquire);
        if (list == nullptr)
        {
            list = TOVAN_NEW(DelayedFreeList, kMemManager)(m_MainAllocator, m_ThreadAllocator);
            m_DelayedFrees.store(list, std::memory_order_release);
        }
    }
    Mutex::AutoLock lock(list->mutex);
    if (list->count == list->capacity && !list->Grow())
    {
        // The block stays allocated: losing a few bytes beats releasing a main-thread block here.
        LOW_LEVEL_ERROR("Could not queue a block for release on the main thread.");
        return;
    }
    list->blocks[list->count++] = p;
    list->pending.store(true, std::memory_order_release);
}

void DualThreadAllocator::ProcessDelayedFrees()
{
    DelayedFreeList* list = m_DelayedFrees.load(std::memory_order_acquire);
    // Missing a block queued at this very moment only delays its release to a later call.
    if (list == nullptr || !list->pending.load(std::memory_order_acquire))
        return;
    Mutex::AutoLock lock(list->mutex);
    // Relaxed is enough because the flag is set and cleared under the same mutex. The array keeps
    // its capacity for the next blocks.
    list->pending.store(false, std::memory_order_relaxed);
    for (uint32_t i = 0; i < list->count; ++i)
        m_MainAllocator->Deallocate(list->blocks[i]);
    list->count = 0;
}

// Must run on the main thread, since it releases blocks straight into the main member;
// ThreadCleanup checks that.
void DualThreadAllocator::DestroyDelayedFreeList()
{
    DelayedFreeList* list = m_DelayedFrees.exchange(nullptr, std::memory_order_acq_rel);
    if (list == nullptr)
        return;
    {
        // The lock has to end before the list is deleted, because the mutex lives inside it.
        Mutex::AutoLock lock(list->mutex);
        for (uint32_t i = 0; i < list->count; ++i)
            m_MainAllocator->Deallocate(list->blocks[i]);
        list->FreeArray();
    }
    TOVAN_DELETE(list, kMemManager);
}

void DualThreadAllocator::ThreadCleanup()
{
    if (IsMainThread())
        DestroyDelayedFreeList();
}

// Without cleanup the list and its array are kept for the next frame. With it the list is
// destroyed, and a later release from another thread creates a new one.
void DualThreadAllocator::FrameMaintenance(bool cleanup)
{
    // The main member may only be touched by the main thread.
    if (!IsMainThread())
        return;
    ProcessDelayedFrees();
    if (cleanup)
    {
        DelayedFreeList* list = m_DelayedFrees.load(std::memory_order_acquire);
        if (list != nullptr)
        {
            Mutex::AutoLock lock(list->mutex);
            list->FreeArray();
        }
        ThreadCleanup();
    }
}
