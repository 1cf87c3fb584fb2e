/*
 * Implements a device that draws nothing but still hands out real objects and consistent answers.
 * CreateNullGfxDevice fills the global caps, then constructs the device. SetRenderTargetsImpl
 * records the bound surfaces, and the active-surface queries read them back, substituting two
 * shared back-buffer surfaces where nothing is bound. Programs and buffers are allocated under
 * kMemGfxDevice, and the matching destroy methods free them under the same label.
 */
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/GfxDevice/Interface/DeviceBufferDynamicVBO.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
RenderSurfaceBase MakeBackBufferSurface(bool color)
{
    RenderSurfaceBase surface;
    // Clears the whole struct so that each field not assigned below reads as zero.
    memset(&surface, 0, sizeof(surface));
    surface.samples = 1;
    surface.dim = 2;
    surface.colorSurface = color;
    surface.backBuffer = true;
    return surface;
}

// The device stores plain pointers to these two surfaces, so they have static storage, and every
// null device shares them.
RenderSurfaceBase s_BackBufferColor = MakeBackBufferSurface(true);
RenderSurfaceBase s_BackBufferDepth = MakeBackBufferSurface(false);

void FillNullGraphicsCaps()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "Null Device";
    caps.vendorString = "Tovan Technologies";
    caps.versionString = "1.0";
    caps.fullVersionString = "NULL 1.0 [1.0]";
    caps.driverVersionString = "(null)";
    caps.videoMemoryMB = 128.0f;
    caps.vendorId = 0;
    caps.deviceId = 0;

    // Logged only after the strings above are assigned, because the output is read back from the
    // caps.
    PrintConsole("NullGfxDevice:\n");
    PrintConsole("    Version:  %s\n", caps.fullVersionString.c_str());
    PrintConsole("    Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("    Vendor:   %s\n", caps.vendorString.c_str());

    caps.shaderCaps = 227;
    caps.maxTextureSize = 4096;
    caps.maxCubeMapSize = 512;
    caps.maxRenderTextureSize = 4096;
    caps.maxTexturesPerStage = 16;
    caps.maxAnisotropy = 0;
    caps.hasAnisotropy = false;
    caps.hasMipLevelBias = false;
    caps.hasMultisampledRenderTargets = false;
    caps.hasPerTargetBlending = true;
    caps.npotSupport = 2;
    caps.renderTextureNpotSupport = 2;
    caps.has3DTextures = false;
    caps.hasRenderToCubemap = false;
    caps.hasDepthTextures = false;
    caps.hasStencilInDepthTexture = false;
    caps.hasRawShadowDepthSampling = false;
    for (bool& supported : caps.textureFormatSupport)
        supported = true;
    // Only render texture format 0 is reported as supported, whereas the loop above accepts every
    // texture format.
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        caps.renderTextureFormatSupport[i] = i == 0;
    // 15 is binary 1111, so each entry has its four lowest bits set.
    for (uint32_t& formats : caps.vertexFormatSupport)
        formats = 15;
    caps.hasSwappedColorByteOrder = false;
}
}

NullGfxDevice::NullGfxDevice()
    : ThreadableGfxDevice(kMemGfxDevice)
{
    InvalidateState();
    ResetFrameStats();
    m_Context.depthBias = 0.0f;
    m_Context.slopeDepthBias = 0.0f;
    m_BackBufferColor = &s_BackBufferColor;
    m_BackBufferDepth = &s_BackBufferDepth;
    // One colour target is active from the start although every m_ActiveColor slot is still null,
    // so slot 0 resolves to the back buffer.
    m_ActiveColorCount = 1;
    m_Renderer = kGfxRendererNull;
    m_Context.stateDirty = true;
    m_MaxQueuedFrames = -1;
}

NullGfxDevice::~NullGfxDevice()
{
    ReleaseBaseResources();
    ReleaseImmediateAndDefaultBuffers();
}

