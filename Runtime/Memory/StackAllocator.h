#pragma once
// A thread's private scratch block, used last-in-first-out. Requests that do not fit go to the
// allocator that serves the overflow label; a block freed out of order is reclaimed as soon as
// everything above it is gone.
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

class StackAllocator : public BaseAllocator
{
public:
    // Each allocation's header keeps size x 2 in 32 bits: larger requests take the overflow path.
    static constexpr size_t kMaxAllocationSize = 0x7FFFFFFF;
    static constexpr size_t kHeaderSize = 16;

    // The block comes from the system allocator. Without it every request overflows.
    StackAllocator(size_t blockSize, MemLabelIdentifier overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    // Always true: blocks outside the stack are released through the overflow label.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    void FrameMaintenance(bool cleanup) override;

    // The block is resized to this size now if the stack is empty, else at the first frame
    // maintenance that finds it empty.
    void SetRequestedSize(size_t size);
    size_t GetBlockSize() const { return m_BlockSize; }
    MemLabelIdentifier GetOverflowLabel() const { return m_OverflowLabel; }
    bool IsEmpty() const { return m_Top == nullptr; }

private:
    struct Header
    {
        char* previous;      // the allocation below this one, null at the bottom
        uint32_t sizeAndFreed; // size x 2, bit 0 set once freed
        uint32_t unused;
    };
    static Header* HeaderOf(const void* p) { return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize); }
    static size_t SizeOf(const void* p) { return HeaderOf(p)->sizeAndFreed >> 1; }

    bool InBlock(const void* p) const { return p >= m_Block && p < m_Block + m_BlockSize; }
    char* FreePosition() const { return m_Top != nullptr ? m_Top + SizeOf(m_Top) : m_Block; }
    void* AllocateOverflow(size_t size, size_t alignment);
    void ReleaseInBlock(char* p);
    void ResizeBlock(size_t size);

    char* m_Block;
    size_t m_BlockSize;
    size_t m_RequestedSize;
    MemLabelIdentifier m_OverflowLabel;
    char* m_Top;
};
