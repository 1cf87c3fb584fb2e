#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Memory/TLSF.h"
#include "Runtime/Threads/FailureReport.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <new>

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

void SleepSeconds(double seconds)
{
    timespec ts;
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long((seconds - double(ts.tv_sec)) * 1e9);
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}
}

// The steps of every allocation and release: calls to them would cost a good part of what they do.
#define HEAP_HOT __attribute__((always_inline)) inline

// Holds the heap's lock for its lifetime when asked to. The lock is never taken twice by one
// thread: a locked allocator takes it once per operation, and the list changes inside an
// operation lock only for an unlocked allocator (LIST_GUARD).
class DynamicHeapAllocator::Guard
{
public:
    enum AlreadyLocked { kAlreadyLocked };

    Guard(const DynamicHeapAllocator& heap, bool lock) : m_Heap(lock ? &heap : nullptr)
    {
        if (m_Heap)
            m_Heap->m_Hot->lock.Lock();
    }
    // Takes over a lock the caller holds when held is true.
    Guard(const DynamicHeapAllocator& heap, bool held, AlreadyLocked) : m_Heap(held ? &heap : nullptr) {}
    ~Guard()
    {
        if (m_Heap)
            m_Heap->Unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    const DynamicHeapAllocator* m_Heap;
};

// A change of the pool lists inside an operation: a locked allocator holds its lock already.
#define LIST_GUARD Guard listGuard(*this, !m_Locked)

// An allocation handed to the lock's holder. The asking thread fills it, links it into the
// heap's list and waits; the holder answers and marks it done, after which it touches the record
// no more: the record is its thread's again.
struct alignas(64) DynamicHeapAllocator::AllocationRequest
{
    AllocationRequest* next;
    Pool* list;
    size_t size;
    size_t rounded;
    size_t alignment;
    void* result;
    std::atomic<uint32_t> state;
};

namespace
{
// The wake names only the word's address: once answered, the record may be in use again (a
// thread woken for nothing waits again), and a wake touches no memory.
void WakeRequester(uint32_t* word)
{
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

const uint32_t kRequestWaiting = 0;
// The asking thread sleeps on the state word: the answer wakes it.
const uint32_t kRequestSleeping = 1;
const uint32_t kRequestDone = 2;
// Reads of the state word before the asking thread sleeps, a couple of microseconds: a holder
// serves a request within a few hundred nanoseconds unless it was preempted, and then the asking
// thread had better give up its core. The reads hit the thread's own cache until the answer
// arrives; a pause between them would only answer later (a pause lasts about 30 ns here).
const int kRequestSpins = 2048;
}

DynamicHeapAllocator::DynamicHeapAllocator(size_t poolBlockSize, size_t smallSizeSplit, bool locked, const char* name)
    : BaseAllocator(name)
    , m_SmallSizeSplit(smallSizeSplit)
    , m_Locked(locked)
    , m_PoolBlockSize(poolBlockSize)
    , m_LargeAllocations(nullptr)
{
    const uintptr_t storage = reinterpret_cast<uintptr_t>(m_HotStorage);
    m_Hot = new (reinterpret_cast<void*>((storage + 63) & ~uintptr_t(63))) HotLine();
    m_SmallPools = Pool{&m_SmallPools, &m_SmallPools, nullptr, nullptr, 0, 0};
    m_MainPools = Pool{&m_MainPools, &m_MainPools, nullptr, nullptr, 0, 0};
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    ReleaseAll();
    free(m_PoolIndex);
}

void DynamicHeapAllocator::ReleaseAll()
{
    Guard lock(*this, true);
    ReleaseQueuedBlocks();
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
    m_PoolIndexCount = 0;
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

void DynamicHeapAllocator::Unlock() const
{
    // Lookups are const, but the queue they find belongs to the allocator, which is never a
    // constant object.
    DynamicHeapAllocator* self = const_cast<DynamicHeapAllocator*>(this);
    // Sleeping threads are woken after the unlock: the system call would keep the lock held.
    uint32_t* wakes[kMaxDeferredWakes];
    do
    {
        int wakeCount = 0;
        self->ReleaseQueuedBlocks();
        self->ServeRequests(wakes, wakeCount);
        m_Hot->lock.Unlock();
        for (int i = 0; i < wakeCount; ++i)
            WakeRequester(wakes[i]);
        // A block queued or a request handed over after the work above by a thread that then
        // saw the lock held is ours to serve; a thread that takes the lock first serves it
        // instead.
    } while ((m_Hot->queued.load(std::memory_order_seq_cst) != nullptr || m_Hot->requests.load(std::memory_order_seq_cst) != nullptr) &&
             m_Hot->lock.TryLock());
}

void DynamicHeapAllocator::ServeRequests(uint32_t** wakes, int& wakeCount)
{
    if (m_Hot->requests.load(std::memory_order_relaxed) == nullptr)
        return;
    AllocationRequest* request = m_Hot->requests.exchange(nullptr, std::memory_order_acquire);
    while (request != nullptr)
    {
        AllocationRequest* next = request->next;
        request->result = AllocateFromPools(request->list, request->size, request->rounded, request->alignment);
        uint32_t* word = reinterpret_cast<uint32_t*>(&request->state);
        if (request->state.exchange(kRequestDone, std::memory_order_release) == kRequestSleeping)
        {
            if (wakeCount < kMaxDeferredWakes)
                wakes[wakeCount++] = word;
            else
                WakeRequester(word);
        }
        request = next;
    }
}

void* DynamicHeapAllocator::AllocateThroughHolder(Pool* list, size_t size, size_t rounded, size_t alignment)
{
    // One record per thread serves every heap: a thread waits for one allocation at a time, and
    // a holder serves requests without allocating from a heap of its own.
    alignas(64) constinit static thread_local AllocationRequest request{};
    request.list = list;
    request.size = size;
    request.rounded = rounded;
    request.alignment = alignment;
    request.result = nullptr;
    request.state.store(kRequestWaiting, std::memory_order_relaxed);
    AllocationRequest* head = m_Hot->requests.load(std::memory_order_relaxed);
    do
        request.next = head;
    while (!m_Hot->requests.compare_exchange_weak(head, &request, std::memory_order_seq_cst, std::memory_order_relaxed));
    // As for a queued block: a holder that unlocked before the request arrived left it to us.
    if (!m_Hot->lock.IsHeld() && m_Hot->lock.TryLock())
        Unlock();
    for (int spin = 0;; ++spin)
    {
        uint32_t state = request.state.load(std::memory_order_acquire);
        if (state == kRequestDone)
            return request.result;
        if (spin < kRequestSpins)
            continue;
        if (state == kRequestWaiting && !request.state.compare_exchange_strong(state, kRequestSleeping, std::memory_order_acquire))
            continue;  // answered meanwhile
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&request.state), FUTEX_WAIT_PRIVATE, kRequestSleeping, nullptr, nullptr, 0);
    }
}

void DynamicHeapAllocator::ReleaseQueuedBlocks() const
{
    if (m_Hot->queued.load(std::memory_order_relaxed) == nullptr)
        return;
    DynamicHeapAllocator* self = const_cast<DynamicHeapAllocator*>(this);
    void* p = m_Hot->queued.exchange(nullptr, std::memory_order_acquire);
    while (p != nullptr)
    {
        void* next = *static_cast<void**>(p);
        TlsfHeap* heap = nullptr;
        // Queued blocks lie in a pool that lives as long as they do.
        Pool* pool = FindPool(p, &heap);
        self->ReleasePoolBlock(pool, heap, p);
        p = next;
    }
}

// The first word of a released block links the queue.
void DynamicHeapAllocator::QueueRelease(void* p)
{
    void* head = m_Hot->queued.load(std::memory_order_relaxed);
    do
        *static_cast<void**>(p) = head;
    while (!m_Hot->queued.compare_exchange_weak(head, p, std::memory_order_seq_cst, std::memory_order_relaxed));
    // The holder may have released the queue and unlocked before the block arrived; a lock
    // still held after the block was queued unlocks after this point and sees the block.
    if (!m_Hot->lock.IsHeld() && m_Hot->lock.TryLock())
        Unlock();
}

bool DynamicHeapAllocator::InFirstPool(const void* p) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    for (const std::atomic<uintptr_t>& range : m_Hot->firstPoolRanges)
    {
        const uintptr_t packed = range.load(std::memory_order_acquire);
        const uintptr_t begin = packed & ~uintptr_t(15);
        if (packed != 0 && address >= begin && address - begin < (m_PoolBlockSize >> (packed & 15)))
            return true;
    }
    return false;
}

