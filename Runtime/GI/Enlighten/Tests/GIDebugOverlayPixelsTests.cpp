// The GI debug view's texture overlay on the GL device over Mesa's software renderer, with the
// project's packed debug shaders: a 4 x 4 albedo image drawn over a frame shows each of its
// texels, sampled nearest, in its own block of the inner rectangle, a white border around it,
// and leaves every other pixel of the frame as it was. Each case runs in a child: the device and
// the context module are process-wide.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/GI/Enlighten/Debug/GIDebugDrawing.h"
#include "Runtime/GI/Enlighten/Runtime/GITextures.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"

namespace gidebugpixels
{
const int kTexels = 4;

// Every texel of the image its own colour.
uint8_t TexelChannel(int x, int y, int channel)
{
    const int values[3] = {40 + 60 * x, 30 + 70 * y, 200 - 40 * x - 10 * y};
    return uint8_t(values[channel]);
}

bool MapDebugShaders()
{
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    for (const char* description : {"Unlit-Color.json", "Hidden-GIDebug-TextureUV.json"})
    {
        Shader* shader = glpixeltest::LoadPackedShader(description);
        if (shader == nullptr || !shader->IsSupported())
        {
            fprintf(stderr, "%s did not load\n", description);
            return false;
        }
        mapper->AddShader(*shader);
    }
    return true;
}

Texture2D* AlbedoImage()
{
    Texture2D* texture = CreateGITexture(kTexels, kTexels, kGITextureAlbedo);
    SharedTextureData* data = texture != nullptr ? texture->GetWritableTextureData() : nullptr;
    if (data == nullptr || data->data.size() < kTexels * kTexels * 4)
        return nullptr;
    for (int y = 0; y < kTexels; ++y)
        for (int x = 0; x < kTexels; ++x)
        {
            uint8_t* texel = data->data.data() + (y * kTexels + x) * 4;
            for (int c = 0; c < 3; ++c)
                texel[c] = TexelChannel(x, y, c);
            texel[3] = 255;
        }
    texture->Apply(false, false);
    return texture;
}

// The target's pixels, RGBA, row 0 at the bottom; the overlay drawn first when asked.
bool Frame(RenderTexture& target, int width, int height, Texture2D* overlay, float scale, std::vector<uint8_t>& pixels)
{
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    RenderTexture::SetActive(&target, 0, -1, 0);
    device.SetViewport(RectInt{0, 0, width, height});
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, blue, 1.0f, 0);
    if (overlay != nullptr)
        DrawGITextureOverlay(overlay, 1, nullptr, kGITextureAlbedo, scale);
    Image image;
    image.ReformatImage(width, height, TextureFormat::ARGB32);
    const bool read = device.ReadbackImage(image, 0, 0, width, height, 0, 0);
    device.EndFrame();
    RenderTexture::SetActive(nullptr);
    pixels.assign(size_t(width) * height * 4, 0);
    for (int y = 0; read && y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* argb = image.GetRowPtr(y) + x * 4;
            uint8_t* rgba = &pixels[(size_t(y) * width + x) * 4];
            rgba[0] = argb[1];
            rgba[1] = argb[2];
            rgba[2] = argb[3];
            rgba[3] = argb[0];
        }
    return read;
}

bool Near(const uint8_t* pixel, int r, int g, int b, int tolerance, int x, int y)
{
    if (std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance && std::abs(pixel[2] - b) <= tolerance)
        return true;
    fprintf(stderr, "pixel (%d, %d): %d %d %d, expected %d %d %d\n", x, y, pixel[0], pixel[1], pixel[2], r, g, b);
    return false;
}

