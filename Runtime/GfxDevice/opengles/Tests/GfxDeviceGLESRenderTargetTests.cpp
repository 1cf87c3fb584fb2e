// Render textures of the GL device on the software renderer: clears read back through the device,
// the framebuffer cache counted at the GL calls, resolves of multisampled surfaces, aliased and
// destroyed surfaces, and read-backs that must stay inside their image. Each case runs in a child.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/SurfaceTextureGLES.h"
#include "Runtime/Testing/CountingGL.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Render texture formats as CreateRenderColorSurface takes them. They are numbered apart from the
// surface formats, as the check of format 8 for an ARGB32 target shows.
const int kRenderTargetARGB32 = 0;
const int kRenderTargetARGBHalf = 2;
const int kRenderTargetARGBFloat = 11;
const int kDepthFormat24 = 2;
const uint32_t kAttachmentTextureLevel = 0x8CD2;
const uint32_t kAttachmentTextureCubeFace = 0x8CD3;
const uint32_t kCubeFacePositiveX = 0x8515;
const uint32_t kDrawBuffer0 = 0x8825;
const float kGreen[4] = {0.0f, 1.0f, 0.0f, 1.0f};
const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};

// Answers the device's question for the window size with the size of the EGL surface that the
// tests draw to. Returning true says the size is known.
bool RenderTargetTestWindowSize(int32_t& width, int32_t& height)
{
    width = height = EglContext::kSurfaceSize;
    return true;
}

// An untextured target passes texture id 0. The multisampled case relies on this to get a surface
// with a renderbuffer, and the placeholder case uses it too. Dimension 2 is a flat texture and 4 a
// cube.
RenderSurfaceBase* MakeColorTarget(GfxDeviceGLES& device, int size, int samples, int dimension, int format, uint32_t flags, bool textured)
{
    const TextureID id = textured ? device.CreateTextureID() : 0;
    return device.CreateRenderColorSurface(id, size, size, samples, 1, dimension, format, flags);
}

RenderSurfaceBase* MakeDepthTarget(GfxDeviceGLES& device, int size, int samples)
{
    return device.CreateRenderDepthSurface(0, size, size, samples, 1, 2, kDepthFormat24, 0);
}

// Only requests the targets. The framebuffer is bound when something is drawn or cleared, which is
// why callers follow this with a Clear before they count calls or query GL. Face -1 means that no
// cube face is chosen.
void BindTargets(GfxDeviceGLES& device, RenderSurfaceBase* color, RenderSurfaceBase* depth, int mip = 0, int face = -1, int slice = 0)
{
    RenderSurfaceSetup setup;
    InitRenderSurfaceSetup(setup, color, depth);
    setup.mipLevel = mip;
    setup.cubemapFace = face;
    setup.depthSlice = slice;
    device.SetRenderTargets(setup);
}

// Reads the currently requested colour target, so the caller binds it first. It stops at the first
// pixel that differs and prints it, which then appears in the child's output.
bool AllPixelsAre(GfxDeviceGLES& device, int size, const uint8_t expected[4])
{
    // The filler 0xCD occurs in none of the expected colours, which use only 0 and 255, so a pixel
    // the read-back leaves out counts as a mismatch.
    std::vector<uint8_t> pixels(size_t(size) * size * 4, 0xCD);
    ImageReference image(size, size, size * 4, TextureFormat::RGBA32, pixels.data());
    if (!device.ReadbackImage(image, 0, 0, size, size, 0, 0))
        return false;
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        if (memcmp(&pixels[i], expected, 4) != 0)
        {
            fprintf(stderr, "pixel %zu: %d %d %d %d\n", i / 4, pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
            return false;
        }
    }
    return true;
}

// The device on the software renderer at the core 4.5 level with the window's size known.
struct RenderTargetDevice
{
    explicit RenderTargetDevice(EglContextApi api = EglContextApi::DesktopCore45, int32_t level = 12) : run(api)
    {
        // Registered before Init, so the window's size can already be asked for while the device
        // starts.
        SetBackBufferSizeQueryGLES(&RenderTargetTestWindowSize);
        contextMissing = !run.Ready() || !run.egl.HasSurface();
        // Init runs only when there is a context with a surface. A missing context therefore
        // leaves ready false with contextMissing true, which NotReadyResult turns into a skip.
        ready = !contextMissing && run.device->Init(level);
    }
    // 0 (skip) without a context to test on, else the failure of the device's start.
    int NotReadyResult() const { return contextMissing ? 0 : 12; }
    // The body runs before the members are destroyed, so the query is withdrawn while the device
    // still exists.
    ~RenderTargetDevice() { SetBackBufferSizeQueryGLES(nullptr); }
    GfxDeviceGLES& Device() { return *run.device; }
    // Declared before run, so it is constructed first and destroyed last, and spans both the start
    // and the end of the context and device.
    ConsoleCapture console;
    DeviceOnEgl run;
    bool contextMissing = true;
    bool ready = false;
};

// Shared by the desktop and the ES case. Failed checks carry numbers from 20 up, clear of the 12
// that a failed device start gives, so the exit code tells the two apart.
int CheckClearedRenderTextureReadsBackOn(EglContextApi api, int32_t level)
{
    RenderTargetDevice fixture(api, level);
    if (!fixture.ready)
        return fixture.NotReadyResult();
    GfxDeviceGLES& device = fixture.Device();
    RenderSurfaceBase* color = MakeColorTarget(device, 64, 1, 2, kRenderTargetARGB32, 0, true);
    RenderSurfaceBase* depth = MakeDepthTarget(device, 64, 1);
    BindTargets(device, color, depth);
    device.Clear(kClearColor | kClearDepth, kGreen, 1.0f, 0);
    const uint8_t green[4] = {0, 255, 0, 255};
    GLES_CHILD_CHECK(AllPixelsAre(device, 64, green), 20);
    // Render texture format 0 must have become surface format 8 on either kind of context.
    GLES_CHILD_CHECK(AsSurfaceGLES(color)->format == 8, 21);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    return 0;
}

