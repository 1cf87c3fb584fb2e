#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Memory/TLSF.h"
#include "Runtime/Threads/FailureReport.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>

namespace
{
const size_t kSystemAlignment = 16;
const int kLargeAllocationAttempts = 5;
const uint8_t kPaddingFill = 0xAA;

inline int FindLastSet(size_t value) { return 63 - __builtin_clzll(value); }

bool AlignUpChecked(size_t size, size_t alignment, size_t& out)
{
    if (size > SIZE_MAX - (alignment - 1))
        return false;
    out = (size + alignment - 1) & ~(alignment - 1);
    return true;
}

// Rounds to the alignment, then above 32 bytes to a step of at most one thirty-second of the
// size, so that similar sizes share free lists and freed blocks are reused.
bool RoundRequestSize(size_t size, size_t alignment, size_t& rounded)
{
    if (!AlignUpChecked(size, alignment, rounded))
        return false;
    if (rounded > 32)
    {
        size_t step = size_t(1) << FindLastSet(rounded / 32);
        if (!AlignUpChecked(rounded, step, rounded))
            return false;
    }
    return true;
}

// Thread members are shared by every thread but the main one and hold their lock only for one
// heap operation: waiters spin briefly before they sleep.
class ConditionalLock
{
public:
    ConditionalLock(Mutex& mutex, bool lock) : m_Mutex(lock ? &mutex : nullptr) { if (m_Mutex) m_Mutex->LockAfterBriefSpin(); }
    ~ConditionalLock() { if (m_Mutex) m_Mutex->Unlock(); }
    ConditionalLock(const ConditionalLock&) = delete;
    ConditionalLock& operator=(const ConditionalLock&) = delete;

private:
    Mutex* m_Mutex;
};

void SleepSeconds(double seconds)
{
    timespec ts;
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long((seconds - double(ts.tv_sec)) * 1e9);
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}
}

DynamicHeapAllocator::DynamicHeapAllocator(size_t poolBlockSize, size_t smallSizeSplit, bool locked, const char* name)
    : BaseAllocator(name)
    , m_SmallSizeSplit(smallSizeSplit)
    , m_Locked(locked)
    , m_PoolBlockSize(poolBlockSize)
    , m_LargeAllocations(nullptr)
{
    m_SmallPools = Pool{&m_SmallPools, &m_SmallPools, nullptr, nullptr, 0, 0};
    m_MainPools = Pool{&m_MainPools, &m_MainPools, nullptr, nullptr, 0, 0};
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    ReleaseAll();
}

void DynamicHeapAllocator::ReleaseAll()
{
    Mutex::AutoLock lock(m_Mutex);
    for (Pool* list : {&m_SmallPools, &m_MainPools})
    {
        while (list->next != list)
        {
            Pool* pool = list->next;
            list->next = pool->next;
            free(pool->memory);
            free(pool);
        }
        list->prev = list;
        MirrorFirstPool(list);
    }
    while (m_LargeAllocations)
    {
        LargeAllocation* large = m_LargeAllocations;
        m_LargeAllocations = large->next;
        free(large->raw);
        free(large);
    }
}

bool DynamicHeapAllocator::ShouldLockForLookup() const
{
    return m_Locked || !IsMainThread();
}

int DynamicHeapAllocator::GetPoolCount() const
{
    ConditionalLock lock(m_Mutex, ShouldLockForLookup());
    int count = 0;
    for (const Pool* list : {&m_SmallPools, &m_MainPools})
        for (const Pool* pool = list->next; pool != list; pool = pool->next)
            ++count;
    return count;
}

// A list's head holds a copy of its first pool's heap and range (nothing while the list is
// empty). Threads that share a locked heap take turns, and each of them changes the first pool's
// record (its live count): the copy spares every operation the wait for that record before the
// heap's own work can start.
void DynamicHeapAllocator::MirrorFirstPool(Pool* list)
{
    const Pool* first = list->next;
    list->heap = first != list ? first->heap : nullptr;
    list->memory = first != list ? first->memory : nullptr;
    list->size = first != list ? first->size : 0;
}

DynamicHeapAllocator::Pool* DynamicHeapAllocator::FindPool(const void* p, TlsfHeap** heap) const
{
    const char* c = static_cast<const char*>(p);
    for (const Pool* list : {&m_SmallPools, &m_MainPools})
    {
        const char* firstBegin = static_cast<const char*>(list->memory);
        if (firstBegin != nullptr && c >= firstBegin && c < firstBegin + list->size)
        {
            if (heap)
                *heap = list->heap;
            return list->next;
        }
        for (Pool* pool = list->next->next; pool != list; pool = pool->next)
        {
            const char* begin = static_cast<const char*>(pool->memory);
            if (c >= begin && c < begin + pool->size)
            {
                if (heap)
                    *heap = pool->heap;
                return pool;
            }
        }
    }
    return nullptr;
}