int OverlayShowsTheTexelsInsideItsBorder(GfxDeviceGLES&)
{
    GLES_CHILD_CHECK(MapDebugShaders(), 20);
    Texture2D* albedo = AlbedoImage();
    GLES_CHILD_CHECK(albedo != nullptr, 21);
    const int kWidth = 80, kHeight = 64;
    RenderTexture* target = GetTempRenderTexturePool()->GetTempBuffer(kWidth, kHeight, kDepthFormatNone, kRTFormatARGB32, 0, 1, 1, 0);
    GLES_CHILD_CHECK(target != nullptr, 22);
    std::vector<uint8_t> without, with;
    GLES_CHILD_CHECK(Frame(*target, kWidth, kHeight, nullptr, 1.0f, without), 23);
    GLES_CHILD_CHECK(Frame(*target, kWidth, kHeight, albedo, 1.0f, with), 24);

    // At scale 1 on 80 x 64 the square image is 54 x 54 at (5, 5), its border 56 x 56 at (4, 4).
    const GIOverlayRects rects = ComputeGIOverlayRects(kTexels, kTexels, kWidth, kHeight, 1.0f);
    GLES_CHILD_CHECK(rects.width == 54 && rects.height == 54, 25);
    int failures = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const uint8_t* pixel = &with[(size_t(y) * kWidth + x) * 4];
            const bool inner = x >= rects.x && x < rects.x + rects.width && y >= rects.y && y < rects.y + rects.height;
            const bool border = !inner && x >= rects.borderX && x < rects.borderX + rects.borderWidth && y >= rects.borderY &&
                                y < rects.borderY + rects.borderHeight;
            bool ok = true;
            if (inner)
            {
                // Texel row 0 is at the top of the rectangle; each pixel centre takes the texel it
                // falls in, and a centre exactly on a block's edge may round either way.
                const float u = (x - rects.x + 0.5f) * kTexels / rects.width;
                const float v = (y - rects.y + 0.5f) * kTexels / rects.height;
                const int tx = int(u);
                const int ty = kTexels - 1 - int(v);
                const bool edge = std::abs(u - std::round(u)) < 0.01f || std::abs(v - std::round(v)) < 0.01f;
                if (!edge)
                    ok = Near(pixel, TexelChannel(tx, ty, 0), TexelChannel(tx, ty, 1), TexelChannel(tx, ty, 2), 2, x, y);
            }
            else if (border)
                ok = Near(pixel, 255, 255, 255, 0, x, y);
            else
                ok = memcmp(pixel, &without[(size_t(y) * kWidth + x) * 4], 4) == 0 || Near(pixel, 0, 0, 255, -1, x, y);
            failures += ok ? 0 : 1;
            if (failures > 8)
                return 26;
        }
    GLES_CHILD_CHECK(failures == 0, 27);
    GetTempRenderTexturePool()->ReleaseTempBuffer(target);
    SetManagerInContext(kScriptMapperSlot, nullptr);
    return 0;
}

// A 256 x 128 texture at scale 0.25 on a 1280 x 720 frame: 316 x 158 pixels at (5, 5) (the
// height is the smaller of 177 and 158), its border one pixel around it from (4, 4).
int AQuarterScaleOverlayOfAWideTexture(GfxDeviceGLES&)
{
    GLES_CHILD_CHECK(MapDebugShaders(), 20);
    Texture2D* texture = CreateGITexture(256, 128, kGITextureAlbedo);
    SharedTextureData* data = texture != nullptr ? texture->GetWritableTextureData() : nullptr;
    GLES_CHILD_CHECK(data != nullptr, 21);
    for (size_t i = 0; i + 3 < size_t(256) * 128 * 4; i += 4)
    {
        data->data[i] = 200;
        data->data[i + 1] = 100;
        data->data[i + 2] = 0;
        data->data[i + 3] = 255;
    }
    texture->Apply(false, false);
    const int kWidth = 1280, kHeight = 720;
    RenderTexture* target = GetTempRenderTexturePool()->GetTempBuffer(kWidth, kHeight, kDepthFormatNone, kRTFormatARGB32, 0, 1, 1, 0);
    GLES_CHILD_CHECK(target != nullptr, 22);
    std::vector<uint8_t> with;
    GLES_CHILD_CHECK(Frame(*target, kWidth, kHeight, texture, 0.25f, with), 23);
    const auto at = [&with](int x, int y) { return &with[(size_t(y) * kWidth + x) * 4]; };
    struct Probe
    {
        int x, y, r, g, b;
    };
    const Probe probes[] = {
        {3, 3, 0, 0, 255},     {4, 4, 255, 255, 255},     {5, 5, 200, 100, 0},     {320, 162, 200, 100, 0},
        {321, 163, 255, 255, 255}, {322, 164, 0, 0, 255}, {321, 100, 255, 255, 255}, {160, 163, 255, 255, 255},
        {322, 100, 0, 0, 255}, {160, 164, 0, 0, 255},
    };
    int failures = 0;
    for (const Probe& probe : probes)
        failures += Near(at(probe.x, probe.y), probe.r, probe.g, probe.b, 1, probe.x, probe.y) ? 0 : 1;
    GLES_CHILD_CHECK(failures == 0, 24);
    GetTempRenderTexturePool()->ReleaseTempBuffer(target);
    SetManagerInContext(kScriptMapperSlot, nullptr);
    return 0;
}

