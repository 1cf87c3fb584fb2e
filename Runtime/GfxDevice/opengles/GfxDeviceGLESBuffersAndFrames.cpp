// Buffers, surfaces, textures and frames of the GL device on the window's back buffer. The GL
// storage of every buffer is a data buffer from the pool, swapped for another when too small or
// still read by the GPU.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDevice/Interface/DeviceBufferDynamicVBO.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int32_t kBufferUsageStatic = 0;
const int32_t kBufferUsageDynamic = 1;
const int32_t kBufferUsageStream = 2;
const int32_t kIndexDataKindBase = 4;
const int32_t kStaticCopyKind = 3;
const uint64_t kCounterBufferBytes = 4;
// GL map access: write, invalidate buffer, explicit flush, unsynchronised (0x3A); the same
// without invalidation (0x32) for stream buffers written piecewise.
const uint32_t kMapWriteInvalidate = 0x3A;
const uint32_t kMapWriteUnsynchronised = 0x32;

// Compute buffers get GL storage only where compute exists.
bool HasGLStorage(const BufferGLES& buffer)
{
    return !buffer.IsCompute() || (GetGraphicsCapsForGLES(nullptr).shaderFeatureMask & GraphicsCaps::kShaderFeatureCompute) != 0;
}
}

void EnsureMainBuffer(BufferGLES& buffer, uint64_t size)
{
    BufferManagerGLES& pool = *GetBufferManagerGLES();
    if (buffer.data != nullptr && (buffer.data->GetSize() < size || buffer.data->IsInFlight()))
    {
        buffer.data->Release();
        buffer.data = nullptr;
    }
    if (buffer.data == nullptr)
        buffer.data = pool.AcquireBuffer(size, buffer.kind, buffer.IsCompute());
    if (buffer.kind == kStaticCopyKind)
        buffer.data->Recreate(size, nullptr);
}

namespace
{
// GL primitive modes by engine topology: triangles, strip, quads (drawn from triangle index
// data), lines, line strip, points.
const uint32_t kTopologyModes[] = {0x0004, 0x0005, 0x0004, 0x0001, 0x0003, 0x0000};
const uint32_t kPatchesMode = 0x000E;
const uint32_t kIndexType16 = 0x1403;

uint32_t PrimitiveMode(const GLFunctionsGLES& api, int topology)
{
    if (api.state.programHasTessellation)
        return kPatchesMode;
    return topology >= 0 && topology < int(sizeof(kTopologyModes) / sizeof(kTopologyModes[0])) ? kTopologyModes[topology] : kTopologyModes[0];
}

const int32_t kVertexBufferKind = 0;
const int32_t kIndexBufferKind = 1;
const int32_t kComputeDataBufferKind = 9;

// The data-buffer usage a buffer is created with.
int32_t DataBufferKindOf(uint32_t targetFlags, int32_t usage)
{
    if ((targetFlags & kBufferTargetComputeMask) != 0)
        return kComputeDataBufferKind;
    if ((targetFlags & kBufferTargetIndex) != 0)
        return usage >= 0 && usage <= 2 ? kIndexDataKindBase + usage : kIndexDataKindBase + 1;
    if ((targetFlags & kBufferTargetVertex) != 0)
        return usage >= 0 && usage <= 3 ? usage : 1;
    return 0;
}

// Kinds 0 and 1 are plain vertex and index buffers; other kinds are target bits, of which a
// compute kind with bit 0 is a vertex buffer that compute kernels also read or write (skinning).
uint32_t TargetFlagsOf(const GfxBufferDesc& desc)
{
    if (desc.kind == kVertexBufferKind)
        return kBufferTargetVertex;
    if (desc.kind == kIndexBufferKind)
        return kBufferTargetIndex;
    const uint32_t compute = uint32_t(desc.kind) & kBufferTargetComputeMask;
    return compute | ((uint32_t(desc.kind) & kBufferTargetVertex) != 0 && compute != 0 ? kBufferTargetVertex : 0u);
}
}