DynamicHeapAllocator::LargeAllocation* DynamicHeapAllocator::FindLarge(const void* p) const
{
    for (LargeAllocation* large = m_LargeAllocations; large; large = large->next)
        if (large->user == p)
            return large;
    return nullptr;
}

void DynamicHeapAllocator::MoveToFront(Pool* list, Pool* pool)
{
    if (list->next == pool)
        return;
    Mutex::AutoLock lock(m_Mutex);
    pool->prev->next = pool->next;
    pool->next->prev = pool->prev;
    pool->next = list->next;
    pool->prev = list;
    list->next->prev = pool;
    list->next = pool;
    MirrorFirstPool(list);
}

DynamicHeapAllocator::Pool* DynamicHeapAllocator::CreatePool(Pool* list, size_t size)
{
    size_t poolSize = m_PoolBlockSize;
    void* memory = nullptr;
    for (;;)
    {
        if (poolSize <= TlsfHeap::MinimumPoolSize() || poolSize > size_t(INT32_MAX))
            return nullptr;
        memory = memalign(kSystemAlignment, poolSize);
        if (memory)
            break;
        poolSize /= 2;
        if (size * 2 >= poolSize)
            return nullptr;
    }
    Pool* pool = static_cast<Pool*>(malloc(sizeof(Pool)));
    TlsfHeap* heap = pool ? TlsfHeap::Create(memory, poolSize) : nullptr;
    if (heap == nullptr)
    {
        free(pool);
        free(memory);
        return nullptr;
    }
    pool->heap = heap;
    pool->memory = memory;
    pool->size = int32_t(poolSize);
    pool->liveBlocks = 0;
    {
        Mutex::AutoLock lock(m_Mutex);
        pool->next = list->next;
        pool->prev = list;
        list->next->prev = pool;
        list->next = pool;
        MirrorFirstPool(list);
    }
    AddReservedMemorySingleWriter(poolSize);
    return pool;
}

void DynamicHeapAllocator::DestroyPool(Pool* pool)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        pool->prev->next = pool->next;
        pool->next->prev = pool->prev;
        for (Pool* list : {&m_SmallPools, &m_MainPools})
        {
            if (pool->prev == list)
                MirrorFirstPool(list);
        }
    }
    RemoveReservedMemorySingleWriter(size_t(pool->size));
    free(pool->memory);
    free(pool);
}

// The first pool could not serve the request (or the list is empty).
void* DynamicHeapAllocator::AllocateFromOtherPools(Pool* list, size_t size, size_t rounded, size_t alignment)
{
    if (size >= m_PoolBlockSize / 4)
        return nullptr;

    for (Pool* pool = list->next == list ? list : list->next->next; pool != list; pool = pool->next)
    {
        if (void* p = pool->heap->AllocateAligned(alignment, rounded))
        {
            ++pool->liveBlocks;
            MoveToFront(list, pool);
            return p;
        }
    }
    if (size * 2 >= m_PoolBlockSize)
        return nullptr;
    Pool* pool = CreatePool(list, size);
    if (pool == nullptr)
        return nullptr;
    void* p = pool->heap->AllocateAligned(alignment, rounded);
    if (p == nullptr)
    {
        DestroyPool(pool);
        return nullptr;
    }
    ++pool->liveBlocks;
    return p;
}

void* DynamicHeapAllocator::AllocateLarge(size_t size, size_t alignment)
{
    size_t rawSize = 0;
    if (__builtin_add_overflow(size, alignment + 7, &rawSize))
    {
        LOW_LEVEL_FATAL("Size overflow in allocator.");
        return nullptr;
    }
    void* raw = nullptr;
    for (int attempt = 1; attempt <= kLargeAllocationAttempts; ++attempt)
    {
        raw = memalign(kSystemAlignment, rawSize);
        if (raw)
            break;
        if (attempt == kLargeAllocationAttempts)
        {
            LOW_LEVEL_CONSOLE("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n", (unsigned long long)size);
            return nullptr;
        }
        LOW_LEVEL_CONSOLE("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n", attempt, (unsigned long long)size);
        SleepSeconds(attempt * 0.05);
    }
    LargeAllocation* large = static_cast<LargeAllocation*>(malloc(sizeof(LargeAllocation)));
    if (large == nullptr)
    {
        free(raw);
        LOW_LEVEL_CONSOLE("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n", (unsigned long long)size);
        return nullptr;
    }

    // The header word before the user pointer holds size << 1 and a padding flag; with padding,
    // the 32-bit word before the header holds its length and the rest of it reads 0xAA.
    char* rawBytes = static_cast<char*>(raw);
    uintptr_t afterHeader = reinterpret_cast<uintptr_t>(rawBytes + sizeof(uint64_t));
    char* user = reinterpret_cast<char*>((afterHeader + alignment - 1) & ~uintptr_t(alignment - 1));
    char* header = user - sizeof(uint64_t);
    const size_t padding = size_t(header - rawBytes);
    uint64_t headerWord = uint64_t(size) << 1;
    if (padding != 0)
    {
        memset(rawBytes, kPaddingFill, padding);
        uint32_t length = uint32_t(padding);
        memcpy(header - sizeof(uint32_t), &length, sizeof(length));
        headerWord |= 1;
    }
    memcpy(header, &headerWord, sizeof(headerWord));

    large->raw = raw;
    large->user = user;
    large->rawSize = rawSize;
    large->size = size;
    {
        Mutex::AutoLock lock(m_Mutex);
        large->next = m_LargeAllocations;
        m_LargeAllocations = large;
    }
    RegisterAllocationSingleWriter(size, rawSize - size);
    AddReservedMemorySingleWriter(size);
    return user;
}

