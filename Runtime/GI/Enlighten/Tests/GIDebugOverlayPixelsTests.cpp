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
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Rectf.h"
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
    for (const char* description : {"Unlit-Color.json", "Hidden-GIDebug-TextureUV.json", "Hidden-GIDebug-UV1sAsPositions.json"})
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

// The object whose UV layout the overlay draws over the texture; none unless a case sets it.
Object* s_OverlayObject = nullptr;
// When set, the frame draws the texture into these rectangles instead of the overlay.
const Rectf* s_InRectClip = nullptr;
const Rectf* s_InRectTarget = nullptr;

// The target's pixels, RGBA, row 0 at the bottom; the overlay drawn first when asked.
bool Frame(RenderTexture& target, int width, int height, Texture2D* overlay, float scale, std::vector<uint8_t>& pixels)
{
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    RenderTexture::SetActive(&target, 0, -1, 0);
    device.SetViewport(RectInt{0, 0, width, height});
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, blue, 1.0f, 0);
    if (overlay != nullptr && s_InRectTarget != nullptr)
        DrawGITextureInRect(overlay, nullptr, *s_InRectClip, *s_InRectTarget, kGITextureAlbedo);
    else if (overlay != nullptr)
        DrawGITextureOverlay(overlay, 1, s_OverlayObject, kGITextureAlbedo, scale);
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

// A terrain module whose one terrain is the given object, with a GI quad over the unit square of
// its lightmap UVs and the whole lightmap as its place.
Object* s_Terrain = nullptr;
Mesh* s_TerrainQuad = nullptr;
class FakeTerrainModule final : public TerrainModuleInterface
{
public:
    Object* AsTerrainObject(Object* object) const override { return object != nullptr && object == s_Terrain ? object : nullptr; }
    Mesh* GetTerrainGIQuadMesh(Object*) const override { return s_TerrainQuad; }
    void GetTerrainLightmapScaleOffset(Object*, int32_t, float (&scaleOffset)[4]) const override
    {
        scaleOffset[0] = scaleOffset[1] = 1.0f;
        scaleOffset[2] = scaleOffset[3] = 0.0f;
    }
};

// The pixels of the inner rectangle that differ from the plain frame and are the layout colour
// blended over it by its alpha, once or twice (the edge the quad's two triangles share is drawn
// by both); -1 when some pixel differs in another way or outside.
int LayoutPixels(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& drawn, int width, int height, const GIOverlayRects& rects,
                 const float colour[4])
{
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = &plain[(size_t(y) * width + x) * 4];
            const uint8_t* d = &drawn[(size_t(y) * width + x) * 4];
            if (memcmp(p, d, 3) == 0)
                continue;
            const bool inner = x >= rects.x && x < rects.x + rects.width && y >= rects.y && y < rects.y + rects.height;
            bool once = inner, twice = inner;
            for (int c = 0; c < 3; ++c)
            {
                const float layer = colour[c] * 255.0f * colour[3];
                const float one = layer + float(p[c]) * (1.0f - colour[3]);
                const float two = layer + one * (1.0f - colour[3]);
                once = once && std::fabs(float(d[c]) - one) <= 3.0f;
                twice = twice && std::fabs(float(d[c]) - two) <= 3.0f;
            }
            const bool blended = once || twice;
            if (!blended)
            {
                fprintf(stderr, "pixel (%d, %d): %d %d %d over %d %d %d\n", x, y, d[0], d[1], d[2], p[0], p[1], p[2]);
                return -1;
            }
            ++count;
        }
    return count;
}

// With a terrain selected the overlay draws the wireframe of the terrain's lightmap layout over
// the texture in the layout colour; without one no pixel of the inner rectangle has it.
int ATerrainsLayoutIsDrawnOverTheOverlay(GfxDeviceGLES&)
{
    GLES_CHILD_CHECK(MapDebugShaders(), 20);
    Texture2D* albedo = AlbedoImage();
    GLES_CHILD_CHECK(albedo != nullptr, 21);
    Mesh* quad = NewObject<Mesh>();
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    const Vector2f uvs[4] = {Vector2f(0.05f, 0.05f), Vector2f(0.95f, 0.05f), Vector2f(0.05f, 0.95f), Vector2f(0.95f, 0.95f)};
    quad->SetVertices(positions, 4);
    quad->SetUVs(0, uvs, 4);
    quad->SetUVs(1, uvs, 4);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    GLES_CHILD_CHECK(quad->SetIndices16(indices, 6, 0, kMeshTopologyTriangles), 22);
    FakeTerrainModule terrains;
    SetTerrainInterface(&terrains);
    s_Terrain = albedo;
    s_TerrainQuad = quad;

    const int kWidth = 80, kHeight = 64;
    RenderTexture* target = GetTempRenderTexturePool()->GetTempBuffer(kWidth, kHeight, kDepthFormatNone, kRTFormatARGB32, 0, 1, 1, 0);
    GLES_CHILD_CHECK(target != nullptr, 23);
    const GIOverlayRects rects = ComputeGIOverlayRects(kTexels, kTexels, kWidth, kHeight, 1.0f);
    float colour[4];
    GetGILayoutColour(colour);
    std::vector<uint8_t> plain, selected;
    s_OverlayObject = nullptr;
    GLES_CHILD_CHECK(Frame(*target, kWidth, kHeight, albedo, 1.0f, plain), 24);
    s_OverlayObject = albedo;
    GLES_CHILD_CHECK(Frame(*target, kWidth, kHeight, albedo, 1.0f, selected), 25);
    std::vector<uint8_t> again;
    s_OverlayObject = nullptr;
    GLES_CHILD_CHECK(Frame(*target, kWidth, kHeight, albedo, 1.0f, again), 27);
    const int without = LayoutPixels(plain, again, kWidth, kHeight, rects, colour);
    const int with = LayoutPixels(plain, selected, kWidth, kHeight, rects, colour);
    if (without != 0 || with < rects.width)
        fprintf(stderr, "layout pixels: %d without the terrain, %d with it\n", without, with);
    GLES_CHILD_CHECK(without == 0 && with >= rects.width, 26);
    s_OverlayObject = nullptr;
    SetTerrainInterface(nullptr);
    GetTempRenderTexturePool()->ReleaseTempBuffer(target);
    SetManagerInContext(kScriptMapperSlot, nullptr);
    return 0;
}

