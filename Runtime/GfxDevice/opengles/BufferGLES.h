#pragma once
// The GL device's object behind an engine vertex, index or compute buffer. The GL storage itself
// is a pooled data buffer; the record only says which one and how it is used.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class DataBufferGLES;
struct ComputeBufferRecordGLES;

// Target flags of a buffer.
enum BufferTargetFlagsGLES : uint32_t
{
    kBufferTargetVertex = 1u << 0,
    kBufferTargetIndex = 1u << 1,
    kBufferTargetComputeMask = 0x7Cu,  // the compute-buffer kinds; storage from the pool is then zero-filled
    kBufferTargetAppend = 0x10u,
    kBufferTargetCounter = 0x20u,
};

class BufferGLES : public GfxBuffer
{
public:
    explicit BufferGLES(const GfxBufferDesc& desc) : GfxBuffer(desc) {}
    ~BufferGLES() override = default;

    bool IsCompute() const { return (targetFlags & kBufferTargetComputeMask) != 0; }

    uint64_t size = 0;          // bytes
    uint32_t targetFlags = 0;   // BufferTargetFlagsGLES
    int32_t usage = 0;          // usage code 0..10 of the data buffer
    uint32_t reserved = 0;
    uint32_t stride = 0;
    uint32_t bufferId = 0;      // compute-buffer id, 0 for none
    DataBufferGLES* data = nullptr;     // the main GL data buffer, null until created
    DataBufferGLES* counter = nullptr;  // 4 bytes of append/counter value
    int32_t kind = 0;                   // the data-buffer usage it is created with
    ComputeBufferRecordGLES* compute = nullptr;
    dynamic_array<uint8_t> staging;     // writes of buffers that cannot be mapped
    bool mapped = false;
    uint64_t writeOffset = 0;
};

// A main GL buffer holding at least size bytes that the GPU is not reading: one in flight or too
// small goes back to the pool and another is taken.
void EnsureMainBuffer(BufferGLES& buffer, uint64_t size);

