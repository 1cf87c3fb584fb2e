#pragma once
// Reference-counted contents of one in-memory file, shared by memory-file nodes and open
// memory-file accessors. Each object serialises its own operations with its own mutex; the
// reference count changes atomically and whoever drops the last reference destroys the object
// under its label.
#include <atomic>
#include <cstdint>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Memory/MemoryLabels.h"

class MemoryFileData
{
public:
    explicit MemoryFileData(MemLabelIdentifier label) : m_Label(label), m_ReferenceCount(1) {}
    virtual ~MemoryFileData() {}

    // Contiguous bytes of the whole file (null when empty), valid and locked until Unlock.
    virtual void* Lock() = 0;
    virtual void Unlock(void* bytes) = 0;
    // Copies at most size - position bytes; returns the count.
    virtual uint64_t Read(uint64_t position, uint64_t size, void* buffer) = 0;
    // Returns the count written.
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* source) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;
    // A private copy with one reference, under the "File" label.
    virtual MemoryFileData* Clone() = 0;

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the object.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

protected:
    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_ReferenceCount;
    Mutex m_Mutex;
};

// Contents kept in fixed-size blocks: unwritten blocks read as zero bytes.
class MemoryFileDataBlocks : public MemoryFileData
{
public:
    static const uint64_t kDefaultBlockSize = 8192;

    MemoryFileDataBlocks(MemLabelIdentifier label, uint64_t blockSize = kDefaultBlockSize);
    ~MemoryFileDataBlocks() override;

    void* Lock() override;
    void Unlock(void* bytes) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

private:
    bool ResizeBlockTable(uint64_t count);

    uint64_t m_BlockSize;
    uint8_t** m_Blocks;
    uint64_t m_BlockCount;
    uint64_t m_BlockCapacity;
    uint64_t m_Length;
};

// Contents in one contiguous buffer, either owned or the caller's (which it never writes past).
class MemoryFileDataContiguous : public MemoryFileData
{
public:
    // With bytes, refers to them without copying (owned only when takeOwnership is set, then
    // freed under the label); without bytes, allocates length zero bytes.
    MemoryFileDataContiguous(MemLabelIdentifier label, void* bytes, uint64_t length, bool takeOwnership);
    ~MemoryFileDataContiguous() override;

    void* Lock() override;
    void Unlock(void* bytes) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    MemoryFileData* Clone() override;

private:
    bool Grow(uint64_t capacity);

    uint8_t* m_Bytes;
    uint64_t m_Length;
    uint64_t m_Capacity;
    bool m_Owned;
};

// The name the archive code uses for in-memory byte stores.
using FileData = MemoryFileData;
