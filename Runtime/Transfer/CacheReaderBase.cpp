/*
 * Supplies the fallbacks for sources and targets without one contiguous address, a source over
 * separately stored blocks, and the copy that joins blocks. MemoryCacheReader answers a direct
 * read through ReadFileCache, which calls back into its LockCacheBlock for each block touched.
 * Callers must keep ranges within the source's length.
 */
#include "Runtime/Transfer/CacheReaderBase.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include <cstring>

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

MemoryCacheReader::MemoryCacheReader(uint8_t* const* blocks, int32_t length, uint64_t cacheSize)
    : m_Blocks(blocks), m_Length(length > 0 ? uint64_t(length) : 0), m_CacheSize(cacheSize)
{
}

void MemoryCacheReader::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    uint64_t blockStart = uint64_t(block) * m_CacheSize;
    // The block pointer is fetched even when no bytes are left, so the block needs an entry in the
    // array.
    uint64_t left = blockStart < m_Length ? m_Length - blockStart : 0;
    *start = m_Blocks[block];
    *end = *start + (left < m_CacheSize ? left : m_CacheSize);
}

void MemoryCacheReader::DirectRead(void* destination, uint64_t position, uint64_t size)
{
    ReadFileCache(*this, destination, position, size);
}

void ReadFileCache(CacheReaderBase& source, void* destination, uint64_t position, uint64_t size)
{
    // A zero size at position 0 would wrap the last block computation below.
    if (size == 0)
        return;
    uint64_t cacheSize = source.GetCacheSize();
    int32_t first = int32_t(position / cacheSize);
    int32_t last = int32_t((position + size - 1) / cacheSize);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (int32_t block = first; block <= last; ++block)
    {
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        source.LockCacheBlock(block, &start, &end);
        uint64_t blockBegin = uint64_t(block) * cacheSize;
        // With 256-byte blocks, 10 bytes at 250 take 6 from block 0 and 4 from block 1.
        uint64_t from = position > blockBegin ? position : blockBegin;
        uint64_t blockLimit = blockBegin + uint64_t(end - start);
        uint64_t to = position + size < blockLimit ? position + size : blockLimit;
        if (to > from)
            memcpy(out + (from - position), start + (from - blockBegin), size_t(to - from));
        source.UnlockCacheBlock(block);
    }
}
