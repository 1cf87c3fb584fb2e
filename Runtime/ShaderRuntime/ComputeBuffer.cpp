/*
 * Checks sizes and ranges of compute buffers on the CPU side, then forwards creation, data
 * transfer and counter work to the graphics device. Array calls validate element ranges and
 * convert them to bytes, and the byte calls trim the request to whole elements before the device
 * sees it. A buffer id of 0 marks an object with no GPU buffer, whether compute is unsupported,
 * creation failed or it was released, and the operations test for it before reaching the device.
 */
#include "Runtime/ShaderRuntime/ComputeBuffer.h"
#include <limits>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int32_t kFlagStructured = 4;
const int32_t kFlagRaw = 8;
const int32_t kFlagAppend = 16;
const int32_t kFlagCounter = 32;
const int32_t kFlagIndirectArguments = 64;

// Capabilities that have not been created yet count as no support, so a buffer constructed that
// early stays without a GPU buffer for good.
bool ComputeBuffersSupported()
{
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    return caps != nullptr && (caps->shaderCaps & GraphicsCaps::kShaderFeatureCompute) != 0;
}

bool HasCounter(uint32_t type)
{
    return (type & (ComputeBuffer::kTypeAppend | ComputeBuffer::kTypeCounter)) != 0;
}

// Compares by subtraction and division so that the checks themselves cannot overflow. With an
// array of 10, start 8 and count 3, the test is 3 <= 2 and fails. The last test keeps bufferStart
// * elementSize within 64 bits; the end of the GPU buffer is not checked here but clipped later in
// ElementBytes.
bool ArrayRangeIsValid(int64_t arrayLength, int64_t elementSize, int64_t managedStart, int64_t bufferStart, int64_t count)
{
    return managedStart >= 0 && bufferStart >= 0 && count >= 0 && elementSize > 0 && managedStart <= arrayLength &&
           count <= arrayLength - managedStart && bufferStart <= std::numeric_limits<int64_t>::max() / elementSize;
}
}

int32_t ComputeBuffer::CreationFlagsOf(uint32_t type)
{
    int32_t flags = 0;
    if (type & kTypeRaw)
        flags |= kFlagRaw;
    if (type & kTypeAppend)
        flags |= kFlagAppend;
    if (type & kTypeCounter)
        flags |= kFlagCounter;
    if (type & kTypeIndirectArguments)
        flags |= kFlagIndirectArguments;
    // Structured is the default layout, dropped only for raw or indirect-argument buffers. An
    // append type (2) yields 16 | 4 = 20, while indirect arguments (0x100) yield 64 alone.
    if ((type & (kTypeRaw | kTypeIndirectArguments)) == 0)
        flags |= kFlagStructured;
    return flags;
}

ComputeBuffer* ComputeBuffer::Create(int64_t count, int64_t stride, uint32_t type)
{
    if (count <= 0 || stride <= 0)
    {
        ErrorStringFormat("ComputeBuffer count (%lld) and stride (%lld) must be positive", (long long)count, (long long)stride);
        return nullptr;
    }
    if (stride % 4 != 0)
    {
        ErrorStringFormat("ComputeBuffer stride (%lld) must be a multiple of 4", (long long)stride);
        return nullptr;
    }
    // Dividing the maximum avoids forming a product that could wrap; the constructor and
    // GetByteSize multiply without checking again.
    if (uint64_t(count) > std::numeric_limits<uint64_t>::max() / uint64_t(stride))
    {
        ErrorStringFormat("ComputeBuffer of %lld elements of %lld bytes is too large", (long long)count, (long long)stride);
        return nullptr;
    }
    return TOVAN_NEW(ComputeBuffer, kMemGfxDevice)(uint64_t(count), uint64_t(stride), type);
}

ComputeBuffer::ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type) : m_Count(count), m_Stride(stride), m_Type(type)
{
    if (!ComputeBuffersSupported())
        return;
    GfxDevice& device = GetGfxDevice();
    GfxBufferDesc desc;
    desc.size = count * stride;
    desc.kind = CreationFlagsOf(type);
    desc.stride = int32_t(stride);
    desc.bufferId = device.CreateComputeBufferID();
    m_Buffer = device.CreateGpuBuffer(desc, nullptr, 0);
    // The id is kept only when the device returned a buffer, so a nonzero id implies a live one.
    m_BufferID = m_Buffer != nullptr ? desc.bufferId : 0;
}

