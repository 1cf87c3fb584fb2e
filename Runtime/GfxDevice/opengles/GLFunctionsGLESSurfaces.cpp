// The wrapper's render-surface calls: whether a surface must be resolved before it is read, and
// how a texture-backed surface is attached to the bound framebuffer.
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Image/GfxFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// One row per back-buffer format index: the plain format first, then the one for sRGB surfaces,
// where 0 means the row has none.
const int32_t kBackBufferFormats[8][2] = {{8, 4}, {143, 0}, {48, 0}, {144, 0}, {53, 0}, {55, 0}, {54, 0}, {141, 0}};

// The range is tested before the cast, so zero, negative and too large codes count as not float.
bool IsFloatFormatCode(int32_t format)
{
    return format > 0 && format < kGfxFormatCount && IsFloatFormat(GfxFormat(format));
}

// Shared by the functions below. It holds default values until DetectRenderTargetCapsGLES has run,
// so detection must come before surfaces are attached or resolved.
RenderTargetCapsGLES s_RenderTargetCaps;
}

RenderTargetCapsGLES& GetRenderTargetCapsGLES()
{
    return s_RenderTargetCaps;
}

void DetectRenderTargetCapsGLES(const GraphicsCaps& caps)
{
    RenderTargetCapsGLES& rt = s_RenderTargetCaps;
    // Starting from defaults keeps results of an earlier detection from surviving in fields that
    // are not assigned below.
    rt = RenderTargetCapsGLES();
    const int32_t level = caps.gl.level;
    rt.msaa = caps.hasMultisampledRenderTargets || caps.hasMultisampledRenderToTexture;
    rt.multisampledRenderToTexture = caps.hasMultisampledRenderToTexture;
    rt.framebufferBlit = caps.gl.framebufferBlit;
    rt.invalidateFramebuffer = caps.gl.invalidateFramebuffer;
    rt.drawBuffers = caps.gl.multipleRenderTargets || level >= 2;
    // Desktop GL before 4.1 calls a framebuffer without colour whose draw buffer names a colour
    // attachment incomplete; ES 3 accepts GL_NONE as well.
    rt.explicitNoColorDrawBuffer = level >= 2;
    rt.noStencilFromDepthTexture = !caps.hasStencilInDepthTexture;
    rt.renderToMipLevels = level >= 2 || caps.hasMipMappedRenderTextures;
    rt.objectLabels = caps.gl.debugLabels;
    rt.multiview = caps.gl.ovrMultiview;
    rt.multiviewMultisampled = caps.hasMultiviewMultisampledRenderToTexture;
    rt.textureSwizzle = caps.gl.textureSwizzle;
    rt.packedDepthStencil = caps.gl.packedDepthStencil;
    // Tile-based GPUs gain from not loading attachments whose contents are not wanted.
    rt.dontCareLoads = caps.isTiledGpu;
    rt.invalidateOnDontCare = caps.isTiledGpu && caps.gl.invalidateFramebuffer;
    // On a tiled GPU exactly one of invalidateOnDontCare and clearOnDontCare is set: a clear takes
    // over where invalidation is missing. On other GPUs both are false.
    rt.clearOnDontCare = caps.isTiledGpu && !caps.gl.invalidateFramebuffer;
    rt.firstUploadFinish = false;
    rt.drawFramebufferTarget = caps.gl.defaultFramebufferTarget != 0 ? caps.gl.defaultFramebufferTarget : GL_FRAMEBUFFER;
    // An index outside the table's eight rows falls back to row 0.
    rt.backBufferFormatIndex = caps.gl.backBufferFormat >= 0 && caps.gl.backBufferFormat < 8 ? caps.gl.backBufferFormat : 0;
    rt.maxSamples = std::max(caps.gl.maxSamples, 1);
}

// With format index 0, a surface flagged sRGB gets 4 and any other gets 8. With index 1 both get
// 143, since that row has no sRGB entry. The mask keeps the index within the eight rows.
int32_t GetBackBufferReadFormat(const RenderSurfaceBase& surface)
{
    const int32_t* row = kBackBufferFormats[s_RenderTargetCaps.backBufferFormatIndex & 7];
    if ((surface.flags & kSurfaceFlagSRGB) != 0 && row[1] != 0)
        return row[1];
    return row[0];
}

int32_t GetSurfaceReadFormat(const RenderSurfaceGLES& surface)
{
    return surface.backBuffer ? GetBackBufferReadFormat(surface) : surface.format;
}

