/*
 * Grows and trims the list of heap blocks behind an in-memory write. Locking a block creates it on
 * demand, completing the write sets the final count, and the destructor shrinks the list to
 * nothing, all through ResizeBlockList.
 */
#include "Runtime/Transfer/MemoryCacheWriter.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const size_t kBlockAlignment = 16;
// Room for 64 KB of data before the list of block pointers grows.
const size_t kInitialBlockListCapacity = 256;
}

MemoryCacheWriter::MemoryCacheWriter(MemLabelIdentifier label)
    : m_Label(label)
    , m_Blocks(label)
{
    m_Blocks.reserve(kInitialBlockListCapacity);
}

MemoryCacheWriter::~MemoryCacheWriter()
{
    ResizeBlockList(0);
}

void MemoryCacheWriter::ResizeBlockList(size_t count)
{
    // Taken before the resize: the first loop runs only when shrinking, the last only when
    // growing.
    size_t old = m_Blocks.size();
    for (size_t i = count; i < old; ++i)
        TOVAN_FREE(m_Label, m_Blocks[i]);
    if (count > m_Blocks.capacity())
    {
        // At least doubling keeps block-by-block growth cheap: at a capacity of 256, asking for
        // 257 reserves 512.
        size_t doubled = 2 * m_Blocks.capacity();
        m_Blocks.reserve(count > doubled ? count : doubled);
    }
    m_Blocks.resize_uninitialized(count);
    for (size_t i = old; i < count; ++i)
        m_Blocks[i] = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(m_Label, kCacheSize, kBlockAlignment));
}

void MemoryCacheWriter::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    size_t needed = size_t(block) + 1;
    if (needed > m_Blocks.size())
        ResizeBlockList(needed);
    *start = m_Blocks[size_t(block)];
    *end = *start + kCacheSize;
    ++m_LockCount;
}

bool MemoryCacheWriter::CompleteWriting(uint64_t totalSize)
{
    m_FileLength = totalSize;
    // 600 bytes keep 600 / 256 + 1 = 3 blocks.
    ResizeBlockList(size_t(totalSize / kCacheSize) + 1);
    return true;
}

core::string MemoryCacheWriter::GetPathName() const
{
    return core::string("MemoryStream");
}
