/*
 * Lays requests out one after another as aligned offsets, then makes a single allocation and
 * writes each array's address into its target. Add only records a request; targets are first read
 * or written in Commit, which walks the requests in the order they were added. A refused request
 * sets a flag that is not cleared, so Commit then returns null.
 */
#include "Runtime/Memory/BatchedAllocation.h"
#include "Runtime/Threads/FailureReport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>

static bool IsPowerOfTwo(size_t value) { return value != 0 && (value & (value - 1)) == 0; }

int32_t BatchedAllocationCore::Fail(const char* reason)
{
    m_Failed = true;
    LOW_LEVEL_ERROR("BatchedAllocation: %s", reason);
    return -1;
}

int32_t BatchedAllocationCore::Add(void* target, int32_t parentIndex, size_t elementSize, size_t count, size_t alignment)
{
    if (m_RequestCount >= m_Capacity)
        return Fail("more requests than the declared capacity");
    if (!IsPowerOfTwo(alignment))
        return Fail("alignment is not a power of two");
    if (parentIndex >= int32_t(m_RequestCount) || parentIndex < -1)
        return Fail("parent request does not exist");
    // With a parent, target is a byte offset, and a whole pointer must fit behind it: with 8-byte
    // pointers, a 24-byte parent accepts offsets 0 to 16.
    if (parentIndex >= 0 && (reinterpret_cast<uintptr_t>(target) > m_Requests[parentIndex].size
                             || m_Requests[parentIndex].size - reinterpret_cast<uintptr_t>(target) < sizeof(void*)))
        return Fail("pointer lies outside its parent request");
    if (elementSize != 0 && count > SIZE_MAX / elementSize)
        return Fail("size overflows");
    // Rounds up to the alignment: a total of 40 with alignment 16 gives offset 48.
    size_t offset = (m_TotalSize + alignment - 1) & ~(alignment - 1);
    if (offset < m_TotalSize || elementSize * count > SIZE_MAX / 2 - offset)
        return Fail("size overflows");

    Request& request = m_Requests[m_RequestCount];
    request.target = reinterpret_cast<uintptr_t>(target);
    request.parentIndex = parentIndex;
    request.offset = offset;
    request.size = elementSize * count;
    request.copyBytes = 0;
    m_TotalSize = offset + elementSize * count;
    if (alignment > m_LargestAlignment)
        m_LargestAlignment = alignment;
    return int32_t(m_RequestCount++);
}

int32_t BatchedAllocationCore::AddWithCopy(void* target, size_t elementSize, size_t newCount, size_t oldCount, size_t alignment)
{
    int32_t index = Add(target, -1, elementSize, newCount, alignment);
    if (index >= 0)
        m_Requests[index].copyBytes = elementSize * (newCount < oldCount ? newCount : oldCount);
    return index;
}

void BatchedAllocationCore::AlignTo64()
{
    // Moves the next request to a 64-byte boundary, 70 becoming 128; the block needs that
    // alignment too, or the offset alone would not align the address.
    m_TotalSize = (m_TotalSize + 63) & ~size_t(63);
    if (m_LargestAlignment < 64)
        m_LargestAlignment = 64;
}

void* BatchedAllocationCore::Commit(MemLabelIdentifier label)
{
    if (m_Failed)
    {
        LOW_LEVEL_ERROR("BatchedAllocation: a refused request left the batch incomplete; nothing was allocated");
        return nullptr;
    }
    char* block = static_cast<char*>(AllocateMemory(m_TotalSize, m_LargestAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_RequestCount; ++i)
    {
        const Request& request = m_Requests[i];
        // A child's slot lies in the new block. Its parent has a lower index, so the parent's old
        // contents are already copied and cannot overwrite the pointer stored here.
        char* slotAddress = request.parentIndex < 0
            ? reinterpret_cast<char*>(request.target)
            : block + m_Requests[request.parentIndex].offset + request.target;
        if (request.copyBytes != 0)
        {
            // The old pointer must be read before the slot is overwritten below. The old memory is
            // not freed here.
            void* old;
            memcpy(&old, slotAddress, sizeof(old));
            if (old != nullptr)
                memcpy(block + request.offset, old, request.copyBytes);
        }
        void* address = block + request.offset;
        memcpy(slotAddress, &address, sizeof(address));
    }
    return block;
}
