// Buffers, surfaces, textures and frames of the GL device on the window's back buffer. GL storage
// of buffers comes from the pooled-buffer layer; until a buffer has it, writes stay in the
// buffer's staging bytes.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int32_t kVertexBufferKind = 0;
const int32_t kIndexBufferKind = 1;
const int32_t kComputeDataBufferKind = 9;

// The data-buffer usage a buffer is created with.
int32_t DataBufferKindOf(uint32_t targetFlags, int32_t usage)
{
    if ((targetFlags & kBufferTargetComputeMask) != 0)
        return kComputeDataBufferKind;
    if ((targetFlags & kBufferTargetIndex) != 0)
        return usage >= 0 && usage <= 2 ? 4 + usage : 5;
    if ((targetFlags & kBufferTargetVertex) != 0)
        return usage >= 0 && usage <= 3 ? usage : 1;
    return 0;
}

uint32_t TargetFlagsOf(const GfxBufferDesc& desc)
{
    if (desc.kind == kVertexBufferKind)
        return kBufferTargetVertex;
    if (desc.kind == kIndexBufferKind)
        return kBufferTargetIndex;
    return uint32_t(desc.kind) & kBufferTargetComputeMask;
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
    buffer->kind = DataBufferKindOf(buffer->targetFlags, desc.usage);
    buffer->staging.resize_uninitialized(desc.size);
    if (initialData != nullptr && desc.size != 0)
        memcpy(buffer->staging.data(), initialData, desc.size);
    RegisterGpuBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateGpuBuffer(GfxBuffer* gfxBuffer, const void* data, uint32_t flags)
{
    (void)flags;
    BufferGLES* buffer = static_cast<BufferGLES*>(gfxBuffer);
    if (buffer == nullptr || data == nullptr)
        return;
    memcpy(buffer->staging.data(), data, size_t(buffer->size));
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
    buffer->writeOffset = offset;
    return buffer->staging.data() + offset;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* gfxBuffer, size_t bytesWritten)
{
    (void)bytesWritten;
    BufferGLES* buffer = static_cast<BufferGLES*>(gfxBuffer);
    if (buffer != nullptr)
        buffer->writeOffset = 0;
}

void GfxDeviceGLES::DeleteGpuBuffer(GfxBuffer* gfxBuffer)
{
    BufferGLES* buffer = static_cast<BufferGLES*>(gfxBuffer);
    if (buffer == nullptr)
        return;
    UnregisterGpuBuffer(buffer);
    TOVAN_DELETE(buffer, kMemGfxDevice);
}

void GfxDeviceGLES::SetTextureParams(TextureID, const GfxTextureParams&) {}
void GfxDeviceGLES::SetShaderPropertiesShared(const ShaderPropertySheet*) {}
bool GfxDeviceGLES::IsShaderActive(int) { return m_State.program != nullptr; }

void GfxDeviceGLES::DestroySubProgram(ShaderSubProgram* subProgram)
{
    GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    if (subProgram != nullptr && hooks.destroySubProgram != nullptr)
        hooks.destroySubProgram(subProgram);
}

void GfxDeviceGLES::SetShaders(const GpuProgramShaderPass&, const ShaderPropertySheet*) {}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) {}
void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle&) {}
size_t GfxDeviceGLES::GetRenderSurfaceSize(bool) { return sizeof(RenderSurfaceBase); }
bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurfaceBase*, int) { return true; }
bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurfaceBase*, int) { return true; }
void GfxDeviceGLES::DestroySurfacePlatform(RenderSurfaceBase*) {}
void GfxDeviceGLES::UploadTexture2D(TextureID, const TextureUploadDesc&) {}
void GfxDeviceGLES::UploadTextureSubData2D(TextureID, const TextureSubUploadDesc&) {}
void GfxDeviceGLES::UploadTextureCube(TextureID, const TextureUploadDesc&) {}
void GfxDeviceGLES::UploadTexture3D(TextureID, const TextureUploadDesc&) {}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    GLTextureRecord* record = FindGLTextureRecord(texture);
    if (record == nullptr)
        return;
    TextureIdMap::Remove(texture);
    if (record->name != 0 && record->name != kForeignObjectName)
        m_Api.gl.glDeleteTextures(1, &record->name);
    if (record->linearViewName != 0)
        m_Api.gl.glDeleteTextures(1, &record->linearViewName);
    TOVAN_DELETE(record, kMemGfxDevice);
}

int GfxDeviceGLES::GetPresentTiming() { return 0; }

void GfxDeviceGLES::BeginFrame()
{
    m_Context.insideFrame = true;
    m_Context.stateDirty = true;
    // The window's previous contents are never loaded.
    (void)GetFramebufferManager().SetRenderTargetsOfKind(kSetupBackBuffer, true);
}

void GfxDeviceGLES::EndFrame()
{
    m_Context.insideFrame = false;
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
    GetFramebufferManager().ApplyPendingRenderTargets(*this);
    m_Api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return true;
}

bool GfxDeviceGLES::ReadbackImage(ImageReference&, int, int, int, int, int, int) { return false; }
void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) {}

void GfxDeviceGLES::BeforeDrawCall()
{
    GetFramebufferManager().ApplyPendingRenderTargets(*this);
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    return new CpuDynamicVBO();
}
