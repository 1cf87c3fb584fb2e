#pragma once
// Block sources and targets behind the cached reader and writer. A source divides its data into
// blocks of one cache size (block n covers [n * size, (n + 1) * size), the last may be shorter);
// the cursor keeps one block locked and copies inside it without any call.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}
    // Copies a range straight from the source, bypassing the block cache. The caller has checked
    // the range against GetFileLength().
    virtual void DirectRead(void* destination, uint64_t position, uint64_t size) = 0;
    // Makes a block available; end points one past its last valid byte.
    virtual void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t block) = 0;
    virtual uint64_t GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    // The data's address when it lies in contiguous memory; the base reports it cannot.
    virtual void* GetAddressOfMemory();

    // Reads of the underlying data that failed (their bytes were answered as zeros) since the
    // source was made. A cursor compares it around its own calls and fails the object it reads
    // when it changed, as after an out-of-bounds read.
    uint32_t GetFailedReadCount() const { return m_FailedReads; }

protected:
    void RecordFailedRead() { ++m_FailedReads; }

private:
    uint32_t m_FailedReads = 0;
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}
    [[nodiscard]] virtual bool CompleteWriting(uint64_t totalSize) = 0;
    virtual int32_t GetFileDescriptorQuery() const { return 0; }
    virtual void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t block) = 0;
    virtual uint64_t GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    virtual void* GetAddressOfMemory();
};

// A source over blocks already in memory: an array of block pointers, one per block.
class MemoryCacheReader : public CacheReaderBase
{
public:
    MemoryCacheReader(uint8_t* const* blocks, int32_t length, uint64_t cacheSize);
    void DirectRead(void* destination, uint64_t position, uint64_t size) override;
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheSize() const override { return m_CacheSize; }
    core::string GetPathName() const override { return core::string("none"); }
    uint64_t GetFileLength() const override { return m_Length; }
    void* GetAddressOfMemory() override { return m_Blocks[0]; }

private:
    uint8_t* const* m_Blocks;
    uint64_t m_Length;
    uint64_t m_CacheSize;
};

// Copies any range out of any source through its lock and unlock operations, block by block.
void ReadFileCache(CacheReaderBase& source, void* destination, uint64_t position, uint64_t size);