// Drawn into a 40 x 40 target at (10, 10) clipped at x 30, the texture fills only the target's
// left half with texels of its left half; a clip that leaves under a pixel draws nothing.
int ATextureInARectIsDrawnOnlyInsideItsClip(GfxDeviceGLES&)
{
    GLES_CHILD_CHECK(MapDebugShaders(), 20);
    Texture2D* albedo = AlbedoImage();
    GLES_CHILD_CHECK(albedo != nullptr, 21);
    const int kWidth = 64, kHeight = 64;
    RenderTexture* target = GetTempRenderTexturePool()->GetTempBuffer(kWidth, kHeight, kDepthFormatNone, kRTFormatARGB32, 0, 1, 1, 0);
    GLES_CHILD_CHECK(target != nullptr, 22);
    const Rectf rect(10, 10, 40, 40), clip(0, 0, 30, 64), sliver(0, 0, 10.5f, 64);
    s_InRectTarget = &rect;
    s_InRectClip = &clip;
    std::vector<uint8_t> drawn, none;
    GLES_CHILD_CHECK(Frame(*target, kWidth, kHeight, albedo, 1.0f, drawn), 23);
    s_InRectClip = &sliver;
    GLES_CHILD_CHECK(Frame(*target, kWidth, kHeight, albedo, 1.0f, none), 24);
    s_InRectTarget = s_InRectClip = nullptr;
    int failures = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const uint8_t* pixel = &drawn[(size_t(y) * kWidth + x) * 4];
            const bool visible = x >= 10 && x < 30 && y >= 10 && y < 50;
            const float u = (float(x) + 0.5f - 10.0f) / 40.0f * kTexels;
            const bool edge = std::abs(u - std::round(u)) < 0.05f || std::abs((float(y) + 0.5f - 10.0f) / 40.0f * kTexels - std::round((float(y) + 0.5f - 10.0f) / 40.0f * kTexels)) < 0.05f;
            if (visible && !edge)
            {
                // Only the left two texel columns lie in view; the row is either way up.
                bool anyTexel = false;
                for (int ty = 0; ty < kTexels; ++ty)
                    anyTexel = anyTexel || (std::abs(pixel[0] - TexelChannel(int(u), ty, 0)) <= 2 && std::abs(pixel[1] - TexelChannel(int(u), ty, 1)) <= 2 &&
                                            std::abs(pixel[2] - TexelChannel(int(u), ty, 2)) <= 2);
                failures += anyTexel && int(u) < 2 ? 0 : 1;
            }
            else if (!visible)
                failures += Near(pixel, 0, 0, 255, 0, x, y) ? 0 : 1;
            failures += Near(&none[(size_t(y) * kWidth + x) * 4], 0, 0, 255, 0, x, y) ? 0 : 1;
            if (failures > 8)
                return 25;
        }
    GLES_CHILD_CHECK(failures == 0, 26);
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

TEST(GIDebugOverlayPixels, ASelectedTerrainsLayoutIsDrawnInTheLayoutColour)
{
    gidebugpixels::ExpectPassesInChild(gidebugpixels::ATerrainsLayoutIsDrawnOverTheOverlay);
}

TEST(GIDebugOverlayPixels, ATextureInARectIsDrawnOnlyInsideItsClip)
{
    gidebugpixels::ExpectPassesInChild(gidebugpixels::ATextureInARectIsDrawnOnlyInsideItsClip);
}

TEST(GIDebugOverlayPixels, WithoutTheTextureShaderOnlyTheBorderIsDrawn)
{
    gidebugpixels::ExpectPassesInChild(gidebugpixels::WithoutTheTextureShaderOnlyTheBorderIsDrawn);
}
