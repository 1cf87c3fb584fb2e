#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Threads/FailureReport.h"
#include "Runtime/Memory/MemoryMacros.h"

// The text of the page limit (8,192 x 32,768 bytes) in the engine's byte-size notation.
static const char kMaxPageMemoryText[] = "256.0 MB";

void PageAllocator::Init(MemLabelIdentifier label, const char* name)
{
    m_Label = label;
    m_Name = name;
    m_PageCount.store(0);
}

void* PageAllocator::AllocateBlock(size_t size)
{
    // One increment both checks the limit and claims a table entry, so concurrent callers can
    // never pass the limit together; a refused request takes its increment back.
    int32_t index = m_PageCount.fetch_add(1);
    if (index >= kMaxPages)
    {
        m_PageCount.fetch_sub(1);
        LOW_LEVEL_FATAL("%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name, kMaxPageMemoryText);
        return nullptr;
    }
    void* block = AllocateMemory(size, kPageAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    m_Pages[index] = block;
    return block;
}

int32_t PageAllocator::FreeAllPages()
{
    int32_t count = m_PageCount.load();
    if (count > kMaxPages)
        count = kMaxPages;
    for (int32_t i = 0; i < count; ++i)
    {
        TOVAN_FREE(m_Label, m_Pages[i]);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0);
    return count;
}

void PageBlock::Init(PageAllocator* allocator)
{
    pageAllocator = allocator;
    BeginSized(PageAllocator::kPageSize);
}

void PageBlock::BeginSized(size_t size)
{
    data = size <= UINT32_MAX ? static_cast<char*>(pageAllocator->AllocateBlock(size)) : nullptr;
    used = 0;
    capacity = data != nullptr ? uint32_t(size) : 0;
}

void PageBlock::Clear()
{
    data = nullptr;
    used = 0;
    capacity = 0;
    pageAllocator = nullptr;
}