// Without the texture shader only the border is drawn: the inner rectangle keeps the frame.
int WithoutTheTextureShaderOnlyTheBorderIsDrawn(GfxDeviceGLES&)
{
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    Shader* colour = glpixeltest::LoadPackedShader("Unlit-Color.json");
    GLES_CHILD_CHECK(colour != nullptr, 20);
    mapper->AddShader(*colour);
    Texture2D* albedo = AlbedoImage();
    GLES_CHILD_CHECK(albedo != nullptr, 21);
    RenderTexture* target = GetTempRenderTexturePool()->GetTempBuffer(32, 32, kDepthFormatNone, kRTFormatARGB32, 0, 1, 1, 0);
    GLES_CHILD_CHECK(target != nullptr, 22);
    std::vector<uint8_t> with;
    GLES_CHILD_CHECK(Frame(*target, 32, 32, albedo, 1.0f, with), 23);
    // The border quad covers the inner rectangle too: white there, with no texture over it.
    GLES_CHILD_CHECK(Near(&with[(size_t(4) * 32 + 4) * 4], 255, 255, 255, 0, 4, 4), 24);
    GLES_CHILD_CHECK(Near(&with[(size_t(16) * 32 + 16) * 4], 255, 255, 255, 0, 16, 16), 25);
    GLES_CHILD_CHECK(Near(&with[(size_t(31) * 32 + 31) * 4], 0, 0, 255, 0, 31, 31), 26);
    GetTempRenderTexturePool()->ReleaseTempBuffer(target);
    SetManagerInContext(kScriptMapperSlot, nullptr);
    return 0;
}

void ExpectPassesInChild(int (*scenario)(GfxDeviceGLES&))
{
    ChildResult result = RunInChild([scenario]() {
        EnsureShaderRuntime();
        rendertest::EnsureRendererEnvironment();
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        cameragltest::SoftwareGLRun options;
        options.renderTextures = true;
        return cameragltest::RunOnSoftwareGL(options, scenario);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
}  // namespace gidebugpixels

TEST(GIDebugOverlayPixels, TheOverlayShowsEachTexelInsideAWhiteBorderAndLeavesTheRestOfTheFrame)
{
    gidebugpixels::ExpectPassesInChild(gidebugpixels::OverlayShowsTheTexelsInsideItsBorder);
}

TEST(GIDebugOverlayPixels, AQuarterScaleOverlayIsSizedByTheSmallerOfItsTwoFits)
{
    gidebugpixels::ExpectPassesInChild(gidebugpixels::AQuarterScaleOverlayOfAWideTexture);
}

TEST(GIDebugOverlayPixels, WithoutTheTextureShaderOnlyTheBorderIsDrawn)
{
    gidebugpixels::ExpectPassesInChild(gidebugpixels::WithoutTheTextureShaderOnlyTheBorderIsDrawn);
}