void* DynamicHeapAllocator::Allocate(size_t size, size_t alignment)
{
    // The request's own arithmetic needs no lock: threads that share this heap wait only for
    // the pool work.
    size_t rounded = 0;
    if (!RoundRequestSize(size, alignment, rounded))
    {
        LOW_LEVEL_FATAL("Size overflow in allocator.");
        return nullptr;
    }
    Pool* list = rounded < m_SmallSizeSplit ? &m_SmallPools : &m_MainPools;
    ConditionalLock lock(m_Mutex, m_Locked);
    // Most requests are served by the list's first pool.
    void* p = size < m_PoolBlockSize && list->heap != nullptr ? list->heap->AllocateAligned(alignment, rounded) : nullptr;
    if (p != nullptr)
        ++list->next->liveBlocks;
    else
        p = AllocateFromOtherPools(list, size, rounded, alignment);
    if (p != nullptr)
    {
        RegisterAllocationSingleWriter(TlsfHeap::BlockSize(p), 0);
        return p;
    }
    return AllocateLarge(size, alignment);
}

bool DynamicHeapAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    ConditionalLock lock(m_Mutex, m_Locked);
    TlsfHeap* heap = nullptr;
    if (Pool* pool = FindPool(p, &heap))
    {
        const size_t size = TlsfHeap::BlockSize(p);
        heap->Free(p);
        RegisterDeallocationSingleWriter(size, 0);
        // An empty pool goes back to the system at once.
        if (--pool->liveBlocks == 0)
            DestroyPool(pool);
        return true;
    }

    LargeAllocation* found = nullptr;
    {
        Mutex::AutoLock listLock(m_Mutex);
        for (LargeAllocation** link = &m_LargeAllocations; *link; link = &(*link)->next)
        {
            if ((*link)->user == p)
            {
                found = *link;
                *link = found->next;
                break;
            }
        }
    }
    if (found == nullptr)
        return false;
    RegisterDeallocationSingleWriter(found->size, found->rawSize - found->size);
    RemoveReservedMemorySingleWriter(found->size);
    free(found->raw);
    free(found);
    return true;
}

void DynamicHeapAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

void* DynamicHeapAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    ConditionalLock lock(m_Mutex, m_Locked);
    size_t oldSize = 0;
    if (Pool* pool = FindPool(p))
    {
        oldSize = TlsfHeap::BlockSize(p);
        size_t request = 0;
        if (AlignUpChecked(size, alignment, request))
        {
            if (void* resized = pool->heap->ReallocateAligned(p, alignment, request))
            {
                RegisterResizeSingleWriter(oldSize, TlsfHeap::BlockSize(resized));
                return resized;
            }
        }
    }
    else if (LargeAllocation* large = FindLarge(p))
    {
        oldSize = large->size;
    }
    else
    {
        LOW_LEVEL_ASSERT_MSG(false, "Reallocating a block that this allocator does not own");
        return nullptr;
    }

    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, p, oldSize < size ? oldSize : size);
    TryDeallocate(p);
    return moved;
}

bool DynamicHeapAllocator::Contains(const void* p) const
{
    ConditionalLock lock(m_Mutex, ShouldLockForLookup());
    return FindPool(p) != nullptr || FindLarge(p) != nullptr;
}

size_t DynamicHeapAllocator::GetPtrSize(const void* p) const
{
    ConditionalLock lock(m_Mutex, ShouldLockForLookup());
    if (FindPool(p))
        return TlsfHeap::BlockSize(p);
    uint64_t header;
    memcpy(&header, static_cast<const char*>(p) - sizeof(header), sizeof(header));
    return size_t(header >> 1);
}

static void CountUsedBlock(void*, size_t, bool used, void* user)
{
    if (used)
        ++*static_cast<int*>(user);
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    Mutex::AutoLock lock(m_Mutex);
    int errors = 0;
    for (const Pool* list : {&m_SmallPools, &m_MainPools})
    {
        for (const Pool* pool = list->next; pool != list; pool = pool->next)
        {
            errors += pool->heap->CheckConsistency();
            int used = 0;
            pool->heap->WalkPool(&CountUsedBlock, &used);
            if (used != pool->liveBlocks)
                ++errors;
        }
    }
    return errors == 0;
}