// Each block opens its own CountingGL, so a count covers only the calls since that line. Surfaces
// a and b share one depth surface and differ only in colour, which is enough to make them two
// attachment sets.
int CheckFramebufferCacheCalls()
{
    RenderTargetDevice fixture;
    if (!fixture.ready)
        return fixture.NotReadyResult();
    GfxDeviceGLES& device = fixture.Device();
    GLFunctionsGLES& api = device.GetApi();
    RenderSurfaceBase* back = device.GetBackBufferColorSurface();
    RenderSurfaceBase* backDepth = device.GetBackBufferDepthSurface();
    RenderSurfaceBase* a = MakeColorTarget(device, 16, 1, 2, kRenderTargetARGB32, 0, true);
    RenderSurfaceBase* b = MakeColorTarget(device, 16, 1, 2, kRenderTargetARGB32, 0, true);
    RenderSurfaceBase* depth = MakeDepthTarget(device, 16, 1);
    {
        // The same attachments bound twice share one framebuffer.
        CountingGL counting(api);
        // Three binds with a clear each, going a, back buffer, a. The first makes a framebuffer,
        // the back buffer needs none, and the third must find the first one again, so the count
        // stays at 1.
        BindTargets(device, a, depth);
        device.Clear(kClearColor, kGreen, 1.0f, 0);
        BindTargets(device, back, backDepth);
        device.Clear(kClearColor, kGreen, 1.0f, 0);
        BindTargets(device, a, depth);
        device.Clear(kClearColor, kGreen, 1.0f, 0);
        GLES_CHILD_CHECK(counting.CountOf("glGenFramebuffers") == 1, 20);
    }
    // The first use of b happens before the next counter starts, so that making and binding its
    // framebuffer is not counted there. Its handle is kept to recognise it later.
    BindTargets(device, b, depth);
    device.Clear(kClearColor, kRed, 1.0f, 0);
    const FramebufferHandleGLES second = device.GetFramebufferManager().GetRequestedFramebuffer();
    {
        // Two requests without a draw between them: only the second is ever bound.
        CountingGL counting(api);
        BindTargets(device, a, depth);
        BindTargets(device, back, backDepth);
        BindTargets(device, b, depth);
        device.Clear(kClearColor, kRed, 1.0f, 0);
        GLES_CHILD_CHECK(counting.CountOf("glBindFramebuffer") == 0, 21);  // b was bound already
        // Requests a, b, a while b is bound. Only the last one reaches GL at the clear, which
        // makes exactly one bind.
        BindTargets(device, a, depth);
        BindTargets(device, b, depth);
        BindTargets(device, a, depth);
        device.Clear(kClearColor, kRed, 1.0f, 0);
        GLES_CHILD_CHECK(counting.CountOf("glBindFramebuffer") == 1, 22);
        // The single bind could also have been a repeat of b, so the binding is compared with b's
        // handle to show that it moved on to a.
        GLES_CHILD_CHECK(!(api.GetFramebufferBinding(0) == second), 23);
    }
    {
        // Cube faces 2 and 3 are two attachment sets.
        RenderSurfaceBase* cube = MakeColorTarget(device, 16, 1, 4, kRenderTargetARGB32, 0, true);
        CountingGL counting(api);
        BindTargets(device, cube, depth, 0, 2, 0);
        device.Clear(kClearColor, kRed, 1.0f, 0);
        // Only the face changes. A cache that left the face out of its key would reuse face 2's
        // framebuffer and the count would stay at 1.
        BindTargets(device, cube, depth, 0, 3, 0);
        device.Clear(kClearColor, kRed, 1.0f, 0);
        GLES_CHILD_CHECK(counting.CountOf("glGenFramebuffers") == 2, 24);
        // Purged with its texture, a face's framebuffer is made anew on its next bind.
        BindTargets(device, cube, depth, 0, 2, 0);
        device.Clear(kClearColor, kRed, 1.0f, 0);
        // The clear makes the window's framebuffer the bound one, so the purge removes
        // framebuffers that are not in use.
        BindTargets(device, back, backDepth);
        device.Clear(kClearColor, kGreen, 1.0f, 0);
        device.GetFramebufferManager().PurgeTexture(uint32_t(cube->textureID));
        BindTargets(device, cube, depth, 0, 2, 0);
        device.Clear(kClearColor, kGreen, 1.0f, 0);
        // The counter has run since the first cube bind: faces 2 and 3 make two, binding face 2
        // again adds none, and only the bind after the purge makes the third.
        GLES_CHILD_CHECK(counting.CountOf("glGenFramebuffers") == 3, 43);
        // Completeness shows that the new framebuffer also had its attachments set, and was not
        // merely generated.
        GLES_CHILD_CHECK(api.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE, 44);
        BindTargets(device, back, backDepth);
        device.DestroyRenderSurface(cube);
    }
    {
        // The window's framebuffer has no faces: the back buffer bound with face 0 is still the
        // window's, and a clear reaches it.
        CountingGL counting(api);
        BindTargets(device, back, backDepth, 0, 0, 0);
        RectInt full;
        full.width = full.height = EglContext::kSurfaceSize;
        device.SetViewport(full);
        device.Clear(kClearColor, kGreen, 1.0f, 0);
        GLES_CHILD_CHECK(counting.CountOf("glGenFramebuffers") == 0, 40);
        uint8_t pixel[4] = {};
        // Reads one pixel of the window itself. Only red, green and blue are compared below, since
        // a window surface need not have an alpha channel.
        GLES_CHILD_CHECK(device.CaptureScreenshot(5, 5, 1, 1, pixel), 41);
        GLES_CHILD_CHECK(pixel[0] == 0 && pixel[1] == 255 && pixel[2] == 0, 42);
    }
    {
        // Mip 3 of a texture of two levels attaches its last level.
        RenderSurfaceBase* mipped = MakeColorTarget(device, 2, 1, 2, kRenderTargetARGB32, kSurfaceFlagMipmapped, true);
        // A 2 by 2 texture has the levels 2x2 and 1x1, so its last level is 1. The request for mip
        // 3 below must be brought down to that.
        GLES_CHILD_CHECK(FindGLTextureRecord(mipped->textureID)->mipCount == 2, 25);
        BindTargets(device, mipped, nullptr, 3);
        device.Clear(kClearColor, kRed, 1.0f, 0);
        // Starts at -1, so a query that writes nothing cannot pass for a valid level.
        GLint level = -1;
        api.gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, kAttachmentTextureLevel, &level);
        GLES_CHILD_CHECK(level == 1, 26);
        device.DestroyRenderSurface(mipped);
    }
    {
        // A placeholder colour surface with depth: no colour attachment, draw buffer GL_NONE.
        RenderSurfaceBase* placeholder = MakeColorTarget(device, 16, 1, 2, kRenderTargetARGB32, kSurfaceFlagPlaceholder, false);
        BindTargets(device, placeholder, depth);
        // Clears depth only, as there is no colour attachment to clear. It still applies the
        // requested targets, so the queries below look at the right framebuffer.
        device.Clear(kClearDepth, kRed, 1.0f, 0);
        GLint type = -1;
        api.gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        GLint drawBuffer = -1;
        api.gl.glGetIntegerv(kDrawBuffer0, &drawBuffer);
        GLES_CHILD_CHECK(type == GL_NONE, 27);
        GLES_CHILD_CHECK(drawBuffer == GL_NONE, 28);
        // With no colour image attached, the depth surface alone has to make the framebuffer
        // complete.
        GLES_CHILD_CHECK(api.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE, 29);
        BindTargets(device, back, backDepth);
        device.DestroyRenderSurface(placeholder);
    }
    {
        // More attachment sets than recent lookups are kept for (five cubes of five levels, 150
        // faces): bound again, each finds its own framebuffer, with its own texture, level and face.
        const int kCubes = 5;
        // A cube of size 16 has exactly five levels: 16, 8, 4, 2 and 1.
        const int kLevels = 5;
        RenderSurfaceBase* cubes[kCubes] = {};
        for (RenderSurfaceBase*& cube : cubes)
            cube = MakeColorTarget(device, 16, 1, 4, kRenderTargetARGB32, kSurfaceFlagMipmapped, true);
        // Round 0 fills the cache with all the sets and round 1 walks them in the same order. By
        // then the earliest sets are the longest unused, which tests the full cache rather than
        // the recent lookups.
        for (int round = 0; round < 2; ++round)
        {
            CountingGL counting(api);
            for (RenderSurfaceBase* cube : cubes)
                for (int level = 0; level < kLevels; ++level)
                    for (int face = 0; face < 6; ++face)
                    {
                        // The depth surface stays 16 by 16 while level 4 of the cube is a single
                        // texel. GL allows attachments of different sizes, so one depth surface
                        // serves every level.
                        BindTargets(device, cube, depth, level, face, 0);
                        device.Clear(kClearColor, kGreen, 1.0f, 0);
                        GLint name = -1, attachedLevel = -1, attachedFace = -1;
                        api.gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
                        api.gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, kAttachmentTextureLevel, &attachedLevel);
                        api.gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, kAttachmentTextureCubeFace, &attachedFace);
                        GLES_CHILD_CHECK(uint32_t(name) == FindGLTextureRecord(cube->textureID)->name, 45);
                        // The face constants follow each other from positive X, so face 3 is
                        // expected as 0x8515 + 3 = 0x8518.
                        GLES_CHILD_CHECK(attachedLevel == level && attachedFace == int(kCubeFacePositiveX) + face, 46);
                    }
            if (round == 1)
                GLES_CHILD_CHECK(counting.CountOf("glGenFramebuffers") == 0, 47);
        }
        // Destroying a surface that is still bound makes the device switch to the back buffer with
        // a warning, so the cubes are unbound first.
        BindTargets(device, back, backDepth);
        for (RenderSurfaceBase* cube : cubes)
            device.DestroyRenderSurface(cube);
    }
    device.DestroyRenderSurface(a);
    device.DestroyRenderSurface(b);
    device.DestroyRenderSurface(depth);
    return 0;
}

