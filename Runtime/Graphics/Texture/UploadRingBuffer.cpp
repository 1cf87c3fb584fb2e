/*
 * Blocks are handed out from one allocation in ring order, with the writer calling Allocate and
 * the reader Release. Byte positions and a wrap state, held in atomics, are all they share besides
 * m_WrapEnd. Releases must repeat the sizes and order of the allocations, as no block sizes are
 * recorded.
 */
#include "Runtime/Graphics/Texture/UploadRingBuffer.h"
#include <algorithm>
#include "Runtime/Memory/MemoryMacros.h"

uint64_t UploadRingBuffer::RoundUpToPowerOfTwo(uint64_t size)
{
    // A size of 0 gives 1, 1000 gives 1024, and anything above kMaxCapacity gives kMaxCapacity.
    uint64_t capacity = 1;
    while (capacity < size && capacity < kMaxCapacity)
        capacity <<= 1;
    return capacity;
}

UploadRingBuffer::UploadRingBuffer(uint64_t size) : m_Capacity(RoundUpToPowerOfTwo(size))
{
    m_Data = static_cast<uint8_t*>(AllocateMemory(m_Capacity, 16, kMemGfxDevice, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Data == nullptr)
        m_Capacity = 0;
}

UploadRingBuffer::~UploadRingBuffer()
{
    if (m_Data != nullptr)
        TOVAN_FREE(kMemGfxDevice, m_Data);
}

uint8_t* UploadRingBuffer::Allocate(uint64_t n)
{
    if (m_Data == nullptr || n == 0 || n > m_Capacity)
        return nullptr;
    const uint64_t read = m_ReadPosition.load(std::memory_order_acquire);
    uint64_t write = m_WritePosition.load(std::memory_order_relaxed);
    uint64_t space = 0;
    if (m_WrapState.load(std::memory_order_acquire) != 0)
        space = write < read ? read - 1 - write : 0;
    else if (write >= read)
    {
        space = m_Capacity - write;
        // An empty ring may use all of the front; otherwise only what lies before the reader.
        const uint64_t front = read == write ? m_Capacity : read;
        // With capacity 16, read 8 and write 12, a request for 6 does not fit in the last 4 bytes,
        // so m_WrapEnd becomes 12 and the block starts at 0.
        if (space < n && front >= n)
        {
            m_WrapEnd = write;
            write = 0;
            m_WritePosition.store(0, std::memory_order_relaxed);
            m_WrapState.fetch_add(1, std::memory_order_acq_rel);
            space = front;
        }
    }
    if (space < n)
        return nullptr;
    uint8_t* block = m_Data + write;
    m_WritePosition.fetch_add(n, std::memory_order_acq_rel);
    return block;
}

void UploadRingBuffer::Release(uint64_t n)
{
    if (n == 0)
        return;
    uint64_t read = m_ReadPosition.load(std::memory_order_relaxed);
    // The reader follows to the front only on the release after it reached m_WrapEnd, skipping the
    // unused tail.
    if (m_WrapState.load(std::memory_order_acquire) != 0 && read >= m_WrapEnd)
    {
        read = 0;
        m_ReadPosition.store(0, std::memory_order_release);
        m_WrapState.fetch_sub(1, std::memory_order_acq_rel);
    }
    const uint64_t end = m_WrapState.load(std::memory_order_acquire) != 0 ? m_WrapEnd : m_WritePosition.load(std::memory_order_acquire);
    m_ReadPosition.fetch_add(std::min(n, end > read ? end - read : 0), std::memory_order_acq_rel);
}
