/*
 * Checks a graphics device that renders nothing but still hands out surfaces, buffers and chunks
 * that callers can work with. One test starts the device in a child process to read its log and
 * the caps it fills in; the others share a fixture. That fixture creates the caps, then the name
 * registry if needed, then the device, and deletes the device before the caps.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"

namespace
{
class NullDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first, because creating the device writes into the caps.
        CreateGraphicsCapsInstance();
        // TearDown leaves the registry in place, so it may already exist from an earlier test in
        // the same process.
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        device = CreateNullGfxDevice();
    }
    void TearDown() override
    {
        TOVAN_DELETE(device, kMemGfxDevice);
        DestroyGraphicsCapsInstance();
    }
    GfxDevice* device = nullptr;
};

TEST(NullGfxDeviceStart, LogsItsIdentityAndFillsTheCaps)
{
    // The child gives the test a log of its own to search. A failed EXPECT in there would not
    // reach this process, so the exit code carries the verdict: 0 when the caps match, 3 when one
    // differs.
    ChildResult result = RunInChild([] {
        CreateGraphicsCapsInstance();
        GfxDevice* device = CreateNullGfxDevice();
        const GraphicsCaps& caps = GetGraphicsCaps();
        const bool filled = caps.maxTextureSize == 4096 && caps.maxCubeMapSize == 512 && caps.shaderCaps == 227 &&
            caps.textureFormatSupport[63] && caps.renderTextureFormatSupport[0] && !caps.renderTextureFormatSupport[7] &&
            caps.vertexFormatSupport[12] == 15 && caps.rendererString == "Null Device";
        TOVAN_DELETE(device, kMemGfxDevice);
        return filled ? 0 : 3;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("NullGfxDevice:\n")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("    Version:  NULL 1.0 [1.0]\n")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("    Renderer: Null Device\n")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("    Vendor:   ")) << result.output;
}

TEST_F(NullDeviceTest, ViewportIsAlwaysOnePixel)
{
    // The request is dropped: the viewport reads back as one pixel at the origin, not as 640 x 480
    // at (5, 6).
    device->SetViewport(RectInt{5, 6, 640, 480});
    const RectInt viewport = device->GetViewport();
    EXPECT_EQ(0, viewport.x);
    EXPECT_EQ(0, viewport.y);
    EXPECT_EQ(1, viewport.width);
    EXPECT_EQ(1, viewport.height);
    EXPECT_EQ(1, device->GetScissorRect().width);
    EXPECT_EQ(kGfxRendererNull, device->GetRenderer());
    EXPECT_EQ(-1, device->GetMaxQueuedFrames());
}

TEST_F(NullDeviceTest, ActiveSurfacesFallBackToTheBackBuffer)
{
    // No target has been set yet, so slot 0 answers with the back buffer and not with null.
    RenderSurfaceHandle backBuffer = device->GetActiveRenderColorSurface(0);
    ASSERT_NE(nullptr, backBuffer);
    EXPECT_TRUE(backBuffer->backBuffer);
    EXPECT_TRUE(backBuffer->colorSurface);
    EXPECT_EQ(2, backBuffer->dim);
    EXPECT_EQ(backBuffer, device->GetBackBufferColorSurface());
    EXPECT_FALSE(device->GetActiveRenderDepthSurface()->colorSurface);
    EXPECT_TRUE(device->IsRenderingToBackBuffer());

    RenderSurfaceHandle texture = device->CreateRenderColorSurface(77, 16, 16, 1, 1, 2, 0, 0);
    RenderSurfaceSetup setup;
    setup.color[0] = texture;
    setup.colorCount = 1;
    device->SetRenderTargets(setup);
    EXPECT_EQ(texture, device->GetActiveRenderColorSurface(0));
    // Only slot 0 is bound, so slot 1 still falls back to the back buffer.
    EXPECT_EQ(backBuffer, device->GetActiveRenderColorSurface(1));
    EXPECT_EQ(16, device->GetActiveRenderTargetWidth());
    device->DestroyRenderSurface(texture);
}

TEST_F(NullDeviceTest, ScreenshotsAreBlackAndReadbackLeavesTheImage)
{
    uint8_t pixels[2 * 3 * 4];
    // Starts from a value other than zero, so the zeros checked below can only come from the
    // capture.
    memset(pixels, 0xCD, sizeof(pixels));
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, 2, 3, pixels));
    for (uint8_t p : pixels)
        EXPECT_EQ(0, p);
    // A negative width is accepted as well and still reports success.
    EXPECT_TRUE(device->CaptureScreenshot(0, 0, -1, 3, pixels));
}

TEST_F(NullDeviceTest, CreationHandsOutInertObjects)
{
    EXPECT_EQ(device->CreateBlendState(*reinterpret_cast<const GfxBlendStateDesc*>(this)),
              device->CreateBlendState(*reinterpret_cast<const GfxBlendStateDesc*>(&device)));
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* buffer = device->CreateGpuBuffer(desc, nullptr, 0);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(64u, buffer->GetDesc().size);
    // The buffer keeps its description but offers no memory to write to, so code that begins a
    // write must be ready for null.
    EXPECT_EQ(nullptr, device->BeginBufferWrite(buffer, 0, 64));
    device->DeleteGpuBuffer(buffer);
    EXPECT_FALSE(device->IsShaderActive(1));
    EXPECT_TRUE(device->IsValidState());
    device->BeginFrame();
    EXPECT_TRUE(device->IsInsideFrame());
    device->EndFrame();
    EXPECT_FALSE(device->IsInsideFrame());
    DynamicVBOChunk chunk;
    // Unlike the plain buffer, the dynamic one does grant a chunk. It counts as in use until
    // ReleaseChunk, so the test gives it back before the device is deleted.
    EXPECT_TRUE(device->GetDynamicVBO().GetChunk(16, 4, 6, kDynamicVBOTriangles, chunk));
    EXPECT_TRUE(device->GetDynamicVBO().IsChunkInUse());
    device->GetDynamicVBO().ReleaseChunk(chunk, 4, 6);
}
}