HEAP_HOT void DynamicHeapAllocator::ReleasePoolBlock(Pool* pool, TlsfHeap* heap, void* p)
{
    const size_t size = TlsfHeap::BlockSize(p);
    // A block the heap keeps for reuse is released all the same: it leaves the statistics and
    // the live count now, and its memory goes with the pool.
    heap->FreeForReuse(p);
    CountRelease(size);
    // An empty pool goes back to the system at once.
    if (--LiveBlocks(pool) == 0)
        DestroyPool(pool);
}

HEAP_HOT int32_t& DynamicHeapAllocator::LiveBlocks(Pool* pool)
{
    if (pool == m_SmallPools.next)
        return m_Hot->firstPoolLiveBlocks[0];
    if (pool == m_MainPools.next)
        return m_Hot->firstPoolLiveBlocks[1];
    return pool->liveBlocks;
}

HEAP_HOT void DynamicHeapAllocator::CountAllocation(size_t size)
{
    HotLine& hot = *m_Hot;
    Add(hot.allocations, int32_t(1));
    const size_t total = Add(hot.allocatedBytes, size);
    if (total > hot.peakAllocatedBytes.load(std::memory_order_relaxed))
        hot.peakAllocatedBytes.store(total, std::memory_order_relaxed);
}

HEAP_HOT void DynamicHeapAllocator::CountRelease(size_t size)
{
    Add(m_Hot->allocations, int32_t(-1));
    Add(m_Hot->allocatedBytes, size_t(0) - size);
}

