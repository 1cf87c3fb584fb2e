/*
 * Routes the kit's dynamic memory through one process-wide pair of allocate and free functions.
 * The arena carves zeroed, 16-byte-aligned pieces out of a linked list of blocks and gives them
 * back together in Reset. The byte writer grows a single buffer and refuses further appends once
 * an allocation has failed. Both go through KitAllocate and KitFree, so the pair must be set
 * before either needs memory.
 */
#include "Modules/Substance/Kit/Internal/KitMemory.h"
#include <atomic>
#include <cstring>

namespace skit
{
namespace
{
std::atomic<MallocFunction> s_Malloc{nullptr};
std::atomic<FreeFunction> s_Free{nullptr};
constexpr size_t kArenaBlockSize = 16384;

size_t RoundUp(size_t value, size_t to) { return (value + to - 1) / to * to; }
} // namespace

void SetMallocFunction(MallocFunction function) { s_Malloc.store(function, std::memory_order_release); }
void SetFreeFunction(FreeFunction function) { s_Free.store(function, std::memory_order_release); }
bool HasAllocator() { return s_Malloc.load(std::memory_order_acquire) && s_Free.load(std::memory_order_acquire); }

void* KitAllocate(size_t bytes, size_t alignment)
{
    MallocFunction allocate = s_Malloc.load(std::memory_order_acquire);
    // Both functions must be set, so no block is handed out that KitFree would then silently keep.
    if (!allocate || !s_Free.load(std::memory_order_acquire))
        return nullptr;
    return allocate(bytes, alignment);
}

void KitFree(void* block)
{
    FreeFunction release = s_Free.load(std::memory_order_acquire);
    if (block && release)
        release(block);
}

void* KitArena::Allocate(size_t bytes)
{
    const size_t header = RoundUp(sizeof(Block), 16);
    // Zero bytes become 16 and 20 become 32, which keeps every piece aligned and distinct.
    bytes = RoundUp(bytes == 0 ? 1 : bytes, 16);
    if (!m_Head || m_Head->capacity - m_Head->used < bytes)
    {
        // Space left in the old head is not used again, because only the head is examined.
        const size_t capacity = bytes > kArenaBlockSize ? bytes : kArenaBlockSize;
        void* memory = KitAllocate(header + capacity, 16);
        if (!memory)
            return nullptr;
        Block* block = static_cast<Block*>(memory);
        block->next = m_Head;
        block->used = 0;
        block->capacity = capacity;
        m_Head = block;
    }
    uint8_t* result = reinterpret_cast<uint8_t*>(m_Head) + header + m_Head->used;
    m_Head->used += bytes;
    memset(result, 0, bytes);
    return result;
}

void KitArena::Reset()
{
    while (m_Head)
    {
        Block* next = m_Head->next;
        KitFree(m_Head);
        m_Head = next;
    }
}

bool KitByteWriter::Append(const void* bytes, size_t count)
{
    if (m_Failed)
        return false;
    if (m_Capacity - m_Size < count)
    {
        // With 200 of 256 bytes used, appending 400 doubles to 512 (312 free), then to 1024.
        size_t capacity = m_Capacity ? m_Capacity * 2 : 256;
        while (capacity - m_Size < count)
            capacity *= 2;
        uint8_t* grown = static_cast<uint8_t*>(KitAllocate(capacity, 16));
        if (!grown)
        {
            m_Failed = true;
            return false;
        }
        if (m_Size)
            memcpy(grown, m_Data, m_Size);
        KitFree(m_Data);
        m_Data = grown;
        m_Capacity = capacity;
    }
    if (count)
        memcpy(m_Data + m_Size, bytes, count);
    m_Size += count;
    return true;
}

bool KitByteWriter::AppendString(const char* text, uint32_t length)
{
    const uint8_t zero = 0;
    return AppendU32(length) && Append(text, length) && Append(&zero, 1);
}
} // namespace skit