GfxBuffer* GfxDeviceGLES::CreateGpuBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags)
{
    (void)flags;
    BufferGLES* buffer = TOVAN_NEW(BufferGLES, kMemGfxDevice)(desc);
    buffer->size = desc.size;
    buffer->targetFlags = TargetFlagsOf(desc);
    buffer->usage = desc.usage;
    buffer->stride = uint32_t(desc.stride);
    buffer->bufferId = uint32_t(desc.bufferId);
    buffer->kind = DataBufferKindOf(buffer->targetFlags, desc.usage);
    if (HasGLStorage(*buffer))
    {
        EnsureMainBuffer(*buffer, buffer->size);
        if ((buffer->targetFlags & (kBufferTargetAppend | kBufferTargetCounter)) != 0)
            buffer->counter = GetBufferManagerGLES()->AcquireBuffer(kCounterBufferBytes, kComputeDataBufferKind, true);
        if (initialData != nullptr && buffer->size != 0)
        {
            EnsureMainBuffer(*buffer, buffer->size);
            buffer->data->Upload(0, buffer->size, initialData);
        }
        if (buffer->IsCompute())
            AddComputeBufferRecord(*buffer);
    }
    RegisterGpuBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateGpuBuffer(GfxBuffer* gfxBuffer, const void* data, uint32_t flags)
{
    (void)flags;
    BufferGLES* buffer = static_cast<BufferGLES*>(gfxBuffer);
    if (buffer == nullptr || data == nullptr || !HasGLStorage(*buffer) || buffer->size == 0)
        return;
    EnsureMainBuffer(*buffer, buffer->size);
    buffer->data->Upload(0, buffer->size, data);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* gfxBuffer, size_t offset, size_t size)
{
    BufferGLES* buffer = static_cast<BufferGLES*>(gfxBuffer);
    if (buffer == nullptr)
        return nullptr;
    // A range past the buffer would hand out a pointer outside it.
    if (offset > buffer->size || size > buffer->size - offset)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
        return nullptr;
    }
    if (size == 0)
        size = size_t(buffer->size - offset);
    const bool dynamicUsage = buffer->usage == kBufferUsageDynamic || buffer->usage == kBufferUsageStream;
    if (GetGraphicsCapsForGLES(nullptr).gl.mapBufferRange && HasGLStorage(*buffer) && dynamicUsage)
    {
        // Writes to a dynamic buffer append at growing offsets within a frame (the dynamic
        // vertex buffer packs its chunks one after another): the store keeps the buffer's whole
        // size and is replaced only when a write starts over at 0, so the chunks written earlier
        // in the frame stay in the store their draws read, and appending makes no new store.
        // Only the write at 0 may let GL discard the whole store: an append that did so would
        // give up the earlier chunks before their draws have read them.
        if (buffer->usage == kBufferUsageDynamic)
        {
            if (offset == 0 || buffer->data == nullptr || buffer->data->GetSize() < buffer->size)
                EnsureMainBuffer(*buffer, buffer->size);
        }
        else if (offset == 0 || buffer->data == nullptr)
            EnsureMainBuffer(*buffer, buffer->size);
        const uint32_t access = buffer->usage == kBufferUsageDynamic && offset == 0 ? kMapWriteInvalidate : kMapWriteUnsynchronised;
        void* pointer = buffer->data->Map(offset, size, access);
        if (pointer == nullptr)
            return nullptr;
        buffer->mapped = true;
        buffer->writeOffset = offset;
        return pointer;
    }
    // Buffers that are not mapped (static ones among them) are written through their staging
    // bytes and uploaded when the write ends.
    if (buffer->staging.size() < buffer->size)
        buffer->staging.resize_uninitialized(size_t(buffer->size));
    buffer->writeOffset = offset;
    return buffer->staging.data() + offset;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* gfxBuffer, size_t bytesWritten)
{
    BufferGLES* buffer = static_cast<BufferGLES*>(gfxBuffer);
    if (buffer == nullptr)
        return;
    if (buffer->mapped)
    {
        buffer->data->FlushMappedRange(0, bytesWritten);
        buffer->data->Unmap();
        buffer->mapped = false;
        return;
    }
    if (!HasGLStorage(*buffer) || buffer->staging.size() < buffer->size)
        return;
    // A write past the buffer's end is cut at the end.
    if (bytesWritten > buffer->size - buffer->writeOffset)
        bytesWritten = size_t(buffer->size - buffer->writeOffset);
    if (bytesWritten != 0)
    {
        EnsureMainBuffer(*buffer, buffer->writeOffset + bytesWritten);
        buffer->data->Upload(buffer->writeOffset, bytesWritten, buffer->staging.data() + buffer->writeOffset);
    }
    if (buffer->usage == kBufferUsageStatic)
        buffer->staging.clear_dealloc();
}

void GfxDeviceGLES::DeleteGpuBuffer(GfxBuffer* gfxBuffer)
{
    BufferGLES* buffer = static_cast<BufferGLES*>(gfxBuffer);
    if (buffer == nullptr)
        return;
    UnregisterGpuBuffer(buffer);
    RemoveComputeBufferRecord(*buffer);
    if (buffer->data != nullptr)
        buffer->data->Release();
    if (buffer->counter != nullptr)
        buffer->counter->Release();
    TOVAN_DELETE(buffer, kMemGfxDevice);
}


