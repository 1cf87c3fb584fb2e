// Textures drawn by shaders on the GL device and Mesa's software renderer. Graphics.ConvertTexture:
// an RGBA32 texture drawn through the packed copy shader into a temporary of the 16-bit
// render-texture format and copied into an RGB16 texture reads back as the 5/6/5-bit quantisation
// of its source. A custom render texture whose packed update shader writes one colour holds it
// after one frame of the update manager. Each case runs in a fresh process of this program (the
// device, the capabilities and the context module are process-wide, and a forked child would keep
// what the camera tests before it left bound).
#include <gtest/gtest.h>
#include <EGL/egl.h>
#include <cmath>
#include <cstdio>
#include <vector>
#include "Runtime/Camera/CameraRender/TextureBlitWiring.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/Graphics/Texture/CustomRenderTexture.h"
#include "Runtime/Graphics/Texture/CustomRenderTextureManager.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace convertgl
{
using GetTexImageProc = void (*)(GLenum, GLint, GLenum, GLenum, void*);

// Level 0 of a texture's GL texture as RGBA bytes.
bool ReadTexture(GfxDeviceGLES& device, TextureID id, int size, std::vector<uint8_t>& bytes)
{
    // glGetTexImage belongs to desktop OpenGL and not to OpenGL ES, so it is looked up at run time
    // and may be absent.
    auto getTexImage = reinterpret_cast<GetTexImageProc>(eglGetProcAddress("glGetTexImage"));
    const GLTextureRecord* record = FindGLTextureRecord(id);
    if (getTexImage == nullptr || record == nullptr || record->name == 0)
        return false;
    // Goes straight to GL and leaves the texture bound, behind the back of the device's own
    // binding calls.
    device.GetApi().gl.glBindTexture(GL_TEXTURE_2D, record->name);
    // The cast comes first so that the product is computed as size_t. Four bytes per texel also
    // keep the rows aligned to GL's default packing of 4.
    bytes.assign(size_t(size) * size * 4, 0);
    getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return true;
}

int Quantised(int value, int bits)
{
    // The highest value that fits the bit count, 31 for 5 bits and 63 for 6. A byte of 128 becomes
    // 16 of 31 (15.56 rounded) or 32 of 63 (31.62 rounded).
    const int top = (1 << bits) - 1;
    return int(std::lround(value * double(top) / 255.0));
}

// Returns 0 on success and a different number for each failing step, which ends up as the exit
// code the test reports. An early return skips the teardown below, which is acceptable because the
// process ends right after.
int ConvertRgba32IntoRgb16(GfxDeviceGLES& device)
{
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    Shader* shader = glpixeltest::LoadPackedShader("Internal-BlitCopy.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 20);
    // The copy shader is registered with the mapper, and the mapper is in its context slot, before
    // the blits are installed and the conversion runs.
    mapper->AddShader(*shader);
    InstallTextureBlits();

    const int kSize = 8;
    Texture2D* source = NewObject<Texture2D>();
    Texture2D* destination = NewObject<Texture2D>();
    GLES_CHILD_CHECK(source->InitTexture(kSize, kSize, TextureFormat::RGBA32, 0, 1, -1), 21);
    GLES_CHILD_CHECK(destination->InitTexture(kSize, kSize, TextureFormat::RGB16, 0, 1, -1), 22);
    // This pointer is read again after the conversion to compute the expected values, so the
    // source's pixel memory must stay in place until the comparison ends.
    uint8_t* pixels = source->GetWritableTextureData()->data.data();
    for (int i = 0; i < kSize * kSize; ++i)
    {
        // With 64 texels red climbs to 252 and green falls to 66 without wrapping, while blue
        // jumps about by wrapping at 256. The last texel is (252, 66, 27). The three patterns
        // differ, so swapped channels or rows do not go unnoticed.
        pixels[i * 4 + 0] = uint8_t(i * 4);
        pixels[i * 4 + 1] = uint8_t(255 - i * 3);
        pixels[i * 4 + 2] = uint8_t((i * 37) & 255);
        pixels[i * 4 + 3] = 255;
    }
    // Black to begin with, so a conversion that reports success without writing fails the
    // comparison.
    memset(destination->GetWritableTextureData()->data.data(), 0, size_t(destination->GetTextureData()->imageSize));
    source->UploadTexture();
    destination->UploadTexture();

    GLES_CHILD_CHECK(ConvertTexture(source, destination), 23);
    std::vector<uint8_t> bytes;
    GLES_CHILD_CHECK(ReadTexture(device, destination->GetTextureID(), kSize, bytes), 24);
    // Bits of red, green and blue in RGB16. It stores no alpha, so the loop below stops at three
    // channels.
    const int bits[3] = {5, 6, 5};
    for (int i = 0; i < kSize * kSize; ++i)
    {
        for (int c = 0; c < 3; ++c)
        {
            const int expected = Quantised(pixels[i * 4 + c], bits[c]);
            // The 16-bit texel was widened to bytes for reading, so it is reduced again and both
            // sides are compared in steps of the small format. One step of difference is allowed:
            // red 252 rounds to 31, while a driver that truncates stores 30, which reads back as
            // about 247 and reduces to 30.
            const int got = Quantised(bytes[size_t(i) * 4 + c], bits[c]);
            if (std::abs(expected - got) > 1)
            {
                fprintf(stderr, "texel %d channel %d: %d read back, %d expected (%d bits)\n", i, c, got, expected, bits[c]);
                return 25;
            }
        }
    }
    // Users go before what they use: the blits and their materials are removed while the copy
    // shader still exists, and the context slot is emptied before the mapper in it is destroyed.
    RemoveTextureBlits();
    CleanupBlitMaterials();
    DestroySingleObject(source);
    DestroySingleObject(destination);
    SetManagerInContext(kScriptMapperSlot, nullptr);
    DestroySingleObject(mapper);
    DestroySingleObject(shader);
    return 0;
}

int UpdateCustomTextureWithPackedShader(GfxDeviceGLES& device)
{
    Shader* shader = glpixeltest::LoadPackedShader("Test-CustomRenderTextureUpdate.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 30);
    // The manager has to exist before the texture wakes up, since it is the manager's update that
    // draws into it.
    CreateCustomRenderTextureManager();
    Material* material = Material::CreateMaterial(shader, 0);
    CustomRenderTexture* texture = NewObject<CustomRenderTexture>();
    // Size, material and mode are all in place before AwakeFromLoad, so the texture comes alive
    // with its final settings.
    texture->SetWidth(16);
    texture->SetHeight(16);
    texture->SetMaterial(material);
    texture->SetInitializationMode(kCRTUpdateOnDemand);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // The single update of this test. The texture must hold its colour after it, without a second
    // frame.
    GetCustomRenderTextureManager()->Update(true);

    // Readback takes its pixels from the active render target, so the custom texture is made
    // active first.
    GLES_CHILD_CHECK(RenderTexture::SetActive(texture), 31);
    std::vector<uint8_t> pixels(16 * 16 * 4, 0);
    // Wraps the vector without owning it, with rows of 64 bytes, so the readback lands directly in
    // pixels.
    ImageReference image(16, 16, 16 * 4, TextureFormat::RGBA32, pixels.data());
    GLES_CHILD_CHECK(device.ReadbackImage(image, 0, 0, 16, 16, 0, 0), 32);
    // One colour in RGBA order for the whole texture. The loop walks bytes, and i % 4 picks the
    // channel. A difference of 1 is let through for rounding, as with 127.5, which may be stored
    // as 127 or 128.
    const int expected[4] = {64, 128, 191, 255};
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        if (std::abs(int(pixels[i]) - expected[i % 4]) > 1)
        {
            fprintf(stderr, "byte %zu: %d, expected %d\n", i, pixels[i], expected[i % 4]);
            return 33;
        }
    }
    // The texture must stop being the active target before it is destroyed. It then goes before
    // the manager, the material and the shader it depended on.
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(texture);
    DestroyCustomRenderTextureManager();
    DestroySingleObject(material);
    DestroySingleObject(shader);
    return 0;
}

int RunOnEgl(int (*scenario)(GfxDeviceGLES&))
{
    // The object model and the packed shader drawing are set up before the GL run starts, because
    // the scenario loads a shader as one of its first steps.
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    return cameragltest::RunOnSoftwareGL(options, scenario);
}
}

TEST(TextureConversionOnSoftwareRenderer, Rgba32IntoRgb16ReadsBackQuantised)
{
    // The scenario's return value comes back as the exit code, and the text it printed is shown if
    // that is not 0.
    ChildResult result = RunInFreshProcess([]() { return convertgl::RunOnEgl(convertgl::ConvertRgba32IntoRgb16); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(TextureConversionOnSoftwareRenderer, CustomTextureHoldsItsUpdateShadersColourAfterOneFrame)
{
    ChildResult result = RunInFreshProcess([]() { return convertgl::RunOnEgl(convertgl::UpdateCustomTextureWithPackedShader); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
