#pragma once
// The key of the framebuffer cache: the exact set of attachments of a render-target binding.
// Equal keys share one GL framebuffer per context.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

struct RenderSurfaceGLES;

struct FramebufferKey
{
    uint32_t colorCount = 0;
    uint32_t colorTextureIds[kMaxColorRenderTargets] = {};
    uint32_t colorRenderbuffers[kMaxColorRenderTargets] = {};
    uint32_t depthTextureId = 0;
    uint32_t depthRenderbuffer = 0;
    uint32_t stencilRenderbuffer = 0;
    uint32_t mipLevel = 0;
    int32_t depthSlice = 0;
    int32_t cubeFace = 0;
    uint8_t hasDepth = 0;

    static FramebufferKey Of(const RenderSurfaceSetup& setup);
    // True when a non-zero id or renderbuffer of the key is the surface's.
    bool References(const RenderSurfaceBase& surface) const;
    bool operator<(const FramebufferKey& other) const;
};

// All zero, the colour and depth surface set, colour count 1 when there is a colour surface,
// cube face -1.
void InitRenderSurfaceSetup(RenderSurfaceSetup& setup, RenderSurfaceBase* color, RenderSurfaceBase* depth);
