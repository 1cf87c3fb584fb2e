#pragma once
// The OpenGL device's render-surface record: the interface's common surface fields followed by
// what GL needs (the shared-texture counter, the renderbuffers, the graphics format). A surface is
// texture-backed when its texture id has a GL texture record with a GL name; otherwise its
// storage is its renderbuffer.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

enum RenderSurfaceFlagsGLES : uint32_t
{
    kSurfaceFlagMipmapped = 0x2,
    kSurfaceFlagSRGB = 0x4,
    kSurfaceFlagShadowMap = 0x8,
    kSurfaceFlagPlaceholder = 0x40,  // no storage of its own: never attached, gets draw buffer GL_NONE
    kSurfaceFlagAutoGenerateMips = 0x80,
    kSurfaceFlagMultiview = 0x200,
    kSurfaceFlagVRTexture = 0x400,  // made and destroyed by the VR device
};

struct RenderSurfaceGLES : RenderSurfaceBase
{
    int32_t* shareCounter;        // shared by every surface aliasing the same GL texture
    uint32_t renderbuffer;        // colour or depth storage when not texture-backed; 0 = none
    int32_t format;               // graphics format (depth format of a depth surface); 0 = unset
    uint32_t secondRenderbuffer;  // separate stencil of a depth surface; 0 = none
    // An eye texture's GL name as one pointer-sized word: a VR provider is handed its address as
    // the native texture and submits the word it holds to its compositor.
    uintptr_t vrNativeTexture;

    static bool IsPlaceholder(const RenderSurfaceBase* surface)
    {
        return surface != nullptr && (surface->flags & kSurfaceFlagPlaceholder) != 0;
    }
};

inline RenderSurfaceGLES* AsSurfaceGLES(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}
inline const RenderSurfaceGLES* AsSurfaceGLES(const RenderSurfaceBase* surface)
{
    return static_cast<const RenderSurfaceGLES*>(surface);
}

// The default colour format of the window: the back-buffer format table at the capabilities'
// back-buffer format, its sRGB column for sRGB surfaces when it has one.
int32_t GetBackBufferReadFormat(const RenderSurfaceBase& surface);
// The format a surface is read as: its own, or the back buffer's default for window surfaces.
int32_t GetSurfaceReadFormat(const RenderSurfaceGLES& surface);

// Render-target abilities of the GL that the shared capability record does not carry: filled from
// it when the device starts (tests may change them afterwards).
struct RenderTargetCapsGLES
{
    bool msaa = false;                      // multisampled renderbuffers can be made
    bool multisampledRenderToTexture = false;  // resolves happen implicitly
    bool framebufferBlit = false;
    bool invalidateFramebuffer = false;
    bool separateStencilInvalidate = false;  // off in this player
    bool drawBuffers = false;
    bool explicitNoColorDrawBuffer = false;  // a framebuffer without colour needs draw buffer GL_NONE
    bool noStencilFromDepthTexture = false;
    bool renderToMipLevels = true;
    bool objectLabels = false;
    bool multiview = false;
    bool multiviewMultisampled = false;
    bool textureSwizzle = false;
    bool dontCareLoads = false;
    bool invalidateOnDontCare = false;
    bool clearOnDontCare = false;
    bool packedDepthStencil = true;
    bool firstUploadFinish = false;
    uint32_t drawFramebufferTarget = 0;  // GL_FRAMEBUFFER or GL_DRAW_FRAMEBUFFER
    int32_t backBufferFormatIndex = 0;   // 0..7
    int32_t maxSamples = 1;
};

struct GraphicsCaps;
struct GLTextureRecord;
class GfxDeviceGLES;
RenderTargetCapsGLES& GetRenderTargetCapsGLES();
void DetectRenderTargetCapsGLES(const GraphicsCaps& caps);

// Issues the memory barrier at once when the texture was written by the GPU since that barrier
// was last issued.
void IssueBarrierIfWritten(GfxDeviceGLES& device, const GLTextureRecord* record, uint32_t barrierBit);
