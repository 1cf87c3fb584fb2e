#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/Alignment.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/FailureReport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include "Runtime/Threads/ThreadSanitizer.h"

// The thread sanitizer cannot see through the compare-exchange instruction: tell it that a push
// publishes to the next pop, and that the deliberately racy read of a popped element's link (see
// Pop) is harmless.
#if TOVAN_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#define STACK_RELEASE(head) __tsan_release(head)
#define STACK_ACQUIRE(head) __tsan_acquire(head)
#define IGNORE_READS_BEGIN() AnnotateIgnoreReadsBegin(__FILE__, __LINE__)
#define IGNORE_READS_END() AnnotateIgnoreReadsEnd(__FILE__, __LINE__)
#else
#define STACK_RELEASE(head) do { } while (0)
#define STACK_ACQUIRE(head) do { } while (0)
#define IGNORE_READS_BEGIN() do { } while (0)
#define IGNORE_READS_END() do { } while (0)
#endif

namespace
{
// Head of a bucket's free stack: the top element and a tag that grows on every change, so an
// element popped and pushed back between another thread's read and its compare-exchange makes
// that compare-exchange fail.
typedef AtomicPointerTag FreeStackHead;

// A free element's first word links it to the next free element.
inline void* LoadLink(void* element) { return __atomic_load_n(static_cast<void**>(element), __ATOMIC_RELAXED); }
inline void StoreLink(void* element, void* next) { __atomic_store_n(static_cast<void**>(element), next, __ATOMIC_RELAXED); }

void PushChain(FreeStackHead* head, void* first, void* last)
{
    FreeStackHead expected = AtomicLoadPointerTag(head);
    for (;;)
    {
        StoreLink(last, expected.pointer);
        STACK_RELEASE(head);
        if (AtomicCompareExchangePointerTag(head, expected, FreeStackHead{first, expected.tag + 1}))
            return;
    }
}

void* Pop(FreeStackHead* head)
{
    FreeStackHead expected = AtomicLoadPointerTag(head);
    while (expected.pointer != nullptr)
    {
        // The element may already be in use by another thread when this read happens; the
        // compare-exchange then fails because the tag moved on. Elements are never unmapped while
        // the allocator lives, so the read itself is always safe.
        IGNORE_READS_BEGIN();
        void* next = LoadLink(expected.pointer);
        IGNORE_READS_END();
        void* top = expected.pointer;
        if (AtomicCompareExchangePointerTag(head, expected, FreeStackHead{next, expected.tag + 1}))
        {
            STACK_ACQUIRE(head);
            return top;
        }
    }
    return nullptr;
}

const uint32_t kPositionIndexMask = 0xFF;
const int32_t kMaxLargeBlockTable = 256; // the position word keeps the block index in 8 bits
const size_t kMaxBucketAlignment = 16;

int32_t Log2(uint32_t value)
{
    int32_t shift = 0;
    while ((1u << (shift + 1)) <= value)
        ++shift;
    return shift;
}
}

struct BucketAllocator::Bucket
{
    FreeStackHead freeStack{nullptr, 0};
    std::atomic<int32_t> usedElements{0};
    // Also the refill version: a thread that found the stack empty refills only if no other
    // thread has added a chunk since.
    std::atomic<int32_t> chunkCount{0};
    std::atomic<int32_t> peakUsedElements{0};
    // 1 until a refill finds no memory left, then 0 for good.
    std::atomic<int32_t> canGrow{1};
    int32_t elementSize = 0;
    int32_t elementStride = 0;
    Mutex refillMutex;
};

constinit thread_local BucketAllocator::ThreadCache t_BucketCache{};

namespace
{
BucketAllocator::ThreadCache* s_Caches = nullptr;
pthread_key_t s_CacheKey;
pthread_once_t s_CacheKeyOnce = PTHREAD_ONCE_INIT;

// Guards the list of caches and every binding. Never destroyed: threads may still exit while the
// process does.
Mutex& CacheRegistryMutex()
{
    alignas(Mutex) static char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}
}

