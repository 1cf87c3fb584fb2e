// Render textures on the OpenGL device and Mesa's software renderer: what the recording device
// cannot show, the pixels. Each case runs in a child; they skip under the thread sanitizer, which
// cannot see the software renderer's own synchronisation.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/Testing/CountingGL.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// Draws with a real OpenGL context and checks the viewport and the pixels that result. Each test
// starts a child process, which builds the device, installs it as the process-wide one and creates
// the surface map before making textures. The child's exit code carries the verdict: 0 for a pass
// or a skip, another number for a failed step. Running in a child keeps the installed device,
// which is never torn down, out of the other tests.
const uint32_t kGLViewportQuery = 0x0BA2;
bool GLRenderTextureWindowSize(int32_t& width, int32_t& height)
{
    width = height = EglContext::kSurfaceSize;
    return true;
}

// The GL device as the process's device, on an EGL context.
struct RenderTexturesOnGL
{
    // Sets ready only at the very end, so an early return leaves it false. contextMissing then
    // separates a machine without a usable context from a device that failed to start.
    RenderTexturesOnGL()
    {
        texturetest::EnsureTextureEnvironment();
        run = new DeviceOnEgl(EglContextApi::DesktopCore45);
        contextMissing = !run->Ready() || !run->egl.HasSurface();
        // A nonzero result from Init counts as failure. The short-circuit keeps Init from running
        // without a context.
        if (contextMissing || !run->device->Init(12))
            return;
        SetBackBufferSizeQueryGLES(&GLRenderTextureWindowSize);
        // The detected render-texture limit is the GL's renderbuffer limit, far above 512.
        EXPECT_GE(GetGraphicsCaps().maxRenderTextureSize, 512);
        SetGfxDevice(run->device);
        SetRealGfxDevice(run->device);
        // Must precede the first texture creation, since registering a surface without a map has
        // no effect.
        CreateRenderSurfaceMap();
        ready = true;
    }
    // A missing context returns 0, so the test passes where it cannot run. A context whose device
    // fails to start returns 12 and fails the test.
    int NotReadyResult() const { return contextMissing ? 0 : 12; }
    // Returns a texture that is sized but not yet created, so the caller can still change mipmaps
    // or sample count. The caller also destroys it.
    RenderTexture* NewSized(int width, int height)
    {
        RenderTexture* texture = NewObject<RenderTexture>();
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }

    DeviceOnEgl* run = nullptr;  // left to the child's exit: the objects above still use it
    bool contextMissing = true;
    bool ready = false;
};

int CheckMipLevelViewport()
{
    if (kUnderThreadSanitizer)
        return 0;
    RenderTexturesOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    GfxDeviceGLES& device = *gl.run->device;
    RenderTexture* texture = gl.NewSized(512, 256);
    texture->SetMipMap(true);
    // There is no Create call before this: activating the texture has to create its surfaces.
    // Level 2 of 512 x 256 is 512 / 4 by 256 / 4, hence the 128 x 64 viewport expected below.
    GLES_CHILD_CHECK(RenderTexture::SetActive(texture, 2), 20);
    // The surface still describes level 0, so its width stays 512 even while level 2 is the
    // target.
    GLES_CHILD_CHECK(device.GetActiveRenderColorSurface(0)->width == 512, 22);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kClearColor, red, 1.0f, 0);
    // Starts at -1 so that a query which writes nothing cannot pass. The values come from GL
    // itself, not from the device's own record.
    GLint viewport[4] = {-1, -1, -1, -1};
    device.GetApi().gl.glGetIntegerv(kGLViewportQuery, viewport);
    GLES_CHILD_CHECK(viewport[0] == 0 && viewport[1] == 0 && viewport[2] == 128 && viewport[3] == 64, 21);
    // The texture is deactivated before it is destroyed, so the device is not left with a dead
    // target.
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(texture);
    return 0;
}

int CheckMultisampledTextureResolvesRed()
{
    if (kUnderThreadSanitizer)
        return 0;
    RenderTexturesOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    GfxDeviceGLES& device = *gl.run->device;
    // Four samples are needed below; a device offering fewer skips the case as a pass.
    if (GetRenderTargetCapsGLES().maxSamples < 4)
        return 0;
    RenderTexture* texture = gl.NewSized(32, 32);
    texture->SetAntiAliasing(4);
    GLES_CHILD_CHECK(texture->Create(), 20);
    GLES_CHILD_CHECK(texture->GetResolvedColorSurface() != nullptr, 21);
    GLES_CHILD_CHECK(RenderTexture::SetActive(texture), 22);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, red, 1.0f, 0);
    {
        // The counter lives only in this block, so it covers the resolve and not the blits other
        // steps may make.
        CountingGL counting(device.GetApi());
        texture->ResolveAntiAliasedSurface();
        GLES_CHILD_CHECK(counting.CountOf("glBlitFramebuffer") == 1, 23);
    }
    RenderSurfaceSetup setup;
    // Binds the resolved surface itself as the target, because readback takes its pixels from the
    // current target and the active one is still multisampled.
    InitRenderSurfaceSetup(setup, texture->GetResolvedColorSurface(), nullptr);
    device.SetRenderTargets(setup);
    // Zero-filled, so a readback that reports success without writing fails on the first pixel.
    std::vector<uint8_t> pixels(32 * 32 * 4, 0);
    ImageReference image(32, 32, 32 * 4, TextureFormat::RGBA32, pixels.data());
    GLES_CHILD_CHECK(device.ReadbackImage(image, 0, 0, 32, 32, 0, 0), 24);
    // Steps one RGBA pixel at a time. All four samples were cleared to the same red, so their
    // average is exact and needs no tolerance.
    for (size_t i = 0; i < pixels.size(); i += 4)
        GLES_CHILD_CHECK(pixels[i] == 255 && pixels[i + 1] == 0 && pixels[i + 2] == 0 && pixels[i + 3] == 255, 25);
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(texture);
    return 0;
}
}

TEST(RenderTextureOnGL, MipLevelSetsTheViewportOfItsSize)
{
    ChildResult result = RunInChild(&CheckMipLevelViewport);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(RenderTextureOnGL, MultisampledTextureClearedRedResolvesOnceAndReadsRed)
{
    ChildResult result = RunInChild(&CheckMultisampledTextureResolvesRed);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