// The peak sees the old total plus the new size before the old size is taken off.
void DynamicHeapAllocator::CountResize(size_t oldSize, size_t newSize)
{
    HotLine& hot = *m_Hot;
    const size_t total = Add(hot.allocatedBytes, newSize);
    if (total > hot.peakAllocatedBytes.load(std::memory_order_relaxed))
        hot.peakAllocatedBytes.store(total, std::memory_order_relaxed);
    Add(hot.allocatedBytes, size_t(0) - oldSize);
}

int DynamicHeapAllocator::GetPoolCount() const
{
    Guard lock(*this, ShouldLockForLookup());
    int count = 0;
    for (const Pool* list : {&m_SmallPools, &m_MainPools})
        for (const Pool* pool = list->next; pool != list; pool = pool->next)
            ++count;
    return count;
}

void DynamicHeapAllocator::StoreFirstPoolCount(Pool* list)
{
    if (list->next != list)
        list->next->liveBlocks = m_Hot->firstPoolLiveBlocks[ListIndex(list, &m_SmallPools)];
}

// A list's head holds a copy of its first pool's heap and range (nothing while the list is
// empty), and the hot line the first pool's live count. Threads that share a locked heap take
// turns: the copies spare every operation the wait for the first pool's record, which the
// previous holder would otherwise have changed, before the heap's own work can start.
void DynamicHeapAllocator::MirrorFirstPool(Pool* list)
{
    const Pool* first = list->next;
    m_Hot->firstPoolLiveBlocks[ListIndex(list, &m_SmallPools)] = first != list ? first->liveBlocks : 0;
    list->heap = first != list ? first->heap : nullptr;
    list->memory = first != list ? first->memory : nullptr;
    list->size = first != list ? first->size : 0;
    // Pool sizes are the pool block size halved some times over.
    uintptr_t packed = 0;
    if (first != list)
    {
        const uintptr_t memory = reinterpret_cast<uintptr_t>(first->memory);
        for (uintptr_t halvings = 0; halvings < 16; ++halvings)
        {
            if ((m_PoolBlockSize >> halvings) == size_t(first->size) && (memory & 15) == 0)
            {
                packed = memory | halvings;
                break;
            }
        }
    }
    m_Hot->firstPoolRanges[ListIndex(list, &m_SmallPools)].store(packed, std::memory_order_release);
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
    }
    // The last pool that begins at or before p is the only one that can hold it.
    size_t low = 0, high = m_PoolIndexCount;
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (m_PoolIndex[middle].begin <= c)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0 || c >= m_PoolIndex[low - 1].end)
        return nullptr;
    Pool* pool = m_PoolIndex[low - 1].pool;
    if (heap)
        *heap = pool->heap;
    return pool;
}

bool DynamicHeapAllocator::AddToPoolIndex(Pool* pool)
{
    if (m_PoolIndexCount == m_PoolIndexCapacity)
    {
        const size_t capacity = m_PoolIndexCapacity == 0 ? 16 : m_PoolIndexCapacity * 2;
        auto* grown = static_cast<PoolRange*>(realloc(m_PoolIndex, capacity * sizeof(PoolRange)));
        if (grown == nullptr)
            return false;
        m_PoolIndex = grown;
        m_PoolIndexCapacity = capacity;
    }
    const char* begin = static_cast<const char*>(pool->memory);
    size_t at = m_PoolIndexCount;
    while (at > 0 && m_PoolIndex[at - 1].begin > begin)
    {
        m_PoolIndex[at] = m_PoolIndex[at - 1];
        --at;
    }
    m_PoolIndex[at] = PoolRange{begin, begin + pool->size, pool};
    ++m_PoolIndexCount;
    return true;
}