GfxDevice* CreateNullGfxDevice()
{
    // Runs first so that the constructor and all later code see the null device's limits.
    FillNullGraphicsCaps();
    return TOVAN_NEW(NullGfxDevice, kMemGfxDevice)();
}

void NullGfxDevice::SetInvertCulling(bool invert)
{
    m_Context.invertCulling = invert;
    m_Context.stateDirty = true;
}

// Ignores all its arguments; the output struct is left exactly as the caller passed it.
GpuProgram* NullGfxDevice::CreateGpuProgram(int, const uint8_t*, uint32_t, CreateGpuProgramOutput&) { return TOVAN_NEW(GpuProgram, kMemGfxDevice)(); }

void NullGfxDevice::DestroySubProgram(ShaderSubProgram* subProgram) { DestroySubProgramThroughHooks(subProgram); }

void NullGfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr)
        TOVAN_DELETE(program, kMemGfxDevice);
}

GfxBuffer* NullGfxDevice::CreateGpuBuffer(const GfxBufferDesc& desc, const void*, uint32_t)
{
    // Only the description reaches the new buffer; the initial data pointer is never read.
    return TOVAN_NEW(GfxBuffer, kMemGfxDevice)(desc);
}

void NullGfxDevice::DeleteGpuBuffer(GfxBuffer* buffer)
{
    if (buffer != nullptr)
        TOVAN_DELETE(buffer, kMemGfxDevice);
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderColorSurface(int index)
{
    // The range tests come before the array access, so a bad index never reads outside
    // m_ActiveColor. An unbound slot gets the same answer as a bad index: the back buffer, not
    // null.
    if (index < 0 || index >= kMaxColorRenderTargets || m_ActiveColor[index] == nullptr)
        return m_BackBufferColor;
    return m_ActiveColor[index];
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderDepthSurface()
{
    return m_ActiveDepth != nullptr ? m_ActiveDepth : m_BackBufferDepth;
}

// May be 0 after a setup without colour targets, even though GetActiveRenderColorSurface(0) still
// returns the back buffer then.
int NullGfxDevice::GetActiveRenderTargetCount() { return m_ActiveColorCount; }

void NullGfxDevice::BeginFrame()
{
    m_Context.insideFrame = true;
    m_Context.stateDirty = true;
}

void NullGfxDevice::EndFrame()
{
    m_Context.insideFrame = false;
    m_Context.stateDirty = true;
}

// Clears four bytes per pixel, so a 2 by 3 capture zeroes 24 bytes. The sizes are widened before
// multiplying to avoid int overflow. A null pointer or non-positive size writes nothing and still
// returns true.
bool NullGfxDevice::CaptureScreenshot(int, int, int width, int height, uint8_t* rgba)
{
    // There is no back buffer to read: hand back black rather than whatever the memory held.
    if (rgba != nullptr && width > 0 && height > 0)
        memset(rgba, 0, size_t(width) * size_t(height) * 4);
    return true;
}

DynamicVBO* NullGfxDevice::CreateDynamicVBO() { return new DeviceBufferDynamicVBO(*this, DeviceBufferDynamicVBO::kBufferPerChunk, 0, 0, true); }

void NullGfxDevice::SetRenderTargetsImpl(const RenderSurfaceSetup& setup)
{
    // Clamps the count to the array's size: -1 becomes 0, and anything above
    // kMaxColorRenderTargets becomes that maximum.
    const int count = setup.colorCount < 0 ? 0 : setup.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : setup.colorCount;
    m_ActiveColorCount = count;
    // Visits every slot, not just the first count, so going from two targets to one resets slot 1
    // to null instead of leaving the old surface behind.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveColor[i] = i < count ? setup.color[i] : nullptr;
    // A null depth is stored as it is; GetActiveRenderDepthSurface then answers with the back
    // buffer's depth.
    m_ActiveDepth = setup.depth;
}

void NullGfxDevice::OnDeviceCreated() {}
bool NullGfxDevice::SetShaders(const GpuProgramShaderPass&, const ShaderPropertySheet*) { return true; }