// Tells whether the surface must be resolved before a read or a copy to other. The tests run in
// order: device support, differing float kinds, then the sample count.
bool GLFunctionsGLES::NeedsResolve(const RenderSurfaceBase& surface, const RenderSurfaceBase* other)
{
    const RenderTargetCapsGLES& caps = s_RenderTargetCaps;
    // With multisampled render-to-texture the driver resolves into the texture itself, so there is
    // no separate multisampled image to resolve.
    if (!caps.msaa || caps.multisampledRenderToTexture)
        return false;
    // A float and a non-float format on the two sides ask for a resolve whatever the sample count,
    // but only where framebuffer blits exist.
    if (other != nullptr && caps.framebufferBlit
        && IsFloatFormatCode(GetSurfaceReadFormat(*AsSurfaceGLES(&surface))) != IsFloatFormatCode(GetSurfaceReadFormat(*AsSurfaceGLES(other))))
        return true;
    if (surface.backBuffer)
    {
        // GL reports GL_SAMPLES for the framebuffer currently bound for drawing, so the back
        // buffer must be bound for this answer to be about it.
        GLint samples = 0;
        gl.glGetIntegerv(GL_SAMPLES, &samples);
        return samples > 0;
    }
    return surface.samples > 1;
}

// Chooses the attach call by the surface's dimension: 4 takes a cube face, 3, 5 and 6 take a
// layer, and the rest attach as 2D. A depthSlice of -1 asks for all layers at once, where the
// context can do that.
void GLFunctionsGLES::AttachSurfaceTexture(const RenderSurfaceSetup& setup, const RenderSurfaceBase& surface, uint32_t attachment,
                                           const GLTextureRecord& record, uint32_t target, bool multiview)
{
    const RenderTargetCapsGLES& caps = s_RenderTargetCaps;
    int32_t level = setup.mipLevel;
    if (level != 0 && !caps.renderToMipLevels)
    {
        LogMessage("Warning: Rendering to mipmap levels other than zero is not supported on this device", 0, "", 0, kLogScriptingWarning);
        level = 0;
    }
    // A level past the end becomes the last one: with a mipCount of 5, level 7 becomes 4. A record
    // with no mips gives level 0.
    if (level >= record.mipCount)
        level = std::max(record.mipCount - 1, 0);
    const uint32_t name = record.name;
    const int32_t slice = setup.depthSlice;

    if (surface.dim == 4)
    {
        if (slice == -1 && gl.glFramebufferTexture != nullptr)
            gl.glFramebufferTexture(target, attachment, name, level);
        else
        {
            // Reached for a single slice, and also for -1 when glFramebufferTexture is missing;
            // then just the chosen face is attached. The clamp keeps the result among the six face
            // targets.
            const int32_t face = std::clamp(setup.cubemapFace, 0, 5);
            gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(face), name, level);
        }
        return;
    }
    if (surface.dim == 5 && slice == -1 && multiview && caps.multiview)
    {
        // Attaches surface.depth views starting at layer 0. The multisampled form is used only
        // when the surface has several samples and the device supports both features together.
        auto attachViews = [&](uint32_t point) {
            if (surface.samples > 1 && caps.multiviewMultisampled)
                gl.glFramebufferTextureMultisampleMultiviewOVR(GL_DRAW_FRAMEBUFFER, point, name, level, surface.samples, 0, surface.depth);
            else
                gl.glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, point, name, level, 0, surface.depth);
        };
        attachViews(attachment);
        if (attachment == GL_STENCIL_ATTACHMENT)
            attachViews(GL_DEPTH_STENCIL_ATTACHMENT);
        return;
    }
    if (surface.dim == 3 || surface.dim == 5 || surface.dim == 6)
    {
        // Without glFramebufferTexture a request for all layers narrows to layer 0.
        if (slice == -1 && gl.glFramebufferTexture != nullptr)
            gl.glFramebufferTexture(target, attachment, name, level);
        else
            gl.glFramebufferTextureLayer(target, attachment, name, level, slice == -1 ? 0 : slice);
        return;
    }
    // This form renders with several samples into an ordinary single-sample texture; GL does the
    // resolve implicitly.
    if (surface.samples > 1 && caps.multisampledRenderToTexture && gl.glFramebufferTexture2DMultisample != nullptr)
        gl.glFramebufferTexture2DMultisample(target, attachment, GL_TEXTURE_2D, name, level, surface.samples);
    else
        gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, name, level);
}

void GLFunctionsGLES::InvalidateFramebuffer(uint32_t target, int32_t count, const uint32_t* attachments)
{
    // Invalidation only tells GL that contents may be dropped, so leaving it out where the entry
    // point is missing costs performance, not correctness.
    if (gl.glInvalidateFramebuffer != nullptr && count > 0)
        gl.glInvalidateFramebuffer(target, count, attachments);
}