void DynamicHeapAllocator::RemoveFromPoolIndex(const Pool* pool)
{
    for (size_t i = 0; i < m_PoolIndexCount; ++i)
        if (m_PoolIndex[i].pool == pool)
        {
            std::memmove(m_PoolIndex + i, m_PoolIndex + i + 1, (m_PoolIndexCount - i - 1) * sizeof(PoolRange));
            --m_PoolIndexCount;
            return;
        }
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
    LIST_GUARD;
    StoreFirstPoolCount(list);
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
        LIST_GUARD;
        if (!AddToPoolIndex(pool))
        {
            free(pool);
            free(memory);
            return nullptr;
        }
        StoreFirstPoolCount(list);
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
        LIST_GUARD;
        RemoveFromPoolIndex(pool);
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
    ++LiveBlocks(pool);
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
    // The system request, its retries and their reports above run without the lock: a report
    // may allocate, from this very allocator.
    Guard lock(*this, true);
    large->next = m_LargeAllocations;
    m_LargeAllocations = large;
    CountAllocation(size);
    Add(m_BookKeepingMemoryUsage, rawSize - size);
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
    void* p = nullptr;
    if (!m_Locked)
        p = AllocateFromPools(list, size, rounded, alignment);
    else if (m_Hot->lock.TryLock())
    {
        Guard unlock(*this, true, Guard::kAlreadyLocked);
        p = AllocateFromPools(list, size, rounded, alignment);
    }
    else
        p = AllocateThroughHolder(list, size, rounded, alignment);
    return p != nullptr ? p : AllocateLarge(size, alignment);
}

HEAP_HOT void* DynamicHeapAllocator::AllocateFromPools(Pool* list, size_t size, size_t rounded, size_t alignment)
{
    // Most requests are served by the list's first pool.
    void* p = size < m_PoolBlockSize && list->heap != nullptr ? list->heap->AllocateAligned(alignment, rounded) : nullptr;
    if (p != nullptr)
        ++m_Hot->firstPoolLiveBlocks[ListIndex(list, &m_SmallPools)];
    else
        p = AllocateFromOtherPools(list, size, rounded, alignment);
    if (p != nullptr)
        CountAllocation(TlsfHeap::BlockSize(p));
    return p;
}

bool DynamicHeapAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (m_Locked && !m_Hot->lock.TryLock())
    {
        // Threads that share a locked heap mostly release blocks of its first pools: while
        // another thread holds the lock, such a block joins the queue that the holder releases.
        if (InFirstPool(p))
        {
            QueueRelease(p);
            return true;
        }
        m_Hot->lock.Lock();
    }
    LargeAllocation* found = nullptr;
    {
        Guard unlock(*this, m_Locked, Guard::kAlreadyLocked);
        TlsfHeap* heap = nullptr;
        if (Pool* pool = FindPool(p, &heap))
        {
            ReleasePoolBlock(pool, heap, p);
            return true;
        }
        LIST_GUARD;
        for (LargeAllocation** link = &m_LargeAllocations; *link; link = &(*link)->next)
        {
            if ((*link)->user == p)
            {
                found = *link;
                *link = found->next;
                break;
            }
        }
        if (found == nullptr)
            return false;
        CountRelease(found->size);
        Add(m_BookKeepingMemoryUsage, size_t(0) - (found->rawSize - found->size));
        RemoveReservedMemorySingleWriter(found->size);
    }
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
    size_t oldSize = 0;
    bool owned = true;
    {
        Guard lock(*this, m_Locked);
        if (Pool* pool = FindPool(p))
        {
            oldSize = TlsfHeap::BlockSize(p);
            size_t request = 0;
            if (AlignUpChecked(size, alignment, request))
            {
                if (void* resized = pool->heap->ReallocateAligned(p, alignment, request))
                {
                    CountResize(oldSize, TlsfHeap::BlockSize(resized));
                    return resized;
                }
            }
        }
        else if (LargeAllocation* large = FindLarge(p))
            oldSize = large->size;
        else
            owned = false;
    }
    // The move allocates and releases with operations of their own; the block stays the
    // caller's meanwhile, so no other thread changes it.
    if (!owned)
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
    Guard lock(*this, ShouldLockForLookup());
    return FindPool(p) != nullptr || FindLarge(p) != nullptr;
}

size_t DynamicHeapAllocator::GetPtrSize(const void* p) const
{
    Guard lock(*this, ShouldLockForLookup());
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
    Guard lock(*this, true);
    ReleaseQueuedBlocks();
    int errors = 0;
    for (const Pool* list : {&m_SmallPools, &m_MainPools})
    {
        for (const Pool* pool = list->next; pool != list; pool = pool->next)
        {
            errors += pool->heap->CheckConsistency();
            int used = 0;
            pool->heap->WalkPool(&CountUsedBlock, &used);
            if (used != LiveBlocks(const_cast<Pool*>(pool)))
                ++errors;
        }
    }
    return errors == 0;
}