void GfxDeviceGLES::DestroySubProgram(ShaderSubProgram* subProgram) { DestroySubProgramThroughHooks(subProgram); }


int GfxDeviceGLES::GetPresentTiming() { return 0; }

void GfxDeviceGLES::BeginFrame()
{
    m_Context.insideFrame = true;
    m_Context.stateDirty = true;
    MergeVertexDeclarations();
    // The window's previous contents are never loaded.
    (void)GetFramebufferManager().SetRenderTargetsOfKind(kSetupBackBuffer, true);
}

void GfxDeviceGLES::EndFrame()
{
    GetFramebufferManager().DiscardDepthStencil(true, GetRenderTargetCapsGLES().separateStencilInvalidate);
    ClearFirstUploadFlushGLES();
    m_Context.insideFrame = false;
    m_Context.stateDirty = true;
}

bool GfxDeviceGLES::HandleInvalidState()
{
    // The window layer never re-creates a lost context on this platform: nothing to reload.
    if (m_ContextStates != nullptr && m_ContextStates->GetCurrent() != nullptr)
        GetFramebufferManager().UpdateBackBufferSize();
    InvalidateState();
    return true;
}

void GfxDeviceGLES::Flush()
{
    m_Api.Submit(kGLSubmitFlush);
}

void* GfxDeviceGLES::GetNativeVertexBufferPointer(GfxBuffer* gfxBuffer)
{
    const BufferGLES* buffer = static_cast<const BufferGLES*>(gfxBuffer);
    const uint32_t name = buffer != nullptr && buffer->data != nullptr ? buffer->data->GetName() : 0;
    return reinterpret_cast<void*>(uintptr_t(name));
}

void* GfxDeviceGLES::GetNativeIndexBufferPointer(GfxBuffer* gfxBuffer)
{
    return GetNativeVertexBufferPointer(gfxBuffer);
}

void GfxDeviceGLES::PresentFrame()
{
    (void)m_Displays.PresentAll();
    PresentGraphicsContext(GetCurrentGraphicsContext());
}

void GfxDeviceGLES::FinishRendering()
{
    m_Api.Submit(kGLSubmitFinish);
}

bool GfxDeviceGLES::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba)
{
    if (rgba == nullptr || width <= 0 || height <= 0)
        return false;
    FramebufferManagerGLES& manager = GetFramebufferManager();
    manager.ApplyPendingRenderTargets(*this);
    const FramebufferHandleGLES window = manager.GetDefaultFramebuffer();
    m_Api.BindFramebuffer(1, window.name, window.context);
    m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return true;
}


void GfxDeviceGLES::DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    const uint32_t mode = PrimitiveMode(m_Api, topology);
    if (instanceCount > 1 && m_Api.gl.glDrawArraysInstanced != nullptr)
        m_Api.gl.glDrawArraysInstanced(mode, 0, vertexCount, instanceCount);
    else
        m_Api.gl.glDrawArrays(mode, 0, vertexCount);
}

void GfxDeviceGLES::DrawProceduralIndexed(int topology, GfxBuffer* gfxIndexBuffer, int indexCount, int instanceCount, int firstIndex)
{
    BufferGLES* indexBuffer = static_cast<BufferGLES*>(gfxIndexBuffer);
    if (indexBuffer == nullptr || indexBuffer->data == nullptr)
        return;
    BeforeDrawCall();
    m_Api.BindElementArrayBuffer(indexBuffer->data->GetName());
    const uint32_t mode = PrimitiveMode(m_Api, topology);
    const void* offset = reinterpret_cast<const void*>(uintptr_t(firstIndex) * sizeof(uint16_t));
    if (instanceCount > 1 && m_Api.gl.glDrawElementsInstanced != nullptr)
        m_Api.gl.glDrawElementsInstanced(mode, indexCount, kIndexType16, offset, instanceCount);
    else
        m_Api.gl.glDrawElements(mode, indexCount, kIndexType16, offset);
    indexBuffer->data->RecordRender();
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    // With buffer-range mapping the chunks are packed into large buffers rewound each frame;
    // without it every chunk gets a buffer of its own size.
    if (GetGraphicsCapsForGLES(nullptr).gl.bufferRangeMapping)
        return new DeviceBufferDynamicVBO(*this, DeviceBufferDynamicVBO::kPackedBuffers, 1048576, 65536);
    return new DeviceBufferDynamicVBO(*this, DeviceBufferDynamicVBO::kBufferPerChunk, 0, 0);
}