void BucketAllocator::UnbindCache(ThreadCache& cache)
{
    BucketAllocator* allocator = cache.boundTo;
    if (allocator != nullptr && cache.owner.load(std::memory_order_relaxed) == allocator)
    {
        for (size_t index = 0; index < size_t(kMaxCachedBuckets); ++index)
            allocator->DrainCache(cache, index, 0);
    }
    for (int32_t i = 0; i < kMaxCachedBuckets; ++i)
    {
        cache.heads[i] = nullptr;
        cache.counts[i].store(0, std::memory_order_relaxed);
        cache.lowWater[i].store(0, std::memory_order_relaxed);
    }
    cache.owner.store(nullptr, std::memory_order_relaxed);
    cache.boundTo = nullptr;
}

void BucketAllocator::ReleaseCacheAtThreadExit(void* value)
{
    ThreadCache& cache = *static_cast<ThreadCache*>(value);
    Mutex::AutoLock lock(CacheRegistryMutex());
    cache.exiting = true;
    UnbindCache(cache);
    if (cache.previous != nullptr)
        cache.previous->next = cache.next;
    else
        s_Caches = cache.next;
    if (cache.next != nullptr)
        cache.next->previous = cache.previous;
    cache.registered = false;
}

// The calling thread's cache when it serves this allocator; null when the thread uses another
// bucket allocator's cache (only tests build more than one) or is exiting.
inline BucketAllocator::ThreadCache* BucketAllocator::CallingThreadCache()
{
    if (t_BucketCache.owner.load(std::memory_order_relaxed) == this)
        return &t_BucketCache;
    return BindCallingThreadCache();
}

__attribute__((noinline)) BucketAllocator::ThreadCache* BucketAllocator::BindCallingThreadCache()
{
    ThreadCache& cache = t_BucketCache;
    if (cache.owner.load(std::memory_order_relaxed) != nullptr || cache.exiting)
        return nullptr;
    pthread_once(&s_CacheKeyOnce, [] { (void)pthread_key_create(&s_CacheKey, &BucketAllocator::ReleaseCacheAtThreadExit); });
    Mutex::AutoLock lock(CacheRegistryMutex());
    // Elements of a destroyed allocator are dropped without being touched.
    UnbindCache(cache);
    if (!cache.registered)
    {
        cache.previous = nullptr;
        cache.next = s_Caches;
        if (s_Caches != nullptr)
            s_Caches->previous = &cache;
        s_Caches = &cache;
        cache.registered = true;
        (void)pthread_setspecific(s_CacheKey, &cache);
    }
    cache.boundTo = this;
    cache.owner.store(this, std::memory_order_relaxed);
    return &cache;
}

void BucketAllocator::ThreadCleanup()
{
    if (t_BucketCache.owner.load(std::memory_order_relaxed) != this)
        return;
    Mutex::AutoLock lock(CacheRegistryMutex());
    UnbindCache(t_BucketCache);
}

int32_t BucketAllocator::CachedElements(size_t index) const
{
    int32_t total = 0;
    for (const ThreadCache* cache = s_Caches; cache != nullptr; cache = cache->next)
    {
        if (cache->owner.load(std::memory_order_relaxed) == this)
            total += cache->counts[index].load(std::memory_order_relaxed);
    }
    return total;
}

int32_t BucketAllocator::LowWaterElements(size_t index) const
{
    int32_t total = 0;
    for (const ThreadCache* cache = s_Caches; cache != nullptr; cache = cache->next)
    {
        if (cache->owner.load(std::memory_order_relaxed) == this)
            total += cache->lowWater[index].load(std::memory_order_relaxed);
    }
    return total;
}

bool BucketAllocator::IsElementAddress(const void* p) const
{
    if ((reinterpret_cast<uintptr_t>(p) & 15) != 0)
        return false;
    return Contains(p);
}

