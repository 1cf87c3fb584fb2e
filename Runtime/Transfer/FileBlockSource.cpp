/*
 * Serves a file's bytes either directly or as fixed-size blocks held in buffers. Open records the
 * length that later bounds each block. A lock finds or loads the block and raises its count, and
 * an unlock lowers the count without discarding the bytes. Both ways of reading go through
 * ReadOrZero, which fills whatever the file did not deliver with zeros.
 */
#include "Runtime/Transfer/FileBlockSource.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>

FileBlockSource::FileBlockSource(MemLabelIdentifier label, uint64_t cacheSize)
    : m_Path(label), m_CacheSize(cacheSize != 0 ? cacheSize : 7168), m_Label(label), m_Buffers(label)
{
}

FileBlockSource::~FileBlockSource()
{
    for (Buffer& buffer : m_Buffers)
        TOVAN_FREE(m_Label, buffer.data);
    m_File.Close();
}

bool FileBlockSource::Open(const char* path)
{
    m_Path = path;
    if (!m_File.Open(path, kFileOpenRead))
        return false;
    m_Length = m_File.GetSize();
    return true;
}

void FileBlockSource::ReadOrZero(void* destination, uint64_t position, uint64_t size)
{
    uint64_t read = 0;
    // Resetting the count after a failed read makes the whole destination zero. When a read
    // succeeds with 2 of 4 bytes, the last two are zeroed.
    if (position < m_Length && !m_File.ReadAt(position, size, destination, &read))
        read = 0;
    if (read < size)
    {
        memset(static_cast<uint8_t*>(destination) + read, 0, size - read);
        ErrorStringFormat("Could not read %llu bytes at %llu from '%s'.", (unsigned long long)size, (unsigned long long)position, m_Path.c_str());
    }
}

void FileBlockSource::DirectRead(void* destination, uint64_t position, uint64_t size)
{
    ReadOrZero(destination, position, size);
}

void FileBlockSource::LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end)
{
    Buffer* chosen = nullptr;
    for (Buffer& buffer : m_Buffers)
    {
        if (buffer.block == block)
        {
            chosen = &buffer;
            break;
        }
        // The search goes on past a free buffer, since a later one may already hold the block.
        if (buffer.locks == 0 && chosen == nullptr)
            chosen = &buffer;
    }
    if (chosen == nullptr)
    {
        uint8_t* data = static_cast<uint8_t*>(TOVAN_MALLOC(m_Label, m_CacheSize));
        // Growing the array may move the records but not the data they point to, so pointers given
        // out for locked blocks stay valid.
        chosen = &m_Buffers.emplace_back(Buffer{data, -1, 0, 0});
    }
    if (chosen->block != block)
    {
        uint64_t position = uint64_t(block) * m_CacheSize;
        // With 7168-byte blocks and a 10000-byte file, block 1 has 2832 valid bytes; block 2 has
        // none, so its start equals its end.
        uint64_t left = position < m_Length ? m_Length - position : 0;
        chosen->valid = left < m_CacheSize ? left : m_CacheSize;
        chosen->block = block;
        if (chosen->valid != 0)
            ReadOrZero(chosen->data, position, chosen->valid);
    }
    ++chosen->locks;
    *start = chosen->data;
    *end = chosen->data + chosen->valid;
}

void FileBlockSource::UnlockCacheBlock(int32_t block)
{
    for (Buffer& buffer : m_Buffers)
        if (buffer.block == block && buffer.locks > 0)
        {
            --buffer.locks;
            return;
        }
}
