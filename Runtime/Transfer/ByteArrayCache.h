#pragma once
// A block source and a block target over a byte array in memory, so that objects can be written
// to and read back from memory through the same transfers as files. Neither owns the array. The
// target hands out 256-byte blocks (the array grows by blocks as it is written). The source's
// blocks are only a view of memory that is already there, so they are large: every block change
// costs the reader an out-of-line call, two virtual calls and a mispredicted branch, which with
// 256-byte blocks took about a quarter of the time of reading an array of small records.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Transfer/CacheReaderBase.h"

class ByteArrayCacheWriter : public CacheWriterBase
{
public:
    static const uint64_t kCacheSize = 256;
    explicit ByteArrayCacheWriter(dynamic_array<uint8_t>& bytes) : m_Bytes(bytes) {}
    ~ByteArrayCacheWriter() override;

    // Sizes the array to exactly the bytes written and trims owned storage to that size.
    [[nodiscard]] bool CompleteWriting(uint64_t totalSize) override;
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override { --m_LockCount; }
    uint64_t GetCacheSize() const override { return kCacheSize; }
    core::string GetPathName() const override { return core::string("MemoryStream"); }

private:
    dynamic_array<uint8_t>& m_Bytes;
    int32_t m_LockCount = 0;
};

class ByteArrayCacheReader : public CacheReaderBase
{
public:
    static const uint64_t kCacheSize = 64 * 1024;
    explicit ByteArrayCacheReader(const dynamic_array<uint8_t>& bytes) : ByteArrayCacheReader(bytes.data(), bytes.size()) {}
    ByteArrayCacheReader(const uint8_t* data, uint64_t size) : m_Data(data), m_Size(size) {}
    ~ByteArrayCacheReader() override;

    void DirectRead(void* destination, uint64_t position, uint64_t size) override;
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override { --m_LockCount; }
    uint64_t GetCacheSize() const override { return kCacheSize; }
    core::string GetPathName() const override { return core::string("MemoryStream"); }
    uint64_t GetFileLength() const override { return m_Size; }
    void* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Data); }

private:
    const uint8_t* m_Data;
    uint64_t m_Size;
    int32_t m_LockCount = 0;
};