BucketAllocator::BucketAllocator(const char* name, int32_t granularity, int32_t bucketCount, int32_t largeBlockSize, int32_t maxLargeBlocks)
    : BaseAllocator(name)
    , m_LargeBlocks(nullptr)
    , m_ChunkBuckets(nullptr)
    , m_ChunksPerLargeBlock(0)
    , m_Buckets(kMemDynamicArray)
{
    // Bucket sizes are multiples of a power-of-two granularity of at least 16, so every element
    // stays 16-byte aligned; nonsense arguments are corrected instead of trusted.
    if (granularity < 16)
        granularity = 16;
    m_SizeShift = Log2(uint32_t(granularity));
    m_Granularity = 1 << m_SizeShift;
    if (bucketCount < 1)
        bucketCount = 1;
    if (bucketCount * m_Granularity > int32_t(kChunkSize - kChunkHeaderSize))
        bucketCount = int32_t(kChunkSize - kChunkHeaderSize) / m_Granularity;
    m_LargestBucketSize = m_Granularity * bucketCount;
    m_LargeBlockSize = largeBlockSize;
    m_MaxLargeBlocks = maxLargeBlocks < 0 ? 0 : (maxLargeBlocks > kMaxLargeBlockTable ? kMaxLargeBlockTable : maxLargeBlocks);

    // Reserved at once, so the appends below cannot fail once this succeeded.
    if (m_Buckets.Reserve(size_t(bucketCount)))
    {
        for (int32_t i = 0; i < bucketCount; ++i)
        {
            Bucket* bucket = TOVAN_NEW(Bucket, kMemDefault)();
            bucket->elementSize = m_Granularity * (i + 1);
            bucket->elementStride = int32_t(AlignUp(size_t(bucket->elementSize), 16));
            (void)m_Buckets.PushBack(bucket);
        }
    }

    m_ChunksPerLargeBlock = largeBlockSize > 0 ? size_t(largeBlockSize) / kChunkSize + 1 : 0;
    if (m_MaxLargeBlocks > 0)
    {
        m_LargeBlocks = static_cast<LargeBlock*>(TOVAN_CALLOC(kMemDefault, size_t(m_MaxLargeBlocks), sizeof(LargeBlock)));
        m_ChunkBuckets = static_cast<uint16_t*>(TOVAN_CALLOC(kMemDefault, size_t(m_MaxLargeBlocks) * m_ChunksPerLargeBlock, sizeof(uint16_t)));
    }
    if (m_LargeBlocks == nullptr || m_ChunkBuckets == nullptr || !AddLargeBlock())
    {
        for (Bucket* bucket : m_Buckets)
            bucket->canGrow.store(0);
    }
}

BucketAllocator::~BucketAllocator()
{
    {
        Mutex::AutoLock lock(CacheRegistryMutex());
        for (ThreadCache* cache = s_Caches; cache != nullptr; cache = cache->next)
        {
            BucketAllocator* self = this;
            cache->owner.compare_exchange_strong(self, nullptr, std::memory_order_relaxed);
        }
    }
    for (int32_t i = 0; i < m_LargeBlockCount.load(); ++i)
        free(m_LargeBlocks[i].start);
    TOVAN_FREE(kMemDefault, m_LargeBlocks);
    TOVAN_FREE(kMemDefault, m_ChunkBuckets);
    for (Bucket* bucket : m_Buckets)
        TOVAN_DELETE(bucket, kMemDefault);
}

void BucketAllocator::RaisePeak(Bucket& bucket, int32_t used)
{
    int32_t peak = bucket.peakUsedElements.load(std::memory_order_relaxed);
    while (used > peak && !bucket.peakUsedElements.compare_exchange_weak(peak, used, std::memory_order_relaxed)) {}
}

void* BucketAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment > kMaxBucketAlignment || size > size_t(m_LargestBucketSize))
        return nullptr;
    if (size == 0)
        size = 1;
    if (void* element = AllocateFromThreadCache(size))
        return element;
    const size_t index = size_t(GetBucketIndexForSize(size));
    ThreadCache* cache = index < size_t(kMaxCachedBuckets) ? CallingThreadCache() : nullptr;
    if (cache == nullptr)
        return AllocateShared(*m_Buckets[index]);
    // The thread's list for this size is empty (a cache bound just now starts empty).
    return RefillCache(*cache, index);
}

// Elements outside the shared stack less the fewest this thread's list held meanwhile: exact
// while one thread works with the bucket, above the true count by what other threads hold cached
// otherwise.
void BucketAllocator::FoldPeak(ThreadCache& cache, size_t index)
{
    RaisePeak(*m_Buckets[index], m_Buckets[index]->usedElements.load(std::memory_order_relaxed) - cache.lowWater[index].load(std::memory_order_relaxed));
}

void* BucketAllocator::AllocateShared(Bucket& bucket)
{
    for (;;)
    {
        if (void* element = Pop(&bucket.freeStack))
        {
            RaisePeak(bucket, bucket.usedElements.fetch_add(1, std::memory_order_relaxed) + 1);
            return element;
        }
        if (bucket.canGrow.load(std::memory_order_acquire) == 0)
            return nullptr;
        int32_t version = bucket.chunkCount.load(std::memory_order_acquire);
        bool refilled = true;
        bucket.refillMutex.Lock();
        if (bucket.chunkCount.load(std::memory_order_acquire) == version)
            refilled = RefillBucket(bucket);
        bucket.refillMutex.Unlock();
        if (!refilled)
            return nullptr;
    }
}

// Takes a run of up to kCacheRun elements off the shared stack with one compare-exchange, hands the
// first to the caller and keeps the rest. The run is walked before the exchange: a link read while
// another thread changes the stack may be stale, so each is checked to lie inside the large blocks
// before it is followed (and the exchange then fails).
void* BucketAllocator::RefillCache(ThreadCache& cache, size_t index)
{
    Bucket& bucket = *m_Buckets[index];
    FoldPeak(cache, index);
    for (;;)
    {
        FreeStackHead expected = AtomicLoadPointerTag(&bucket.freeStack);
        while (expected.pointer != nullptr)
        {
            void* first = expected.pointer;
            void* last = first;
            int32_t count = 1;
            bool sound = true;
            IGNORE_READS_BEGIN();
            void* next = LoadLink(last);
            while (count < kCacheRun && next != nullptr)
            {
                if (!IsElementAddress(next))
                {
                    sound = false;
                    break;
                }
                last = next;
                ++count;
                next = LoadLink(last);
            }
            IGNORE_READS_END();
            if (!sound)
            {
                expected = AtomicLoadPointerTag(&bucket.freeStack);
                continue;
            }
            if (AtomicCompareExchangePointerTag(&bucket.freeStack, expected, FreeStackHead{next, expected.tag + 1}))
            {
                STACK_ACQUIRE(&bucket.freeStack);
                StoreLink(last, nullptr);
                bucket.usedElements.fetch_add(count, std::memory_order_relaxed);
                cache.heads[index] = LoadLink(first);
                cache.counts[index].store(count - 1, std::memory_order_relaxed);
                cache.lowWater[index].store(count - 1, std::memory_order_relaxed);
                RaisePeak(bucket, bucket.usedElements.load(std::memory_order_relaxed) - (count - 1));
                return first;
            }
        }
        if (bucket.canGrow.load(std::memory_order_acquire) == 0)
            return nullptr;
        int32_t version = bucket.chunkCount.load(std::memory_order_acquire);
        bool refilled = true;
        bucket.refillMutex.Lock();
        if (bucket.chunkCount.load(std::memory_order_acquire) == version)
            refilled = RefillBucket(bucket);
        bucket.refillMutex.Unlock();
        if (!refilled)
            return nullptr;
    }
}

