#pragma once
// A block source over an engine file (any path the file system resolves: local disk, "mem:/",
// mounted archives), read synchronously one block at a time. It keeps a block buffer per block
// locked at the same time and reuses unlocked ones, so the cached reader and the one-off reads of
// the file's opener can interleave.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Files/File.h"
#include "Runtime/Transfer/CacheReaderBase.h"

class FileBlockSource : public CacheReaderBase
{
public:
    FileBlockSource(MemLabelIdentifier label, uint64_t cacheSize);
    ~FileBlockSource() override;

    // False (nothing logged) when the file cannot be opened for reading.
    [[nodiscard]] bool Open(const char* path);

    void DirectRead(void* destination, uint64_t position, uint64_t size) override;
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    uint64_t GetCacheSize() const override { return m_CacheSize; }
    core::string GetPathName() const override { return m_Path; }
    uint64_t GetFileLength() const override { return m_Length; }

private:
    struct Buffer
    {
        uint8_t* data;
        int32_t block;
        int32_t locks;
        uint64_t valid;
    };
    // Reads what the file still holds; the rest of the destination is zeroed and the short read
    // logged (the file changed since it was opened).
    void ReadOrZero(void* destination, uint64_t position, uint64_t size);

    File m_File;
    core::string m_Path;
    uint64_t m_Length = 0;
    uint64_t m_CacheSize;
    MemLabelIdentifier m_Label;
    dynamic_array<Buffer> m_Buffers;
};
