#pragma once
// Scratch memory for one world step, handed out and released strictly last in, first out from
// an arena inside the allocator; requests the arena cannot hold fall back to b2Alloc.
#include <cstdint>

namespace Physics2DKit
{
constexpr int32_t b2_stackSize = 102400;
constexpr int32_t b2_maxStackEntries = 32;

struct b2StackEntry
{
    char* data;
    int32_t size;
    bool usedMalloc;  // the block came from b2Alloc because the arena was full
};

class b2StackAllocator
{
public:
    b2StackAllocator();
    ~b2StackAllocator() {}
    b2StackAllocator(const b2StackAllocator&) = delete;
    b2StackAllocator& operator=(const b2StackAllocator&) = delete;

    // Arena blocks start at multiples of 16, so any record may be placed in one. More than
    // b2_maxStackEntries outstanding blocks are served by b2Alloc (a debug assertion says so).
    void* Allocate(int32_t size);
    // Releases the most recent allocation; the pointer must be that one.
    void Free(void* p);
    int32_t GetMaxAllocation() const { return m_maxAllocation; }

    int32_t GetIndex() const { return m_index; }
    int32_t GetAllocation() const { return m_allocation; }
    int32_t GetEntryCount() const { return m_entryCount; }

private:
    alignas(16) char m_data[b2_stackSize];
    int32_t m_index;
    int32_t m_allocation;
    int32_t m_maxAllocation;
    b2StackEntry m_entries[b2_maxStackEntries];
    int32_t m_entryCount;
};
}
