#pragma once
// A typed GPU buffer of `count` elements of `stride` bytes that compute kernels read and write and
// scripts fill and read back; append and counter buffers carry a hidden counter. Not an engine
// object: the script object owns one. On a device without compute shaders it has no GPU buffer
// (buffer id 0) and every data, counter and copy operation does nothing.
// Threads: the thread that runs scripts and command buffers; device calls go to its device.
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class GfxBuffer;

class ComputeBuffer
{
public:
    enum Type : uint32_t
    {
        kTypeRaw = 0x1,
        kTypeAppend = 0x2,
        kTypeCounter = 0x4,
        kTypeIndirectArguments = 0x100,
    };

    // Null, with an error, for a count or stride of 0 or less, a stride that is not a multiple of
    // 4, or a byte size that does not fit 64 bits.
    static ComputeBuffer* Create(int64_t count, int64_t stride, uint32_t type);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    void Release();

    // Whole elements only, at element-aligned offsets inside the buffer; anything else is clipped
    // or ignored without a message.
    void SetData(const void* source, size_t bytes, size_t offset);
    void GetData(void* destination, size_t bytes, size_t offset) const;

    // The script side's element ranges: false (the caller raises an argument exception) unless
    // 0 <= starts, 0 <= count and managedStart + count <= arrayLength; nothing is moved then.
    bool SetDataFromArray(const void* array, int64_t arrayLength, int64_t elementSize, int64_t managedStart, int64_t bufferStart, int64_t count);
    bool GetDataIntoArray(void* array, int64_t arrayLength, int64_t elementSize, int64_t managedStart, int64_t bufferStart, int64_t count) const;

    // Only append and counter buffers have a counter.
    void SetCounterValue(uint32_t value);
    // Copies the source's counter as 4 bytes at the destination offset; a misaligned offset warns
    // and copies, an offset leaving no 4 bytes inside the destination is refused with an error.
    static void CopyCount(const ComputeBuffer* source, const ComputeBuffer* destination, uint32_t destinationOffset);

    uint64_t GetCount() const { return m_Count; }
    uint64_t GetStride() const { return m_Stride; }
    uint64_t GetByteSize() const { return m_Count * m_Stride; }
    uint32_t GetType() const { return m_Type; }
    ComputeBufferID GetBufferID() const { return m_BufferID; }
    GfxBuffer* GetGpuBuffer() const { return m_Buffer; }

    // The device buffer's creation flags for a type.
    static int32_t CreationFlagsOf(uint32_t type);

private:
    ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type);
    size_t ElementBytes(size_t bytes, size_t offset) const;

    uint64_t m_Count;
    uint64_t m_Stride;
    uint32_t m_Type;
    GfxBuffer* m_Buffer = nullptr;
    ComputeBufferID m_BufferID = 0;
};