// Gives all but keep of the cached elements of a bucket back to its shared stack in one push.
void BucketAllocator::DrainCache(ThreadCache& cache, size_t index, int32_t keep)
{
    int32_t count = cache.counts[index].load(std::memory_order_relaxed);
    if (count <= keep)
        return;
    FoldPeak(cache, index);
    int32_t moved = count - keep;
    void* first = cache.heads[index];
    void* last = first;
    for (int32_t i = 1; i < moved; ++i)
        last = LoadLink(last);
    cache.heads[index] = LoadLink(last);
    cache.counts[index].store(keep, std::memory_order_relaxed);
    cache.lowWater[index].store(keep, std::memory_order_relaxed);
    Bucket& bucket = *m_Buckets[index];
    PushChain(&bucket.freeStack, first, last);
    bucket.usedElements.fetch_sub(moved, std::memory_order_relaxed);
}

bool BucketAllocator::RefillBucket(Bucket& bucket)
{
    uint32_t position = m_ChunkPosition.fetch_add(kChunkSize);
    uint32_t blockIndex = position & kPositionIndexMask;
    uint32_t offset = position & ~kPositionIndexMask;
    // A chunk is handed out only while its end stays below the nominal block size: the aligned
    // start may lie up to one chunk past the start of the system memory.
    if (uint64_t(offset) + kChunkSize < uint64_t(m_LargeBlockSize))
    {
        LargeBlock& block = m_LargeBlocks[blockIndex];
        char* chunk = block.alignedStart + offset;
        *reinterpret_cast<uint32_t*>(chunk) = uint32_t(bucket.elementSize);
        // Published with the chunk's elements by the push below.
        __atomic_store_n(&block.chunkBuckets[offset >> kChunkShift], uint16_t((bucket.elementSize >> m_SizeShift)), __ATOMIC_RELAXED);
        int32_t count = int32_t(kChunkSize - kChunkHeaderSize) / bucket.elementStride;
        char* first = chunk + kChunkHeaderSize;
        char* last = first + size_t(count - 1) * size_t(bucket.elementStride);
        for (char* element = first; element < last; element += bucket.elementStride)
            StoreLink(element, element + bucket.elementStride);
        bucket.chunkCount.fetch_add(1, std::memory_order_release);
        PushChain(&bucket.freeStack, first, last);
        return true;
    }

    Mutex::AutoLock lock(m_LargeBlockMutex);
    if ((m_ChunkPosition.load() & kPositionIndexMask) != blockIndex)
        return true; // another thread added a large block meanwhile: retry there
    if (m_LargeBlockCount.load() < m_MaxLargeBlocks && AddLargeBlock())
        return true;
    bucket.canGrow.store(0, std::memory_order_release);
    return false;
}

bool BucketAllocator::AddLargeBlock()
{
    int32_t index = m_LargeBlockCount.load();
    if (index >= m_MaxLargeBlocks || m_LargeBlockSize < int32_t(2 * kChunkSize))
        return false;
    char* memory = static_cast<char*>(memalign(16, size_t(m_LargeBlockSize)));
    if (memory == nullptr)
        return false;
    LargeBlock& block = m_LargeBlocks[index];
    block.start = memory;
    block.end = memory + m_LargeBlockSize;
    block.alignedStart = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(memory) + kChunkSize - 1) & ~uintptr_t(kChunkSize - 1));
    block.chunkBuckets = m_ChunkBuckets + size_t(index) * m_ChunksPerLargeBlock;
    // The table entry is complete before the count or the position word can name it.
    m_LargeBlockCount.store(index + 1, std::memory_order_release);
    // The chunk at offset 0 is skipped, as the hand-out rule above expects.
    m_ChunkPosition.store(uint32_t(index) | kChunkSize);
    return true;
}

void BucketAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    int32_t entry = ChunkEntry(p);
    if (entry <= 0)
    {
        LOW_LEVEL_ASSERT_MSG(false, "Pointer is not an element of the bucket allocator");
        return;
    }
    if (ReleaseToThreadCache(p))
        return;
    ReleaseElement(p, size_t(entry - 1));
}

void BucketAllocator::DrainOverfullCache(size_t index)
{
    DrainCache(t_BucketCache, index, kCacheCapacity - kCacheRun);
}

void BucketAllocator::ReleaseElement(void* p, size_t index)
{
    ThreadCache* cache = index < size_t(kMaxCachedBuckets) ? CallingThreadCache() : nullptr;
    if (cache == nullptr)
    {
        ReleaseShared(*m_Buckets[index], p);
        return;
    }
    StoreLink(p, cache->heads[index]);
    cache->heads[index] = p;
    int32_t count = cache->counts[index].load(std::memory_order_relaxed) + 1;
    cache->counts[index].store(count, std::memory_order_relaxed);
    if (count > kCacheCapacity) [[unlikely]]
        DrainCache(*cache, index, kCacheCapacity - kCacheRun);
}

void BucketAllocator::ReleaseShared(Bucket& bucket, void* p)
{
    PushChain(&bucket.freeStack, p, p);
    bucket.usedElements.fetch_sub(1, std::memory_order_relaxed);
}

bool BucketAllocator::TryDeallocate(void* p)
{
    int32_t entry = ChunkEntry(p);
    if (entry < 0)
        return false;
    if (entry == 0)
    {
        // Inside the large blocks, so nobody else's, but no element either.
        LOW_LEVEL_ASSERT_MSG(false, "Pointer is not an element of the bucket allocator");
        return true;
    }
    if (!ReleaseToThreadCache(p))
        ReleaseElement(p, size_t(entry - 1));
    return true;
}

size_t BucketAllocator::GetPtrSize(const void* p) const
{
    int32_t entry = ChunkEntry(p);
    return entry > 0 ? size_t(m_Buckets[size_t(entry - 1)]->elementSize) : 0;
}

void* BucketAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    size_t oldSize = GetPtrSize(p);
    if (oldSize >= size)
        return p;
    void* result = Allocate(size, alignment);
    if (result == nullptr)
        return nullptr;
    memcpy(result, p, oldSize);
    Deallocate(p);
    return result;
}

size_t BucketAllocator::GetAllocatedMemorySize() const
{
    Mutex::AutoLock lock(CacheRegistryMutex());
    size_t total = 0;
    for (size_t index = 0; index < m_Buckets.Size(); ++index)
    {
        const Bucket* bucket = m_Buckets[index];
        int32_t used = bucket->usedElements.load(std::memory_order_relaxed);
        if (index < size_t(kMaxCachedBuckets))
            used -= CachedElements(index);
        total += size_t(bucket->elementSize) * size_t(used > 0 ? used : 0);
    }
    return total;
}

size_t BucketAllocator::GetReservedMemorySize() const
{
    return size_t(m_LargeBlockSize) * size_t(m_LargeBlockCount.load(std::memory_order_relaxed));
}

size_t BucketAllocator::GetPeakAllocatedMemorySize() const
{
    Mutex::AutoLock lock(CacheRegistryMutex());
    size_t total = 0;
    for (size_t index = 0; index < m_Buckets.Size(); ++index)
    {
        const Bucket* bucket = m_Buckets[index];
        int32_t peak = bucket->peakUsedElements.load(std::memory_order_relaxed);
        // What the threads' lists have not folded in yet.
        if (index < size_t(kMaxCachedBuckets))
        {
            int32_t current = bucket->usedElements.load(std::memory_order_relaxed) - LowWaterElements(index);
            if (current > peak)
                peak = current;
        }
        total += size_t(bucket->elementSize) * size_t(peak > 0 ? peak : 0);
    }
    return total;
}
