/*
 * Keeps cooked bytes in one block with separate positions for writing and reading. Writes append
 * and replace the block by a larger one when it fills up, so a pointer from GetData is good only
 * until the next write.
 */
#include "Modules/Physics/Meshes/CookingStream.h"

#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint32_t kSmallWriteGrowth = 4096;
const size_t kBufferAlignment = 16;
}

// Casting away const is harmless because write refuses when the buffer is not owned. Null bytes
// give an empty stream whatever the size says.
CookingStream::CookingStream(const uint8_t* bytes, uint32_t size)
    : m_OwnsBuffer(false), m_Label(kMemTempAlloc), m_WrittenSize(bytes ? size : 0), m_BufferSize(bytes ? size : 0),
      m_Buffer(const_cast<uint8_t*>(bytes))
{
}

CookingStream::CookingStream(uint32_t size, MemLabelIdentifier label) : m_OwnsBuffer(true), m_Label(label), m_BufferSize(size)
{
    if (size != 0)
        m_Buffer = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(label, size, kBufferAlignment));
    if (m_Buffer == nullptr)
        m_BufferSize = 0;
}

CookingStream::~CookingStream()
{
    if (m_OwnsBuffer && m_Buffer)
        TOVAN_FREE(m_Label, m_Buffer);
}

uint32_t CookingStream::write(const void* source, uint32_t n)
{
    if (!m_OwnsBuffer)
        return 0;
    // Added in 64 bits so that the sum cannot wrap. From an empty block, a write of 100 bytes
    // allocates 4096 and one of 5000 allocates 10000.
    if (uint64_t(m_WrittenSize) + n >= m_BufferSize)
    {
        const uint64_t growth = n < kSmallWriteGrowth + 1 ? kSmallWriteGrowth : 2 * uint64_t(n);
        const uint64_t newSize = m_BufferSize + growth;
        if (newSize > UINT32_MAX)
            return 0;
        uint8_t* grown = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(m_Label, size_t(newSize), kBufferAlignment));
        // The old block is still in place here, so a failed growth loses nothing already written.
        if (grown == nullptr)
            return 0;
        if (m_WrittenSize != 0)
            std::memcpy(grown, m_Buffer, m_WrittenSize);
        if (m_Buffer)
            TOVAN_FREE(m_Label, m_Buffer);
        m_Buffer = grown;
        m_BufferSize = uint32_t(newSize);
    }
    if (n != 0)
        std::memcpy(m_Buffer + m_WrittenSize, source, n);
    m_WrittenSize += n;
    return n;
}

uint32_t CookingStream::read(void* destination, uint32_t n)
{
    // Bounded by the written size: the rest of an owned block was never written.
    const uint32_t available = m_WrittenSize - m_ReadPosition;
    const uint32_t count = n < available ? n : available;
    if (count != 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, count);
    m_ReadPosition += count;
    return count;
}
