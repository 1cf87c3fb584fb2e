/*
 * Bumps a position through one block and takes memory back from the top down. A header before each
 * allocation links to the one below it, so the chain from m_Top is the stack's whole state and the
 * free position follows from the top's size. What the block cannot take goes through the overflow
 * label; later calls tell the two kinds apart by address alone. Nothing here locks, so an instance
 * must be used by one thread at a time.
 */
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/Alignment.h"
#include "Runtime/Memory/LabelAllocatorLookup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstdlib>
#include <cstring>
#include <malloc.h>

// Headers hold a pointer, so positions are never aligned to less than 16.
static size_t StackEffectiveAlignment(size_t alignment) { return alignment < 16 ? 16 : alignment; }

// If the block cannot be allocated, both sizes become 0, so frame maintenance sees no pending
// resize and does not retry.
StackAllocator::StackAllocator(size_t blockSize, MemLabelIdentifier overflowLabel, const char* name)
    : BaseAllocator(name)
    , m_Block(static_cast<char*>(blockSize != 0 ? memalign(16, blockSize) : nullptr))
    , m_BlockSize(m_Block != nullptr ? blockSize : 0)
    , m_RequestedSize(m_BlockSize)
    , m_OverflowLabel(overflowLabel)
    , m_Top(nullptr)
{
    m_TotalReservedBytes = m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    free(m_Block);
}

void* StackAllocator::AllocateOverflow(size_t size, size_t alignment)
{
    // May fail silently: the memory manager decides about the report when the whole request fails.
    return AllocateMemory(size, StackEffectiveAlignment(alignment), m_OverflowLabel, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    alignment = StackEffectiveAlignment(alignment);
    if (size > kMaxAllocationSize || m_Block == nullptr)
        return AllocateOverflow(size, alignment);

    // The header sits in the last 16 bytes before the result, and its space is padded to keep the
    // result aligned. In an empty block, 100 bytes at alignment 16 need 128 and start at offset
    // 16; the next candidate is 116 rounded up to 128.
    char* candidate = AlignUp(FreePosition(), alignment);
    size_t headerSpace = AlignUp(kHeaderSize, alignment);
    size_t needed = AlignUp(size + headerSpace, alignment);
    char* blockEnd = m_Block + m_BlockSize;
    if (candidate >= blockEnd || needed > size_t(blockEnd - candidate))
        return AllocateOverflow(size, alignment);

    char* result = candidate + headerSpace;
    Header* header = HeaderOf(result);
    header->previous = m_Top;
    // 100 bytes are stored as 200, and become 201 once freed.
    header->sizeAndFreed = uint32_t(size) << 1;
    header->unused = 0;
    m_Top = result;
    RegisterAllocation(size, kHeaderSize);
    return result;
}

void StackAllocator::ReleaseInBlock(char* p)
{
    Header* header = HeaderOf(p);
    RegisterDeallocation(header->sizeAndFreed >> 1, kHeaderSize);
    header->sizeAndFreed |= 1;
    if (p != m_Top)
        return; // its space returns when everything above it is gone
    // With A, B and C stacked, freeing B only marks it; freeing C then pops both and leaves A on
    // top.
    while (m_Top != nullptr && (HeaderOf(m_Top)->sizeAndFreed & 1) != 0)
        m_Top = HeaderOf(m_Top)->previous;
}

bool StackAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (!InBlock(p))
    {
        FreeMemory(p, m_OverflowLabel);
        return true;
    }
    ReleaseInBlock(static_cast<char*>(p));
    return true;
}

void* StackAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    alignment = StackEffectiveAlignment(alignment);
    if (!InBlock(p))
        return ReallocateMemory(p, size, alignment, m_OverflowLabel, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);

    char* block = static_cast<char*>(p);
    size_t oldSize = SizeOf(block);
    char* blockEnd = m_Block + m_BlockSize;
    char* alignedFree = AlignUp(FreePosition(), alignment);
    size_t freeAfter = alignedFree < blockEnd ? size_t(blockEnd - alignedFree) : 0;
    // Only the top block can grow, since any other has a neighbour above it. For a 100-byte top at
    // offset 16 of a 1,024-byte block, the aligned free position is 128, so sizes below 100 + 896
    // stay in place.
    bool inPlace = (size <= oldSize || block == m_Top)
        && reinterpret_cast<uintptr_t>(block) % alignment == 0
        && size < oldSize + freeAfter
        && size <= kMaxAllocationSize;
    if (inPlace)
    {
        HeaderOf(block)->sizeAndFreed = uint32_t(size) << 1;
        RegisterDeallocation(oldSize, 0);
        RegisterAllocation(size, 0);
        return block;
    }

    // Allocate before releasing: the old bytes stay intact for the copy, and on failure the caller
    // keeps the old block.
    void* result = Allocate(size, alignment);
    if (result == nullptr)
        return nullptr;
    memcpy(result, block, oldSize < size ? oldSize : size);
    ReleaseInBlock(block);
    return result;
}

bool StackAllocator::Contains(const void* p) const
{
    // An empty stack owns no allocation, even for addresses inside its block.
    if (InBlock(p))
        return m_Top != nullptr;
    BaseAllocator* overflow = LookupLabelAllocator(m_OverflowLabel);
    return overflow != nullptr && overflow->Contains(p);
}

size_t StackAllocator::GetPtrSize(const void* p) const
{
    if (InBlock(p))
        return SizeOf(p);
    // Blocks that went to the overflow allocator carry no stack header.
    BaseAllocator* overflow = LookupLabelAllocator(m_OverflowLabel);
    return overflow != nullptr ? overflow->GetPtrSize(p) : 0;
}

// Call only while the stack is empty: realloc may move the block, which would leave m_Top and
// callers' pointers dangling.
void StackAllocator::ResizeBlock(size_t size)
{
    if (size == 0)
    {
        free(m_Block);
        m_Block = nullptr;
    }
    else
    {
        // glibc blocks are 16-byte aligned, so the resized block keeps the alignment.
        char* resized = static_cast<char*>(realloc(m_Block, size));
        if (resized == nullptr)
            return; // keep the old block; the request stays pending
        m_Block = resized;
    }
    m_BlockSize = size;
    m_TotalReservedBytes = size;
}

void StackAllocator::SetRequestedSize(size_t size)
{
    m_RequestedSize = size;
    if (m_Top == nullptr && m_RequestedSize != m_BlockSize)
        ResizeBlock(m_RequestedSize);
}

void StackAllocator::FrameMaintenance(bool cleanup)
{
    if (m_Top == nullptr && m_RequestedSize != m_BlockSize)
        ResizeBlock(m_RequestedSize);
}
