/*
 * Keeps free and live slots in one u32 array, with the free ones chained through their low bits
 * from m_Head. Allocate pops the head and Free pushes onto it, so both touch a single entry. When
 * the chain is exhausted Allocate appends an entry.
 */
#include "Runtime/Core/Containers/IndexFreeList.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Its low bits are not 0, so IsAllocated(0) is false and handle 0 matches nothing.
const uint32_t kReservedEntry = 0x00FFFFFF;
const uint32_t kGenerationStep = 1u << IndexFreeList::kGenerationShift;
// The free chain ends at the entry count, which must itself fit in the index field.
const uint32_t kMaxEntries = IndexFreeList::kIndexMask;
}

IndexFreeList::IndexFreeList(MemLabelIdentifier label)
    : m_Entries(label), m_Head(1)
{
    m_Entries.reserve(1);
    m_Entries.push_back(kReservedEntry);
}

IndexFreeList::~IndexFreeList()
{
    m_Entries.clear_dealloc();
    m_Head = 0xFFFFFFFF;
}

uint32_t IndexFreeList::Allocate()
{
    if (m_Head == m_Entries.size())
    {
        FAIL_RETURN_VALUE_IF(m_Entries.size() >= kMaxEntries, 0, "IndexFreeList is full (%u slots)", kMaxEntries - 1);
        // The new entry points one past itself, which is the new count, so the chain ends
        // correctly again. On a fresh list entry 1 gets 2, the head becomes 2, and entry 1 turns
        // into 0x01000001.
        m_Entries.push_back((m_Head + 1) & kIndexMask);
    }
    uint32_t index = m_Head;
    uint32_t entry = m_Entries[index];
    m_Head = entry & kIndexMask;
    // The generation wraps from 255 to 0 by overflowing out of the top byte.
    m_Entries[index] = ((entry & ~kIndexMask) + kGenerationStep) | index;
    return index;
}

uint32_t IndexFreeList::AllocateHandle()
{
    uint32_t index = Allocate();
    return index == 0 ? 0 : m_Entries[index];
}

uint32_t IndexFreeList::Free(uint32_t index)
{
    if (!IsAllocated(index))
    {
        AssertFormatMsg(false, "IndexFreeList: freeing index %u that is not allocated", index);
        return index < m_Entries.size() ? m_Entries[index] : 0;
    }
    uint32_t entry = (m_Entries[index] & ~kIndexMask) | m_Head;
    m_Entries[index] = entry;
    m_Head = index;
    return entry;
}

void IndexFreeList::FreeHandle(uint32_t handle)
{
    if (!IsValidHandle(handle))
    {
        AssertFormatMsg(false, "IndexFreeList: freeing handle 0x%08x that is not live", handle);
        return;
    }
    Free(handle & kIndexMask);
}

void IndexFreeList::FreeAll()
{
    for (uint32_t index = 1; index < m_Entries.size(); ++index)
        if (IsAllocated(index))
            Free(index);
}

bool IndexFreeList::IsValidHandle(uint32_t handle) const
{
    uint32_t index = handle & kIndexMask;
    // One compare checks liveness too: a free entry's low bits hold another index.
    return index < m_Entries.size() && m_Entries[index] == handle;
}
