#pragma once
// Sorts 32-bit keys by index without moving them, one byte per pass (least significant first).
// The sort is stable over the order left by the previous call with the same key count, so calls
// in a row sort by several keys, the last call deciding first:
//   sorter.Sort(faces, n, true).Sort(smaller, n, true).Sort(larger, n, true);
// The rank arrays only grow and are reused between calls. Not thread-safe; one sorter per user.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class RadixSort
{
public:
    explicit RadixSort(MemLabelIdentifier label = kMemNewDelete);
    ~RadixSort();
    RadixSort(const RadixSort&) = delete;
    RadixSort& operator=(const RadixSort&) = delete;

    // Ascending order of the keys, read as signed or unsigned 32-bit integers.
    RadixSort& Sort(const uint32_t* keys, uint32_t count, bool isSigned);
    // Ascending numeric order of the keys.
    RadixSort& SortFloats(const float* keys, uint32_t count);

    // The key indices in sorted order; null when the rank arrays could not be allocated.
    const uint32_t* GetRanks() const { return m_Ranks; }

private:
    enum KeyKind { kUnsigned, kSigned, kFloat };
    RadixSort& SortKeys(const uint32_t* keys, uint32_t count, KeyKind kind);
    bool PrepareRanks(uint32_t count);
    bool CountBytesAndCheckOrder(const uint32_t* keys, uint32_t count, KeyKind kind);

    uint32_t m_Histogram[4][256];
    uint32_t m_Offsets[256];
    uint32_t* m_Ranks;
    uint32_t* m_Ranks2;
    uint32_t m_Capacity;
    uint32_t m_LastCount;
    MemLabelIdentifier m_Label;
};
