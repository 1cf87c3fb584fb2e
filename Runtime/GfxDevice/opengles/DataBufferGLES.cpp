/*
 * Wraps one GL buffer object whose storage is created late, on the first upload, map, copy or
 * EnsureStorage, unless zero filling asks for it at once. Work on the storage goes through the
 * target chosen by GetTargetKind, and allocations and writes are stamped with the manager's
 * current frame. The render stamp decides whether the buffer is in flight, which the pool and its
 * users check before reusing or overwriting it.
 */
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
enum BufferUsageGroup : int32_t
{
    kUsageGroupVertex,
    kUsageGroupIndex,
    kUsageGroupOther,
};

struct DataBufferUsageInfo
{
    uint32_t glUsage;
    BufferUsageGroup group;
};

// Indexed by usage code, so the order is fixed: 0 to 2 are vertex, 4 to 6 index, and 3 and 7 to 10
// other buffers.
const DataBufferUsageInfo kUsageInfo[kDataBufferUsageCount] = {
    {GL_STATIC_DRAW, kUsageGroupVertex}, {GL_DYNAMIC_DRAW, kUsageGroupVertex}, {GL_STREAM_DRAW, kUsageGroupVertex},
    {GL_STATIC_COPY, kUsageGroupOther}, {GL_STATIC_DRAW, kUsageGroupIndex}, {GL_DYNAMIC_DRAW, kUsageGroupIndex},
    {GL_STREAM_DRAW, kUsageGroupIndex}, {GL_STATIC_DRAW, kUsageGroupOther}, {GL_DYNAMIC_DRAW, kUsageGroupOther},
    {GL_DYNAMIC_DRAW, kUsageGroupOther}, {GL_DYNAMIC_DRAW, kUsageGroupOther},
};

const uint32_t kMapReadWriteMask = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
}

// A code outside the table is logged and replaced by the fallback, so the result can index
// kUsageInfo directly.
int32_t ValidateDataBufferUsage(int32_t usage)
{
    if (usage >= 0 && usage < kDataBufferUsageCount)
        return usage;
    PrintConsole("ERROR: Invalid DataBufferGLES usage: %d", usage);
    return kDataBufferFallbackUsage;
}

uint32_t DataBufferGLES::TranslateUsage(int32_t usage)
{
    return kUsageInfo[ValidateDataBufferUsage(usage)].glUsage;
}

// m_GLUsage is looked up through m_Usage, so m_Usage must stay declared before it in the class.
// Without zeroFill no GL call is made here.
DataBufferGLES::DataBufferGLES(BufferManagerGLES& manager, uint64_t size, int32_t usage, bool zeroFill)
    : m_Manager(manager)
    , m_Size(size)
    , m_Usage(ValidateDataBufferUsage(usage))
    , m_GLUsage(kUsageInfo[m_Usage].glUsage)
{
    if (!zeroFill)
        return;
    Recreate(size, nullptr);
    CurrentGLFunctionsGLES->ClearBufferData(m_Name, GetTargetKind(), size);
}

DataBufferGLES::~DataBufferGLES()
{
    DeleteGLBuffer();
}

uint32_t DataBufferGLES::CurrentFrame() const
{
    return m_Manager.GetCurrentFrame();
}

// The copy-write target is preferred because binding to it leaves the vertex and index bindings of
// the current draw state alone. Vertex and index buffers use their own targets when the caps ask
// for it or when there is no copy target.
int32_t DataBufferGLES::GetTargetKind() const
{
    const GraphicsCapsGL& caps = GetGraphicsCapsForGLES(nullptr).gl;
    switch (kUsageInfo[m_Usage].group)
    {
        case kUsageGroupVertex:
            return caps.naturalBufferTargets || !caps.copyBuffer ? kBufferTargetArray : kBufferTargetCopyWrite;
        case kUsageGroupIndex:
            return caps.naturalBufferTargets || !caps.copyBuffer ? kBufferTargetElementArray : kBufferTargetCopyWrite;
        default:
            return caps.copyBuffer ? kBufferTargetCopyWrite : kBufferTargetArray;
    }
}

void DataBufferGLES::Recreate(uint64_t size, const void* data)
{
    GLFunctionsGLES& wrapper = *CurrentGLFunctionsGLES;
    // An existing name is kept and gets new storage, so holders of the name need no update; the
    // previous contents are lost.
    if (m_Name != 0)
        wrapper.RecreateBuffer(m_Name, GetTargetKind(), size, data, m_GLUsage);
    else
        m_Name = wrapper.CreateBuffer(GetTargetKind(), size, data, m_GLUsage);
    RecordAllocation(size);
}

