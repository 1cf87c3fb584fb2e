#pragma once
// Hands out small integer slots and takes them back in constant time. Owners keep their objects
// in parallel arrays and refer to them by index, or by a handle whose generation is checked.
//
// Entry layout (u32): bits 0-23 hold an allocated entry's own index, or a free entry's next free
// index (the chain ends at the number of entries); bits 24-31 hold the generation, incremented
// each time the entry is handed out and kept when it is freed. Entry 0 is reserved, so index 0
// and handle 0 never name a live slot. A handle is (generation << 24) | index.
//
// Limits:
// - The generation has 8 bits: after 256 reuses of one slot its generation repeats, and a handle
//   kept from 256 reuses ago is valid again. Owners must not keep handles across that many reuses.
// - Indices have 24 bits: at most 0xFFFFFE slots are live at once; beyond that Allocate logs an
//   error and answers 0.
// - Freeing a slot that is not allocated (a double free, index 0, an index never handed out) or a
//   handle whose generation is stale asserts and leaves the list unchanged, instead of corrupting
//   the free chain.
//
// Not thread-safe: a list belongs to one owner, which serialises its use.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class IndexFreeList
{
public:
    explicit IndexFreeList(MemLabelIdentifier label);
    ~IndexFreeList();
    IndexFreeList(const IndexFreeList&) = delete;
    IndexFreeList& operator=(const IndexFreeList&) = delete;

    // A free index, last freed first; a list that never frees answers 1, 2, 3 ...
    uint32_t Allocate();
    // As Allocate, answering (generation << 24) | index.
    uint32_t AllocateHandle();
    // Returns the slot to the list and answers the entry's new value.
    uint32_t Free(uint32_t index);
    void FreeHandle(uint32_t handle);
    // Frees every allocated slot in ascending order, so the highest one is allocated next.
    void FreeAll();
    // True when the handle names a live slot of the same generation.
    bool IsValidHandle(uint32_t handle) const;
    // Every entry the list has made, free or allocated, the reserved entry 0 included: every index
    // handed out so far is below it.
    uint32_t GetEntryCount() const { return uint32_t(m_Entries.size()); }

    static constexpr uint32_t kIndexMask = 0x00FFFFFF;
    static constexpr uint32_t kGenerationShift = 24;

private:
    bool IsAllocated(uint32_t index) const { return index < m_Entries.size() && (m_Entries[index] & kIndexMask) == index; }

    dynamic_array<uint32_t> m_Entries;
    uint32_t m_Head;
};
