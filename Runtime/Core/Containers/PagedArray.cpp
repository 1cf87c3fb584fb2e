/*
 * Appends items to the last page of a linked chain and adds a page when that one is full. Collapse
 * walks the chain from the first page and joins the used bytes in one block. The pages stay
 * afterwards, so appending can go on, and a later Collapse builds a new block.
 */
#include "Runtime/Core/Containers/PagedArray.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

struct PagedArray::Page
{
    Page* next;
    size_t capacity; // bytes of items
    size_t used;
    // Items lie directly behind the header in the same allocation, so one free releases both.
    uint8_t* Items() { return reinterpret_cast<uint8_t*>(this + 1); }
};

PagedArray::PagedArray(size_t firstPageBytes, MemLabelIdentifier label)
    : m_First(nullptr), m_Last(nullptr), m_FirstPageBytes(firstPageBytes < sizeof(uint32_t) ? sizeof(uint32_t) : firstPageBytes)
    , m_UsedBytes(0), m_Collapsed(nullptr), m_Label(label)
{
}

PagedArray::~PagedArray()
{
    for (Page* page = m_First; page != nullptr;)
    {
        Page* next = page->next;
        TOVAN_FREE(m_Label, page);
        page = next;
    }
    if (m_Collapsed)
        TOVAN_FREE(m_Label, m_Collapsed);
}

bool PagedArray::Append(uint32_t value)
{
    // A capacity need not be a multiple of 4: 10 bytes hold two items and leave 2 bytes unused.
    // Collapse therefore copies used, not capacity.
    if (m_Last == nullptr || m_Last->capacity - m_Last->used < sizeof(value))
    {
        size_t capacity = m_Last ? m_Last->capacity * 2 : m_FirstPageBytes;
        Page* page = static_cast<Page*>(TOVAN_MALLOC_NULL(m_Label, sizeof(Page) + capacity));
        if (page == nullptr)
            return false;
        page->next = nullptr;
        page->capacity = capacity;
        page->used = 0;
        if (m_Last)
            m_Last->next = page;
        else
            m_First = page;
        m_Last = page;
    }
    std::memcpy(m_Last->Items() + m_Last->used, &value, sizeof(value));
    m_Last->used += sizeof(value);
    m_UsedBytes += sizeof(value);
    return true;
}

bool PagedArray::Append(const uint32_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!Append(values[i]))
            return false;
    return true;
}

const uint32_t* PagedArray::Collapse()
{
    // The old block goes first, so an earlier result is invalid even when this call returns null.
    if (m_Collapsed)
    {
        TOVAN_FREE(m_Label, m_Collapsed);
        m_Collapsed = nullptr;
    }
    if (m_UsedBytes == 0)
        return nullptr;
    m_Collapsed = static_cast<uint32_t*>(TOVAN_MALLOC_NULL(m_Label, m_UsedBytes));
    if (m_Collapsed == nullptr)
        return nullptr;
    uint8_t* out = reinterpret_cast<uint8_t*>(m_Collapsed);
    for (Page* page = m_First; page != nullptr; page = page->next)
    {
        std::memcpy(out, page->Items(), page->used);
        out += page->used;
    }
    return m_Collapsed;
}
