#pragma once
// An append-only list of 32-bit items kept in a chain of pages, each page twice the size of the
// one before, so appending never copies earlier items. Collapse copies everything once into one
// contiguous array.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class PagedArray
{
public:
    PagedArray(size_t firstPageBytes, MemLabelIdentifier label);
    ~PagedArray();
    PagedArray(const PagedArray&) = delete;
    PagedArray& operator=(const PagedArray&) = delete;

    // False when a new page could not be allocated; the items appended before that one stay.
    [[nodiscard]] bool Append(uint32_t value);
    [[nodiscard]] bool Append(const uint32_t* values, size_t count);

    size_t GetCount() const { return m_UsedBytes / sizeof(uint32_t); }

    // One array holding every item in order, owned by the list and valid until the next Collapse
    // or the list's end. Null when the list is empty or the array could not be allocated.
    const uint32_t* Collapse();

private:
    struct Page;

    Page* m_First;
    Page* m_Last;
    size_t m_FirstPageBytes;
    size_t m_UsedBytes;
    uint32_t* m_Collapsed;
    MemLabelIdentifier m_Label;
};
