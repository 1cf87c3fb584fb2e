/*
 * Backs the cached cursors with a byte array by handing out pointers straight into its storage.
 * The writer grows the array as blocks are locked and cuts it to length at completion; the reader
 * clips blocks to the data. Locks are counted and must be balanced before destruction.
 */
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include <cstring>

ByteArrayCacheWriter::~ByteArrayCacheWriter()
{
    Assert(m_LockCount == 0);
}

bool ByteArrayCacheWriter::CompleteWriting(uint64_t totalSize)
{
    m_Bytes.resize_uninitialized(size_t(totalSize));
    if (m_Bytes.owns_data() && m_Bytes.capacity() != m_Bytes.size())
        m_Bytes.shrink_to_fit();
    return m_Bytes.size() == totalSize;
}

void ByteArrayCacheWriter::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    size_t needed = size_t(block + 1) * kCacheSize;
    if (m_Bytes.size() < needed)
    {
        // Capacity at least doubles, so long writes rarely reallocate. Growth can move the array,
        // so pointers from earlier locks must no longer be used.
        if (needed > m_Bytes.capacity())
            m_Bytes.reserve(needed > 2 * m_Bytes.capacity() ? needed : 2 * m_Bytes.capacity());
        m_Bytes.resize_uninitialized(needed);
    }
    *start = m_Bytes.data() + size_t(block) * kCacheSize;
    *end = *start + kCacheSize;
    ++m_LockCount;
}

ByteArrayCacheReader::~ByteArrayCacheReader()
{
    Assert(m_LockCount == 0);
}

void ByteArrayCacheReader::DirectRead(void* destination, uint64_t position, uint64_t size)
{
    if (size != 0)
        memcpy(destination, m_Data + position, size_t(size));
}

void ByteArrayCacheReader::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    // A block at or past the end is empty; it starts at the end of the data so that pointer
    // arithmetic on it stays inside the array.
    static uint8_t s_NoData[1];
    uint64_t begin = uint64_t(block) * kCacheSize;
    if (m_Data == nullptr)
    {
        *start = *end = s_NoData;
    }
    else
    {
        uint64_t from = begin < m_Size ? begin : m_Size;
        // With 70000 bytes, block 1 starts at 65536 and holds 4464.
        uint64_t count = m_Size - from < kCacheSize ? m_Size - from : kCacheSize;
        *start = const_cast<uint8_t*>(m_Data) + from;
        *end = *start + count;
    }
    ++m_LockCount;
}
