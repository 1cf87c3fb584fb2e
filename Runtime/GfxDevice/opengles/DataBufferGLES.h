#pragma once
// One GPU buffer of the GL device: a GL buffer object with its capacity, its usage code, the GL
// usage hint derived from it and three frame stamps (last storage allocation, last content
// change, last use by the GPU) in the frame numbers of its BufferManagerGLES.
//
// Buffers are made and destroyed only by their manager (AcquireBuffer, Release). The device core
// never writes or maps a buffer that IsInFlight: it releases it and acquires another.
// Threads: the render thread that owns the GL context; nothing is locked.
#include <cstdint>
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"

// Usage codes 0..10: 0-2 vertex data (static, dynamic, stream), 3 static copy, 4-6 index data
// (static, dynamic, stream), 7 and 8 other data (static, dynamic), 9 small exact-size buffers,
// 10 the device's zero-filled scratch buffer.
const int32_t kDataBufferUsageCount = 11;
// What a usage code outside 0..10 is treated as.
const int32_t kDataBufferFallbackUsage = 8;
const int32_t kDataBufferExactSizeUsage = 9;

// The usage itself when it is valid; otherwise prints "ERROR: Invalid DataBufferGLES usage: %d"
// and answers kDataBufferFallbackUsage, so that no table is indexed with it.
int32_t ValidateDataBufferUsage(int32_t usage);

class DataBufferGLES
{
public:
    // Unallocated (GL name 0) unless zeroFill asks for storage whose bytes read as zero.
    DataBufferGLES(BufferManagerGLES& manager, uint64_t size, int32_t usage, bool zeroFill);
    // Deletes the GL name when there is one.
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    // Specifies the storage (previous contents are discarded); data may be null.
    void Recreate(uint64_t size, const void* data);
    // Recreates without data unless allocated at least size bytes already.
    void EnsureStorage(uint64_t size);
    // Writes length bytes at offset; a whole-buffer first write is one glBufferData. A null data
    // only stamps the update. A range past the buffer is dropped (an assertion).
    void Upload(uint64_t offset, uint64_t length, const void* data);
    // The pointer from glMapBufferRange (null on failure); accessFlags are GL map bits.
    void* Map(uint64_t offset, uint64_t length, uint32_t accessFlags);
    void FlushMappedRange(uint64_t offset, uint64_t length);
    void Unmap();
    void CopySubData(const DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t length);
    void RecordUpdate();
    // Called for every buffer a draw or dispatch reads or writes. Inline: a draw stamps each of
    // its buffers, and a call per stamp reached code the driver's last draw had pushed out.
    void RecordRender() { m_RenderFrame = m_Manager.GetCurrentFrame(); }
    bool IsInFlight() const;
    // Hands the buffer back to its manager; it must not be used afterwards.
    void Release();

    void DeleteGLBuffer();
    // After a lost context: the old name is no longer valid and is dropped without a GL call.
    void ForgetGLBuffer() { m_Name = 0; }
    void RecordAllocation(uint64_t size);
    uint32_t FramesSinceAllocation() const;
    uint32_t FramesSinceUpdate() const;
    uint32_t FramesSinceRender() const;

    // The BufferTargetKind of this buffer's calls, from its usage group and the capabilities.
    int32_t GetTargetKind() const;
    static uint32_t TranslateUsage(int32_t usage);

    BufferManagerGLES& GetManager() const { return m_Manager; }
    uint32_t GetName() const { return m_Name; }
    uint64_t GetSize() const { return m_Size; }
    int32_t GetUsage() const { return m_Usage; }
    uint32_t GetGLUsage() const { return m_GLUsage; }
    bool IsAllocated() const { return m_Allocated; }
    uint32_t GetAllocationFrame() const { return m_AllocationFrame; }
    uint32_t GetUpdateFrame() const { return m_UpdateFrame; }
    uint32_t GetRenderFrame() const { return m_RenderFrame; }

private:
    uint32_t CurrentFrame() const;

    BufferManagerGLES& m_Manager;
    uint32_t m_Name = 0;
    uint64_t m_Size;
    int32_t m_Usage;
    uint32_t m_GLUsage;
    bool m_Allocated = false;
    bool m_MappedReadOnly = false;
    uint32_t m_AllocationFrame = 0;
    uint32_t m_UpdateFrame = 0;
    uint32_t m_RenderFrame = 0;
};
