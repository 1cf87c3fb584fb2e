#include "Runtime/GfxDevice/Threaded/StagingBlocks.h"
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// The header in front of each block; 32 bytes keep the bytes after it 32-byte aligned.
struct alignas(32) StagingHeader
{
    uint64_t capacity;
    StagingBudget* budget;  // the client that handed the block over, null otherwise
};
static_assert(sizeof(StagingHeader) == 32, "the header keeps the block's alignment");

const int kMaxKeptBlocks = 8;
const uint64_t kMaxKeptBytes = 64ull * 1024 * 1024;

struct KeptBlocks
{
    Mutex mutex;
    StagingHeader* blocks[kMaxKeptBlocks] = {};
    int32_t count = 0;
    uint64_t bytes = 0;
};

KeptBlocks& Kept()
{
    static KeptBlocks s_Kept;
    return s_Kept;
}

StagingHeader* HeaderOf(void* block) { return static_cast<StagingHeader*>(block) - 1; }

// Small requests are rounded little, larger ones to pages, so that a buffer whose written size
// varies a little from frame to frame still finds its block again.
uint64_t CapacityFor(uint64_t size)
{
    const uint64_t step = size < 4096 ? 64 : 4096;
    return (size + step - 1) / step * step;
}

// The smallest kept block that holds size bytes without wasting more than it holds.
StagingHeader* TakeKeptBlock(uint64_t size)
{
    KeptBlocks& kept = Kept();
    kept.mutex.Lock();
    int best = -1;
    for (int i = 0; i < kept.count; ++i)
    {
        const uint64_t capacity = kept.blocks[i]->capacity;
        if (capacity >= size && capacity / 2 <= size && (best < 0 || capacity < kept.blocks[best]->capacity))
            best = i;
    }
    StagingHeader* header = nullptr;
    if (best >= 0)
    {
        header = kept.blocks[best];
        kept.blocks[best] = kept.blocks[--kept.count];
        kept.bytes -= header->capacity;
    }
    kept.mutex.Unlock();
    return header;
}

void KeepOrFree(StagingHeader* header)
{
    KeptBlocks& kept = Kept();
    kept.mutex.Lock();
    const bool keep = kept.count < kMaxKeptBlocks && kept.bytes + header->capacity <= kMaxKeptBytes;
    if (keep)
    {
        kept.blocks[kept.count++] = header;
        kept.bytes += header->capacity;
    }
    kept.mutex.Unlock();
    if (!keep)
        TOVAN_FREE(kMemGfxThread, header);
}
} // namespace

void* AllocateStagingBlock(uint64_t size)
{
    StagingHeader* header = TakeKeptBlock(size);
    if (header == nullptr)
    {
        const uint64_t capacity = CapacityFor(size != 0 ? size : 1);
        header = static_cast<StagingHeader*>(TOVAN_MALLOC_ALIGNED(kMemGfxThread, size_t(sizeof(StagingHeader) + capacity), alignof(StagingHeader)));
        if (header == nullptr)
            return nullptr;
        header->capacity = capacity;
    }
    header->budget = nullptr;
    return header + 1;
}

void CopyForWorker(void* destination, const void* source, uint64_t size)
{
#if defined(__SSE2__)
    // The worker reads the bytes on another core. Stores that go around the cache leave no lines
    // in this core for the worker to fetch, and take none from the worker's core first; on
    // machines where moving lines between cores is slow that halves the cost of the copy.
    uint8_t* to = static_cast<uint8_t*>(destination);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    const uint64_t head = std::min<uint64_t>(size, (16 - (reinterpret_cast<uintptr_t>(to) & 15)) & 15);
    memcpy(to, from, size_t(head));
    to += head;
    from += head;
    size -= head;
    __m128i* vectorsTo = reinterpret_cast<__m128i*>(to);
    const __m128i* vectorsFrom = reinterpret_cast<const __m128i*>(from);
    const uint64_t vectors = size / sizeof(__m128i);
    uint64_t i = 0;
    for (; i + 4 <= vectors; i += 4)
    {
        const __m128i a = _mm_loadu_si128(vectorsFrom + i);
        const __m128i b = _mm_loadu_si128(vectorsFrom + i + 1);
        const __m128i c = _mm_loadu_si128(vectorsFrom + i + 2);
        const __m128i d = _mm_loadu_si128(vectorsFrom + i + 3);
        _mm_stream_si128(vectorsTo + i, a);
        _mm_stream_si128(vectorsTo + i + 1, b);
        _mm_stream_si128(vectorsTo + i + 2, c);
        _mm_stream_si128(vectorsTo + i + 3, d);
    }
    for (; i < vectors; ++i)
        _mm_stream_si128(vectorsTo + i, _mm_loadu_si128(vectorsFrom + i));
    // Streamed stores are not ordered with the publish that follows without a fence.
    _mm_sfence();
    const uint64_t done = vectors * sizeof(__m128i);
    memcpy(to + done, from + done, size_t(size - done));
#else
    memcpy(destination, source, size_t(size));
#endif
}

void FreeStagingBlock(void* block)
{
    if (block != nullptr)
        KeepOrFree(HeaderOf(block));
}

void TrimStagingBlocks()
{
    KeptBlocks& kept = Kept();
    kept.mutex.Lock();
    for (int i = 0; i < kept.count; ++i)
        TOVAN_FREE(kMemGfxThread, kept.blocks[i]);
    kept.count = 0;
    kept.bytes = 0;
    kept.mutex.Unlock();
}

int32_t GetKeptStagingBlockCount()
{
    KeptBlocks& kept = Kept();
    kept.mutex.Lock();
    const int32_t count = kept.count;
    kept.mutex.Unlock();
    return count;
}

uint64_t StagingBudget::HandOver(void* block)
{
    StagingHeader* header = HeaderOf(block);
    header->budget = this;
    m_Handed.fetch_add(header->capacity, std::memory_order_seq_cst);
    return header->capacity;
}

void StagingBudget::WaitForRoom(uint64_t limit, uint64_t besides)
{
    // The worker posts only when it sees the flag, so a post may be left over from a wait that
    // ended on the second look; the loop then just looks again.
    while (m_Handed.load(std::memory_order_seq_cst) > limit + besides)
    {
        m_ClientWaits.store(1, std::memory_order_seq_cst);
        if (m_Handed.load(std::memory_order_seq_cst) <= limit + besides)
            break;
        if (!m_Returned.WaitForSignal())
            break;
    }
}

void ReturnHandedOverStagingBlock(void* block)
{
    if (block == nullptr)
        return;
    StagingHeader* header = HeaderOf(block);
    StagingBudget* budget = header->budget;
    const uint64_t capacity = header->capacity;
    KeepOrFree(header);
    if (budget == nullptr)
        return;
    budget->m_Handed.fetch_sub(capacity, std::memory_order_seq_cst);
    int32_t expected = 1;
    if (budget->m_ClientWaits.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        budget->m_Returned.Signal();
}
