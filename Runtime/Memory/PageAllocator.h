#pragma once
// A label-bound supplier of 32 KB pages for per-frame bump allocation, limited to 8,192 pages,
// and the cursor that callers bump through a page.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class PageAllocator
{
public:
    static constexpr int32_t kMaxPages = 8192;
    static constexpr uint32_t kPageSize = 32768;
    static constexpr size_t kPageAlignment = 64;

    PageAllocator() = default;
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    // Must not overlap with the calls below.
    void Init(MemLabelIdentifier label, const char* name);
    // Safe to call from several threads at once. Null once the page limit is reached.
    void* AllocatePage() { return AllocateBlock(kPageSize); }
    // A block of the given size, counted as one page.
    void* AllocateBlock(size_t size);
    // Frees every page handed out and starts over; returns how many there were. Must not overlap
    // with allocation.
    int32_t FreeAllPages();

    int32_t GetPageCount() const { return m_PageCount.load(std::memory_order_relaxed); }
    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label = kMemDefault;
    const char* m_Name = "";
    // Left uninitialised: only the first m_PageCount entries are ever read, each written before
    // the count covers it, and the per-frame node queues construct an allocator per camera, where
    // clearing the 64 KB table each time showed in profiles.
    void* m_Pages[kMaxPages];
    std::atomic<int32_t> m_PageCount{0};
};

// Cursor through the current page. Callers bump `used` themselves and call BeginSized when the
// next item does not fit (with kPageSize, or the item's size for a single large item).
struct PageBlock
{
    char* data = nullptr;
    uint32_t used = 0;
    uint32_t capacity = 0;
    PageAllocator* pageAllocator = nullptr;

    // Binds the cursor and takes a fresh page (capacity 0 when refused).
    void Init(PageAllocator* allocator);
    // Takes a block of exactly `size` bytes (capacity 0 when refused).
    void BeginSized(size_t size);
    void Clear();
};
