#pragma once
// A flat byte buffer for recording variable-sized commands: 64-byte aligned, growing by at least a
// fixed step so that many small appends reallocate rarely.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class GrowableBuffer
{
public:
    GrowableBuffer() = default;
    GrowableBuffer(const GrowableBuffer& other);
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;
    ~GrowableBuffer() { Free(); }

    void Init(MemLabelIdentifier label, size_t capacity, size_t growthStep);
    void Free();
    // Grows the capacity by max(newEnd - position, growth step); false when memory ran out.
    [[nodiscard]] bool Grow(size_t position, size_t newEnd);
    // Reserves n bytes at an alignment (a power of two); null when memory ran out.
    void* Reserve(size_t n, size_t alignment);

    uint8_t* GetData() const { return m_Data; }
    size_t GetCapacity() const { return m_Capacity; }
    size_t GetUsedSize() const { return m_UsedSize; }
    void Clear() { m_UsedSize = 0; }

private:
    MemLabelIdentifier m_Label = kMemDefault;
    uint8_t* m_Data = nullptr;
    size_t m_Capacity = 0;
    size_t m_UsedSize = 0;
    size_t m_GrowthStep = 0;
};
