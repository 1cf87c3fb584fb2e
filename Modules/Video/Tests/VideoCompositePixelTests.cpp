// The decode shader on the GL device and Mesa's software renderer: a one-colour clip made by
// ffmpeg, decoded to Y, U and V planes, uploaded to one-byte textures and converted by the
// decode pass into a render texture, reads back as its colour. Runs in a child (the device, the
// capabilities and the context module are process-wide). The picture then drawn as the
// composite quad at half alpha over black reads back as half its colour.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Modules/Video/Media/WebMMediaReader.h"
#include "Modules/Video/Playback/VideoDecodePasses.h"
#include "Modules/Video/Tests/WebMFixtures.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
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
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace videopixels
{
constexpr int kWidth = 64;
constexpr int kHeight = 48;

Texture2D* PlaneTexture(const ImageReference& plane)
{
    Texture2D* texture = NewObject<Texture2D>();
    if (!texture->InitTexture(plane.GetWidth(), plane.GetHeight(), TextureFormat::Alpha8, 0, 1, 1))
        return nullptr;
    texture->SetFilterMode(0);
    ImageReference view;
    if (!texture->GetWriteImageReference(view, 0, 0))
        return nullptr;
    view.BlitImage(0, 0, plane, 0, kImageBlitCopy, false);
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

int DecodeOneColourClip(GfxDeviceGLES& device, const std::vector<uint8_t>& clip)
{
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    Shader* shader = glpixeltest::LoadPackedShader("VideoDecode.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    mapper->AddShader(*shader);
    ReleaseVideoDecodeMaterials();
    GLES_CHILD_CHECK(IsVideoDecodeShaderAvailable(), 21);
    for (int kind = 0; kind < 7; ++kind)
        GLES_CHILD_CHECK(GetVideoDecodePass(VideoDecodePassKind(kind)).pass == kind, 22);

    WebMMediaReader reader;
    GLES_CHILD_CHECK(reader.OpenBytes(core::string("color.webm"), clip.data(), clip.size(), nullptr), 23);
    Image y(kWidth, kHeight, TextureFormat::Alpha8);
    Image u(kWidth / 2, kHeight / 2, TextureFormat::Alpha8);
    Image v(kWidth / 2, kHeight / 2, TextureFormat::Alpha8);
    VideoFrameInfo info;
    GLES_CHILD_CHECK(reader.DecodeToPlanes(&y, &u, &v, &info), 24);
    Texture2D* planes[3] = {PlaneTexture(y), PlaneTexture(u), PlaneTexture(v)};
    GLES_CHILD_CHECK(planes[0] && planes[1] && planes[2], 25);

    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(kWidth);
    target->SetHeight(kHeight);
    GLES_CHILD_CHECK(target->Create(), 26);
    BlitPlanesWithDecodePass(kDecodeYCbCrToRGB1, planes[0], planes[1], planes[2], target);
    GLES_CHILD_CHECK(RenderTexture::SetActive(target), 27);
    std::vector<uint8_t> pixels(kWidth * kHeight * 4, 0);
    ImageReference image(kWidth, kHeight, kWidth * 4, TextureFormat::RGBA32, pixels.data());
    GLES_CHILD_CHECK(device.ReadbackImage(image, 0, 0, kWidth, kHeight, 0, 0), 28);
    // 0x3366CC after BT.601 coding by ffmpeg and back; lossy coding and rounding allow 2 a channel.
    const int expected[3] = {0x33, 0x66, 0xCC};
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(pixels[i + size_t(c)]) - expected[c]) > 2)
            {
                fprintf(stderr, "pixel %zu: %d %d %d %d\n", i / 4, pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
                return 29;
            }

    // The composite quad draws the picture at half alpha over black: half the colour.
    RenderTexture* screen = NewObject<RenderTexture>();
    screen->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    screen->SetWidth(kWidth);
    screen->SetHeight(kHeight);
    GLES_CHILD_CHECK(screen->Create() && RenderTexture::SetActive(screen), 30);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
    glpixeltest::SetIdentityView(device);
    // Drawn once with the materials as first made, once after they were released: the composite
    // makes its material again on use.
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
        {
            ReleaseVideoDecodeMaterials();
            device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
        }
        GLES_CHILD_CHECK(DrawVideoComposite(target, -1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f), 31 + 3 * round);
        GLES_CHILD_CHECK(device.ReadbackImage(image, 0, 0, kWidth, kHeight, 0, 0), 32 + 3 * round);
        for (size_t i = 0; i < pixels.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(pixels[i + size_t(c)]) - expected[c] / 2) > 2)
                {
                    fprintf(stderr, "composite pixel %zu (round %d): %d %d %d %d\n", i / 4, round, pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
                    return 33 + 3 * round;
                }
    }
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(screen);
    ReleaseVideoDecodeMaterials();
    for (Texture2D* plane : planes)
        DestroySingleObject(plane);
    DestroySingleObject(target);
    SetManagerInContext(kScriptMapperSlot, nullptr);
    DestroySingleObject(mapper);
    DestroySingleObject(shader);
    return 0;
}
} // namespace videopixels

TEST(VideoCompositeOnSoftwareRenderer, AOneColourClipComposesToItsColour)
{
    const std::string folder = videotests::WebMFixtureFolder();
    ASSERT_FALSE(folder.empty());
    const std::vector<uint8_t> clip = videotests::ReadWholeFile(folder + "/color.webm");
    ASSERT_FALSE(clip.empty());
    ChildResult result = RunInChild([&]() {
        shaderruntimetests::EnsureShaderObjectModel();
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        cameragltest::SoftwareGLRun options;
        options.renderTextures = true;
        return cameragltest::RunOnSoftwareGL(options, [&](GfxDeviceGLES& device) { return videopixels::DecodeOneColourClip(device, clip); });
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