// Does not preserve contents when it has to allocate. Storage that is already large enough is left
// as it is.
void DataBufferGLES::EnsureStorage(uint64_t size)
{
    if (m_Allocated && m_Size >= size)
        return;
    Recreate(size, nullptr);
}

void DataBufferGLES::Upload(uint64_t offset, uint64_t length, const void* data)
{
    // Comparing with the remaining room avoids an overflowing sum: in a 256-byte buffer at offset
    // 200, 56 bytes remain and a length of 100 is dropped.
    if (offset > m_Size || length > m_Size - offset)
    {
        AssertMsg(false, "DataBufferGLES::Upload range lies outside the buffer; the write is dropped");
        return;
    }
    if (!m_Allocated)
    {
        // A first upload that covers the whole buffer creates the storage and fills it in a single
        // call.
        if (offset == 0 && length == m_Size)
        {
            Recreate(m_Size, data);
            return;
        }
        // A partial first upload needs storage for the full size; the bytes outside the range stay
        // undefined until written.
        Recreate(m_Size, nullptr);
    }
    if (data != nullptr)
        CurrentGLFunctionsGLES->UploadBufferSubData(m_Name, GetTargetKind(), offset, length, data);
    m_UpdateFrame = CurrentFrame();
}

void* DataBufferGLES::Map(uint64_t offset, uint64_t length, uint32_t accessFlags)
{
    if (!m_Allocated)
        Recreate(m_Size, nullptr);
    // Remembered for Unmap. Masking leaves out flags such as invalidation, so just a mapping with
    // read and without write counts as read-only.
    m_MappedReadOnly = (accessFlags & kMapReadWriteMask) == GL_MAP_READ_BIT;
    return CurrentGLFunctionsGLES->MapBufferRange(m_Name, GetTargetKind(), offset, length, accessFlags);
}

void DataBufferGLES::FlushMappedRange(uint64_t offset, uint64_t length)
{
    if (GetGraphicsCapsForGLES(nullptr).gl.mapBufferRange)
        CurrentGLFunctionsGLES->FlushMappedBufferRange(m_Name, GetTargetKind(), offset, length);
}

void DataBufferGLES::Unmap()
{
    CurrentGLFunctionsGLES->UnmapBuffer(m_Name, GetTargetKind());
    // A mapping that could only read changed nothing and must not count as an update.
    if (!m_MappedReadOnly)
        m_UpdateFrame = CurrentFrame();
}

// Only the destination gets storage on demand; the source must already have its own, as its name
// is used as it stands. The ranges are not checked here.
void DataBufferGLES::CopySubData(const DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t length)
{
    if (!m_Allocated)
        Recreate(m_Size, nullptr);
    CurrentGLFunctionsGLES->CopyBufferSubData(source.m_Name, m_Name, sourceOffset, destinationOffset, length);
    m_UpdateFrame = CurrentFrame();
}

void DataBufferGLES::RecordUpdate()
{
    m_UpdateFrame = CurrentFrame();
}

// With current frame 10 and completed frame 7, a buffer last drawn in frame 8 is in flight and one
// drawn in frame 7 is not.
bool DataBufferGLES::IsInFlight() const
{
    return m_Manager.IsInFlight(m_RenderFrame);
}

// Ownership passes to the pool, which may hand the buffer to another user or destroy it, so the
// caller must drop its pointer.
void DataBufferGLES::Release()
{
    m_Manager.ReleaseBuffer(this);
}

void DataBufferGLES::DeleteGLBuffer()
{
    // Without a wrapper the context is gone and the name with it.
    if (m_Name != 0 && CurrentGLFunctionsGLES != nullptr)
        CurrentGLFunctionsGLES->DeleteBuffer(m_Name);
}

// The size given here replaces m_Size, which later range checks and the pool's size lists go by.
void DataBufferGLES::RecordAllocation(uint64_t size)
{
    m_Size = size;
    m_Allocated = true;
    m_AllocationFrame = CurrentFrame();
}

// The unsigned difference stays right even if the frame counter wraps; the two methods below work
// the same way.
uint32_t DataBufferGLES::FramesSinceAllocation() const
{
    return CurrentFrame() - m_AllocationFrame;
}

uint32_t DataBufferGLES::FramesSinceUpdate() const
{
    return CurrentFrame() - m_UpdateFrame;
}

uint32_t DataBufferGLES::FramesSinceRender() const
{
    return CurrentFrame() - m_RenderFrame;
}
