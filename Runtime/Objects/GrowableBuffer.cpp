/*
 * Keeps one heap block and hands out pieces of it front to back. Init sets the label and growth
 * step, Reserve advances the used size and calls Grow when the block is too short, and Free
 * empties it. Growing may move the block, so pointers from Reserve last only until the next
 * growth.
 */
#include "Runtime/Objects/GrowableBuffer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>

static const size_t kGrowableBufferAlignment = 64;

GrowableBuffer::GrowableBuffer(const GrowableBuffer& other)
    : m_Label(other.m_Label), m_Capacity(other.m_Capacity), m_UsedSize(other.m_UsedSize), m_GrowthStep(other.m_GrowthStep)
{
    if (m_Capacity != 0)
    {
        m_Data = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(m_Label, m_Capacity, kGrowableBufferAlignment));
        if (m_Data != nullptr)
            memcpy(m_Data, other.m_Data, m_UsedSize);
        else
            m_Capacity = m_UsedSize = 0;
    }
}

void GrowableBuffer::Init(MemLabelIdentifier label, size_t capacity, size_t growthStep)
{
    // Comes before the label changes, because the old block must be freed under the label it was
    // allocated with.
    Free();
    m_Label = label;
    m_GrowthStep = growthStep;
    m_UsedSize = 0;
    m_Capacity = capacity;
    m_Data = capacity ? static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(label, capacity, kGrowableBufferAlignment)) : nullptr;
    if (m_Data == nullptr)
        m_Capacity = 0;
}

void GrowableBuffer::Free()
{
    if (m_Data != nullptr)
        TOVAN_FREE(m_Label, m_Data);
    m_Data = nullptr;
    m_Capacity = 0;
    m_UsedSize = 0;
}

bool GrowableBuffer::Grow(size_t position, size_t newEnd)
{
    size_t wanted = newEnd > position ? newEnd - position : 0;
    size_t growth = wanted > m_GrowthStep ? wanted : m_GrowthStep;
    void* p = TOVAN_REALLOC_ALIGNED(m_Label, m_Data, m_Capacity + growth, kGrowableBufferAlignment);
    if (p == nullptr)
        return false;
    m_Data = static_cast<uint8_t*>(p);
    m_Capacity += growth;
    return true;
}

void* GrowableBuffer::Reserve(size_t n, size_t alignment)
{
    size_t start = (m_UsedSize + alignment - 1) & ~(alignment - 1);
    size_t end = (start + n + alignment - 1) & ~(alignment - 1);
    // One growth can fall short, as the padding before start is not counted: with capacity and
    // used size 100, step 0, n 8 and alignment 16, start is 112 and end 128, so capacity goes 100,
    // 116, 132.
    while (end > m_Capacity)
        if (!Grow(start, end))
            return nullptr;
    m_UsedSize = end;
    return m_Data + start;
}