int CheckMultisampledResolveAndReadback()
{
    RenderTargetDevice fixture;
    if (!fixture.ready)
        return fixture.NotReadyResult();
    GfxDeviceGLES& device = fixture.Device();
    // Passes as a skip where multisampled targets are not offered or four samples are too many.
    if (!GetRenderTargetCapsGLES().msaa || GetGraphicsCaps().gl.maxSamples < 4)
        return 0;
    GLFunctionsGLES& api = device.GetApi();
    // Untextured, so its storage is a renderbuffer. ResolveColorSurface needs that in its source,
    // as the refused call further down shows.
    RenderSurfaceBase* msaa = MakeColorTarget(device, 64, 4, 2, kRenderTargetARGB32, 0, false);
    RenderSurfaceBase* resolved = MakeColorTarget(device, 64, 1, 2, kRenderTargetARGB32, 0, true);
    GLES_CHILD_CHECK(AsSurfaceGLES(msaa)->renderbuffer != 0, 20);
    BindTargets(device, msaa, nullptr);
    device.Clear(kClearColor, kRed, 1.0f, 0);
    const uint8_t red[4] = {255, 0, 0, 255};
    {
        CountingGL counting(api);
        // Only the number of blits is checked here. Whether the right colour arrived is seen
        // later, when the resolved surface is bound and read.
        device.ResolveColorSurface(msaa, resolved);
        GLES_CHILD_CHECK(counting.CountOf("glBlitFramebuffer") == 1, 21);
    }
    {
        // Reading the multisampled target resolves into one temporary surface.
        const FramebufferHandleGLES read = api.GetFramebufferBinding(1);
        CountingGL counting(api);
        GLES_CHILD_CHECK(AllPixelsAre(device, 64, red), 22);
        GLES_CHILD_CHECK(counting.CountOf("glGenTextures") == 1, 23);
        // The temporary surface must be gone by the end of the read-back. A count of 0 here would
        // mean one texture left behind or kept per read.
        GLES_CHILD_CHECK(counting.CountOf("glDeleteTextures") == 1, 24);
        GLES_CHILD_CHECK(api.GetFramebufferBinding(1).name == read.name, 25);
    }
    {
        // A source without a renderbuffer is refused.
        LogCapture log;
        CountingGL counting(api);
        // The arguments are swapped: the textured surface is now the source and has no
        // renderbuffer. The refusal must come before any GL call, hence the total of 0.
        device.ResolveColorSurface(resolved, msaa);
        GLES_CHILD_CHECK(log.Count("RenderTexture: Resolving NULL buffers.") == 1, 26);
        GLES_CHILD_CHECK(counting.Total() == 0, 27);
    }
    // Checks the blit made at the start, and that the refused resolve in the other direction left
    // its result alone.
    BindTargets(device, resolved, nullptr);
    GLES_CHILD_CHECK(AllPixelsAre(device, 64, red), 28);

    // A half-float target read into a four-channel float image is read directly.
    RenderSurfaceBase* half = MakeColorTarget(device, 8, 1, 2, kRenderTargetARGBHalf, 0, true);
    BindTargets(device, half, nullptr);
    // All four values are exact in half precision, so the floats read back can be compared with ==
    // and no tolerance.
    const float quarter[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    device.Clear(kClearColor, quarter, 1.0f, 0);
    // 8 * 8 * 4 = 256 floats, so index 255 is the alpha of the last pixel. The filler -1 reveals a
    // read that stops early. A row is 8 pixels of 16 bytes.
    std::vector<float> floats(8 * 8 * 4, -1.0f);
    ImageReference image(8, 8, 8 * 16, TextureFormat::RGBAFloat, floats.data());
    {
        CountingGL counting(api);
        GLES_CHILD_CHECK(device.ReadbackImage(image, 0, 0, 8, 8, 0, 0), 29);
        // One read and no second pass shows that the half-float target went straight into the
        // float image.
        GLES_CHILD_CHECK(counting.CountOf("glReadPixels") == 1, 30);
    }
    GLES_CHILD_CHECK(floats[0] == 0.25f && floats[1] == 0.5f && floats[2] == 0.75f && floats[255] == 1.0f, 31);
    BindTargets(device, device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());
    device.DestroyRenderSurface(half);
    device.DestroyRenderSurface(msaa);
    device.DestroyRenderSurface(resolved);
    return 0;
}

int CheckDestroyedAndAliasedSurfaces()
{
    RenderTargetDevice fixture;
    if (!fixture.ready)
        return fixture.NotReadyResult();
    GfxDeviceGLES& device = fixture.Device();
    FramebufferManagerGLES& manager = device.GetFramebufferManager();
    {
        // Destroying the bound render texture falls back to the back buffer.
        RenderSurfaceBase* color = MakeColorTarget(device, 16, 1, 2, kRenderTargetARGB32, 0, true);
        RenderSurfaceBase* depth = MakeDepthTarget(device, 16, 1);
        BindTargets(device, color, depth);
        device.Clear(kClearColor, kRed, 1.0f, 0);
        // Counted after the clear, when the framebuffer for this colour and depth pair has been
        // made. Destroying the two surfaces must remove just that one.
        const int32_t cached = manager.CachedFramebufferCount();
        LogCapture log;
        // Both surfaces are active, but destroying the colour already switches to the back buffer.
        // By the time the depth goes it is no longer active, so the warning comes once and not
        // twice.
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
        GLES_CHILD_CHECK(log.Count("RenderTexture warning: Destroying active render texture. Switching to main context.") == 1, 20);
        GLES_CHILD_CHECK(manager.CachedFramebufferCount() == cached - 1, 21);
        GLES_CHILD_CHECK(device.GetActiveRenderColorSurface(0) == device.GetBackBufferColorSurface(), 22);
        RectInt full;
        full.width = full.height = EglContext::kSurfaceSize;
        device.SetViewport(full);
        // No targets are set in between, so this clear goes wherever the fallback left the device.
        // The render texture was cleared red, and the green pixel read from the window shows where
        // it went.
        device.Clear(kClearColor, kGreen, 1.0f, 0);
        uint8_t pixel[4] = {};
        GLES_CHILD_CHECK(device.CaptureScreenshot(5, 5, 1, 1, pixel), 23);
        GLES_CHILD_CHECK(pixel[0] == 0 && pixel[1] == 255 && pixel[2] == 0, 24);
    }
    {
        // Aliased surfaces share one GL texture until the last of them goes.
        auto isTexture = fixture.run.egl.Proc<unsigned char (*)(unsigned int)>("glIsTexture");
        GLES_CHILD_CHECK(isTexture != nullptr, 30);
        RenderSurfaceBase* first = MakeColorTarget(device, 16, 1, 2, kRenderTargetARGB32, 0, true);
        const uint32_t name = FindGLTextureRecord(first->textureID)->name;
        // The clone has a texture id of its own, but the record under that id carries the same GL
        // name. Two ids therefore lead to one texture, and the first destroy must not delete it.
        RenderSurfaceBase* second = device.CloneRenderSurfaceWithTexture(device.CreateTextureID(), first);
        GLES_CHILD_CHECK(FindGLTextureRecord(second->textureID)->name == name, 25);
        device.DestroyRenderSurface(first);
        GLES_CHILD_CHECK(isTexture(name) == GL_TRUE, 26);
        device.DestroyRenderSurface(second);
        GLES_CHILD_CHECK(isTexture(name) == GL_FALSE, 27);
    }
    {
        // Another context's framebuffers naming a destroyed surface go when it is current again.
        GraphicsContextHandle master = GetCurrentGraphicsContext();
        // A copy of the real record with only the context pointer changed. The made-up pointer
        // serves as a second identity for per-context state and is handed to OnContextActivated
        // directly, while the real EGL context stays the one that runs the GL calls.
        GraphicsContextRecord other = *master;
        other.context = reinterpret_cast<void*>(uintptr_t(0x5157));
        RenderSurfaceBase* color = MakeColorTarget(device, 16, 1, 2, kRenderTargetARGB32, 0, true);
        device.OnContextActivated(&other);
        // Taken while the other context is current. The reference is used again after the switch
        // back, when the device would return the master's manager instead.
        FramebufferManagerGLES& otherManager = device.GetFramebufferManager();
        BindTargets(device, color, nullptr);
        device.Clear(kClearColor, kRed, 1.0f, 0);
        const int32_t otherCached = otherManager.CachedFramebufferCount();
        // Leaves the surface unbound in the other context, so that destroying it later concerns
        // only the cached framebuffer.
        BindTargets(device, device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());
        device.OnContextActivated(master);
        device.DestroyRenderSurface(color);
        // GL framebuffer objects are not shared between contexts and can only be deleted in their
        // own. With the master current, the other context's cache must therefore stay as it was,
        // and it drops the entry on the next activation below.
        GLES_CHILD_CHECK(otherManager.CachedFramebufferCount() == otherCached, 28);
        device.OnContextActivated(&other);
        GLES_CHILD_CHECK(otherManager.CachedFramebufferCount() == otherCached - 1, 29);
        // The master is made current again so that the fixture shuts the device down in the
        // context it was started in.
        device.OnContextActivated(master);
    }
    return 0;
}

// The device reaches the current context's framebuffer manager through the table on every draw:
// it must follow each way the current context changes.
int CheckManagerFollowsTheCurrentContext()
{
    RenderTargetDevice fixture;
    if (!fixture.ready)
        return fixture.NotReadyResult();
    GfxDeviceGLES& device = fixture.Device();
    GLContextStateTable& table = *device.GetContextStateTable();
    GraphicsContextHandle master = GetCurrentGraphicsContext();
    GraphicsContextRecord other = *master;
    other.context = reinterpret_cast<void*>(uintptr_t(0x5158));
    // The table finds a context's record by its pointer taken as an integer, so the same
    // conversion is needed to remove it later.
    const uint64_t otherKey = uint64_t(uintptr_t(other.context));
    FramebufferManagerGLES* masterManager = &device.GetFramebufferManager();
    GLES_CHILD_CHECK(masterManager == table.GetCurrent()->manager, 20);
    device.OnContextActivated(&other);
    FramebufferManagerGLES* otherManager = &device.GetFramebufferManager();
    // Compares with the table's record as well as with the master's manager. A device holding on
    // to an old pointer would fail one of the two.
    GLES_CHILD_CHECK(otherManager != masterManager && otherManager == table.GetCurrent()->manager, 21);
    device.OnContextActivated(master);
    GLES_CHILD_CHECK(&device.GetFramebufferManager() == masterManager, 22);
    // A reset leaves no context current; the next activation finds the master's manager again.
    table.ResetAll();
    GLES_CHILD_CHECK(table.GetCurrent() == nullptr, 23);
    device.OnContextActivated(master);
    // The same address as before the reset means that ResetAll did not replace the master's
    // manager.
    GLES_CHILD_CHECK(&device.GetFramebufferManager() == masterManager, 24);
    // Removing the current context clears it; the master's draws still bind through the master's.
    device.OnContextActivated(&other);
    // Removes the record that is current at this moment. Afterwards the table has no current
    // record, and the one that remains is the master's.
    table.Remove(otherKey);
    GLES_CHILD_CHECK(table.GetCurrent() == nullptr && table.Count() == 1, 25);
    device.OnContextActivated(master);
    GLES_CHILD_CHECK(&device.GetFramebufferManager() == masterManager, 26);
    RectInt full;
    full.width = full.height = EglContext::kSurfaceSize;
    // The pointer comparisons above do not show that the manager still works, so a clear is sent
    // through it and read back from the window.
    BindTargets(device, device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());
    device.SetViewport(full);
    device.Clear(kClearColor, kGreen, 1.0f, 0);
    uint8_t pixel[4] = {};
    GLES_CHILD_CHECK(device.CaptureScreenshot(5, 5, 1, 1, pixel), 27);
    GLES_CHILD_CHECK(pixel[0] == 0 && pixel[1] == 255 && pixel[2] == 0, 28);
    return 0;
}

// The image is 32 by 32 pixels and sits in the middle of a larger block, with guard bytes before
// and after it. A write that leaves the image at either end changes a guard byte.
int CheckReadbackStaysInsideTheImage()
{
    RenderTargetDevice fixture;
    if (!fixture.ready)
        return fixture.NotReadyResult();
    GfxDeviceGLES& device = fixture.Device();
    RenderSurfaceBase* color = MakeColorTarget(device, 64, 1, 2, kRenderTargetARGB32, 0, true);
    BindTargets(device, color, nullptr);
    device.Clear(kClearColor, kGreen, 1.0f, 0);
    const size_t guard = 64;
    struct Case
    {
        // A source rectangle in the 64 by 64 target, and where its corner goes in the image. The
        // destination may be negative.
        int x, y, width, height, destinationX, destinationY;
        bool written;
    };
    // With destination 24 only 8 columns and rows fit, 24 to 31. With -40 the source from 40 on
    // lands at 0 and ends at 23. Column 32 is the first one past the image, and -8 plus a width of
    // 8 ends just before column 0.
    const Case cases[] = {
        {0, 0, 64, 64, 24, 24, true},   // reaches past the right and bottom edges
        {0, 0, 64, 64, -40, -40, true},  // starts before the image
        {0, 0, 8, 8, 32, 0, false},      // wholly to the right
        {0, 0, 8, 8, -8, 0, false},      // wholly to the left
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> memory(guard + 32 * 32 * 4 + guard, 0xAB);
        ImageReference image(32, 32, 32 * 4, TextureFormat::RGBA32, memory.data() + guard);
        LogCapture log;
        const bool read = device.ReadbackImage(image, c.x, c.y, c.width, c.height, c.destinationX, c.destinationY);
        // A rectangle that partly overlaps is clipped and succeeds. One that misses the image
        // fails and must log exactly one error; for the successful cases the log is not checked.
        GLES_CHILD_CHECK(read == c.written, 20);
        GLES_CHILD_CHECK(c.written || log.CountOfType(kLogTypeError) == 1, 21);
        // Walks both guards at once, the front one forwards and the rear one backwards from the
        // end of the block.
        for (size_t i = 0; i < guard; ++i)
            GLES_CHILD_CHECK(memory[i] == 0xAB && memory[memory.size() - 1 - i] == 0xAB, 22);
        // Green is 255 in the byte at offset 1 of a pixel. The first case reaches the last pixel
        // (31, 31) and the second the first pixel (0, 0), so one of the two has to be green.
        if (c.written)
            GLES_CHILD_CHECK(memory[guard + (31 * 32 + 31) * 4 + 1] == 255 || memory[guard + 1] == 255, 23);
    }
    BindTargets(device, device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());
    device.DestroyRenderSurface(color);
    return 0;
}

// A float render texture grabbed where neither a copy nor a blit can convert it: read on the CPU
// and written into the existing level, which keeps its size and format.
int CheckCpuGrabKeepsTheDestinationOn(EglContextApi contextApi, int32_t contextLevel)
{
    RenderTargetDevice fixture(contextApi, contextLevel);
    if (!fixture.ready)
        return fixture.NotReadyResult();
    GfxDeviceGLES& device = fixture.Device();
    GLFunctionsGLES& api = device.GetApi();
    // The source is smaller than the destination. The grab can therefore fill only a 16 by 16
    // part, and the red remainder shows whether the level was kept.
    RenderSurfaceBase* source = MakeColorTarget(device, 16, 1, 2, kRenderTargetARGBHalf, 0, true);
    RenderSurfaceBase* destination = MakeColorTarget(device, 32, 1, 2, kRenderTargetARGB32, 0, true);
    BindTargets(device, destination, nullptr);
    device.Clear(kClearColor, kRed, 1.0f, 0);
    // Bound last because the grab takes its pixels from the current target.
    BindTargets(device, source, nullptr);
    device.Clear(kClearColor, kGreen, 1.0f, 0);
    // A copy and not a reference, so that it keeps the old size and format if the grab changes the
    // record.
    const GLTextureRecord before = *FindGLTextureRecord(destination->textureID);

    // Pretend an ES level without framebuffer blits, where float sources cannot be copied.
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global, so the old level is kept and put back right after the grab. The
    // read-back at the end then runs with the real ones.
    const int32_t level = caps.gl.level;
    caps.gl.level = 2;
    GetRenderTargetCapsGLES().framebufferBlit = false;
    // The framebuffer cache's label query on a fresh texture leaves an error of its own.
    while (api.gl.glGetError() != GL_NO_ERROR)
    {
    }
    {
        CountingGL counting(api);
        // The three counts together fix the path: one upload into part of the level, no call that
        // would define the level anew with another size or format, and no copy inside GL.
        device.GrabIntoRenderTexture(destination, nullptr, 0, 0, 16, 16);
        GLES_CHILD_CHECK(counting.CountOf("glTexSubImage2D") == 1, 20);
        GLES_CHILD_CHECK(counting.CountOf("glTexImage2D") == 0, 21);
        GLES_CHILD_CHECK(counting.CountOf("glCopyTexSubImage2D") == 0, 22);
    }
    caps.gl.level = level;
    GetRenderTargetCapsGLES().framebufferBlit = true;
    // GL ES refuses to read a float colour buffer as bytes.
    GLES_CHILD_CHECK(api.CheckErrors(nullptr, __FILE__, __LINE__), 27);
    const GLTextureRecord& after = *FindGLTextureRecord(destination->textureID);
    GLES_CHILD_CHECK(after.width == before.width && after.height == before.height && after.format == before.format, 23);

    BindTargets(device, destination, nullptr);
    std::vector<uint8_t> pixels(32 * 32 * 4, 0);
    ImageReference image(32, 32, 32 * 4, TextureFormat::RGBA32, pixels.data());
    GLES_CHILD_CHECK(device.ReadbackImage(image, 0, 0, 32, 32, 0, 0), 24);
    // Pixel 0 lies in the grabbed 16 by 16 part and must be green. Pixel (31, 31) lies outside and
    // must still have the red from the clear.
    GLES_CHILD_CHECK(pixels[1] == 255 && pixels[0] == 0, 25);                                  // grabbed corner
    GLES_CHILD_CHECK(pixels[(31 * 32 + 31) * 4] == 255 && pixels[(31 * 32 + 31) * 4 + 1] == 0, 26);  // untouched
    BindTargets(device, device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());
    device.DestroyRenderSurface(source);
    device.DestroyRenderSurface(destination);
    return 0;
}

// Pure-integer render textures are grabbed through the integer blitter, texel for texel.
int CheckIntegerGrabKeepsIntegersOn(EglContextApi contextApi, int32_t level)
{
    RenderTargetDevice fixture(contextApi, level);
    if (!fixture.ready)
        return fixture.NotReadyResult();
    GfxDeviceGLES& device = fixture.Device();
    GLFunctionsGLES& api = device.GetApi();
    const int32_t kRGBA8UInt = 16;
    const int size = 8;
    RenderSurfaceGLES* surfaces[2] = {};
    // Built by hand because MakeColorTarget takes render texture formats, while
    // CreateColorSurfaceTexture takes the surface format itself. The size and dimension are filled
    // in before that call, which gets them through the surface.
    for (RenderSurfaceGLES*& surface : surfaces)
    {
        surface = AsSurfaceGLES(device.AllocRenderSurface(true));
        surface->textureID = device.CreateTextureID();
        surface->width = surface->height = size;
        surface->depth = 1;
        surface->dim = 2;
        CreateColorSurfaceTexture(device, *surface, kRGBA8UInt);
    }
    // 8 * 8 * 4 = 256 bytes, and since 7 is odd, i * 7 + 3 gives each byte value exactly once. A
    // conversion that rounds or normalises integers would alter some of them.
    std::vector<uint8_t> texels(size * size * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 7 + 3);
    const GLTextureRecord& sourceRecord = *FindGLTextureRecord(surfaces[0]->textureID);
    // The pattern goes in by upload and not by a clear, as the grab needs a different value in
    // each texel to show a shift or a flip.
    api.UploadTextureSubImage(sourceRecord.name, GL_TEXTURE_2D, kRGBA8UInt, 0, 0, 0, 0, size, size, 1, int32_t(texels.size()), texels.data());
    BindTargets(device, surfaces[0], nullptr);
    device.GrabIntoRenderTexture(surfaces[1], nullptr, 0, 0, size, size);

    BindTargets(device, surfaces[1], nullptr);
    device.Clear(0, kRed, 1.0f, 0);  // applies the target
    // Asks for the framebuffer that is really bound, which is the new target only after the clear
    // above. With no flags that clear leaves the pixels alone.
    const FramebufferHandleGLES bound = device.GetFramebufferManager().GetBoundFramebuffer();
    // Binding point 1 is the one glReadPixels reads from, so the target has to be put there for
    // the raw read that follows.
    api.BindFramebuffer(1, bound.name, bound.context);
    std::vector<uint32_t> read(size * size * 4, 0);
    // Integer colour buffers can only be read with an integer format. Each channel comes back
    // widened to 32 bits, so the bytes are compared as plain numbers.
    api.gl.glReadPixels(0, 0, size, size, GL_RGBA_INTEGER, GL_UNSIGNED_INT, read.data());
    for (size_t i = 0; i < texels.size(); ++i)
    {
        // Printed before the check, so the child's output names the texel channel as well as the
        // exit code.
        if (read[i] != texels[i])
            fprintf(stderr, "texel %zu: %u, wanted %u\n", i, read[i], unsigned(texels[i]));
        GLES_CHILD_CHECK(read[i] == texels[i], 20);
    }
    BindTargets(device, device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());
    for (RenderSurfaceGLES* surface : surfaces)
    {
        RenderSurfaceHandle handle = surface;
        device.DestroyRenderSurface(handle);
    }
    return 0;
}

// The level the ES cases start the device with, where the desktop cases use 12.
const int32_t kLevelES31AEP = 4;
// Float images read back in their own channel order: an alpha-first image gets A, R, G, B of each
// pixel, from float, half and byte targets alike.
int CheckFloatImagesReadBackInTheirChannelOrder()
{
    RenderTargetDevice fixture;
    if (!fixture.ready)
        return fixture.NotReadyResult();
    GfxDeviceGLES& device = fixture.Device();
    // Red is above 1, so a path through a normalised format would clamp it. The four values all
    // differ, which shows any swapped channel, and all are exact in half precision.
    const float unclamped[4] = {2.0f, 0.5f, 0.25f, 0.75f};
    // Only 0 and 1 survive a byte target exactly, so the expected floats can be compared bit for
    // bit.
    const float bytes[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    struct Case
    {
        int targetFormat;
        const float* clear;
        TextureFormat imageFormat;
        float expected[4];
    };
    // Clearing with R 2, G 0.5, B 0.25, A 0.75 must give 0.75, 2, 0.5, 0.25 in an alpha-first
    // image. The second case reads the same target in RGBA order, as the counterpart without
    // reordering.
    const Case cases[] = {
        {kRenderTargetARGBFloat, unclamped, TextureFormat::ARGBFloat, {0.75f, 2.0f, 0.5f, 0.25f}},
        {kRenderTargetARGBFloat, unclamped, TextureFormat::RGBAFloat, {2.0f, 0.5f, 0.25f, 0.75f}},
        {kRenderTargetARGBHalf, unclamped, TextureFormat::ARGBFloat, {0.75f, 2.0f, 0.5f, 0.25f}},
        {kRenderTargetARGB32, bytes, TextureFormat::ARGBFloat, {0.0f, 1.0f, 0.0f, 1.0f}},
    };
    // Each case uses two codes, an even one for a failed read and the odd one after it for a wrong
    // pixel: 20 and 21 for the first case, 26 and 27 for the fourth.
    int code = 20;
    for (const Case& c : cases)
    {
        RenderSurfaceBase* color = MakeColorTarget(device, 4, 1, 2, c.targetFormat, 0, true);
        BindTargets(device, color, nullptr);
        device.Clear(kClearColor, c.clear, 1.0f, 0);
        std::vector<float> pixels(4 * 4 * 4, -1.0f);
        ImageReference image(4, 4, 4 * 4 * int(sizeof(float)), c.imageFormat, pixels.data());
        GLES_CHILD_CHECK(device.ReadbackImage(image, 0, 0, 4, 4, 0, 0), code);
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (memcmp(&pixels[i], c.expected, sizeof(c.expected)) != 0)
            {
                fprintf(stderr, "target format %d into image format %d, pixel %zu: %g %g %g %g\n", c.targetFormat, int(c.imageFormat), i / 4, pixels[i],
                        pixels[i + 1], pixels[i + 2], pixels[i + 3]);
                return code + 1;
            }
        // Destroyed while still bound. The device falls back to the back buffer until the next
        // case binds its own target.
        device.DestroyRenderSurface(color);
        code += 2;
    }
    return 0;
}

// RunInChild is given a function without parameters, so each pairing of context and level gets a
// small function of its own.
int CheckClearedRenderTextureReadsBack() { return CheckClearedRenderTextureReadsBackOn(EglContextApi::DesktopCore45, 12); }
int CheckClearedRenderTextureReadsBackOnES() { return CheckClearedRenderTextureReadsBackOn(EglContextApi::ES32, kLevelES31AEP); }
int CheckCpuGrabKeepsTheDestination() { return CheckCpuGrabKeepsTheDestinationOn(EglContextApi::DesktopCore45, 12); }
int CheckCpuGrabKeepsTheDestinationOnES() { return CheckCpuGrabKeepsTheDestinationOn(EglContextApi::ES32, kLevelES31AEP); }
int CheckIntegerGrabKeepsIntegers() { return CheckIntegerGrabKeepsIntegersOn(EglContextApi::DesktopCore45, 12); }
int CheckIntegerGrabKeepsIntegersOnES() { return CheckIntegerGrabKeepsIntegersOn(EglContextApi::ES32, kLevelES31AEP); }
}

// The child keeps its changes to global state, such as capabilities and the window size query,
// away from other tests. Its output is shown when the exit code is not 0.
TEST(GfxDeviceGLESRenderTargets, ClearedRenderTextureReadsBackItsColour)
{
    ChildResult result = RunInChild(&CheckClearedRenderTextureReadsBack);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESRenderTargets, FloatImagesReadBackInTheirChannelOrder)
{
    ChildResult result = RunInChild(&CheckFloatImagesReadBackInTheirChannelOrder);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESRenderTargets, ClearedRenderTextureReadsBackItsColourOnES)
{
    ChildResult result = RunInChild(&CheckClearedRenderTextureReadsBackOnES);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A setup that stores its colour as "don't care" has the attachment invalidated when the targets
// change; one that stores it does not.
int CheckDontCareStoreInvalidates()
{
    RenderTargetDevice fixture;
    if (!fixture.ready)
        return fixture.NotReadyResult();
    GfxDeviceGLES& device = fixture.Device();
    // A context without this capability fails here with a number of its own, instead of failing
    // later with a count of 0 that would look like a lost invalidate.
    GLES_CHILD_CHECK(GetRenderTargetCapsGLES().invalidateFramebuffer, 19);
    GLFunctionsGLES& api = device.GetApi();
    RenderSurfaceBase* back = device.GetBackBufferColorSurface();
    RenderSurfaceBase* backDepth = device.GetBackBufferDepthSurface();
    RenderSurfaceBase* target = MakeColorTarget(device, 16, 1, 2, kRenderTargetARGB32, 0, true);
    // Action 0 stores the colour and 3 is "don't care". The loop index doubles as the expected
    // number of invalidates: 0 for the first and 1 for the second.
    const uint8_t actions[] = {0, 3};
    for (int i = 0; i < 2; ++i)
    {
        RenderSurfaceSetup setup;
        InitRenderSurfaceSetup(setup, target, nullptr);
        setup.colorStoreAction[0] = actions[i];
        device.SetRenderTargets(setup);
        // Applies the setup and gives the attachment contents before counting starts, so that only
        // the change of targets below is counted.
        device.Clear(kClearColor, kGreen, 1.0f, 0);
        CountingGL counting(api);
        BindTargets(device, back, backDepth);
        // The bind before it only requests the back buffer. This clear carries the change out, so
        // the counter has to cover both.
        device.Clear(kClearColor, kGreen, 1.0f, 0);
        GLES_CHILD_CHECK(counting.CountOf("glInvalidateFramebuffer") == uint32_t(i), 20 + i);
    }
    device.DestroyRenderSurface(target);
    return 0;
}

// The device's viewport stays when the targets change: a copy that binds its destination keeping
// the viewport (into one half of a wide texture) draws within it, not over the whole target.
int CheckTheViewportStaysAcrossTargets()
{
    RenderTargetDevice fixture;
    if (!fixture.ready)
        return fixture.NotReadyResult();
    GfxDeviceGLES& device = fixture.Device();
    GLFunctionsGLES& api = device.GetApi();
    RenderSurfaceBase* first = MakeColorTarget(device, 64, 1, 2, kRenderTargetARGB32, 0, true);
    RenderSurfaceBase* second = MakeColorTarget(device, 64, 1, 2, kRenderTargetARGB32, 0, true);
    BindTargets(device, first, nullptr);
    device.Clear(kClearColor, kGreen, 1.0f, 0);
    // The right half of a 64 by 64 target: x from 32 to 63 over the full height. It differs from
    // the whole target in both x and width, so a reset viewport cannot pass the check.
    const RectInt half{32, 0, 32, 64};
    device.SetViewport(half);
    BindTargets(device, second, nullptr);
    // The change of target takes effect here, and this is where a viewport reset to the full
    // target would reach GL.
    device.Clear(kClearColor, kRed, 1.0f, 0);
    int32_t viewport[4] = {};
    const uint32_t kViewportQuery = 0x0BA2;
    // Asks GL for the viewport in force, while the check after next asks the device for its own
    // copy. The two must agree, or a later SetViewport could wrongly be taken for no change.
    api.gl.glGetIntegerv(kViewportQuery, viewport);
    GLES_CHILD_CHECK(viewport[0] == 32 && viewport[1] == 0 && viewport[2] == 32 && viewport[3] == 64, 20);
    GLES_CHILD_CHECK(device.GetViewport().x == 32 && device.GetViewport().width == 32, 21);
    device.DestroyRenderSurface(first);
    device.DestroyRenderSurface(second);
    return 0;
}

TEST(GfxDeviceGLESRenderTargets, TheViewportStaysAcrossAChangeOfTargets)
{
    ChildResult result = RunInChild(&CheckTheViewportStaysAcrossTargets);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESRenderTargets, ADontCareStoreInvalidatesTheAttachment)
{
    ChildResult result = RunInChild(&CheckDontCareStoreInvalidates);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Covers the cases where nothing should be made as well as those where something must, so both too
// many and too few framebuffers fail.
TEST(GfxDeviceGLESRenderTargets, FramebufferCacheMakesOneFramebufferPerAttachmentSet)
{
    ChildResult result = RunInChild(&CheckFramebufferCacheCalls);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Also passes where the context cannot give four samples, because the check then returns 0 early.
TEST(GfxDeviceGLESRenderTargets, MultisampledSurfacesResolveOnceAndReadBack)
{
    ChildResult result = RunInChild(&CheckMultisampledResolveAndReadback);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESRenderTargets, DestroyedAndAliasedSurfaces)
{
    ChildResult result = RunInChild(&CheckDestroyedAndAliasedSurfaces);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESRenderTargets, FramebufferManagerFollowsTheCurrentContext)
{
    ChildResult result = RunInChild(&CheckManagerFollowsTheCurrentContext);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The master's record removed while another context lives: selecting the master (as the device
// does when it shuts down) makes a record for the current context instead of taking a null one.
int CheckTheMasterCanBeSelectedAfterItsRecordIsRemoved()
{
    RenderTargetDevice fixture;
    if (!fixture.ready)
        return fixture.NotReadyResult();
    GfxDeviceGLES& device = fixture.Device();
    GLContextStateTable& table = *device.GetContextStateTable();
    GraphicsContextHandle master = GetCurrentGraphicsContext();
    GraphicsContextRecord other = *master;
    other.context = reinterpret_cast<void*>(uintptr_t(0x5158));
    device.OnContextActivated(&other);
    // Taken out by its pointer key while the other context is current, so the table is left with
    // the other context's record alone.
    table.Remove(uint64_t(uintptr_t(master->context)));
    GLES_CHILD_CHECK(table.Count() == 1, 20);
    // Makes the master the current context again before the selection, since the record made there
    // is for whichever context is current.
    SetCurrentGraphicsContext(master);
    (void)MakeGraphicsContextCurrent(*master);
    // kMasterKey stands for the master without naming its context pointer. The record that pointer
    // led to is gone, so this call cannot simply look it up.
    GLContextState& selected = table.Select(device.GetApi(), device, GLContextStateTable::kMasterKey);
    GLES_CHILD_CHECK(table.GetCurrent() == &selected && selected.manager != nullptr, 21);
    // A second selection must find the record just made. A new one each time would also bring a
    // new manager with an empty framebuffer cache.
    GLES_CHILD_CHECK(&table.Select(device.GetApi(), device, GLContextStateTable::kMasterKey) == &selected, 22);
    return 0;
}

TEST(GfxDeviceGLESRenderTargets, TheMasterCanBeSelectedAfterItsRecordIsRemoved)
{
    ChildResult result = RunInChild(&CheckTheMasterCanBeSelectedAfterItsRecordIsRemoved);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESRenderTargets, ReadbackNeverWritesOutsideTheImage)
{
    ChildResult result = RunInChild(&CheckReadbackStaysInsideTheImage);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESRenderTargets, CpuGrabUploadsIntoTheExistingLevel)
{
    ChildResult result = RunInChild(&CheckCpuGrabKeepsTheDestination);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Runs the same check as the desktop case before it. ES is stricter about reading float buffers,
// so the check for GL errors after the grab matters most here.
TEST(GfxDeviceGLESRenderTargets, CpuGrabOfAFloatTargetUploadsIntoTheExistingLevelOnES)
{
    ChildResult result = RunInChild(&CheckCpuGrabKeepsTheDestinationOnES);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GfxDeviceGLESRenderTargets, IntegerGrabKeepsTheIntegers)
{
    ChildResult result = RunInChild(&CheckIntegerGrabKeepsIntegers);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The ES counterpart reads with the integer format and unsigned int type that ES accepts for
// unsigned integer buffers, so both contexts share one read-back.
TEST(GfxDeviceGLESRenderTargets, IntegerGrabKeepsTheIntegersOnES)
{
    ChildResult result = RunInChild(&CheckIntegerGrabKeepsIntegersOnES);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