ComputeBuffer::~ComputeBuffer()
{
    Release();
}

void ComputeBuffer::Release()
{
    // The destructor also comes through here, so an explicit Release beforehand must leave nothing
    // to delete.
    if (m_Buffer == nullptr)
        return;
    GetGfxDevice().DeleteGpuBuffer(m_Buffer);
    m_Buffer = nullptr;
    m_BufferID = 0;
}

size_t ComputeBuffer::ElementBytes(size_t bytes, size_t offset) const
{
    const uint64_t total = GetByteSize();
    // The stride test must precede the modulo, and offset < total keeps the subtraction below from
    // wrapping.
    if (bytes == 0 || m_BufferID == 0 || m_Stride == 0 || offset >= total || offset % m_Stride != 0)
        return 0;
    const uint64_t fits = bytes < total - offset ? bytes : total - offset;
    // Rounds down to whole elements. With 10 elements of 16 bytes, 40 bytes at offset 32 become
    // 32, and 40 bytes at offset 144 are first clipped to 16.
    return size_t(fits / m_Stride * m_Stride);
}

void ComputeBuffer::SetData(const void* source, size_t bytes, size_t offset)
{
    const size_t count = source != nullptr ? ElementBytes(bytes, offset) : 0;
    if (count != 0)
        GetGfxDevice().SetComputeBufferData(m_BufferID, source, count, offset);
}

void ComputeBuffer::GetData(void* destination, size_t bytes, size_t offset) const
{
    const size_t count = destination != nullptr ? ElementBytes(bytes, offset) : 0;
    if (count != 0)
        GetGfxDevice().GetComputeBufferData(m_BufferID, destination, count, offset);
}

bool ComputeBuffer::SetDataFromArray(const void* array, int64_t arrayLength, int64_t elementSize, int64_t managedStart, int64_t bufferStart, int64_t count)
{
    if (!ArrayRangeIsValid(arrayLength, elementSize, managedStart, bufferStart, count))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(array);
    // A null array is passed on as null instead of being offset into a non-null pointer, so
    // SetData ignores it. True therefore means the range was valid, not that bytes were moved.
    SetData(bytes != nullptr ? bytes + managedStart * elementSize : nullptr, size_t(count * elementSize), size_t(bufferStart * elementSize));
    return true;
}

bool ComputeBuffer::GetDataIntoArray(void* array, int64_t arrayLength, int64_t elementSize, int64_t managedStart, int64_t bufferStart, int64_t count) const
{
    if (!ArrayRangeIsValid(arrayLength, elementSize, managedStart, bufferStart, count))
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(array);
    GetData(bytes != nullptr ? bytes + managedStart * elementSize : nullptr, size_t(count * elementSize), size_t(bufferStart * elementSize));
    return true;
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (m_BufferID != 0 && HasCounter(m_Type))
        GetGfxDevice().SetComputeBufferCounterValue(m_BufferID, value);
}

void ComputeBuffer::CopyCount(const ComputeBuffer* source, const ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || source->m_BufferID == 0 || destination->m_BufferID == 0)
        return;
    if (destinationOffset % 4 != 0)
        WarningString("dstOffsetBytes must be a multiple of 4");
    // Widened to 64 bits because an offset near the 32-bit limit would wrap when 4 is added. In a
    // 160-byte buffer, 156 is the last offset accepted.
    if (uint64_t(destinationOffset) + 4 > destination->GetByteSize())
    {
        ErrorStringFormat("dstOffsetBytes (%u) leaves no room for the 4-byte count in a buffer of %llu bytes", destinationOffset,
                          (unsigned long long)destination->GetByteSize());
        return;
    }
    // A source without a counter leaves the destination untouched, silently, though a bad offset
    // has already been reported by then.
    if (HasCounter(source->m_Type))
        GetGfxDevice().CopyComputeBufferCount(source->m_BufferID, destination->m_BufferID, destinationOffset);
}
