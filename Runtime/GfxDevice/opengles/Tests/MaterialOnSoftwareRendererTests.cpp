// Materials drawing through the GL device on Mesa's software renderer: the packed unlit shader
// built for the device, a material's colour applied with Material::SetPass reaching the pixels of
// a full-screen triangle, a per-owner instance drawing its own colour beside its source, and the
// sample game's lit shader lighting a texel by the built-in light and ambient values. Runs in a
// child (process-wide device records).
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "tools/shaderpack/ShaderPack.h"

namespace materialongl
{
using glpixeltest::LoadPackedShader;
using glpixeltest::UploadWhiteTexel;

FastPropertyName PropertyName(const char* text)
{
    return FastPropertyName::FromName(text);
}

// The texture the shader samples, bound straight into the material's sheet: texture objects
// belong to a higher area.
void BindTexel(Material& material, TextureID texture)
{
    material.UnshareMaterialData();
    material.GetSharedMaterialData()->m_Properties.SetTextureId(PropertyName("_MainTex"), texture, 2, 0);
}

// Clears to blue, draws a triangle covering the target with the material's first pass and reads
// the centre back.
bool DrawAndRead(GfxDeviceGLES& device, Material& material, uint8_t rgba[4])
{
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, blue, 1.0f, 0);
    const int32_t channels = material.SetPass(0, GetDefaultPassContext(), 0, false);
    if (channels < 0)
        return false;
    device.ImmediateBegin(kPrimitiveTriangles, uint32_t(channels));
    // The triangle in both windings: the pass culls back faces, and which winding faces the
    // viewer depends on whether the device flips the target.
    const float corners[6][2] = {{-1.0f, -1.0f}, {3.0f, -1.0f}, {-1.0f, 3.0f}, {-1.0f, -1.0f}, {-1.0f, 3.0f}, {3.0f, -1.0f}};
    for (const auto& corner : corners)
    {
        device.ImmediateTexCoordAll((corner[0] + 1.0f) * 0.5f, (corner[1] + 1.0f) * 0.5f, 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
    return device.CaptureScreenshot(EglContext::kSurfaceSize / 2, EglContext::kSurfaceSize / 2, 1, 1, rgba);
}

bool Near(const uint8_t rgba[4], int r, int g, int b, int a)
{
    const int expected[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(rgba[i]) - expected[i]) > 1)
        {
            fprintf(stderr, "pixel %d %d %d %d, expected %d %d %d %d\n", rgba[0], rgba[1], rgba[2], rgba[3], r, g, b, a);
            return false;
        }
    return true;
}

int DrawMaterialsOnDevice(GfxDeviceGLES& device)
{
    glpixeltest::SetIdentityView(device);

    Shader* shader = LoadPackedShader("Unlit.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->GetParsedForm() != nullptr, 20);
    GLES_CHILD_CHECK(shader->IsSupported(), 21);
    const TextureID white = UploadWhiteTexel(device);

    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(PropertyName("_Color"), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    BindTexel(*material, white);
    Object* owner = NewObject<testclasses::TestLight>();
    Material* instance = Material::GetInstantiatedMaterial(material, owner, true);
    instance->SetColor(PropertyName("_Color"), Vector4f(0.0f, 1.0f, 0.0f, 1.0f));

    uint8_t rgba[4] = {};
    GLES_CHILD_CHECK(DrawAndRead(device, *material, rgba), 22);
    GLES_CHILD_CHECK(Near(rgba, 64, 128, 191, 255), 23);
    GLES_CHILD_CHECK(DrawAndRead(device, *instance, rgba), 24);
    GLES_CHILD_CHECK(Near(rgba, 0, 255, 0, 255), 25);
    GLES_CHILD_CHECK(DrawAndRead(device, *material, rgba), 26);
    GLES_CHILD_CHECK(Near(rgba, 64, 128, 191, 255), 27);

    DestroySingleObject(instance);
    DestroySingleObject(material);
    DestroySingleObject(owner);
    DestroySingleObject(shader);
    return 0;
}

void SetBuiltinVector(GfxDeviceGLES& device, const char* name, float x, float y, float z, float w)
{
    int index = -1;
    if (!FindBuiltinVector(name, &index))
        return;
    float* value = device.GetBuiltinParamValues().GetVector(index);
    value[0] = x;
    value[1] = y;
    value[2] = z;
    value[3] = w;
}

// The sample game's lit shader on one texel and one face: rgb = t × (light × max(0, n · L) +
// ambient), alpha 1, for a face towards the light and one away from it.
int DrawSampleLitShader(GfxDeviceGLES& device)
{
    Shader* shader = LoadPackedShader("SampleLitTexture.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->GetParsedForm() != nullptr, 40);
    GLES_CHILD_CHECK(shader->IsSupported(), 41);
    static const uint8_t kTexel[4] = {204, 51, 51, 255};
    TextureUploadDesc desc = TextureUploadDesc();
    const int32_t kRGBA8Format = 8;
    desc.dimension = 2;
    desc.data = kTexel;
    desc.dataSize = sizeof(kTexel);
    desc.width = 1;
    desc.height = 1;
    desc.graphicsFormat = kRGBA8Format;
    desc.mipCount = 1;
    desc.depth = 1;
    desc.imageSize = sizeof(kTexel);
    const TextureID texel = device.CreateTextureID();
    device.UploadTexture2D(texel, desc);
    Material* material = Material::CreateMaterial(shader, 0);
    BindTexel(*material, texel);

    const float towards = 1.0f / std::sqrt(14.0f);
    SetBuiltinVector(device, "_WorldSpaceLightPos0", -towards, 2.0f * towards, 3.0f * towards, 0.0f);
    SetBuiltinVector(device, "_LightColor0", 1.0f, 0.95f, 0.9f, 1.0f);
    SetBuiltinVector(device, "tovan_AmbientSky", 0.2f, 0.2f, 0.25f, 1.0f);
    struct Face
    {
        float normal[3];
        int expected[3];
    };
    // n = +z: n · L = 3/sqrt(14); n = +x: n · L < 0, the ambient term alone.
    const Face faces[] = {{{0.0f, 0.0f, 1.0f}, {204, 49, 50}}, {{1.0f, 0.0f, 0.0f}, {41, 10, 13}}};
    for (const Face& face : faces)
    {
        const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        device.Clear(kClearColor | kClearDepth, blue, 1.0f, 0);
        const int32_t channels = material->SetPass(0, GetDefaultPassContext(), 0, false);
        GLES_CHILD_CHECK(channels >= 0, 42);
        device.ImmediateBegin(kPrimitiveTriangles, uint32_t(channels));
        const float corners[6][2] = {{-1.0f, -1.0f}, {3.0f, -1.0f}, {-1.0f, 3.0f}, {-1.0f, -1.0f}, {-1.0f, 3.0f}, {3.0f, -1.0f}};
        for (const auto& corner : corners)
        {
            device.ImmediateNormal(face.normal[0], face.normal[1], face.normal[2]);
            device.ImmediateTexCoordAll(0.5f, 0.5f, 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        device.ImmediateEnd();
        uint8_t rgba[4] = {};
        GLES_CHILD_CHECK(device.CaptureScreenshot(EglContext::kSurfaceSize / 2, EglContext::kSurfaceSize / 2, 1, 1, rgba), 43);
        GLES_CHILD_CHECK(Near(rgba, face.expected[0], face.expected[1], face.expected[2], 255), 44);
    }
    DestroySingleObject(material);
    DestroySingleObject(shader);
    return 0;
}

// Exit codes: 0 passed (or no pbuffer to read back), 11 device Init failed, 20 + n the n-th check.
int RunOnEgl()
{
    EnsureShaderRuntime();
    testclasses::EnsureObjectModel();
    InstallPooledBufferLayerGLES();
    InstallGpuProgramGLESFactory();
    InstallProgramValuesWriter();
    SetActiveColorSpaceQuery([] { return int32_t(kGammaColorSpace); });
    int result = 0;
    {
        DeviceOnEgl run(EglContextApi::DesktopCore45);
        if (!run.Ready() || !run.egl.HasSurface())
            return 0;
        ConsoleCapture quiet;
        if (!run.device->Init(12))
            return 11;
        SetRealGfxDevice(run.device);
        SetGfxDevice(run.device);
        SetThreadGfxDevice(run.device);
        CreateDefaultPassContext();
        result = DrawMaterialsOnDevice(*run.device);
        if (result == 0)
            result = DrawSampleLitShader(*run.device);
        DestroyDefaultPassContext();
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    DestroyBufferManagerGLES();
    return result;
}
}

TEST(MaterialOnSoftwareRenderer, MaterialColourAndOwnerInstanceReachThePixels)
{
    ChildResult result = RunInChild([]() { return materialongl::RunOnEgl(); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
