/*
 * Hands out short-lived memory from a fixed buffer and falls back to the heap when the buffer or
 * the entry table is full. Blocks must be freed in reverse order of allocation, because Free
 * identifies a block by m_entryCount alone.
 */
#include "External/Physics2DKit/StackAllocator.h"

#include "External/Physics2DKit/Common.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace Physics2DKit
{
namespace
{
constexpr int32_t kStackBlockAlignment = 16;

int32_t RoundedToStackAlignment(int32_t size)
{
    // Adding 15 and clearing the low four bits rounds up: 20 becomes 32, 16 stays 16. This needs a
    // power of two.
    return (size + kStackBlockAlignment - 1) & ~(kStackBlockAlignment - 1);
}

// A block beyond the entry table has no entry to remember its size: it carries the size in a
// header of its own, one alignment unit long so that the block keeps its alignment.
struct OverflowHeader
{
    int32_t size;
};
static_assert(sizeof(OverflowHeader) <= kStackBlockAlignment, "the header fits its alignment unit");
}

b2StackAllocator::b2StackAllocator() : m_index(0), m_allocation(0), m_maxAllocation(0), m_entryCount(0) {}

void* b2StackAllocator::Allocate(int32_t size)
{
    void* result = nullptr;
    if (m_entryCount < b2_maxStackEntries)
    {
        b2StackEntry* entry = m_entries + m_entryCount;
        entry->size = size;
        const int32_t rounded = RoundedToStackAlignment(size);
        // Tests the rounded size, as that is how far m_index would advance.
        if (m_index + rounded > b2_stackSize)
        {
            entry->data = static_cast<char*>(b2Alloc(size));
            entry->usedMalloc = true;
        }
        else
        {
            entry->data = m_data + m_index;
            entry->usedMalloc = false;
            m_index += rounded;
        }
        result = entry->data;
    }
    else
    {
        DebugAssert(m_entryCount < b2_maxStackEntries);
        char* block = static_cast<char*>(b2Alloc(size + kStackBlockAlignment));
        reinterpret_cast<OverflowHeader*>(block)->size = size;
        result = block + kStackBlockAlignment;
    }
    // Counts requested bytes, heap blocks included, without the rounding or the header.
    m_allocation += size;
    m_maxAllocation = m_allocation > m_maxAllocation ? m_allocation : m_maxAllocation;
    // Counts overflow blocks too, which is how Free tells them from table entries.
    ++m_entryCount;
    return result;
}

void b2StackAllocator::Free(void* p)
{
    Assert(m_entryCount > 0);
    if (m_entryCount <= 0)
        return;
    int32_t size = 0;
    // A count equal to the maximum still means that the newest block has an entry; one more means
    // a header.
    if (m_entryCount > b2_maxStackEntries)
    {
        char* block = static_cast<char*>(p) - kStackBlockAlignment;
        size = reinterpret_cast<OverflowHeader*>(block)->size;
        b2Free(block);
    }
    else
    {
        b2StackEntry* entry = m_entries + m_entryCount - 1;
        Assert(p == entry->data);
        size = entry->size;
        // A heap block never advanced m_index, so only a buffer block moves it back, by the same
        // rounded size.
        if (entry->usedMalloc)
            b2Free(p);
        else
            m_index -= RoundedToStackAlignment(size);
    }
    m_allocation -= size;
    --m_entryCount;
}
}
